/*
 * Checks how fields are cut from a byte stream, and where a read leaves the input for the next
 * one. The table tests push each row through several sources and demand identical fields, while
 * the others drive the global current source directly and look at its position, its put-back bytes
 * or the value returned. Because the current source and the open files outlive a test, the fixture
 * resets both afterwards. A file must be opened and then started before fields come from it; a
 * failed start must leave the previous source in place.
 */
#include "scan/field_scanner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "files/file_table.h"
#include "support/scratch_directory.h"
#include "support/standard_input_pipe.h"
#include "support/status_printer.h"
#include "support/strict_byte_source.h"

namespace specrange {
namespace {

constexpr int spectrumFile = 2;

using test::StrictByteSource;

// The same bytes reach the scanner three ways: a plain source, a typed line, and an open file
// started afresh before every field, as the report flow does.
enum class Through { plainSource, typedLine, fileSlot };

const char* nameOf(Through through) {
  switch (through) {
    case Through::plainSource: return "plain source";
    case Through::typedLine: return "typed line";
    case Through::fileSlot: return "file slot";
  }
  return "";
}

// Fields are std::string so that a row can hold NUL bytes and still be compared over its full
// length.
struct Case {
  std::string bytes;
  std::vector<std::string> fields;
};

class FieldScannerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    closeAllFiles();
    startTypedInput("");
  }

  // A null plain source means the global current source, read through readField; otherwise the
  // field is cut from the given source.
  std::string field(FieldKind kind, bool keepBlanks, ByteSource* plain) {
    const int maximum = kind == FieldKind::numeric ? numericFieldMaximum : stringFieldMaximum;
    // One byte beyond the maximum leaves room for the terminator, and the '#' filling shows that
    // the cut really wrote it.
    std::vector<char> buffer(static_cast<std::size_t>(maximum) + 1, '#');
    const FieldResult result = plain != nullptr
                                   ? cutField(*plain, buffer.data(), maximum, kind, keepBlanks)
                                   : readField(buffer.data(), maximum, kind, keepBlanks);
    EXPECT_EQ(buffer[static_cast<std::size_t>(result.length)], '\0');
    return std::string(buffer.data(), static_cast<std::size_t>(result.length));
  }

  std::vector<std::string> cutFields(Through through, const std::string& bytes, FieldKind kind,
                                     bool keepBlanks, std::size_t count) {
    StrictByteSource plain(bytes);
    if (through == Through::typedLine) startTypedInput(bytes);
    if (through == Through::fileSlot) {
      EXPECT_EQ(openForReading(spectrumFile, scratch.write("fields.txt", bytes)), Status::ok);
    }
    std::vector<std::string> fields;
    for (std::size_t i = 0; i < count; ++i) {
      if (through == Through::fileSlot) {
        // Each new start must go on after the previous field. If it went back to the first byte,
        // "12,,34" would give "12" three times.
        EXPECT_EQ(startFileInput(spectrumFile), Status::ok);
      }
      fields.push_back(field(kind, keepBlanks, through == Through::plainSource ? &plain : nullptr));
    }
    // Frees the file number, so the next row can open its own bytes under it.
    closeAllFiles();
    return fields;
  }

  // Every row ends at the end of input, so one more read than the row lists gives an empty
  // field.
  void expectFields(const std::vector<Case>& cases, FieldKind kind, bool keepBlanks) {
    for (const Case& c : cases) {
      std::vector<std::string> expected = c.fields;
      expected.emplace_back();
      for (Through through : {Through::plainSource, Through::typedLine, Through::fileSlot}) {
        // The trace is cut to 40 bytes to keep the 5000-byte row out of failure messages.
        SCOPED_TRACE(::testing::Message()
                     << nameOf(through) << ": " << ::testing::PrintToString(c.bytes.substr(0, 40)));
        EXPECT_EQ(cutFields(through, c.bytes, kind, keepBlanks, expected.size()), expected);
      }
    }
  }

  test::ScratchDirectory scratch;
};

