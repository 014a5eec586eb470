#include "tool/text_fields.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "scan/field_scanner.h"
#include "scan/numeric_conversion.h"
#include "tool/float_text_oracle.h"

namespace specrange {
namespace {

template <typename Append>
std::string appended(Append append, std::string_view text) {
  std::string out;
  append(out, text);
  return out;
}

TEST(TextFields, QuotesAndEscapesTitles) {
  struct Case {
    std::string_view title;
    std::string_view csv;
    std::string_view tsv;
    std::string_view json;
  };
  const Case cases[] = {
      {"Sample A", "Sample A", "Sample A", "\"Sample A\""},
      {"a,b", "\"a,b\"", "a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\"", "say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\rb", "\"a\rb\"", "a\\rb", "\"a\\rb\""},
      {"tab\there\\", "tab\there\\", "tab\\there\\\\", "\"tab\\there\\\\\""},
      {"caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9", "\"caf\xC3\xA9\""},
      // Not UTF-8: each byte a Latin-1 character.
      {"caf\xE9", "caf\xE9", "caf\xE9", "\"caf\xC3\xA9\""},
      {"\xED\xA0\x80", "\xED\xA0\x80", "\xED\xA0\x80", "\"\xC3\xAD\xC2\xA0\xC2\x80\""},
      {"", "", "", "\"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.title)));
    EXPECT_EQ(appended(appendCsvField, c.title), c.csv);
    EXPECT_EQ(appended(appendTsvField, c.title), c.tsv);
    EXPECT_EQ(appended(appendJsonString, c.title), c.json);
  }
}

TEST(TextFields, NumbersAreShortestAndJsonHasNoInfinities) {
  constexpr float infinity = std::numeric_limits<float>::infinity();
  struct Case {
    float value;
    std::string_view text;
    std::string_view json;
  };
  const Case cases[] = {
      {4010.0f, "4010", "4010"},
      {0.1f, "0.1", "0.1"},
      {-0.0f, "-0", "-0"},
      {1e30f, "1e+30", "1e+30"},
      {infinity, "inf", "null"},
      {-infinity, "-inf", "null"},
      {std::numeric_limits<float>::quiet_NaN(), "nan", "null"},
  };
  for (const Case& c : cases) {
    std::string text;
    appendNumber(text, c.value);
    EXPECT_EQ(text, c.text);
    std::string json;
    appendJsonNumber(json, c.value);
    EXPECT_EQ(json, c.json);
  }
}

// The writer lays out its own shortest digits; it must give the conversion of <charconv>'s text,
// with and without the point, wherever the digits or the layout could go wrong: every exponent
// at a stride, subnormals, the largest float, the floats at and beside every power of ten,
// beside the lengths where the fixed form gives way to the scientific, the whole numbers past
// 2^24 (the float's exact digits) and random patterns. The separate exhaustive test checks all
// of them.
TEST(TextFields, NumbersAreLaidOutAsTheShortestConversionWritesThem) {
  struct Range {
    std::uint32_t first;
    std::uint32_t step;
    std::uint64_t count;
  };
  std::vector<Range> ranges = {
      {0, 4099, (std::uint64_t{1} << 32) / 4099},  // every exponent, both signs, NaNs
      {0, 1, 100'000},                             // the smallest subnormals
      {0x007F'FFFFu - 100'000, 1, 200'000},        // the largest subnormals, smallest normals
      {0x7F7F'FFFFu - 100'000, 1, 100'001},        // up to the largest float
      {0x4B80'0000u, 1, 200'000},                  // whole numbers from 2^24
      {0x5300'0000u, 1, 1'000},                    // whole numbers near 2^39
  };
  // The floats nearest d x 10^e and their neighbours, where the digits' count and the form
  // change.
  for (int exponent = -45; exponent <= 38; ++exponent) {
    for (const char* digits : {"1", "9.999999", "9.9999999", "1.0000001", "1.5", "3.4028235"}) {
      const std::string text = std::string(digits) + "e" + std::to_string(exponent);
      float value = 0;
      if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc{})
        continue;
      ranges.push_back({std::bit_cast<std::uint32_t>(value) - 3, 1, 7});
    }
  }
  std::mt19937 random(5);
  for (int i = 0; i < 200'000; ++i) ranges.push_back({static_cast<std::uint32_t>(random()), 1, 1});
  for (const Range& range : ranges) {
    const std::uint64_t at = oracle::firstDifference(range.first, range.step, range.count);
    if (at == range.count) continue;
    const auto value =
        std::bit_cast<float>(static_cast<std::uint32_t>(range.first + at * range.step));
    std::string text;
    appendPointedNumber(text, value);
    FAIL() << "bits " << std::hex << std::bit_cast<std::uint32_t>(value) << ": wrote " << text
           << ", expected " << oracle::pointedNumber(value);
  }
}

// A row written at once is the separated numbers one by one, the longest texts included (the
// row's room is counted from them), from every stride'th value.
TEST(TextFields, ARowOfNumbersIsEachNumberAfterItsSeparator) {
  const std::vector<float> values = {-1.00000005e-38f,
                                     0.5f,
                                     -3.4028235e+38f,
                                     -0.000123456789f,
                                     -16777216.0f,
                                     0.0f,
                                     -1.4e-45f,
                                     4010.0f,
                                     -0.0f,
                                     1e30f};
  for (const std::int64_t stride : {1, 3}) {
    const auto count = static_cast<std::int64_t>(values.size()) / stride;
    std::string expected = "head";
    for (std::int64_t i = 0; i < count; ++i) {
      expected += ';';
      appendNumber(expected, values[static_cast<std::size_t>(i * stride)]);
    }
    std::string row = "head";
    appendSeparatedNumbers(row, ';', values.data(), count, stride);
    EXPECT_EQ(row, expected);
  }
  std::string unchanged = "head";
  appendSeparatedNumbers(unchanged, ';', values.data(), 0, 1);
  EXPECT_EQ(unchanged, "head");
}

// What import writes must read back bit for bit through the report's conversion, whatever
// path the text would otherwise take (an integer-looking "4010", an exponent "1e+30").
TEST(TextFields, PointedNumbersReadBackExactly) {
  std::mt19937 random(7);
  std::vector<float> values = {0.0f,
                               -0.0f,
                               4010.0f,
                               1e30f,
                               -3e-38f,
                               16777217.0f,
                               std::numeric_limits<float>::denorm_min(),
                               std::numeric_limits<float>::max(),
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity()};
  for (int i = 0; i < 20000; ++i) {
    const float value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    if (value == value) values.push_back(value);
  }
  for (const float value : values) {
    std::string text;
    appendPointedNumber(text, value);
    ASSERT_LE(text.size(), static_cast<std::size_t>(numericFieldMaximum));
    ASSERT_NE(text.find('.'), std::string::npos) << text;
    const float read = convertSingle(text.c_str(), static_cast<int>(text.size()), true);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(read), std::bit_cast<std::uint32_t>(value)) << text;
  }
}

// A guess at a number's digits may only make its text faster, never other: what the guess
// gives must be the pointed number itself, for whole numbers read times a power-of-ten factor
// (as the JCAMP-DX import guesses), for guesses near the value and for guesses far off.
TEST(TextFields, AGuessAtTheDigitsChangesNoText) {
  const auto tenToThe = [](int exponent) {
    const std::string text = "1e" + std::to_string(exponent);
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
  };
  const auto same = [](float value, std::int64_t digits, int exponent) {
    std::string guessed;
    appendPointedNumberNear(guessed, value, digits, exponent);
    std::string text;
    appendPointedNumber(text, value);
    return guessed == text;
  };
  const auto read = [&](std::int64_t digits, int exponent) {
    return same(static_cast<float>(static_cast<double>(digits) * tenToThe(exponent)), digits,
                exponent);
  };
  // Every number of up to six digits, either sign, at the factors written most (plain JCAMP-DX
  // exports, instruments' whole numbers), and where the fixed form gives way to the scientific.
  for (const int exponent : {-6, -3, 0, 5}) {
    for (std::int64_t digits = 1; digits < 1'000'000; ++digits) {
      ASSERT_TRUE(read(digits, exponent)) << digits << "e" << exponent;
      ASSERT_TRUE(read(-digits, exponent)) << -digits << "e" << exponent;
    }
  }
  // Every factor from below the smallest float to past the largest: trailing zeros, more
  // digits than a float keeps (a compressed table's whole numbers at 1e-8 of a value), the
  // ends of the range (subnormal, the largest float, overflow).
  std::mt19937_64 random(11);
  const std::int64_t edges[] = {1,
                                9,
                                10,
                                100000,
                                999999,
                                999995,
                                1000000,
                                1234567,
                                9999990,
                                16777217,
                                79223901,
                                123456789012,
                                (std::int64_t{1} << 53) - 1,
                                -(std::int64_t{1} << 53)};
  for (int exponent = -50; exponent <= 40; ++exponent) {
    for (const std::int64_t digits : edges) {
      ASSERT_TRUE(read(digits, exponent)) << digits << "e" << exponent;
    }
    for (int i = 0; i < 20000; ++i) {
      std::int64_t digits = static_cast<std::int64_t>(random() % 100'000'000) + 1;
      for (auto zeros = random() % 6; zeros > 0; --zeros) digits *= 10;
      if (random() % 2 == 0) digits = -digits;
      ASSERT_TRUE(read(digits, exponent)) << digits << "e" << exponent;
    }
  }
  constexpr float largest = std::numeric_limits<float>::max();
  EXPECT_TRUE(same(largest, 340283, 33));
  EXPECT_TRUE(same(largest, 3402823, 32));
  EXPECT_TRUE(same(std::numeric_limits<float>::min(), 117549, -43));
  // Guesses that are off: another number's digits, the wrong sign, a wrong power of ten.
  for (int i = 0; i < 200000; ++i) {
    const float value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    const auto digits = static_cast<std::int64_t>(random() % 2'000'000) - 1'000'000;
    const int exponent = static_cast<int>(random() % 100) - 50;
    ASSERT_TRUE(same(value, digits, exponent)) << value << " " << digits << "e" << exponent;
  }
}

}  // namespace
}  // namespace specrange
