#include "formats/jcamp_asdf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace specrange {
namespace {

// What a '?' in the data decodes to. NaN is not equal to itself, so a plain comparison of vectors
// would fail on it.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Y values compared with NaN equal to NaN.
void expectValues(const std::vector<double>& got, const std::vector<double>& want) {
  // A wrong size leaves this helper before the loop indexes got, but the calling test carries on.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (std::isnan(want[i])) {
      EXPECT_TRUE(std::isnan(got[i])) << "value " << i;
    } else {
      EXPECT_EQ(got[i], want[i]) << "value " << i;
    }
  }
}

TEST(AsdfLine, DecodesEveryFormAndTheirMixture) {
  struct Case {
    std::string_view line;
    double x;
    std::vector<double> y;
    AsdfForm end;
  };
  const Case cases[] = {
      // The same five values, 1000 1020 1020 1020 1050, worked out by hand in each form.
      {"100 1000 1020 1020 1020 1050", 100, {1000, 1020, 1020, 1020, 1050}, AsdfForm::absolute},
      {"100,1000,1020, 1020 ,1020,1050", 100, {1000, 1020, 1020, 1020, 1050}, AsdfForm::absolute},
      {"100+1000+1020+1020+1020+1050", 100, {1000, 1020, 1020, 1020, 1050}, AsdfForm::absolute},
      {"100A000A020A020A020A050", 100, {1000, 1020, 1020, 1020, 1050}, AsdfForm::absolute},
      {"100A000K0%%L0", 100, {1000, 1020, 1020, 1020, 1050}, AsdfForm::difference},
      {"100A000K0%TL0", 100, {1000, 1020, 1020, 1020, 1050}, AsdfForm::difference},
      {"100 A000 K0 % T L0", 100, {1000, 1020, 1020, 1020, 1050}, AsdfForm::difference},
      // SQZ and DIF of every sign and digit; DUP of a value and of a difference.
      {"0@ABCDEFGHI", 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, AsdfForm::absolute},
      {"0@abcdefghi", 0, {0, -1, -2, -3, -4, -5, -6, -7, -8, -9}, AsdfForm::absolute},
      {"0@JKLMNOPQR", 0, {0, 1, 3, 6, 10, 15, 21, 28, 36, 45}, AsdfForm::difference},
      {"0@jklmnopqr", 0, {0, -1, -3, -6, -10, -15, -21, -28, -36, -45}, AsdfForm::difference},
      {"0E5U", 0, {55, 55, 55}, AsdfForm::absolute},
      {"0A J s", 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, AsdfForm::difference},
      {"0 AS1", 0, std::vector<double>(11, 1), AsdfForm::absolute},
      {"0AJ Z", 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}, AsdfForm::difference},
      // Points in AFFN and ASDF, signs and exponents where a separator parts them.
      {"1.5 -2.25 +.5 3. A.5 j.25", 1.5, {-2.25, 0.5, 3, 1.5, 0.25}, AsdfForm::difference},
      {"400.5 1.5E+03 2e-1 -3E2", 400.5, {1500, 0.2, -300}, AsdfForm::absolute},
      // Inside a compressed line E and e are digits: the X takes an exponent only with a sign.
      {"4010E12", 4010, {512}, AsdfForm::absolute},
      {"4.01E+03 E12", 4010, {512}, AsdfForm::absolute},
      {"0 1E5J", 0, {1, 55, 56}, AsdfForm::difference},
      {"0 A1e5", 0, {11, -55}, AsdfForm::absolute},
      // Missing values; a DUP repeats one.
      {"0 1 ? 3", 0, {1, nan, 3}, AsdfForm::absolute},
      // A difference or a repeat after AFFN values goes on from the last of them.
      {"0 1 2 3 J4", 0, {1, 2, 3, 17}, AsdfForm::difference},
      {"0 1 2 3 T", 0, {1, 2, 3, 3}, AsdfForm::absolute},
      {"0 ?T A", 0, {nan, nan, 1}, AsdfForm::absolute},
      {"0 A ?", 0, {1, nan}, AsdfForm::missing},
      // Runs of one to nine digits before what ends them, the line's end among it.
      {"1 7 65 543 4321 54321 654321 7654321 87654321 987654321 12E3 1234567.5 9876543,1234567",
       1,
       {7, 65, 543, 4321, 54321, 654321, 7654321, 87654321, 987654321, 12000, 1234567.5, 9876543,
        1234567},
       AsdfForm::absolute},
      {"0 A1234567J7654321j12345678B123456789",
       0,
       {11234567, 28888888, -83456790, 2123456789},
       AsdfForm::absolute},
      {"100", 100, {}, AsdfForm::none},
      {"  -7.5\t1", -7.5, {1}, AsdfForm::absolute},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line));
    AsdfState state;
    AsdfLine line;
    ASSERT_EQ(decodeAsdfLine(c.line, state, line, 1000), "");
    EXPECT_EQ(line.x, c.x);
    expectValues(line.y, c.y);
    EXPECT_EQ(line.endForm, c.end);
    // Counting gives as many values, and the ones that carry on right: the first, the last.
    AsdfState counted;
    AsdfLine count;
    ASSERT_EQ(decodeAsdfLine(c.line, counted, count, 1000, AsdfValues::countOnly), "");
    ASSERT_EQ(count.y.size(), c.y.size());
    if (!c.y.empty()) {
      expectValues({count.y.front(), count.y.back()}, {c.y.front(), c.y.back()});
      expectValues({counted.value}, {state.value});
    }
    EXPECT_EQ(counted.last, state.last);
    EXPECT_EQ(count.endForm, c.end);
  }
}

