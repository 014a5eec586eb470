#include "scan/numeric_conversion.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>

#include "scan/field_scanner.h"
#include "support/comma_locale.h"
#include "support/status_printer.h"

namespace specrange {
namespace {

using namespace std::string_view_literals;

constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();

// A field as the scanner hands it over: NUL-terminated, with hasPoint set by any "." in it.
float single(std::string_view field) {
  const std::string text(field);
  return convertSingle(text.c_str(), static_cast<int>(text.size()),
                       text.find('.') != std::string::npos);
}

std::int32_t integer(std::string_view field) {
  const std::string text(field);
  return convertInteger(text.c_str(), static_cast<int>(text.size()),
                        text.find('.') != std::string::npos);
}

// Bit-for-bit, so that -0.0 and 0.0 differ; any NaN matches any NaN.
void expectSameSingle(float actual, float expected) {
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(actual)) << actual;
  } else {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(actual), std::bit_cast<std::uint32_t>(expected))
        << actual << " instead of " << expected;
  }
}

struct SingleCase {
  std::string_view field;
  float value;
};

TEST(ConvertSingle, FieldTextGivesValue) {
  const SingleCase cases[] = {
      {"4000.0", 4000.0f},
      {"4000", 4000.0f},
      {"4e3", 4.0f},
      {"4.0e3", 4000.0f},
      {".5", 0.5f},
      {"5.", 5.0f},
      {"-0.5", -0.5f},
      {"&H10", 16.0f},
      {"&H10.0", 0.0f},
      {"", 0.0f},
      {"abc", 0.0f},
      {"16777217", 16777216.0f},
      {"3000000000", 2147483648.0f},
      {"123456789012", 123456790528.0f},
      {"1.5e39", infinity},
      // Sign of zero: the floating path keeps it, the integer path has none.
      {"-0.0", -0.0f},
      {"-0", 0.0f},
      // The flag forms that must all equal 2, and near misses that must not.
      {"2", 2.0f},
      {"+2", 2.0f},
      {"&H2", 2.0f},
      {"2e5", 2.0f},
      {"2.0001", 2.0001f},
      {"1.9999", 1.9999f},
      // Correct rounding on the floating path, ties to even.
      {"0.1", 0.1f},
      {"16777217.0", 16777216.0f},
      {"16777219.", 16777220.0f},
      {"1.0e-45", 0x1p-149f},
      {"1.0e-46", 0.0f},
      // What else strtof accepts once there is a point somewhere.
      {"-1.5e39", -infinity},
      {"inf.", infinity},
      {"-Infinity.", -infinity},
      {"nan.", notANumber},
      {"0x1.8p1", 3.0f},
      {" 2.5", 2.5f},
      {"2.5abc", 2.5f},
      {"1,5.", 1.0f},
      // No point: the words are not numbers to the integer path.
      {"inf", 0.0f},
      {"nan", 0.0f},
      // 11 bytes saturate at 32 bits, 12 bytes go through 64 bits.
      {"99999999999", 2147483648.0f},
      {"999999999999", 999999995904.0f},
      {"-3000000000", -2147483648.0f},
      {"-30000000000", -30000001024.0f},
      {"&HFFFFFFFF", -1.0f},
      {"&HFFFFFFFFFF", 1099511627776.0f},
      {"  &h1f", 31.0f},
      // A NUL ends the number; the bytes after it still count towards the path.
      {"7\0.5"sv, 7.0f},
      {"&H1\0F"sv, 1.0f},
  };
  for (const SingleCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.field)));
    expectSameSingle(single(c.field), c.value);
  }
}

struct IntegerCase {
  std::string_view field;
  std::int32_t value;
};

// A text with a point was the C library's to read (strtof in the POSIX locale), and still is
// wherever the short decimals' own conversion does not take it: both must give the same bits on
// the short decimals at the ends of what that conversion takes (2^24, ten digits after the
// point, nineteen digits), just past them, and on the texts of nearly that shape that it must
// leave alone (exponents, blanks, a '+', a NUL, a second point or sign).
TEST(ConvertSingle, ShortDecimalsReadAsTheCLibraryReadsThem) {
  const locale_t posix = newlocale(LC_ALL_MASK, "C", locale_t{});
  const auto expectAsTheCLibrary = [&](const std::string& text) {
    const float expected = strtof_l(text.c_str(), nullptr, posix);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(
                  convertSingle(text.c_str(), static_cast<int>(text.size()), true)),
              std::bit_cast<std::uint32_t>(expected))
        << testing::PrintToString(text);
  };
  const std::string edges[] = {"16777216.",
                               "16777217.",
                               "-16777216.0",
                               "1677721.7",
                               "167772.17",
                               "1.6777217",
                               "0.0000000001",
                               "0.00000000001",
                               "-0.",
                               "-.0",
                               ".5",
                               "5.",
                               "-",
                               ".",
                               "-.",
                               "",
                               "0000000000000000001.5",
                               "00000000000000000001.5",
                               "1.5e3",
                               "1.5E-3",
                               " 1.5",
                               "+1.5",
                               "1.5 ",
                               "1..5",
                               "--1.5",
                               "1.-5",
                               "0x1.8",
                               "inf.",
                               "1,5.",
                               std::string("1.5\0"
                                           "7",
                                           5),
                               "999999.9",
                               "9999999.",
                               "0.9999999",
                               "8388608.5",
                               "8388609.5",
                               "0.1",
                               "0.2",
                               "0.3"};
  for (const std::string& text : edges) expectAsTheCLibrary(text);
  std::mt19937 random(3);
  for (int round = 0; round < 300000; ++round) {
    std::string text = random() % 4 == 0 ? "-" : "";
    const std::size_t digits = 1 + random() % 12;
    const std::size_t point = random() % (digits + 1);
    const bool zeros = random() % 3 == 0;  // leading zeros, as 0.000123 has
    for (std::size_t i = 0; i < digits; ++i) {
      if (i == point) text += '.';
      text += static_cast<char>('0' + (zeros && i < digits / 2 ? 0 : random() % 10));
    }
    if (point == digits) text += '.';
    expectAsTheCLibrary(text);
  }
  freelocale(posix);
}

