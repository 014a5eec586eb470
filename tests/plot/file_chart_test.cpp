/*
 * Draws small charts as PNG, SVG, PDF and HTML and checks the bytes handed to a callback, whose
 * result says whether the write succeeded. The draw helper gathers the pieces in memory; a PNG is
 * decoded from there, while SVG and PDF go through a scratch file because command-line tools
 * inspect them. Further tests refuse the write, put markup into the titles, or leave hardly any
 * finite points.
 */
#include "plot/file_chart.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "chart_fixture.h"
#include "file_checks.h"
#include "plot/html_chart.h"
#include "support/scratch_directory.h"

namespace specrange::plot {
namespace {

using test::band;
using test::fixtureChart;

// The third spectrum lacks 50 of its 601 points (250 to 299), and the byte 0xE9 in its title is
// not valid UTF-8 by itself, so tests using this chart also meet a gap and a title in another
// encoding.
Chart threeSpectra() {
  std::vector<float> gapped = band(601, 0.5, 0.2, 0.7);
  for (std::size_t point = 250; point < 300; ++point) {
    gapped[point] = std::numeric_limits<float>::quiet_NaN();
  }
  return fixtureChart({{"Sample A", band(601, 0.3, 0.1, 1.0)},
                       {"Sample B", band(601, 0.6, 0.05, 0.6)},
                       {"caf\xe9 (Latin-1), with a gap", gapped}},
                      400, 0.5, 2400, "three.txt");
}

std::string draw(const Chart& chart, FileFormat format, int width, int height) {
  std::string bytes, error;
  const FileChartStatus status = drawFileChart(
      chart, format, width, height,
      [&](std::string_view piece) {
        bytes += piece;
        return true;
      },
      error);
  // An EXPECT, since gtest's ASSERT macros return void and cannot be used in a function with a
  // result. After a failure the caller still gets the bytes gathered so far.
  EXPECT_EQ(status, FileChartStatus::drawn) << error;
  return bytes;
}

TEST(FileChart, PngHasTheSizeAndEachSpectrumsColour) {
  const Chart chart = threeSpectra();
  for (const auto& [width, height] : {std::pair{1200, 700}, std::pair{333, 222}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    const test::Picture picture = test::decodePng(draw(chart, FileFormat::png, width, height));
    ASSERT_EQ(picture.width, width);
    ASSERT_EQ(picture.height, height);
    for (int series = 0; series < 3; ++series) {
      EXPECT_GE(picture.pixelsOfColour(seriesColour(series)), 30) << "series " << series;
    }
    // Three spectra take colours 0 to 2, so finding the fourth would mean a wrong colour or a
    // matcher that counts blends and text.
    EXPECT_EQ(picture.pixelsOfColour(seriesColour(3)), 0);
  }
}

TEST(FileChart, SvgIsXmlWithOnePathPerSpectrum) {
  const specrange::test::ScratchDirectory scratch;
  const std::string file =
      scratch.write("chart.svg", draw(threeSpectra(), FileFormat::svg, 640, 400));
  ASSERT_TRUE(test::isWellFormedXml(file));
  for (int series = 0; series < 3; ++series) {
    // One path even for the spectrum with the gap: the break has to lie inside the path, not start
    // a second one.
    EXPECT_EQ(test::svgSpectrumPaths(file, seriesColour(series)), 1) << "series " << series;
  }
  EXPECT_EQ(test::svgSpectrumPaths(file, seriesColour(3)), 0);
  EXPECT_EQ(test::svgSize(file), "640pt x 400pt");
}

TEST(FileChart, PdfOpensWithThePageSize) {
  const specrange::test::ScratchDirectory scratch;
  const std::string file =
      scratch.write("chart.pdf", draw(threeSpectra(), FileFormat::pdf, 800, 500));
  const test::PdfInfo info = test::pdfInfo(file);
  EXPECT_EQ(info.pageSize, "800 x 500 pts");
  EXPECT_EQ(info.pages, "1");
  EXPECT_EQ(info.title, "three.txt");
}

// A page's texts come from the file: none may close the script, add markup, or name an
// address the page would seem to refer to.
TEST(HtmlChart, TitlesFromTheFileStayText) {
  const char* hostile = "</script><img src=x onerror=alert(1)> http://example.invalid/";
  // The same text goes in as spectrum title, as the fixture's last argument and as value label, so
  // one unescaped use is enough to raise the count of closing tags above 2.
  Chart chart = fixtureChart({{hostile, band(11, 0.5, 0.2, 1.0)}}, 400, 1, 64, hostile);
  chart.valueLabel = hostile;
  std::string page, error;
  ASSERT_EQ(writeHtmlChart(
                chart, 800, 500,
                [&](std::string_view bytes) {
                  page += bytes;
                  return true;
                },
                error),
            FileChartStatus::drawn)
      << error;
  // Escaping just the slashes would not pass, because http:\/\/ still contains the scheme and its
  // colon.
  EXPECT_EQ(page.find("http:"), std::string::npos);
  EXPECT_EQ(page.find("https:"), std::string::npos);
  EXPECT_EQ(page.find("<img"), std::string::npos);
  std::size_t closings = 0;
  for (std::size_t at = page.find("</script>"); at != std::string::npos;
       at = page.find("</script>", at + 1)) {
    ++closings;
  }
  EXPECT_EQ(closings, 2u);  // the data's and the script's own
  std::string refused;
  EXPECT_EQ(writeHtmlChart(
                chart, 800, 500, [](std::string_view) { return false; }, refused),
            FileChartStatus::writeFailed);
}

TEST(FileChart, ARefusedWriteIsReported) {
  const Chart chart = threeSpectra();
  for (const FileFormat format : {FileFormat::svg, FileFormat::png, FileFormat::pdf}) {
    std::string error;
    EXPECT_EQ(drawFileChart(
                  chart, format, 400, 300, [](std::string_view) { return false; }, error),
              FileChartStatus::writeFailed)
        << static_cast<int>(format);
  }
}

TEST(FileChart, LonePointsAndEmptyChartsStillDraw) {
  struct Case {
    const char* name;
    Chart chart;
    int colouredAtLeast;
  };
  // A point between missing neighbours has no line to show it and needs a mark of its own: four
  // such points at 4 pixels each make 16. With nothing finite the bound is 0, and the row rests on
  // the status check in draw.
  Case cases[] = {
      {"a single point", fixtureChart({{"one", {0.5f}}}, 500, 0, 2400), 4},
      {"every other point missing",
       fixtureChart({{"every other", {1, NAN, 3, NAN, 2, NAN, 4}}}, 0, 1, 2400), 4 * 4},
      {"nothing finite", fixtureChart({{"gone", {NAN, NAN}}}, 0, 1, 2400), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::Picture picture = test::decodePng(draw(c.chart, FileFormat::png, 400, 300));
    // The legend's own sample is one more mark of the colour.
    EXPECT_GE(picture.pixelsOfColour(seriesColour(0)), c.colouredAtLeast);
  }
}

}  // namespace
}  // namespace specrange::plot
