/*
 * Checks spectra written as JCAMP-DX text in two ways. Round trips build a block in memory, decode
 * it with the project's own reader and compare the values: bit for bit in the plain form, within a
 * tolerance set by the largest magnitude in the compressed form. The other tests pin the exact
 * text, so a layout change that the reader would still accept shows up there. Round trips also
 * count the reader's warnings, so a wrong X, Y check or point count fails them even when the
 * values agree.
 */
#include "formats/jcamp_writer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "formats/jcamp_reader.h"

namespace specrange {
namespace {

struct Collected final : JcampSink {
  void values(std::size_t spectrum, const float* y, std::size_t count) override {
    // Appending keeps a table whole if the reader hands it over in several calls. The index is not
    // bounds-checked, so a spectrum number must stay below the 8 slots made here.
    std::vector<float>& into = spectra[spectrum];
    into.insert(into.end(), y, y + count);
  }
  void point(std::size_t, double, float) override {}
  std::vector<std::vector<float>> spectra = std::vector<std::vector<float>>(8);
};

// Needs at least one point, since points - 1 is unsigned and would wrap at 0. The default start
// and step, 400 and 0.5, are exact in binary, so the X values add no rounding of their own to a
// round trip.
JcampBlockHeader gridOf(std::size_t points, float first = 400, float step = 0.5f) {
  JcampBlockHeader header;
  header.title = "t";
  header.firstX = first;
  header.increment = step;
  // Worked out in double and rounded to float once: 6 points from 4000 by -2.5 end at 4000 - 5 x
  // 2.5 = 3987.5.
  header.lastX = static_cast<float>(static_cast<double>(first) +
                                    static_cast<double>(points - 1) * static_cast<double>(step));
  return header;
}

std::string blockOf(const std::vector<float>& values, JcampForm form,
                    const JcampBlockHeader& header) {
  std::string text;
  appendJcampBlock(text, header, values, form, JcampLabels{});
  return text;
}

// The lines of the table: after ##XYDATA= up to the ##END=.
std::vector<std::string> tableLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = text.find("##XYDATA=");
  at = text.find('\n', at) + 1;
  while (at < text.size() && text.compare(at, 2, "##") != 0) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// Every table line: at most 80 characters, no exponent, beginning with the X of its first
// value (which the reader's X check confirms).
void expectTableShape(const std::string& text, std::string_view allowed) {
  // The lines come without their line ends, so the 80 characters leave the newline out. An
  // exponent is caught only through the allowed set: the plain set has no E, while in the
  // compressed set E is a leading digit 5.
  for (const std::string& line : tableLines(text)) {
    EXPECT_LE(line.size(), 80u) << line;
    EXPECT_EQ(line.find_first_not_of(allowed), std::string::npos) << line;
  }
}

// A single block is a complete file to the reader, so its table is spectrum 0. The content is
// passed out for the caller to check for failure and warnings; the values alone would not show
// either.
std::vector<float> readBack(const std::string& text, JcampContent& content) {
  Collected collected;
  MemoryInput input(text);
  content = readJcamp(input, &collected);
  return collected.spectra[0];
}

// Comparing bytes tells -0 from 0, which == on floats would not. The empty case is split off
// because memcmp must not be given the null pointers that empty vectors may hold.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// Random floats of every magnitude: random bit patterns, finite ones kept.
std::vector<float> randomFloats(std::mt19937& random, std::size_t count, int lowestExponent,
                                int highestExponent) {
  // The bounds are for the biased exponent field: 0 gives subnormals and zeros, 127 to 130 gives
  // magnitudes from 1 to below 16, and 254 is the highest finite one. 255 would give infinities
  // and NaNs, so callers stay below it.
  std::uniform_int_distribution<std::uint32_t> mantissa(0, (1u << 23) - 1);
  std::uniform_int_distribution<int> exponent(lowestExponent, highestExponent);
  std::uniform_int_distribution<int> sign(0, 1);
  std::vector<float> values(count);
  for (float& value : values) {
    const auto bits = static_cast<std::uint32_t>(sign(random)) << 31 |
                      static_cast<std::uint32_t>(exponent(random)) << 23 | mantissa(random);
    value = std::bit_cast<float>(bits);
  }
  return values;
}

TEST(JcampWriter, PlainValuesComeBackBitForBit) {
  std::mt19937 random(20261220);
  struct Case {
    std::string name;
    std::vector<float> values;
  };
  const float subnormal = std::numeric_limits<float>::denorm_min();
  std::vector<Case> cases = {
      {"every exponent, subnormals among them", randomFloats(random, 4000, 0, 254)},
      {"one decade", randomFloats(random, 2000, 127, 130)},
      {"small values only", randomFloats(random, 2000, 0, 20)},
      {"large values only", randomFloats(random, 2000, 230, 254)},
      {"zeros of both signs, extremes",
       {0.0f, -0.0f, subnormal, -subnormal, std::numeric_limits<float>::min(),
        std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), 1.0f, 0.1f}},
      {"instrument values", {0.001234f, 0.5f, 12.75f, 1e-6f, 3.0f, 0.1f, 0.2f, 0.3f}},
      {"one value", {42.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = blockOf(c.values, JcampForm::plain, gridOf(c.values.size()));
    expectTableShape(text, "0123456789.- ");
    JcampContent content;
    const std::vector<float> back = readBack(text, content);
    ASSERT_FALSE(content.failed()) << content.problem.text;
    // (A single point has no step, which the reading says.)
    ASSERT_EQ(content.warnings.size(), c.values.size() == 1 ? 1u : 0u);
    EXPECT_TRUE(sameBits(back, c.values));
  }
}

TEST(JcampWriter, PlainHeaderAndLines) {
  const std::vector<float> values = {
      0.1f, 0.25f, -3.0f, std::nanf(""), std::numeric_limits<float>::infinity(), 0.0f};
  JcampBlockHeader header = gridOf(values.size(), 4000, -2.5f);
  // The tab and the carriage return each come out as a space. A bare carriage return would end the
  // line for the reader and cut the label short.
  header.title = "A\ttab\r";
  header.blockId = 2;
  EXPECT_EQ(blockOf(values, JcampForm::plain, header),
            "##TITLE=A tab \n##JCAMP-DX=5.01\n##DATA TYPE=SPECTRUM\n##BLOCK_ID=2\n"
            "##XUNITS=ARBITRARY UNITS\n##YUNITS=ARBITRARY UNITS\n##XFACTOR=1\n##YFACTOR=1E-2\n"
            "##FIRSTX=4000\n##LASTX=3987.5\n##DELTAX=-2.5\n##NPOINTS=6\n##FIRSTY=0.1\n"
            "##XYDATA=(X++(Y..Y))\n4000 10 25 -300 ? ? 0\n##END=\n");
}

TEST(JcampWriter, PlainLinesWrapAtEightyCharacters) {
  std::vector<float> values;
  for (int k = 0; k < 100; ++k) values.push_back(static_cast<float>(k) * 1.25f + 1000);
  const std::string text = blockOf(values, JcampForm::plain, gridOf(values.size(), 1, 1));
  const std::vector<std::string> lines = tableLines(text);
  // At YFACTOR 1E-2 each value takes 6 digits and a blank, so X and 11 values fill 1 + 11 x 7 = 78
  // characters and a twelfth would pass 80. The next line therefore begins at X = 12.
  EXPECT_EQ(lines.front(),
            "1 100000 100125 100250 100375 100500 100625 100750 100875 101000 101125 101250");
  EXPECT_EQ(lines[1].substr(0, 3), "12 ");
  JcampContent content;
  EXPECT_TRUE(sameBits(readBack(text, content), values));
  EXPECT_EQ(content.warnings.size(), 0u);
}

TEST(JcampWriter, CompressedKeepsATenMillionthOfTheLargestMagnitude) {
  std::mt19937 random(7);
  std::normal_distribution<float> noise(0, 1);
  struct Case {
    std::string name;
    std::vector<float> values;
  };
  std::vector<float> smooth;
  for (int k = 0; k < 3000; ++k) smooth.push_back(std::sin(static_cast<float>(k) / 100) * 1.5f);
  std::vector<float> noisy;
  for (int k = 0; k < 3000; ++k) noisy.push_back(noise(random) * 1e-20f);
  std::vector<float> flat(500, 7.0f);
  std::vector<float> gaps = {1, 2, 3, std::nanf(""), 5, 6, std::nanf(""), std::nanf(""), 9};
  const std::vector<Case> cases = {
      {"smooth", smooth},
      {"noise at 1e-20", noisy},
      {"flat", flat},
      {"gaps", gaps},
      {"zeros", std::vector<float>(10, 0.0f)},
      {"every magnitude", randomFloats(random, 1000, 1, 254)},
      {"one value", {-3.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = blockOf(c.values, JcampForm::compressed, gridOf(c.values.size()));
    expectTableShape(text, "0123456789.@ABCDEFGHIabcdefghi%JKLMNOPQRjklmnopqrSTUVWXYZs?");
    JcampContent content;
    const std::vector<float> back = readBack(text, content);
    ASSERT_FALSE(content.failed()) << content.problem.text;
    // (A single point has no step, which the reading says.)
    ASSERT_EQ(content.warnings.size(), c.values.size() == 1 ? 1u : 0u);
    ASSERT_EQ(back.size(), c.values.size());
    float largest = 0;
    for (const float value : c.values) {
      // NaN is kept out of the maximum. For the all-zero case the maximum stays 0, so the
      // tolerance is 0 and the values must come back exactly.
      if (std::isfinite(value)) largest = std::max(largest, std::abs(value));
    }
    for (std::size_t k = 0; k < back.size(); ++k) {
      if (std::isnan(c.values[k])) {
        EXPECT_TRUE(std::isnan(back[k])) << k;
      } else {
        // Half a YFACTOR at most, and the rounding to single precision.
        const double allowed = 0.5e-7 * static_cast<double>(largest) +
                               std::ldexp(std::abs(static_cast<double>(c.values[k])), -24);
        EXPECT_LE(std::abs(static_cast<double>(back[k]) - static_cast<double>(c.values[k])),
                  allowed)
            << k;
      }
    }
  }
}

TEST(JcampWriter, CompressedLinesEndWithTheirYCheck) {
  // Whole numbers at YFACTOR 1E-6 (11 x 1e-7 rounded down to a power of ten): a run of four
  // equal differences, a difference of 0, a missing value that the next value follows in full.
  const std::vector<float> values = {7, 8, 9, 10, 11, 11, std::nanf(""), 5, 4};
  // 7 is written in full as G000000, J000000V is +1 four times, % is the step from 11 to 11, and
  // E000000 is the 5 after the gap. The line ends on a difference, j000000 for -1, so a last line
  // repeats X = 9 and the value 4 as its check.
  EXPECT_EQ(tableLines(blockOf(values, JcampForm::compressed, gridOf(values.size(), 1, 1))),
            (std::vector<std::string>{"1G000000J000000V%?E000000j000000", "9D000000"}));
  // Long enough to need several lines: each after a difference begins with its last value.
  std::vector<float> ramp;
  for (int k = 0; k < 60; ++k) ramp.push_back(static_cast<float>(k * k));
  const std::vector<std::string> lines =
      tableLines(blockOf(ramp, JcampForm::compressed, gridOf(ramp.size(), 0, 1)));
  ASSERT_GT(lines.size(), 2u);
  // The largest value is 59 x 59 = 3481, which gives YFACTOR 1E-4, so the closing check is
  // 34810000 at X = 59, with its leading 3 written as C.
  EXPECT_EQ(lines.back(), "59C4810000");
}

TEST(JcampWriter, CompoundFileFrame) {
  std::string text;
  // The block count is written as given, here 2 with no blocks appended; a real file has its
  // blocks between these two calls.
  appendJcampLinkStart(text, "file.txt", 2);
  appendJcampLinkEnd(text);
  EXPECT_EQ(text, "##TITLE=file.txt\n##JCAMP-DX=5.01\n##DATA TYPE=LINK\n##BLOCKS=2\n##END=\n");
}

}  // namespace
}  // namespace specrange
