#include "data/block_values.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "scan/field_scanner.h"
#include "scan/numeric_conversion.h"
#include "support/strict_byte_source.h"

namespace specrange {
namespace {

using test::StrictByteSource;

float cutAndConvert(StrictByteSource& source) {
  char text[numericFieldMaximum + 1];
  const FieldResult field = cutField(source, text, numericFieldMaximum, FieldKind::numeric, false);
  return convertSingle(text, field.length, field.hasPoint);
}

std::vector<std::uint32_t> scannerBits(const std::string& bytes, std::size_t count) {
  StrictByteSource source(bytes);
  std::vector<std::uint32_t> bits;
  for (std::size_t i = 0; i < count; ++i) {
    bits.push_back(std::bit_cast<std::uint32_t>(cutAndConvert(source)));
  }
  return bits;
}

// Read as the companion's cursor reads: runs from the blocks, and one field cut by the scanner
// wherever a run stops. fromBlocks counts the values the runs gave.
std::vector<std::uint32_t> blockBits(const std::string& bytes, std::size_t count,
                                     std::size_t& fromBlocks) {
  StrictByteSource source(bytes);
  std::vector<float> values(count);
  std::size_t done = 0;
  fromBlocks = 0;
  while (done < count) {
    const std::size_t at = source.position();
    const ValueRun run = convertWholeFields(
        reinterpret_cast<const unsigned char*>(bytes.data()) + at, bytes.size() - at,
        values.data() + done, static_cast<std::int64_t>(count - done));
    if (run.values > 0) {
      source.seek(at + run.length);
      done += static_cast<std::size_t>(run.values);
      fromBlocks += static_cast<std::size_t>(run.values);
    } else {
      values[done++] = cutAndConvert(source);
    }
  }
  std::vector<std::uint32_t> bits;
  for (float value : values) bits.push_back(std::bit_cast<std::uint32_t>(value));
  return bits;
}

std::string printable(const std::string& bytes) { return testing::PrintToString(bytes); }

// Every kind of field text, between every kind of delimiter, starting at every place in a
// block: what the runs and the scanner give together is what the scanner alone gives, and the
// runs give nearly all of it.
TEST(BlockValues, ReadEveryFieldAsTheScannerCutsAndConvertsIt) {
  const char* const fields[] = {
      // fast_float's
      "0.5",
      "-0.25",
      ".5",
      "5.",
      "-.5",
      "1.5e3",
      "1.5E-3",
      "0.1234567890123456789012",
      "3.4028235e38",
      "1.0e39",
      "1.4e-45",
      "1.0e-50",
      "-0.0",
      // the reference conversion's
      "+0.5",
      "1.5e",
      "1.5d3",
      "4e3",
      "123",
      "-7",
      "&H1F",
      "&H1.0",
      "&O17",
      "&B101",
      "0x1.8p1",
      "inf.",
      "nan.",
      "1.5.5",
      ".",
      "-",
      "",
      "1e5.",
      "12345678901234567890123.5",
      // quoted
      "\"0.5\"",
      "\"1,5\"",
      "\"0.5\"x",
      "\"\"",
      "\" 2.5 \"",
  };
  const char* const delimiters[] = {" ", ",", "\n", "\r\n", "\r", "\t", " , ", "  \r\n"};
  for (const char* field : fields) {
    for (const char* delimiter : delimiters) {
      for (std::size_t lead = 0; lead < 70; lead += 3) {
        std::string bytes(lead, ' ');
        for (int i = 0; i < 12; ++i) bytes += std::string(field) + delimiter;
        bytes += "9.75\n";
        SCOPED_TRACE(printable(bytes));
        std::size_t fromBlocks = 0;
        ASSERT_EQ(blockBits(bytes, 14, fromBlocks), scannerBits(bytes, 14));
        // None of these is left to the scanner: only the last field or two, which may run on.
        // (Empty fields between blanks are no fields: that is one field of blanks and 9.75.)
        const bool blanksOnly =
            std::string_view(delimiter).find_first_not_of(" \t") == std::string_view::npos;
        if (*field != '\0' || !blanksOnly) {
          EXPECT_GE(fromBlocks, 12u);
        }
      }
    }
  }
}

// Where the runs stop: a blank run longer than two blocks, the cases the blocks leave to the
// scanner (a quote kept as a byte, a line end inside quotes), and the end of the bytes. The
// reading goes on exactly, in the blocks after them too.
TEST(BlockValues, StopWhereTheBlocksStopAndReadOnExactly) {
  std::string more;
  for (int i = 0; i < 40; ++i) more += "6.5 ";
  const std::string cases[] = {
      "1.5 2.5" + std::string(200, ' ') + "3.5 4.5\n" + more,
      "1.5 2\"5 3.5 4.5\n" + more,
      "1.5 \"2.5\n3.5\" 4.5 5.5\n" + more,
      std::string(63, ' ') + "1.5,,2.5\r\r\n3.5 4.5\n" + more,
      "1.5 2.5 3.5 4.5",
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(printable(bytes));
    std::size_t fromBlocks = 0;
    EXPECT_EQ(blockBits(bytes, 48, fromBlocks), scannerBits(bytes, 48));
  }
}

TEST(BlockValues, RunsTakeAtMostWhatIsAskedAndEndWhereTheNextFieldBegins) {
  const std::string bytes = "0.5 1.5,  2.5\r\n\"3.5\" 4.5\n5.5";
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  float values[8] = {};
  struct Case {
    std::int64_t most;
    std::int64_t values;
    std::size_t length;
  };
  // The last field may run on past the bytes: it is never a run's.
  for (const Case c : {Case{0, 0, 0}, Case{1, 1, 4}, Case{3, 3, 15}, Case{8, 5, 25}}) {
    const ValueRun run = convertWholeFields(data, bytes.size(), values, c.most);
    EXPECT_EQ(run.values, c.values) << c.most;
    EXPECT_EQ(run.length, c.length) << c.most;
  }
  EXPECT_EQ(values[3], 3.5f);
}

// The plain runs stop before the first field that any reading could fault or that may be half
// of a number split by a comma, and end where the scanner would.
TEST(BlockValues, PlainRunsStopBeforeAnythingACheckWouldTell) {
  struct Case {
    std::string_view bytes;
    bool endedAtComma;    // of the field before the bytes
    std::int64_t values;  // taken
    std::size_t length;
  };
  const Case cases[] = {
      {"1.5 -2 .5 3. \"4\" 6\n", false, 5, 17},
      {"1.5 +2 3\n", false, 1, 4},                      // a sign the plain form does not have
      {"1.5 2e3 3\n", false, 1, 4},                     // an exponent
      {"1.5 1.2.3 3\n", false, 1, 4},                   // a second point
      {"1.5 - 3\n", false, 1, 4},                       // no digit
      {"1.5 &H10 3\n", false, 1, 4},                    // a radix prefix
      {"1.5\n\n3 4\n", false, 1, 4},                    // an empty field
      {"1.5 1234567890123456789012 3\n", false, 1, 4},  // 22 bytes, perhaps cut
      {"1.5 123456789012345678901 3\n", false, 2, 26},  // 21
      {"1 2,345 6\n", false, 1, 2},                     // a comma between digits after a blank
      {"1,2,345 6\n", false, 0, 0},
      {"1,2,345 6\n", true, 3, 8},  // comma-separated values
      {"1, 2, 3 4\n", false, 3, 8},
      {"\"1\",2 3\n", false, 2, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    bool endedAtComma = c.endedAtComma;
    const ValueRun run = findPlainFields(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                         c.bytes.size(), 100, endedAtComma);
    EXPECT_EQ(run.values, c.values);
    EXPECT_EQ(run.length, c.length);
  }
}

// The fast conversion against the report's on random decimal texts with a point: the same
// single-precision value bit for bit, near the limits of the range too.
TEST(BlockValues, FieldTextConvertsAsTheReportDoes) {
  std::mt19937 random(5);
  const char* const exponents[] = {"", "e-45", "e-38", "e-7", "e0", "e+7", "e38", "E39", "e-46"};
  for (int round = 0; round < 200000; ++round) {
    std::string text = random() % 4 == 0 ? "-" : "";
    const std::size_t digits = 1 + random() % 12;
    const std::size_t point = random() % (digits + 1);
    for (std::size_t i = 0; i < digits; ++i) {
      if (i == point) text += '.';
      text += static_cast<char>('0' + random() % 10);
    }
    if (point == digits) text += '.';
    text += exponents[random() % std::size(exponents)];
    if (text.size() > static_cast<std::size_t>(numericFieldMaximum)) continue;
    char field[numericFieldMaximum + 1];
    std::memcpy(field, text.data(), text.size());
    field[text.size()] = '\0';
    const float expected = convertSingle(field, static_cast<int>(text.size()), true);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(convertFieldText(text.data(), text.size())),
              std::bit_cast<std::uint32_t>(expected))
        << text;
  }
}

}  // namespace
}  // namespace specrange