TEST(ConvertInteger, FieldTextGivesInteger) {
  const IntegerCase cases[] = {
      {"5", 5},
      {"+5", 5},
      {"5.0", 5},
      {"2.5", 2},
      {"3.5", 4},
      {"-2.5", -2},
      {"2.6", 3},
      {"1e3", 1},
      {"1.0e3", 1000},
      {"&H1F", 31},
      {"&h1f", 31},
      {"&B101", 5},
      {"&O17", 15},
      {"&HFFFFFFFF", -1},
      {"&HFFFFFFFFFF", -1},
      {"99999999999", int32Max},
      {"999999999999", -727379969},
      {"3000000000.0", int32Min},
      {"", 0},
      // Saturation below, wrap-around from 12 bytes on.
      {"-9999999999", int32Min},
      {"-99999999999", -1215752191},
      {"-999999999999", 727379969},
      {"4294967296000", 0},
      // Radix prefixes: after spaces only, no sign, digits of the base only, wrap at 32 bits.
      {"  &h1f", 31},
      {"\t&H1F", 0},
      {"& H1", 0},
      {"&H-1", 0},
      {"&H100000000", 0},
      {"&H7FFFFFFF", int32Max},
      {"&H80000000", int32Min},
      {"&B2", 0},
      {"&B1012", 5},
      {"&O78", 7},
      {"&Hfg", 15},
      {"&X1", 0},
      {"&", 0},
      {"&H", 0},
      // From 12 bytes on the digits after the prefix go through strtoll in that base.
      {"&H0x10000000", 268435456},
      {"&H0x1000000", 0},
      {"&H-000000001", -1},
      {"&HFFFFFFFFFFFFFFFFFFFF", -1},
      // With a point: rint, then anything outside 32 bits is the minimum.
      {"2147483647.4", int32Max},
      {"2147483647.5", int32Min},
      {"-2147483647.4", -2147483647},
      {"-2147483649.0", int32Min},
      {"1.0e300", int32Min},
      {"inf.", int32Min},
      {"nan.", int32Min},
      {"0.5", 0},
      {"-0.5", 0},
      // ... and the point path still knows radix prefixes.
      {"&H10.0", 16},
      {"&HFFFFFFFF.0", -1},
      {"7\0.5"sv, 7},
      {"12\0"
       "34"sv,
       12},
  };
  for (const IntegerCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.field)));
    EXPECT_EQ(integer(c.field), c.value);
  }
}

struct Integer64Case {
  std::string_view text;
  std::int64_t value;
};

TEST(ParseInteger64, SaturatesAtSixtyFourBits) {
  const Integer64Case cases[] = {
      {"99999999999999999999", int64Max},
      {"-99999999999999999999", int64Min},
      {"  &h7fffffffffffffff", int64Max},
      {"&H 10", 16},
      {"&B-101", -5},
      {"&O+17", 15},
      {"&H0x", 0},
  };
  for (const Integer64Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    const std::string text(c.text);
    EXPECT_EQ(parseInteger64(text.c_str(), static_cast<int>(text.size())), c.value);
  }
}

TEST(ParseRadixDigits, StopsAtCountAndAtForeignDigits) {
  EXPECT_EQ(parseRadixDigits("1F", 1, 16), 1);
  EXPECT_EQ(parseRadixDigits("1F", 0, 16), 0);
  EXPECT_EQ(parseRadixDigits("777", 3, 8), 511);
  EXPECT_EQ(parseRadixDigits("1019", 4, 8), 65);
  EXPECT_EQ(parseRadixDigits("11111111111111111111111111111111", 32, 2), -1);
  EXPECT_EQ(parseRadixDigits("1000000000000000000000000000000001", 34, 2), 1);
}