TEST(AsdfLine, CarriesTheLastValueAndDifferenceToTheNextLine) {
  AsdfState state;
  AsdfLine line;
  // A is 1 and K adds 2, so the state leaves this line with the value 3 and the difference 2.
  ASSERT_EQ(decodeAsdfLine("0A K", state, line, 100), "");
  // A line that begins with a difference or a repeat goes on from the line before.
  ASSERT_EQ(decodeAsdfLine("2 J T", state, line, 100), "");
  // J adds 1 to the carried 3, and T, a count of 2, applies that step once more.
  expectValues(line.y, {4, 5});
  ASSERT_EQ(decodeAsdfLine("4 T", state, line, 100), "");
  // The first of the two that T counts is the difference that ended the line before, so one new
  // value comes out: 5 + 1.
  expectValues(line.y, {6});
}

TEST(AsdfLine, KeepsLongRepeatsAsRuns) {
  // A billion values from a few bytes hold no memory until they are expanded, and expand to
  // what a value-by-value decoding gives: a repeated difference is added once per value.
  AsdfState state;
  AsdfLine line;
  ASSERT_EQ(decodeAsdfLine("0 A S999999999 J Z0000 -0 T", state, line, 3000000000), "");
  EXPECT_EQ(line.count, std::int64_t{1} + 1999999998 + 1 + 79999 + 1 + 1);
  EXPECT_LE(line.y.size(), 8u);
  EXPECT_EQ(state.value, 0.0);
  EXPECT_TRUE(std::signbit(state.value));
  AsdfLine tail;
  AsdfState again;
  ASSERT_EQ(decodeAsdfLine("0 A J Z0000 -0 T", again, tail, 100000), "");
  std::vector<double> expanded;
  tail.appendTo(expanded, 1);
  std::vector<double> want = {2};
  for (int k = 0; k < 79999; ++k) want.push_back(want.back() + 1);
  want.insert(want.end(), {-0.0, -0.0});
  ASSERT_EQ(expanded.size(), want.size());
  EXPECT_EQ(expanded, want);
  EXPECT_TRUE(std::signbit(expanded.back()));
  // Past the room, before a value is made, with the count it came to.
  EXPECT_EQ(decodeAsdfLine("0 A S999999999", state, line, 1000),
            "the line holds more values than the table can");
  EXPECT_EQ(line.reached, 1999999999);
}