TEST_F(FieldScannerTest, NumericFields) {
  // A comma or line end finishes one field, together with the blanks before it, so "12 34 ,56" has
  // three fields but "12,\n34" has an empty one in the middle. CR LF is a single line end. The
  // 25-digit row is cut after 22 bytes and its last three digits form the next field. The NUL row
  // needs an explicit length, and its literal is split because "\02" would be read as one octal
  // escape.
  const std::vector<Case> cases = {
      {"  12  ,  34\n", {"12", "34"}},
      {"12,,34", {"12", "", "34"}},
      {"12\n\n34", {"12", "", "34"}},
      {"12,\n34", {"12", "", "34"}},
      {"12\r\n34", {"12", "34"}},
      {"12\r34", {"12", "34"}},
      {"12\r\r34", {"12", "", "34"}},
      {"12 34 ,56", {"12", "34", "56"}},
      {"12\t34\t\n56", {"12", "34", "56"}},
      {"\"1 2\"", {"1 2"}},
      {"\"12\"34", {"1234"}},
      {"12\"34\"", {"12\"34\""}},
      {"\"12\n34", {"12", "34"}},
      {"\"1,2\",3", {"1,2", "3"}},
      {"1234567890123456789012345", {"1234567890123456789012", "345"}},
      {"4000.0", {"4000.0"}},
      {"", {}},
      {"   ", {""}},
      {"12,", {"12", ""}},
      {std::string("1\0"
                   "2\xFF",
                   4),
       {std::string("1\0"
                    "2\xFF",
                    4)}},
  };
  expectFields(cases, FieldKind::numeric, false);
}

TEST_F(FieldScannerTest, StringFieldsKeepingBlanks) {
  // Leading blanks are dropped and trailing ones kept. Unlike in a numeric field, a closing quote
  // ends the field: "ab"cd gives two fields here, whereas "12"34 gives 1234 there.
  const std::vector<Case> cases = {
      {"  my file.txt  ", {"my file.txt  "}},
      {"data,1.txt", {"data", "1.txt"}},
      {"\"data,1.txt\"", {"data,1.txt"}},
      {"\"ab\"cd", {"ab", "cd"}},
      {"\"a b\"  , c", {"a b", "c"}},
      {"   ", {""}},
      {"name\r\nok\n", {"name", "ok"}},
      {std::string(5000, 'a'), {std::string(4096, 'a'), std::string(904, 'a')}},
  };
  expectFields(cases, FieldKind::string, true);
}

TEST_F(FieldScannerTest, StringFieldsEndingAtBlanks) {
  const std::vector<Case> cases = {
      {"  my file.txt  ", {"my", "file.txt"}},
      {"\"my file\" next", {"my file", "next"}},
  };
  expectFields(cases, FieldKind::string, false);
}

TEST_F(FieldScannerTest, PointAnywhereInTheFieldIsReported) {
  struct PointCase {
    std::string_view bytes;
    bool hasPoint;
  };
  // In "4000 .5" the point is met while looking past the blank, but it belongs to the next field
  // and must not count for this one.
  const PointCase cases[] = {
      {"4000.0", true}, {"\"40.5\"", true}, {"4000", false}, {"4000 .5", false}, {".", true},
  };
  char buffer[numericFieldMaximum + 1];
  for (const PointCase& c : cases) {
    SCOPED_TRACE(c.bytes);
    startTypedInput(c.bytes);
    EXPECT_EQ(readField(buffer, numericFieldMaximum, FieldKind::numeric, false).hasPoint,
              c.hasPoint);
  }
}

TEST_F(FieldScannerTest, TypedByte255IsAnOrdinaryByte) {
  // Byte 255 held in a signed char is -1, easily confused with an end mark. The literal is split
  // because the hex escape would otherwise swallow the letters a and b.
  startTypedInput(
      "\xFF"
      "ab \xFF,x");
  std::string name;
  readStringField(name, true);
  EXPECT_EQ(name,
            "\xFF"
            "ab \xFF");
  readStringField(name, true);
  EXPECT_EQ(name, "x");
}