TEST(ParseDouble, RadixDigitsAreExactDecimalIsCorrectlyRounded) {
  EXPECT_EQ(parseDouble("&HFFFFFFFF", 10), -1.0);
  EXPECT_EQ(parseDouble("&O17.5", 6), 15.0);
  EXPECT_EQ(parseDouble("0.1", 3), 0.1);
  EXPECT_EQ(parseDouble("1e400", 5), std::numeric_limits<double>::infinity());
  EXPECT_EQ(parseDouble("  ", 2), 0.0);
}

int taken(std::string_view field, NumberKind kind) {
  const std::string text(field);
  return convertedLength(text.c_str(), static_cast<int>(text.size()),
                         text.find('.') != std::string::npos, kind);
}

// How much of a field each conversion takes as its number: what a check calls trailing text.
TEST(ConvertedLength, IsWhereEachConversionStops) {
  struct Case {
    std::string_view field;
    int single;
    int integer;
  };
  const Case cases[] = {
      {"1.5", 3, 3},
      {"1.5x", 3, 3},
      {"-7", 2, 2},
      {"4e3", 1, 1},
      {"4.0e3", 5, 5},
      {"abc", 0, 0},
      {"", 0, 0},
      {".", 0, 0},
      {"-", 0, 0},
      {"&H1F", 4, 4},
      {"&H1G", 3, 3},
      {"&H", 0, 0},
      {"&Hxyz", 0, 0},
      {"&B102", 4, 4},
      {"&O17", 4, 4},
      // With a point a radix prefix is no number as a single value, and is one as a count.
      {"&H10.0", 0, 4},
      {"2,5.", 1, 1},
      {"0x1.8p1", 7, 7},
      {"1.5d3", 3, 3},
      {"inf.", 3, 3},
      {"1e5.", 3, 3},
      // Twelve digits and more are read through 64 bits.
      {"123456789012", 12, 12},
      {"12345678901x", 11, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.field)));
    EXPECT_EQ(taken(c.field, NumberKind::single), c.single);
    EXPECT_EQ(taken(c.field, NumberKind::integer), c.integer);
  }
}

// Restores the process locale when the test ends, whatever it set.
class LocaleGuard {
 public:
  LocaleGuard() : saved_(std::setlocale(LC_ALL, nullptr)) {}
  ~LocaleGuard() { std::setlocale(LC_ALL, saved_.c_str()); }
  LocaleGuard(const LocaleGuard&) = delete;
  LocaleGuard& operator=(const LocaleGuard&) = delete;

 private:
  std::string saved_;
};

TEST(Conversions, IgnoreACommaDecimalLocale) {
  LocaleGuard guard;
  const std::string& directory = test::commaLocaleDirectory();
  if (directory.empty()) GTEST_SKIP() << "localedef or the locale sources are missing";
  setenv("LOCPATH", directory.c_str(), 1);
  const bool selected = std::setlocale(LC_ALL, test::commaLocaleName) != nullptr;
  unsetenv("LOCPATH");
  ASSERT_TRUE(selected);
  ASSERT_EQ(std::string_view(std::localeconv()->decimal_point), ",");

  expectSameSingle(single("4000.5"), 4000.5f);
  expectSameSingle(single("2,5."), 2.0f);
  expectSameSingle(single("0x1.8p1"), 3.0f);
  EXPECT_EQ(integer("2.5"), 2);
  EXPECT_EQ(integer("1.0e3"), 1000);
  EXPECT_EQ(integer("1,5"), 1);
  EXPECT_EQ(parseDouble("0.1", 3), 0.1);
  EXPECT_EQ(taken("4000.5", NumberKind::single), 6);
  EXPECT_EQ(taken("2.5", NumberKind::integer), 3);
}

// The whole read: one field of at most 22 bytes from the current source, then the conversion.
TEST(ReadFromSource, EachReadTakesOneField) {
  startTypedInput("4000.0,&H1F 2e5 1234567890123456789012345\n");
  float value = -1;
  std::int32_t count = -1;
  EXPECT_EQ(readSingle(value), Status::ok);
  EXPECT_EQ(value, 4000.0f);
  EXPECT_EQ(readInteger(count), Status::ok);
  EXPECT_EQ(count, 31);
  EXPECT_EQ(readSingle(value), Status::ok);
  EXPECT_EQ(value, 2.0f);
  // 22 bytes make one field (64-bit path, saturated, low 32 bits), the rest the next one.
  EXPECT_EQ(readInteger(count), Status::ok);
  EXPECT_EQ(count, -1);
  EXPECT_EQ(readInteger(count), Status::ok);
  EXPECT_EQ(count, 345);
  // After the end every field is empty and reads as 0.
  EXPECT_EQ(readSingle(value), Status::ok);
  EXPECT_EQ(value, 0.0f);
  EXPECT_EQ(readInteger(count), Status::ok);
  EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace specrange
