/*
 * Checks number formatting at two levels: formatField, which turns one single into text for a
 * field of given width, and PictureFormatter, which walks a mask of literals and fields and writes
 * to a sink. A statement begins with start, takes one value per formatSingle call and ends with
 * the call flagged lastItem. Most field cases pin exact text, including rounding, overflow
 * suffixes and signs, and a random test covers the general shape. The last test runs the same
 * report through the free functions to standard output.
 */
#include "output/picture_formatter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace specrange {
namespace {

constexpr float largestSingle = std::numeric_limits<float>::max();
constexpr float smallestSubnormal = std::numeric_limits<float>::denorm_min();
// Exact, because both operands are multiples of the smallest subnormal.
constexpr float largestSubnormal = std::numeric_limits<float>::min() - smallestSubnormal;
constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float quietNan = std::numeric_limits<float>::quiet_NaN();

struct FieldCase {
  float value;
  const char* text;
};

void expectFields(const std::vector<FieldCase>& cases, int integerWidth, int decimals) {
  for (const FieldCase& c : cases) {
    // The hexadecimal form tells neighbouring singles apart, which may look the same in decimal.
    SCOPED_TRACE(testing::Message() << "value " << std::hexfloat << c.value << std::defaultfloat
                                    << " (" << c.value << ")");
    EXPECT_EQ(formatField(c.value, integerWidth, decimals), c.text);
  }
}

TEST(FormatField, FourPositionField) {
  // A value with too many digits is scaled down and the power of ten added: 12345.6 becomes
  // 1234.6%e+1. A minus sign uses up one of the four positions, so -1234.5 already needs a suffix.
  // The digit count is not redone after rounding, so 9999.96 prints as 10000.0, one character
  // wider. Halves depend on the sign: 0.25 gives 0.3 but -0.25 gives -0.2.
  expectFields(
      {
          {0.0f, "   0.0"},
          {-0.0f, "   0.0"},
          {0.05f, "   0.0"},
          {0.09f, "   0.0"},
          {-0.05f, "  -0.0"},
          {0.1f, "   0.1"},
          {0.15f, "   0.2"},
          {0.25f, "   0.3"},
          {-0.25f, "  -0.2"},
          {1.25f, "   1.3"},
          {2.55f, "   2.5"},
          {2.675f, "   2.7"},
          {10.25f, "  10.3"},
          {-10.25f, " -10.2"},
          {123.45f, " 123.4"},
          {400.0f, " 400.0"},
          {999.96f, "1000.0"},
          {-999.4f, "-999.4"},
          {-999.96f, "-1000.0"},
          {9999.94f, "9999.9"},
          {9999.96f, "10000.0"},
          {-1234.5f, "-123.5%e+1"},
          {10000.0f, "1000.0%e+1"},
          {12345.6f, "1234.6%e+1"},
          {12349.6f, "1235.0%e+1"},
          {100000.0f, "1000.0%e+2"},
          {largestSingle, "3402.8%e+35"},
          {-largestSingle, "-340.3%e+36"},
      },
      4, 1);
}

TEST(FormatField, OnePositionField) {
  // With a single position the minus sign leaves no room for a digit before the point, hence
  // "-.5". -1.5 is then scaled to -0.15 and shown as -.1%e+1, while -0.96 has no whole digit to
  // scale away and rounds to the wider -1.0.
  expectFields(
      {
          {0.0f, "0.0"},      {-0.0f, "0.0"},       {0.05f, "0.0"},     {0.5f, "0.5"},
          {0.95f, "1.0"},     {1.25f, "1.3"},       {9.94f, "9.9"},     {9.96f, "10.0"},
          {10.0f, "1.0%e+1"}, {12.5f, "1.2%e+1"},   {13.5f, "1.4%e+1"}, {19.6f, "2.0%e+1"},
          {99.5f, "9.9%e+1"}, {123.45f, "1.2%e+2"}, {-0.05f, "-.0"},    {-0.5f, "-.5"},
          {-0.96f, "-1.0"},   {-1.0f, "-1.0"},      {-1.5f, "-.1%e+1"}, {-2.5f, "-.2%e+1"},
      },
      1, 1);
}

// The zero rule and the sign are decided on the adjusted value, and the digit count on exact
// decades: the singles next to 0.1 and to the powers of ten land on the side their adjusted
// value lies on.
TEST(FormatField, DecadeBoundaries) {
  const float belowTenth = std::nextafter(0.1f, 0.0f);  // lifted to 0.1 by its increment
  const float twoBelowTenth = std::nextafter(belowTenth, 0.0f);
  // The exponent is the number of digits before the point less the positions: 1e10 has eleven, so
  // 11 - 4 = 7. The single just below it, 9999998976, has ten, so the exponent is 6 and
  // 9999.998976 rounds to 10000.0.
  expectFields(
      {
          {belowTenth, "   0.1"},
          {-belowTenth, "  -0.0"},
          {twoBelowTenth, "   0.0"},
          {std::nextafter(10000.0f, 0.0f), "10000.0"},
          {std::nextafter(100000.0f, 0.0f), "10000.0%e+1"},
          {1e10f, "1000.0%e+7"},
          {std::nextafter(1e10f, 0.0f), "10000.0%e+6"},
          {1e30f, "1000.0%e+27"},
          {std::nextafter(1e30f, 0.0f), "10000.0%e+26"},
      },
      4, 1);
  expectFields({{1.0f, "1.0"}, {std::nextafter(10.0f, 0.0f), "10.0"}, {100.0f, "1.0%e+2"}}, 1, 1);
}

// Adjusted, 8.1802978515625 lies on a half of the twelfth decimal; the remainder its double
// leaves is above one half, but by less than the threshold 10^-3 that twelve decimals allow, so
// the place is not lifted. A plain "above one half" test would print ...563.
TEST(FormatField, RemainderBelowTheThresholdIsDropped) {
  EXPECT_EQ(formatField(8.1802978515625f, 1, 12), "8.180297861562");
}

TEST(FormatField, SubnormalsShowAsZeroKeepingTheSign) {
  // Both ends of the subnormal range are tried, each with both signs, as the minus sign must
  // survive even though all digits are zero.
  for (const float value : {smallestSubnormal, largestSubnormal}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(formatField(value, 4, 1), "   0.0");
    EXPECT_EQ(formatField(-value, 4, 1), "  -0.0");
    EXPECT_EQ(formatField(value, 1, 1), "0.0");
    EXPECT_EQ(formatField(-value, 1, 1), "-.0");
  }
}

TEST(FormatField, InfinitiesAndNanShowAsUnsignedZero) {
  // Unlike the subnormals, these lose their sign.
  for (const float value : {infinity, -infinity, quietNan, -quietNan}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(formatField(value, 4, 1), "   0.0");
    EXPECT_EQ(formatField(value, 1, 1), "0.0");
  }
}

// Whatever the single, the text is spaces, an optional "-", digits, ".", the decimals and an
// optional overflow suffix; without the suffix it is the field's width, or one wider when
// rounding carried into a new digit.
TEST(FormatField, EverySingleFitsTheFieldGrammar) {
  // Digits before the point are optional because of texts such as "-.5". The suffix exponent must
  // start with 1 to 9, so a suffix of zero would fail.
  const std::regex grammar(R"( *-?[0-9]*\.[0-9](%e\+[1-9][0-9]*)?)");
  std::mt19937 random(20260101);
  std::uniform_int_distribution<std::uint32_t> anyBits;
  std::uniform_real_distribution<float> everyday(-20000.0f, 20000.0f);
  for (int i = 0; i < 20000; ++i) {
    // Random bits reach every kind of single, infinities and NaN included, but seldom values near
    // the field's range; every second round draws from -20000 to 20000 to cover those.
    const float value = i % 2 == 0 ? std::bit_cast<float>(anyBits(random)) : everyday(random);
    for (const int integerWidth : {4, 1}) {
      const std::string text = formatField(value, integerWidth, 1);
      SCOPED_TRACE(testing::Message() << std::hexfloat << value << " -> \"" << text << '"');
      ASSERT_TRUE(std::regex_match(text, grammar));
      const std::size_t suffix = text.find('%');
      // The positions plus the point and one decimal: 4 + 2 = 6, or 1 + 2 = 3.
      const std::size_t width = static_cast<std::size_t>(integerWidth) + 2;
      // Without a suffix find returns npos, and substr then takes the whole text.
      const std::string body = text.substr(0, suffix);
      EXPECT_GE(body.size(), width);
      EXPECT_LE(body.size(), width + 1);
      if (body.size() > width) {
        // The extra character may come only from a rounding carry, never from padding.
        EXPECT_NE(body[0], ' ');
      }
      // No leading zeros, and a "0" before the point only where a digit position is left.
      const std::size_t firstDigit = body.find_first_not_of(" -");
      // After a sign without a whole digit this character is the point itself, and the check does
      // not apply.
      if (body[firstDigit] == '0') {
        EXPECT_EQ(body[firstDigit + 1], '.');
      }
    }
  }
}

// Records each write as it arrives, the line end as "<LF>".
class RecordingSink final : public PictureSink {
 public:
  // Copies the characters, since a string_view does not own them and the record is read after the
  // call.
  void writeText(std::string_view text) override { writes.emplace_back(text); }
  void endLine() override { writes.emplace_back("<LF>"); }
  std::vector<std::string> writes;
};

// Each run of "#" with its point is a field, here two of four positions and one of a single
// position; the rest is literal text.
constexpr std::string_view reportMask = "SWL=####.# EWL=####.# INC=#.#";

TEST(PictureFormatter, ReportLines) {
  struct Case {
    float startWavelength;
    float increment;
    float endWavelength;
    std::vector<std::string> writes;
  };
  const Case cases[] = {
      {400.0f, 0.5f, 700.0f, {"SWL=", " 400.0", " EWL=", " 700.0", " INC=", "0.5", "<LF>"}},
      {200.0f, 2.0f, 2400.0f, {"SWL=", " 200.0", " EWL=", "2400.0", " INC=", "2.0", "<LF>"}},
      {4000.0f,
       -1.928f,
       402.352f,
       {"SWL=", "4000.0", " EWL=", " 402.4", " INC=", "-.2%e+1", "<LF>"}},
      {0.0f, 0.0f, 0.0f, {"SWL=", "   0.0", " EWL=", "   0.0", " INC=", "0.0", "<LF>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.startWavelength << ' ' << c.increment);
    RecordingSink sink;
    PictureFormatter formatter;
    formatter.start(reportMask);
    formatter.formatSingle(sink, c.startWavelength, 0);
    // Values must follow the order of the mask, with the end before the increment, which differs
    // from the member order of Case.
    formatter.formatSingle(sink, c.endWavelength, 0);
    // The two flags are separate bits: lastItem closes the statement, and endTheLine adds the line
    // end when given along with it.
    formatter.formatSingle(sink, c.increment, lastItem | endTheLine);
    EXPECT_EQ(sink.writes, c.writes);
    EXPECT_FALSE(formatter.inStatement());
  }
}

TEST(PictureFormatter, ItemFlagsAndMaskWalk) {
  struct Step {
    float value;
    std::uint32_t flags;
  };
  struct Case {
    const char* name;
    std::string_view mask;
    std::vector<Step> steps;
    std::vector<std::string> writes;
    bool stillInStatement;
  };
  // The literal after a field is written together with that field, so " EWL=" appears before its
  // value arrives. When a mask runs out, the next value begins it again with its leading literal.
  const Case cases[] = {
      {"bit 0 alone neither ends the line nor the statement",
       reportMask,
       {{1, endTheLine}},
       {"SWL=", "   1.0", " EWL="},
       true},
      {"bit 31 alone ends the statement without a line end",
       "A=#.# B=#.#",
       {{1, 0}, {2, lastItem}},
       {"A=", "1.0", " B=", "2.0"},
       false},
      {"no literal before a leading field, none after a trailing one",
       "##.#",
       {{3, lastItem | endTheLine}},
       {" 3.0", "<LF>"},
       false},
      {"more values than fields restart the mask",
       "X=#.#",
       {{1, 0}, {2, lastItem}},
       {"X=", "1.0", "X=", "2.0"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSink sink;
    PictureFormatter formatter;
    formatter.start(c.mask);
    for (const Step& step : c.steps) formatter.formatSingle(sink, step.value, step.flags);
    EXPECT_EQ(sink.writes, c.writes);
    EXPECT_EQ(formatter.inStatement(), c.stillInStatement);
  }
}

TEST(PictureFormatter, StartDuringStatementRestartsWithNewMask) {
  RecordingSink sink;
  PictureFormatter formatter;
  formatter.start(reportMask);
  formatter.formatSingle(sink, 1, 0);
  // The old statement is dropped without a line end. The " EWL=" already written stays, and the
  // new mask starts right behind it.
  formatter.start("INC=#.#");
  formatter.formatSingle(sink, 2, lastItem | endTheLine);
  EXPECT_EQ(sink.writes,
            (std::vector<std::string>{"SWL=", "   1.0", " EWL=", "INC=", "2.0", "<LF>"}));
}

// The console path: the same line reaches standard output, ended by one LF.
TEST(PictureFormatter, ReportLineOnTheConsole) {
  // Capturing has to begin before the first write. These functions take no formatter, so the
  // statement is kept between the calls outside this test, and the lastItem flag is needed to
  // close it.
  testing::internal::CaptureStdout();
  startPicture(reportMask);
  formatSingle(0, 4000.0f, 0);
  formatSingle(0, 4010.0f, 0);
  formatSingle(0, 2.5f, lastItem | endTheLine);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "SWL=4000.0 EWL=4010.0 INC=2.5\n");
}

}  // namespace
}  // namespace specrange
