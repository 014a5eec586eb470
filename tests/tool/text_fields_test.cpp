#include "tool/text_fields.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "scan/field_scanner.h"
#include "scan/numeric_conversion.h"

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

}  // namespace
}  // namespace specrange