TEST(AsdfLine, NamesWhatItCannotDecode) {
  struct Case {
    std::string_view line;
    std::string_view problem;
  };
  // Columns count from 1 and blanks count too, so J in "0 J1" stands at column 3. A control
  // character is spelled as an escape in the message. Z9999 stands for 89999 values, far beyond
  // the limit of 100 passed below.
  const Case cases[] = {
      {"", "the line holds no X value"},
      {" , ", "the line holds no X value"},
      {"A12", "the line does not begin with an X value"},
      {"0 J1", "a difference at column 3 has no value before it"},
      {"0 T", "a repeat count at column 3 has nothing before it to repeat"},
      {"0 1 S.5", "the repeat count at column 5 is not a whole number of at least 1"},
      {"0 1 #", "unexpected character '#' at column 5"},
      {"0 1 \x01", "unexpected character \\x01 at column 5"},
      {"0 1 - 2", "unexpected character '-' at column 5"},
      {"0 A Z9999", "the line holds more values than the table can"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.line)));
    // The state must be new for each case: with a value left over from an earlier line, "0 J1" and
    // "0 T" would decode.
    AsdfState state;
    AsdfLine line;
    EXPECT_EQ(decodeAsdfLine(c.line, state, line, 100), c.problem);
  }
}

TEST(AsdfLine, PairsAndLabelNumbers) {
  std::vector<double> numbers;
  // Commas, semicolons and blanks part the numbers alike. Pairs are not formed here: X and Y come
  // out in one flat list.
  ASSERT_EQ(decodeAffnNumbers("400, 1.5; 401,-2 402 ?", numbers), "");
  expectValues(numbers, {400, 1.5, 401, -2, 402, nan});
  EXPECT_EQ(decodeAffnNumbers("400 1 x", numbers), "unexpected character 'x' at column 7");

  // Blanks around the number are accepted, but the text must hold a number and nothing after it,
  // so "12 nm" fails.
  double value = 0;
  EXPECT_TRUE(parseAffnNumber(" +1.5E3 ", value));
  EXPECT_EQ(value, 1500);
  EXPECT_TRUE(parseAffnNumber("1E-7", value));
  EXPECT_EQ(value, 1e-7);
  EXPECT_FALSE(parseAffnNumber("", value));
  EXPECT_FALSE(parseAffnNumber("12 nm", value));
}

TEST(AsdfEncoding, WritesWhatTheDecoderReads) {
  struct Case {
    std::int64_t value;
    std::string_view squeezed;
    std::string_view difference;
  };
  // 1000 is written as its first digit with its sign, A or J, followed by 000; a negative number
  // takes the small letter. The smallest 64-bit integer is here because its magnitude does not fit
  // the type, so negating it first would overflow.
  const Case cases[] = {
      {0, "@", "%"},
      {7, "G", "P"},
      {-7, "g", "p"},
      {1000, "A000", "J000"},
      {-1090, "a090", "j090"},
      {std::numeric_limits<std::int64_t>::min(), "i223372036854775808", "r223372036854775808"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::string squeezed;
    appendSqueezed(squeezed, c.value);
    EXPECT_EQ(squeezed, c.squeezed);
    std::string difference;
    appendDifference(difference, c.value);
    EXPECT_EQ(difference, c.difference);
  }
  // The letters S to Z stand for a leading 1 to 8 and s for 9: 10 is S0, 95 is s5 and 123 is S23.
  // Counts start at 2 here because a count includes the value already written.
  const std::pair<std::int64_t, std::string_view> counts[] = {{2, "T"},   {8, "Z"},   {9, "s"},
                                                              {10, "S0"}, {95, "s5"}, {123, "S23"}};
  for (const auto& [count, text] : counts) {
    std::string out;
    appendDuplicateCount(out, count);
    EXPECT_EQ(out, text);
  }
}

}  // namespace
}  // namespace specrange
