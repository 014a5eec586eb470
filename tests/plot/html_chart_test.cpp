#include "plot/html_chart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plot/chart_fixture.h"

namespace specrange::plot {
namespace {

using test::band;
using test::fixtureChart;
using test::FixtureSpectrum;

std::string pageOf(const Chart& chart, int width) {
  std::string page, error;
  EXPECT_EQ(writeHtmlChart(
                chart, width, 700,
                [&](std::string_view bytes) {
                  page += bytes;
                  return true;
                },
                error),
            FileChartStatus::drawn)
      << error;
  return page;
}

std::string thinnedNote(const std::string& page) {
  const std::size_t start = page.find("<p data-thinned>");
  if (start == std::string::npos) return "";
  return page.substr(start + 16, page.find("</p>", start) - start - 16);
}

// However many spectra, points, peaks and title bytes a chart holds, its page stays within
// 8 MB and says what it left out to stay so; a small chart keeps everything and says nothing.
TEST(HtmlChart, EveryPageStaysWithin8MegabytesAndSaysWhatItThinned) {
  struct Case {
    const char* name;
    int width;
    int spectra;
    int points;
    std::size_t titleBytes;  // each title this many ':', the costliest byte in the page
    int peaksPerSpectrum;
    std::vector<std::string> said;  // parts of the note; none: no note
  };
  const Case cases[] = {
      {"a small chart keeps every point", 1200, 3, 500, 20, 2, {}},
      {"one long spectrum on the widest page",
       16384,
       1,
       300000,
       20,
       0,
       {"bins of its 300,000 points"}},
      {"many spectra get fewer bins", 1200, 2000, 5000, 40, 0, {"bins of its 5,000 points"}},
      {"more spectra than a page holds",
       1200,
       12000,
       100,
       10,
       0,
       {"The first 10,000 of 12,000 spectra are drawn"}},
      {"long titles and many peaks",
       1200,
       40,
       2000,
       5000,
       500,
       {"Titles too long for the page are cut", "The 10,000 highest of 20,000 peaks"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HtmlPagePlan plan = planHtmlPage(c.width, c.spectra);
    EXPECT_LE(plan.bins, 16 * c.width);
    std::vector<FixtureSpectrum> spectra;
    const std::vector<float> values = band(c.points, 0.5, 0.2, 1);
    for (int series = 0; series < c.spectra; ++series) {
      spectra.push_back({std::string(c.titleBytes, ':'), values});
    }
    // The plan decides the bins; the page itself keeps to the spectra that fit.
    Chart chart = fixtureChart(spectra, 400, 0.01f, plan.bins);
    for (int series = 0; series < c.spectra; ++series) {
      for (int peak = 0; peak < c.peaksPerSpectrum; ++peak) {
        chart.peaks.push_back({400.0f + 0.01f * static_cast<float>(peak),
                               1.0f / static_cast<float>(1 + peak), series});
      }
    }
    const std::string page = pageOf(chart, c.width);
    EXPECT_LT(page.size(), 8'000'000u);
    const std::string note = thinnedNote(page);
    if (c.said.empty()) {
      EXPECT_EQ(note, "");
    }
    for (const std::string& part : c.said) EXPECT_NE(note.find(part), std::string::npos) << note;
  }
}

// A cut title ends in the mark and is cut between characters, never inside one.
TEST(HtmlChart, ACutTitleEndsWithTheMarkBetweenCharacters) {
  std::string title;
  for (int at = 0; at < 3000; ++at) title += "\u00e9";  // two bytes each
  const Chart chart = fixtureChart({{title, band(11, 0.5, 0.2, 1)}}, 400, 1, 64);
  const std::string page = pageOf(chart, 800);
  const std::size_t mark = page.find("\u00e9\u2026\"");
  ASSERT_NE(mark, std::string::npos);
  EXPECT_NE(thinnedNote(page).find("cut"), std::string::npos);
}

}  // namespace
}  // namespace specrange::plot