TEST_F(FieldScannerTest, StringFieldValueEndsAtItsFirstNul) {
  startTypedInput(std::string("ab\0cd,ef", 8));
  std::string value = "old";
  EXPECT_EQ(readStringField(value, true), Status::ok);
  EXPECT_EQ(value, "ab");
  // The first read consumed the whole field up to the comma, so "cd" is dropped and does not turn
  // up here.
  readStringField(value, true);
  EXPECT_EQ(value, "ef");
  readStringField(value, true);
  EXPECT_EQ(value, "");
}

TEST_F(FieldScannerTest, FailedStartLeavesTheTypedLineWhereItWas) {
  startTypedInput("missing.txt 4000.0 2.5");
  std::string value;
  readStringField(value, false);
  EXPECT_EQ(value, "missing.txt");
  // Taken after the first field, so the checks below prove that failed starts moved nothing.
  const int index = inputSource().index;

  EXPECT_NE(openForReading(spectrumFile, scratch.path("missing.txt")), Status::ok);
  for (int fileNumber : {spectrumFile, -1, 255, 1}) {
    EXPECT_EQ(startFileInput(fileNumber), Status::invalidCall) << fileNumber;
  }
  EXPECT_EQ(inputSource().slot, nullptr);
  EXPECT_EQ(inputSource().index, index);
  EXPECT_EQ(inputSource().text, "missing.txt 4000.0 2.5");
  readStringField(value, false);
  EXPECT_EQ(value, "4000.0");
}

TEST_F(FieldScannerTest, PutBackByteSurvivesAFreshStartOnTheSameFile) {
  ASSERT_EQ(openForReading(spectrumFile, scratch.write("spec.txt", "12 34\n")), Status::ok);
  char buffer[numericFieldMaximum + 1];
  ASSERT_EQ(startFileInput(spectrumFile), Status::ok);
  readField(buffer, numericFieldMaximum, FieldKind::numeric, false);
  EXPECT_STREQ(buffer, "12");
  // After "12" the scanner reads past the blank to see whether a comma or line end follows, and
  // has to return the byte it found. The byte is kept with the file's slot, so the second start
  // still finds it; losing it would give "4".
  EXPECT_EQ(slotForNumber(spectrumFile)->putBack.count, 1);  // the "3"
  ASSERT_EQ(startFileInput(spectrumFile), Status::ok);
  readField(buffer, numericFieldMaximum, FieldKind::numeric, false);
  EXPECT_STREQ(buffer, "34");
}

TEST_F(FieldScannerTest, SourceLeftOnAClosedFileGivesEmptyFields) {
  ASSERT_EQ(openForReading(spectrumFile, scratch.write("spec.txt", "12 34\n")), Status::ok);
  ASSERT_EQ(startFileInput(spectrumFile), Status::ok);
  std::string value;
  readStringField(value, false);
  // Closed while still the current source, with "34" unread. The failed start below does not
  // replace the source, so both later reads must find the end.
  closeFile(spectrumFile);
  EXPECT_EQ(startFileInput(spectrumFile), Status::invalidCall);
  for (int i = 0; i < 2; ++i) {
    readStringField(value, false);
    EXPECT_EQ(value, "");
  }
}

// A pipe's writer may wait for our output before it sends the next answer: a field that ended
// at its line end must come back without another byte being asked for.
TEST_F(FieldScannerTest, ConsoleFieldReturnsAtItsLineEndWithoutWaitingForMore) {
  const test::Watchdog watchdog;
  test::StandardInputPipe input;
  ASSERT_TRUE(input.ready());
  useStandardInputForConsole();

  std::string value;
  ASSERT_TRUE(input.send("my file.txt\n"));
  ASSERT_EQ(startFileInput(consoleFileNumber), Status::ok);
  readStringField(value, true);
  EXPECT_EQ(value, "my file.txt");
  // Sent only once the first field is back. This thread is also the writer, so a read that wanted
  // one more byte after the line end would block with nobody left to send it.
  ASSERT_TRUE(input.send("ok\n"));
  readStringField(value, true);
  EXPECT_EQ(value, "ok");
  input.closeWriter();
  readStringField(value, true);
  EXPECT_EQ(value, "");
}

}  // namespace
}  // namespace specrange
