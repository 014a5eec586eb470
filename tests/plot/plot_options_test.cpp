/*
 * Checks how the texts of the plot options are parsed: sizes, lists of spectra, wavelength ranges
 * and file formats. The parsers return an optional, and a text that does not fit as a whole is
 * refused, not read in part. Tables of cases hold accepted and refused spellings side by side.
 */
#include "plot/plot_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace specrange::plot {
namespace {

TEST(PlotOptions, Sizes) {
  struct Case {
    const char* text;
    std::optional<std::pair<int, int>> size;
  };
  // Both sides must be from 1 to 100000. Signs, blanks and trailing parts are refused, and a
  // number too long for an integer has to fail instead of wrapping into range.
  const Case cases[] = {
      {"80x24", std::pair{80, 24}}, {"1200X700", std::pair{1200, 700}},
      {"1x1", std::pair{1, 1}},     {"100000x3", std::pair{100000, 3}},
      {"100001x3", std::nullopt},   {"0x24", std::nullopt},
      {"80x", std::nullopt},        {"x24", std::nullopt},
      {"80*24", std::nullopt},      {"-80x24", std::nullopt},
      {"+80x24", std::nullopt},     {"80x24x2", std::nullopt},
      {" 80x24", std::nullopt},     {"99999999999999999999x1", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto size = parseSize(c.text);
    // Stops here on a mismatch, since the expected size is dereferenced next.
    ASSERT_EQ(size.has_value(), c.size.has_value()) << c.text;
    if (size) {
      EXPECT_EQ(std::pair(size->width, size->height), *c.size) << c.text;
    }
  }
}

TEST(PlotOptions, SpectrumLists) {
  using Runs = std::vector<NumberRun>;
  struct Case {
    const char* text;
    std::optional<Runs> runs;
  };
  // Numbers count from 1 and the ends of a run are inclusive. In "3-5,4-8,2" sorting puts 2 first;
  // it touches 3-5, which overlaps 4-8, so one run from 2 to 8 is left.
  const Case cases[] = {
      {"1", Runs{{1, 1}}},
      {"1,3-5", Runs{{1, 1}, {3, 5}}},
      {"5,1", Runs{{1, 1}, {5, 5}}},  // drawn in the file's order
      {"3-5,4-8,2", Runs{{2, 8}}},    // overlapping and touching runs merge
      {"2,2", Runs{{2, 2}}},
      {"1-2147483648", Runs{{1, 2147483648}}},  // too many for the file: the command says so
      // Runs that reach the largest number still merge, with nothing wrapping around.
      {"1-9223372036854775807,3", Runs{{1, 9223372036854775807}}},
      {"9223372036854775807,9223372036854775806", Runs{{9223372036854775806, 9223372036854775807}}},
      {"9223372036854775808", std::nullopt},
      {"1-99999999999999999999", std::nullopt},
      {"0", std::nullopt},
      {"5-3", std::nullopt},
      {"", std::nullopt},
      {"1,", std::nullopt},
      {",1", std::nullopt},
      {"1-", std::nullopt},
      {"-2", std::nullopt},
      {"1 ,2", std::nullopt},
      {"a", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseSpectrumList(c.text), c.runs) << c.text;
  }
}

TEST(PlotOptions, WavelengthRanges) {
  struct Case {
    const char* text;
    bool accepted;
    // Refused rows leave these out, and they default to empty. In accepted rows an empty end means
    // that side is open, as in "400:".
    std::optional<double> low, high;
  };
  // The low end must be strictly below the high end, so equal ends are refused as well as reversed
  // ones. inf and nan are refused although the standard number parsers read them. One row has the
  // letter O in place of zeros.
  const Case cases[] = {
      {"400:700", true, 400, 700},
      {"-5.5:1e3", true, -5.5, 1000},
      {"+400:700", true, 400, 700},
      {"400:", true, 400, std::nullopt},
      {":700", true, std::nullopt, 700},
      {":", true, std::nullopt, std::nullopt},
      {"700:400", false},
      {"400:400", false},
      {"400-700", false},
      {"400:700:800", false},
      {"inf:700", false},
      {"nan:", false},
      {"4OO:700", false},
      {"400 :700", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto range = parseRange(c.text);
    ASSERT_EQ(range.has_value(), c.accepted);
    if (!range) continue;
    EXPECT_EQ(range->low, c.low);
    EXPECT_EQ(range->high, c.high);
  }
}

TEST(PlotOptions, FormatsByNameAndByExtension) {
  // A format given by name must be in lower case, whereas an extension matches in either case.
  EXPECT_EQ(formatNamed("png"), FileFormat::png);
  EXPECT_EQ(formatNamed("PNG"), std::nullopt);
  struct Case {
    const char* name;
    std::optional<FileFormat> format;
  };
  // Only the last part of the path counts, so the dot in "charts.png/chart" is ignored. ".png" is
  // accepted as an extension, unlike in std::filesystem, where such a name has none.
  const Case cases[] = {
      {"chart.svg", FileFormat::svg},  {"out/chart.PNG", FileFormat::png},
      {"a.b.pdf", FileFormat::pdf},    {"chart.jpg", std::nullopt},
      {"chart", std::nullopt},         {"charts.png/chart", std::nullopt},
      {".png", FileFormat::png},       {"-", std::nullopt},
      {"page.HTML", FileFormat::html},
  };
  for (const Case& c : cases) EXPECT_EQ(formatOfFileName(c.name), c.format) << c.name;
}

}  // namespace
}  // namespace specrange::plot
