/*
 * Composes small charts as terminal text and compares the result with golden files, with expected
 * legend and peak lines, or with rules of size. The fixture helpers build the spectra, and the
 * style functions choose between braille and ASCII glyphs and between colour and none. Each chart
 * then goes through compose, which records a failure if the composer reports one. Tests that look
 * at single lines pass that text on to visibleLines, so colour escapes count neither as width nor
 * as content.
 */
#include "plot/text_chart.h"

#include <gtest/gtest.h>

#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "chart_fixture.h"
#include "golden.h"

namespace specrange::plot {
namespace {

using test::band;
using test::fixtureChart;
using test::FixtureSpectrum;

// Marks a missing sample; the spectra below use it for a gap, for alternate points and for a whole
// spectrum.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Escapes in the form a 256-colour terminal uses, so the golden files show in colour with cat.
class AnsiDescription final : public TerminalDescription {
 public:
  int colours() const override { return 256; }
  std::string foreground(int colour) const override {
    return "\x1b[38;5;" + std::to_string(colour) + "m";
  }
  std::string colourReset() const override { return "\x1b[39m"; }
};

TextChartStyle plainStyle() { return {}; }

TextChartStyle colourStyle() {
  // The description lives only until this function returns, so the colours chosen from it must not
  // keep a pointer to it.
  const AnsiDescription description;
  return {CanvasGlyphs::braille, TextEncoding::utf8,
          chooseColours(ColourChoice::always, true, false, &description)};
}

// The empty last member leaves the style without colours, so the output differs from colourStyle
// in escapes as well as in glyphs and encoding.
TextChartStyle asciiStyle() { return {CanvasGlyphs::ascii, TextEncoding::ascii, {}}; }

std::string compose(const Chart& chart, int width, int height, const TextChartStyle& style) {
  std::string text, error;
  // EXPECT rather than ASSERT, since ASSERT can only be used in a function that returns void.
  // After a failure the caller therefore goes on with whatever text was written.
  EXPECT_TRUE(composeTextChart(chart, width, height, style, text, error)) << error;
  return text;
}

// Absorbance-like bands over 400-700 nm in steps of 0.5: a broad one and a narrow one.
Chart twoBands(int bins = 640) {
  // 601 points have 600 steps between them, and 600 x 0.5 = 300 takes the grid from 400 to 700
  // inclusive.
  return fixtureChart(
      {{"Sample A", band(601, 0.3, 0.1, 1.0)}, {"Sample B, diluted", band(601, 0.6, 0.05, 0.6)}},
      400, 0.5, bins, "uv_vis.txt");
}

TEST(TextChart, MatchesTheGoldenCharts) {
  struct Case {
    const char* golden;
    int width, height;
    TextChartStyle style;
  };
  const Case cases[] = {
      {"two_bands_80x24.txt", 80, 24, plainStyle()},
      {"two_bands_80x24_colour.txt", 80, 24, colourStyle()},
      {"two_bands_40x12.txt", 40, 12, plainStyle()},
      {"two_bands_40x12_colour.txt", 40, 12, colourStyle()},
      {"two_bands_40x12_ascii.txt", 40, 12, asciiStyle()},
  };
  // One chart serves each case, so the golden files differ by size and style alone.
  const Chart chart = twoBands();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    test::expectGolden(c.golden, compose(chart, c.width, c.height, c.style));
  }
}

TEST(TextChart, GapsLonePointsAndFlatLines) {
  std::vector<float> gapped = band(200, 0.5, 0.3, 2.0);
  // Blanks 30 points, 80 to 109. On the grid used below, which starts at 1000 in steps of 2, that
  // is the stretch from 1160 to 1218.
  for (int point = 80; point < 110; ++point) gapped[static_cast<std::size_t>(point)] = nan;
  std::vector<float> alternating(40);
  // Even points hold their own index and odd ones are missing: 0, nan, 2, nan and so on. No finite
  // point has a finite neighbour, so there is no pair of adjacent points to join by a line.
  for (std::size_t point = 0; point < alternating.size(); ++point) {
    alternating[point] = point % 2 == 0 ? static_cast<float>(point) : nan;
  }
  struct Case {
    const char* golden;
    std::vector<FixtureSpectrum> spectra;
    float start, step;
  };
  // These spectra lack an extent that a scale could be taken from: the lone point has a step of 0,
  // and the flat one has the same value throughout. The spectrum beside the flat one has no finite
  // value at all.
  const Case cases[] = {
      {"gap_40x12.txt", {{"with a gap", gapped}}, 1000, 2},
      {"lone_point_40x12.txt", {{"one point", {0.25f}}}, 532, 0},
      {"every_other_point_40x12.txt", {{"every other", alternating}}, 0, 1},
      {"flat_40x12.txt",
       {{"flat", std::vector<float>(50, 3.0f)}, {"gone", std::vector<float>(50, nan)}},
       10,
       0.1f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    test::expectGolden(
        c.golden, compose(fixtureChart(c.spectra, c.start, c.step, 320), 40, 12, plainStyle()));
  }
}

// The axis's direction is the chart's, not the grid's: the same spectrum on a rising and on a
// falling grid draws the same either way.
TEST(TextChart, AGridsDirectionDoesNotChangeTheDrawing) {
  std::vector<float> rising = band(601, 0.3, 0.1, 1.0);
  rising[500] = 1.5;  // a narrow peak that makes the sides differ
  // Reversing the values and starting at 700 with a step of -0.5 keeps each value at its
  // wavelength. The narrow peak is point 500 of the rising grid, 400 + 250 = 650, and point 100 of
  // the falling one, 700 - 50 = 650.
  const std::vector<float> falling(rising.rbegin(), rising.rend());
  Chart up = fixtureChart({{"A", rising}}, 400, 0.5, 320, "grid.txt");
  Chart down = fixtureChart({{"A", falling}}, 700, -0.5, 320, "grid.txt");
  for (const AxisDirection direction : {AxisDirection::rising, AxisDirection::falling}) {
    // Both charts get the same axis direction, so the order of the grid is the one thing left to
    // differ.
    up.wavelengthDirection = direction;
    down.wavelengthDirection = direction;
    for (const TextChartStyle& style : {plainStyle(), asciiStyle()}) {
      EXPECT_EQ(compose(down, 60, 16, style), compose(up, 60, 16, style));
    }
  }
}

// Every line of the chart, its escapes taken out.
std::vector<std::string> visibleLines(const std::string& text) {
  // Matches the colour sequences AnsiDescription writes: the escape character, a bracket, digits
  // and semicolons, then m. An escape that ends in another letter would stay in the text and count
  // as content.
  const std::regex escape("\x1b\\[[0-9;]*m");
  std::vector<std::string> lines;
  std::istringstream stream(std::regex_replace(text, escape, ""));
  // getline gives no extra empty line after a final newline, so the number of lines is the same
  // whether or not the text ends in one. Empty lines in between are kept.
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

TEST(TextChart, FillsExactlyTheSizeItIsGiven) {
  std::vector<FixtureSpectrum> many;
  for (int number = 1; number <= 30; ++number) {
    many.push_back({"Spectrum " + std::to_string(number), band(300, number / 31.0, 0.02, 1)});
  }
  // Hard cases for the layout: a title of 200 letters is wider than the widest size tried, 150
  // columns, and the two bands differ vastly in scale and also in sign.
  const std::vector<FixtureSpectrum> wide = {
      {"\xe6\xb3\xa2\xe9\x95\xb7\xe3\x81\xae\xe9\x95\xb7\xe3\x81\x84\xe3\x82\xbf\xe3\x82\xa4"
       "\xe3\x83\x88\xe3\x83\xab\xe3\x81\xa7\xe3\x81\x99\xe3\x82\x88",
       band(50, 0.5, 0.2, 1e7)},
      {std::string(200, 'x'), band(50, 0.2, 0.2, -1e-7)}};
  const Chart charts[] = {twoBands(), fixtureChart(many, 400, 1, 320),
                          fixtureChart(wide, -5, 0.25f, 320)};
  const std::pair<int, int> sizes[] = {{20, 7}, {33, 9}, {80, 24}, {150, 50}};
  for (const Chart& chart : charts) {
    for (const auto& [width, height] : sizes) {
      for (const TextChartStyle& style : {colourStyle(), asciiStyle()}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " " +
                     std::string(chart.titles[0]));
        const std::string text = compose(chart, width, height, style);
        const std::vector<std::string> lines = visibleLines(text);
        ASSERT_EQ(static_cast<int>(lines.size()), height) << text;
        for (const std::string& line : lines) {
          // Width is counted in terminal columns, not bytes, because a braille or box-drawing
          // character takes three bytes in UTF-8. Lines may be shorter than the chart, since
          // trailing spaces are not allowed. The test for an empty line must come first, as back()
          // needs at least one character.
          EXPECT_LE(terminalText(line, TextEncoding::utf8).width, width) << line;
          EXPECT_TRUE(line.empty() || line.back() != ' ') << line;
        }
      }
    }
  }
}

TEST(TextChart, ALegendThatDoesNotFitSaysHowManyAreLeftOut) {
  std::vector<FixtureSpectrum> many;
  for (int number = 1; number <= 30; ++number) {
    many.push_back({"Spectrum " + std::to_string(number), band(300, 0.5, 0.2, number)});
  }
  const std::vector<std::string> lines =
      visibleLines(compose(fixtureChart(many, 400, 1, 320), 40, 12, colourStyle()));
  // The line fills the 40 columns exactly: two entries of 13, two gaps of 3 and a count of 8. The
  // count is the 30 spectra less the 2 named.
  EXPECT_EQ(lines.back(), "\u2500\u2500 Spectrum 1   \u2500\u2500 Spectrum 2   +28 more");
}

// The peak list names each peak's spectrum by its number: the mark (and tag) once per spectrum,
// again where its peaks go on to the next line, and the count of those left out at the end.
TEST(TextChart, ThePeakListSaysWhichSpectrumEachPeakIsOf) {
  // Spectra "A" (and "B") with peaks marked at (spectrum, wavelength).
  const auto chartWith = [](int spectra, const std::vector<std::pair<int, float>>& peaks) {
    std::vector<FixtureSpectrum> drawn = {{"A", band(300, 0.5, 0.2, 1)}};
    if (spectra > 1) drawn.push_back({"B", band(300, 0.5, 0.2, 2)});
    Chart chart = fixtureChart(drawn, 400, 1, 320);
    // Peaks are put into the chart directly, with no peak search involved. The series counts from
    // 0, while the list shows it from 1, so series 0 appears as #1.
    for (const auto& [series, wavelength] : peaks) chart.peaks.push_back({wavelength, 1, series});
    return chart;
  };
  struct Case {
    const char* name;
    int spectra;
    std::vector<std::pair<int, float>> peaks;
    int width;
    std::vector<std::string> lines;  // the chart's last lines
  };
  // In the last case the first line ends at 27 columns; another peak would add a space and three
  // digits, making 31 where 30 are allowed. The next line is indented by the width of the heading.
  const Case cases[] = {
      {"one spectrum needs no tag", 1, {{0, 450}, {0, 500}}, 40, {"-- A", "Peaks: v 450 500"}},
      {"two spectra are tagged in the legend and the list",
       2,
       {{0, 450}, {1, 420}, {1, 500}},
       40,
       {"-- #1 A   -- #2 B", "Peaks: #1 v 450   #2 v 420 500"}},
      {"a group that goes on restates its tag",
       2,
       {{0, 401}, {0, 402}, {0, 403}, {0, 404}, {0, 405}, {0, 406}, {1, 407}},
       30,
       {"Peaks: #1 v 401 402 403 404", "       #1 v 405 406   #2 v 407"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> lines =
        visibleLines(compose(chartWith(c.spectra, c.peaks), c.width, 16, asciiStyle()));
    // Stops the test if there are too few lines, since the subtraction below would otherwise step
    // back past the beginning of the vector.
    ASSERT_GE(lines.size(), c.lines.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(c.lines.size()),
                                       lines.end()),
              c.lines);
  }
  // Past the lines the list may take, the count of the peaks left out.
  std::vector<std::pair<int, float>> many;
  // Sixty peaks from 400 to 459, the even ones in the first spectrum and the odd ones in the
  // second. Only the ending of the last line is checked, so the number left out may change with
  // the layout.
  for (int at = 0; at < 60; ++at) many.push_back({at % 2, 400.0f + static_cast<float>(at)});
  const std::vector<std::string> lines =
      visibleLines(compose(chartWith(2, many), 30, 16, asciiStyle()));
  EXPECT_TRUE(lines.back().ends_with(" more")) << lines.back();
}

}  // namespace
}  // namespace specrange::plot
