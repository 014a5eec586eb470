/*
 * Writes byte strings to a scratch file, opens it under one file number and checks what
 * readWholeLine returns, alone and mixed with numeric field reads. The line and field helpers
 * share the read position of that file number, so each call continues where the last one stopped
 * and the order of steps is part of each case. The table tests close the file after each case,
 * before the next one opens its own bytes.
 */
#include "scan/whole_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/file_table.h"
#include "scan/field_scanner.h"
#include "support/scratch_directory.h"
#include "support/status_printer.h"

namespace specrange {
namespace {

constexpr int spectrumFile = 2;

class WholeLineTest : public ::testing::Test {
 protected:
  void TearDown() override {
    closeAllFiles();
    startTypedInput("");
  }

  // The same name is used for each case; the write truncates the old file, so a case sees only its
  // own bytes.
  void openWith(const std::string& bytes) {
    ASSERT_EQ(openForReading(spectrumFile, scratch.write("spec.txt", bytes)), Status::ok);
  }

  std::string line() {
    // The target starts with text in it, so a read that left it alone or appended to it cannot
    // pass for an empty line.
    std::string target = "previous";
    EXPECT_EQ(readWholeLine(spectrumFile, target), Status::ok);
    return target;
  }

  std::string numericField() {
    // The extra byte is for the terminating null, which the conversion to std::string on return
    // needs.
    char buffer[numericFieldMaximum + 1];
    EXPECT_EQ(startFileInput(spectrumFile), Status::ok);
    readField(buffer, numericFieldMaximum, FieldKind::numeric, false);
    return buffer;
  }

  test::ScratchDirectory scratch;
};

TEST_F(WholeLineTest, LinesAreReadWhole) {
  const std::string longLine(2000, 'w');
  const std::string hugeLine(6 << 20, 'h');
  // CRs away from the line end are data, also at the places where a 511-byte piece would end.
  std::string crInside(1500, 'c');
  // Pieces of 511 bytes would cover indexes 0 to 510 and 511 to 1021, so these CRs are the last
  // bytes of the first two.
  crInside[510] = '\r';
  crInside[1021] = '\r';
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  // Only one CR before the LF or the end of the file is dropped, so A CR CR LF gives A CR. The
  // explicit lengths keep null bytes that a plain literal would be cut at.
  const Case cases[] = {
      {"Sample A\nSample B\n", {"Sample A", "Sample B"}},
      {"Sample A\r\nSample B\r\n", {"Sample A", "Sample B"}},
      {"Sample A\nSample B", {"Sample A", "Sample B"}},
      {"Sample A\r", {"Sample A"}},
      {"A\rB\n", {"A\rB"}},
      {"A\r\r\n", {"A\r"}},
      {"\n\nx\n", {"", "", "x"}},
      {"  a, b  \n", {"  a, b  "}},
      {"\"quoted\", 1 2\t3\n", {"\"quoted\", 1 2\t3"}},
      {std::string("a\0b\0\n\0", 6), {std::string("a\0b\0", 4), std::string("\0", 1)}},
      {"\xEF\xBB\xBFTitle \xFF\n", {"\xEF\xBB\xBFTitle \xFF"}},
      {longLine + "\n", {longLine}},
      {crInside + "\r\n", {crInside}},
      {hugeLine + "\nnext\n", {hugeLine, "next"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes.substr(0, 40)));
    openWith(c.bytes);
    for (const std::string& expected : c.lines) EXPECT_EQ(line(), expected);
    // The helper expects Status::ok here too, so a caller cannot tell the end of the file from an
    // empty line.
    EXPECT_EQ(line(), "");  // the end of the file, every time
    EXPECT_EQ(line(), "");
    closeFile(spectrumFile);
  }
}

TEST_F(WholeLineTest, LineReadsContinueWhereFieldReadsStopped) {
  struct Step {
    bool wholeLine;  // otherwise one numeric field
    std::string expected;
  };
  struct Case {
    std::string bytes;
    std::vector<Step> steps;
  };
  // A field takes the blanks after it and a line end that follows, so after "2.5" and LF the next
  // line is "Title". A comma ends the field by itself, so after "2.5," the rest of that line is
  // still there, and empty.
  const Case cases[] = {
      {"4000.0 2.5 nm\nTitle\n",
       {{false, "4000.0"}, {false, "2.5"}, {true, "nm"}, {true, "Title"}}},
      {"4000.0 2.5\nTitle\n", {{false, "4000.0"}, {false, "2.5"}, {true, "Title"}, {true, ""}}},
      {"4000.0 2.5,\nTitle\n", {{false, "4000.0"}, {false, "2.5"}, {true, ""}, {true, "Title"}}},
      {"4000.0 2.5  \r\nTitle\r\n", {{false, "4000.0"}, {false, "2.5"}, {true, "Title"}}},
      // The field ends at the first CR and puts the second back; to a line read a lone CR is data.
      {"2.5\r\rTitle\n", {{false, "2.5"}, {true, "\rTitle"}, {true, ""}}},
      {"Title\n12 34\nlast", {{true, "Title"}, {false, "12"}, {true, "34"}, {true, "last"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    openWith(c.bytes);
    for (const Step& step : c.steps) {
      EXPECT_EQ(step.wholeLine ? line() : numericField(), step.expected);
    }
    closeFile(spectrumFile);
  }
}

TEST_F(WholeLineTest, NumberWithoutAnOpenFileLeavesTheTarget) {
  openWith("Title\n");
  closeFile(spectrumFile);
  // The first number was opened and closed again; the others were not opened in this test. Unlike
  // the end of the file, the refusal must not clear the target.
  for (int fileNumber : {spectrumFile, reservedFileNumber, 255, -2}) {
    SCOPED_TRACE(fileNumber);
    std::string target = "kept";
    EXPECT_EQ(readWholeLine(fileNumber, target), Status::invalidCall);
    EXPECT_EQ(target, "kept");
  }
}

}  // namespace
}  // namespace specrange
