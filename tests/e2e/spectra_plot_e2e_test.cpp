// `spectra plot` end to end: the built program on the shipped examples and small fixtures,
// redirected, on a pseudo-terminal, and writing files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/process_runner.h"
#include "e2e/pty_harness.h"
#include "plot/file_checks.h"
#include "plot/golden.h"
#include "plot/terminal_images.h"
#include "support/scratch_directory.h"

namespace specrange::test {
namespace {

namespace plottest = specrange::plot::test;

const std::string examples = SPECRANGE_EXAMPLES;

// The environment of a run: a UTF-8 locale and a terminal type unless a case says otherwise.
std::vector<std::string> environment(std::vector<std::string> more = {}) {
  std::vector<std::string> all = {"LANG=C.UTF-8", "TERM=xterm-256color", "PATH=/usr/bin:/bin"};
  for (std::string& entry : more) {
    const std::string name = entry.substr(0, entry.find('=') + 1);
    std::erase_if(all, [&](const std::string& old) { return old.starts_with(name); });
    all.push_back(std::move(entry));
  }
  return all;
}

// Run in the examples folder, so that a chart's heading names the example as a user would.
RunResult plot(std::vector<std::string> arguments, std::vector<std::string> more = {}) {
  RunOptions options;
  options.workingDirectory = examples;
  options.arguments = {"plot"};
  options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
  options.environment = environment(std::move(more));
  return runSpecrange(options);
}

std::string contentsOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(SpectraPlot, TextChartsMatchTheGoldenFiles) {
  struct Case {
    const char* golden;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
  };
  const std::string uvVis = "uv_vis_absorbance.txt";
  const Case cases[] = {
      {"e2e_uv_vis_80x24.txt", {"--size", "80x24", uvVis}},
      {"e2e_uv_vis_80x24_colour.txt", {"--size", "80x24", "--color", "always", uvVis}},
      {"e2e_uv_vis_40x12.txt", {"--size", "40x12", uvVis}},
      {"e2e_uv_vis_40x12_colour.txt", {"--size", "40x12", "--color", "always", uvVis}},
      {"e2e_uv_vis_40x12_eight_colours.txt",
       {"--size", "40x12", "--color", "always", uvVis},
       {"TERM=xterm"}},
      {"e2e_uv_vis_chosen_40x12.txt",
       {"--size", "40x12", "--spectra", "2-3", "--range", "250:300", "--title", "Caffeine", uvVis}},
      {"e2e_nir_descending_80x24.txt", {"--size", "80x24", "nir_descending.txt"}},
      {"e2e_nir_rising_80x24.txt", {"--size", "80x24", "--x-axis", "rising", "nir_descending.txt"}},
      {"e2e_uv_vis_falling_40x12.txt", {"--size", "40x12", "--x-axis", "falling", uvVis}},
      {"e2e_fluorescence_60x16_log.txt",
       {"--size", "60x16", "--log-y", "fluorescence_hex_counts.txt"}},
      {"e2e_uv_vis_value_range_40x12.txt", {"--size", "40x12", "--y-range", "0.5:1.5", uvVis}},
      {"e2e_two_spectra_40x12_ascii.txt", {"--size", "40x12", "two_spectra.txt"}, {"LANG=C"}},
      {"e2e_fluorescence_40x12_ascii_option.txt",
       {"--size", "40x12", "--ascii", "fluorescence_hex_counts.txt"}},
      {"e2e_nir_peaks_80x24.txt", {"--size", "80x24", "--peaks", "0.05", "nir_descending.txt"}},
      {"e2e_uv_vis_peaks_60x16_colour.txt",
       {"--size", "60x16", "--color", "always", "--peaks", "0.02", uvVis}},
      {"e2e_uv_vis_peaks_height_40x12_ascii.txt",
       {"--size", "40x12", "--ascii", "--peaks", "0.02", "--peak-height", "1", uvVis}},
      // Spectra 2 and 3 keep their own colours and numbers when drawn without the first.
      {"e2e_uv_vis_chosen_peaks_60x16_colour.txt",
       {"--size", "60x16", "--color", "always", "--spectra", "2,3", "--peaks", "0.02", uvVis}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    const RunResult result = plot(c.arguments, c.environment);
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(result.exitStatus, 0);
    plottest::expectGolden(c.golden, result.standardOutput);
  }
}

TEST(SpectraPlot, RedirectedTheChartIsPlainTextOfTheDefaultSize) {
  const std::string uvVis = examples + "/uv_vis_absorbance.txt";
  const RunResult result = plot({uvVis});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardOutput, plot({"--size", "80x24", uvVis}).standardOutput);
  EXPECT_EQ(result.standardOutput.find('\x1b'), std::string::npos);
  // NO_COLOR gives way to an explicit --color always.
  const RunResult forced = plot({"--color", "always", uvVis}, {"NO_COLOR=1"});
  EXPECT_NE(forced.standardOutput.find("\x1b[38;5;"), std::string::npos);
}

// The chart on a terminal, its lines as the terminal received them (LF sent as CR LF).
struct TerminalRun {
  PtyExit exit;
  std::string output;
};

TerminalRun onTerminal(std::vector<std::string> arguments, std::vector<std::string> more,
                       unsigned short rows, unsigned short columns,
                       std::optional<std::string> term = std::string("xterm-256color")) {
  PtyOptions options;
  options.arguments = {"plot"};
  options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
  options.term = std::move(term);
  options.environment = {"LANG=C.UTF-8"};
  options.environment.insert(options.environment.end(), more.begin(), more.end());
  options.rows = rows;
  options.columns = columns;
  PtySession session(options);
  TerminalRun run;
  run.exit = session.finish();
  run.output = session.output();
  EXPECT_EQ(run.exit.settingsAfter, session.settingsBefore());
  return run;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// What the chart asks a terminal before it draws: a kitty graphics query, then the device
// attributes, the window's pixels (the pty reports none) and the status as a fence.
const std::string pixelAndFence = "\x1b[14t\x1b[5n";
const std::string imageQueries = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[c" + pixelAndFence;

TEST(SpectraPlot, OnATerminalTheChartFillsTheWindowInColour) {
  const std::string uvVis = examples + "/uv_vis_absorbance.txt";
  struct Case {
    const char* name;
    std::vector<std::string> environment;
    std::optional<std::string> term;
    bool queried;  // a terminal that may be asked what it shows
    bool coloured;
  };
  const Case cases[] = {
      {"a terminal with colours", {}, "xterm-256color", true, true},
      {"NO_COLOR", {"NO_COLOR=1"}, "xterm-256color", true, false},
      {"an empty NO_COLOR counts as unset", {"NO_COLOR="}, "xterm-256color", true, true},
      {"a terminal without colours", {}, "vt100", true, false},
      // Terminals that show a query as garbage are asked nothing: not one escape is sent.
      {"TERM unset", {}, std::nullopt, false, false},
      {"TERM empty", {}, "", false, false},
      {"a dumb terminal", {}, "dumb", false, false},
      {"a terminal without a description", {}, "no-such-terminal-kind", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TerminalRun run = onTerminal({uvVis}, c.environment, 30, 100, c.term);
    EXPECT_EQ(run.exit.exitStatus, 0);
    // The terminal is first asked whether it shows pictures; this one does not answer.
    const std::string asked = c.queried ? imageQueries : "";
    ASSERT_TRUE(run.output.starts_with(asked));
    const std::string chart = run.output.substr(asked.size());
    // A line is kept for the shell's prompt.
    const std::vector<std::string> lines = linesOf(chart);
    EXPECT_EQ(lines.size(), 29u);
    EXPECT_EQ(lines.front(), uvVis);
    EXPECT_EQ(chart.find("\x1b[38;5;25m") != std::string::npos, c.coloured);
    EXPECT_EQ(run.output.find('\x1b') != std::string::npos, c.queried || c.coloured);
  }
  // A picture asked for by name on such a terminal is drawn at the usual cell, unasked.
  const TerminalRun named = onTerminal({"--image", "kitty", uvVis}, {}, 30, 100, "dumb");
  EXPECT_EQ(named.exit.exitStatus, 0);
  EXPECT_TRUE(named.output.starts_with("\x1b_G")) << named.output.substr(0, 40);
  EXPECT_EQ(plottest::kittyPicture(named.output).width, 1000);
  // --size in cells wins over the window's.
  EXPECT_EQ(linesOf(onTerminal({"--size", "50x10", uvVis}, {}, 30, 100).output).size(), 10u);
}

// A picture on the terminal fills the window less the prompt's line, at 10 x 20 pixels a cell
// where the terminal does not say its pixels; the terminal's settings are left as they were.
TEST(SpectraPlot, OnATerminalAnImageFillsTheWindow) {
  const std::string uvVis = examples + "/uv_vis_absorbance.txt";
  for (const char* kind : {"sixel", "kitty"}) {
    SCOPED_TRACE(kind);
    const TerminalRun run = onTerminal({"--image", kind, uvVis}, {}, 30, 100);
    EXPECT_EQ(run.exit.exitStatus, 0) << run.output.substr(0, 300);
    const plottest::Picture picture = std::string(kind) == "sixel"
                                          ? plottest::sixelPicture(run.output)
                                          : plottest::kittyPicture(run.output);
    EXPECT_EQ(picture.width, 1000);
    EXPECT_EQ(picture.height, 580);
    for (int series = 0; series < 3; ++series) {
      EXPECT_GE(picture.pixelsOfColour(plot::seriesColour(series)), 30) << series;
    }
    EXPECT_TRUE(run.output.ends_with("\x1b\\\r\n"));
  }
  // auto draws a picture where the terminal says it shows one, and reads every reply it asked
  // for: the terminal's settings and input are left as they were.
  struct Case {
    const char* name;
    std::string deviceAttributes;
    bool graphicsAnswered;
    const char* drawn;
  };
  const Case cases[] = {
      {"Sixel among the attributes", "\x1b[?62;4;22c", false, "sixel"},
      {"the graphics query answered", "\x1b[?62;22c", true, "kitty"},
      {"both: the PNG's colours win", "\x1b[?62;4;22c", true, "kitty"},
      {"neither", "\x1b[?62;22c", false, "text"},
      {"no answer at all, for at most the bound", "", false, "text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyOptions options;
    options.arguments = {"plot", uvVis};
    options.term = "xterm-256color";
    options.environment = {"LANG=C.UTF-8"};
    options.rows = 30;
    options.columns = 100;
    options.deviceAttributes = c.deviceAttributes;
    options.answerGraphicsQuery = c.graphicsAnswered;
    PtySession session(options);
    const PtyExit exit = session.finish();
    EXPECT_EQ(exit.exitStatus, 0);
    EXPECT_EQ(exit.settingsAfter, session.settingsBefore());
    EXPECT_EQ(exit.leftInInput, "");
    const std::string& output = session.output();
    EXPECT_TRUE(output.starts_with(imageQueries));
    const std::string drawn = c.drawn;
    EXPECT_EQ(plottest::sixelPicture(output).width, drawn == "sixel" ? 1000 : 0);
    EXPECT_EQ(plottest::kittyPicture(output.substr(imageQueries.size())).width,
              drawn == "kitty" ? 1000 : 0);
    EXPECT_EQ(linesOf(output).size(), drawn == "text" ? 29u : 1u);
  }

  // A picture asked for by name asks only for the window's pixels: the size of a cell follows
  // from the reply where the platform reports none.
  struct SizeCase {
    const char* name;
    PtyPixels replied;
    int width;
    int height;
  };
  const SizeCase sizes[] = {
      {"the reply's pixels", {1200, 900}, 1200, 870},
      {"no reply: 10 x 20 a cell", {0, 0}, 1000, 580},
  };
  for (const SizeCase& c : sizes) {
    SCOPED_TRACE(c.name);
    PtyOptions options;
    options.arguments = {"plot", "--image", "kitty", uvVis};
    options.term = "xterm-256color";
    options.environment = {"LANG=C.UTF-8"};
    options.rows = 30;
    options.columns = 100;
    options.windowPixels = c.replied;
    PtySession session(options);
    const PtyExit exit = session.finish();
    EXPECT_EQ(exit.exitStatus, 0);
    EXPECT_EQ(exit.leftInInput, "");
    ASSERT_TRUE(session.output().starts_with(pixelAndFence));
    const plottest::Picture picture = plottest::kittyPicture(session.output());
    EXPECT_EQ(picture.width, c.width);
    EXPECT_EQ(picture.height, c.height);
  }

  // Redirected, a picture is refused; the default draws the text chart.
  const RunResult piped = plot({"--image", "kitty", uvVis});
  EXPECT_EQ(piped.exitStatus, 2);
  EXPECT_EQ(piped.standardOutput, "");
  EXPECT_EQ(piped.standardError,
            "spectra: standard output: is not a terminal; --image kitty draws only on one "
            "(--format draws a file)\n");
  EXPECT_EQ(plot({"--image", "auto", "--size", "40x12", uvVis}).standardOutput,
            plot({"--size", "40x12", uvVis}).standardOutput);
}

TEST(SpectraPlot, DrawnFilesHaveTheirFormatSizeAndSpectra) {
  const ScratchDirectory scratch;
  const std::string uvVis = examples + "/uv_vis_absorbance.txt";
  const RunResult svg = plot({"-o", scratch.path("chart.svg"), uvVis});
  ASSERT_EQ(svg.exitStatus, 0) << svg.standardError;
  EXPECT_EQ(svg.standardOutput + svg.standardError, "");
  EXPECT_TRUE(plottest::isWellFormedXml(scratch.path("chart.svg")));
  EXPECT_EQ(plottest::svgSize(scratch.path("chart.svg")), "1200pt x 700pt");
  for (int series = 0; series < 3; ++series) {
    EXPECT_EQ(plottest::svgSpectrumPaths(scratch.path("chart.svg"), plot::seriesColour(series)), 1);
  }

  // The format by --format, whatever the name says; to standard output when there is no -o.
  ASSERT_EQ(plot({"-o", scratch.path("chart.dat"), "--format", "png", "--size", "640x480", uvVis})
                .exitStatus,
            0);
  const plottest::Picture picture = plottest::decodePng(contentsOf(scratch.path("chart.dat")));
  EXPECT_EQ(picture.width, 640);
  EXPECT_EQ(picture.height, 480);
  for (int series = 0; series < 3; ++series) {
    EXPECT_GT(picture.pixelsOfColour(plot::seriesColour(series)), 30) << series;
  }

  // A spectrum keeps its colour by its number, whichever others are drawn.
  struct Chosen {
    const char* name;
    std::vector<std::string> arguments;
  };
  const Chosen chosen[] = {{"chosen.svg", {"--spectra", "2,3"}},
                           {"chosen.png", {"--spectra", "3", "--peaks", "0.02"}}};
  for (const Chosen& c : chosen) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = {"-o", scratch.path(c.name)};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    arguments.push_back(uvVis);
    ASSERT_EQ(plot(arguments).exitStatus, 0);
    const bool svgFile = std::string(c.name).ends_with(".svg");
    for (int series = 0; series < 3; ++series) {
      const bool drawn = svgFile ? series > 0 : series == 2;
      if (svgFile) {
        EXPECT_EQ(plottest::svgSpectrumPaths(scratch.path(c.name), plot::seriesColour(series)),
                  drawn ? 1 : 0)
            << series;
      } else {
        const plottest::Picture shown = plottest::decodePng(contentsOf(scratch.path(c.name)));
        EXPECT_EQ(shown.pixelsOfColour(plot::seriesColour(series)) > 30, drawn) << series;
      }
    }
  }

  RunOptions toStandardOutput;
  toStandardOutput.arguments = {"plot", "--format", "pdf", "--size", "300x200", uvVis};
  toStandardOutput.standardOutputPath = scratch.write("from-standard-output.pdf", "");
  toStandardOutput.environment = environment();
  ASSERT_EQ(runSpecrange(toStandardOutput).exitStatus, 0);
  EXPECT_EQ(plottest::pdfInfo(scratch.path("from-standard-output.pdf")).pageSize, "300 x 200 pts");

  const RunResult pdf = plot({"-o", scratch.path("chart.PDF"), "--title", "Caffeine", uvVis});
  ASSERT_EQ(pdf.exitStatus, 0);
  EXPECT_EQ(plottest::pdfInfo(scratch.path("chart.PDF")).title, "Caffeine");
}

// The tick labels of a drawn chart, read back from its PDF: the numbers along the bottom row of
// numbers (the wavelength axis) left to right, and those in the left margin (the value axis)
// from the top down, each with its place.
struct AxisLabels {
  std::vector<plottest::PdfWord> wavelengths;
  std::vector<plottest::PdfWord> values;
};

AxisLabels axisLabels(const std::string& pdf) {
  AxisLabels labels;
  std::vector<plottest::PdfWord> numbers;
  for (const plottest::PdfWord& word : plottest::pdfWords(pdf)) {
    char* end = nullptr;
    std::strtod(word.text.c_str(), &end);
    if (!word.text.empty() && *end == '\0') numbers.push_back(word);
  }
  if (numbers.empty()) return labels;
  double lowest = 0;
  for (const auto& word : numbers) lowest = std::max(lowest, word.top);
  for (const auto& word : numbers) {
    if (std::abs(word.top - lowest) < 1) {
      labels.wavelengths.push_back(word);
    } else if (word.right < 120) {
      labels.values.push_back(word);
    }
  }
  std::sort(labels.wavelengths.begin(), labels.wavelengths.end(),
            [](const auto& a, const auto& b) { return a.left < b.left; });
  std::sort(labels.values.begin(), labels.values.end(),
            [](const auto& a, const auto& b) { return a.top < b.top; });
  return labels;
}

std::vector<double> numbersOf(const std::vector<plottest::PdfWord>& words) {
  std::vector<double> numbers;
  for (const auto& word : words) numbers.push_back(std::stod(word.text));
  return numbers;
}

TEST(SpectraPlot, WavelengthAxesRunAsTheGridOrTheOptionSays) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    bool falling;
  };
  const Case cases[] = {
      {"a falling grid falls by itself", {"nir_descending.txt"}, true},
      {"a falling grid forced to rise", {"--x-axis", "rising", "nir_descending.txt"}, false},
      {"a rising grid rises by itself", {"uv_vis_absorbance.txt"}, false},
      {"a rising grid forced to fall", {"--x-axis", "falling", "uv_vis_absorbance.txt"}, true},
  };
  const ScratchDirectory scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = {"-o", scratch.path("axis.pdf")};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const RunResult run = plot(arguments);
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    const std::vector<double> ticks = numbersOf(axisLabels(scratch.path("axis.pdf")).wavelengths);
    ASSERT_GE(ticks.size(), 3u);
    for (std::size_t at = 1; at < ticks.size(); ++at) {
      EXPECT_EQ(ticks[at] < ticks[at - 1], c.falling) << ticks[at - 1] << " then " << ticks[at];
    }
  }
}

TEST(SpectraPlot, ValueAxesLogarithmicOrFixed) {
  const ScratchDirectory scratch;
  const std::string pdf = scratch.path("values.pdf");

  // Counts over a few decades: ticks at 1, 2 and 5 times powers of ten, evenly spaced by their
  // logarithm.
  ASSERT_EQ(plot({"-o", pdf, "--log-y", "fluorescence_hex_counts.txt"}).exitStatus, 0);
  const AxisLabels logLabels = axisLabels(pdf);
  ASSERT_GE(logLabels.values.size(), 3u);
  int powers = 0;
  for (const auto& word : logLabels.values) {
    const double value = std::stod(word.text);
    const double mantissa = value / std::pow(10.0, std::floor(std::log10(value) + 1e-9));
    EXPECT_TRUE(std::abs(mantissa - 1) < 1e-9 || std::abs(mantissa - 2) < 1e-9 ||
                std::abs(mantissa - 5) < 1e-9)
        << word.text;
    powers += std::abs(mantissa - 1) < 1e-9 ? 1 : 0;
  }
  EXPECT_GE(powers, 1);
  const auto& top = logLabels.values.front();
  const auto& bottom = logLabels.values.back();
  const double pointsPerDecade =
      (bottom.middleY() - top.middleY()) /
      (std::log10(std::stod(top.text)) - std::log10(std::stod(bottom.text)));
  for (const auto& word : logLabels.values) {
    EXPECT_NEAR(word.middleY(),
                top.middleY() + pointsPerDecade * (std::log10(std::stod(top.text)) -
                                                   std::log10(std::stod(word.text))),
                1.0)
        << word.text;
  }

  // A fixed value axis ends at the values asked for, whatever the data reach.
  ASSERT_EQ(plot({"-o", pdf, "--y-range", "0.5:1.5", "uv_vis_absorbance.txt"}).exitStatus, 0);
  const std::vector<double> fixed = numbersOf(axisLabels(pdf).values);
  ASSERT_FALSE(fixed.empty());
  EXPECT_EQ(fixed.front(), 1.5);
  EXPECT_EQ(fixed.back(), 0.5);
}

// The wavelengths `spectra peaks` reports, as it writes them.
std::vector<std::string> reportedPeaks(const std::vector<std::string>& arguments) {
  RunOptions options;
  options.workingDirectory = examples;
  options.arguments = {"peaks", "--csv"};
  options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
  options.environment = environment();
  const RunResult run = runSpecrange(options);
  EXPECT_EQ(run.exitStatus, 0) << run.standardError;
  std::vector<std::string> wavelengths;
  std::istringstream lines(run.standardOutput);
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line)) {
    const std::size_t first = line.find(',', line.find(',') + 1);
    wavelengths.push_back(line.substr(first + 1, line.find(',', first + 1) - first - 1));
  }
  return wavelengths;
}

// Peak labels in the PDF: each word inside the plot area (bounded by the value tick labels, the
// wavelength tick labels, the heading and the legend) is the label of a peak `spectra peaks`
// reports; no two overlap and no number strays outside the plot but the ticks.
TEST(SpectraPlot, PeakLabelsSitAtTheReportedPeaksAndNeverCollide) {
  const ScratchDirectory scratch;
  // A hundred narrow peaks, each a little higher than the one before: far too close for all
  // their labels, which would sit side by side at about the same height.
  std::string comb = "2\n1 200\n";
  for (int point = 0; point < 200; ++point) {
    comb += point % 2 == 1 ? std::to_string(1 + point / 10000.0) : "0.1";
    comb += ' ';
  }
  const std::string crowded = scratch.write("comb.txt", comb + "\n400\n1\nComb\n");
  struct Case {
    const char* name;
    std::vector<std::string> arguments;  // the file and the peak conditions
    std::vector<std::string> peakConditions;
    std::vector<std::string> mustBeLabelled;
  };
  const Case cases[] = {
      {"an infrared spectrum on its falling axis",
       {"--peaks", "0.05", "nir_descending.txt"},
       {"--prominence", "0.05", "nir_descending.txt"},
       {"8304", "6896", "5184", "4752"}},
      {"a lower limit of height",
       {"--peaks", "0.02", "--peak-height", "1", "uv_vis_absorbance.txt"},
       {"--prominence", "0.02", "--height", "1", "uv_vis_absorbance.txt"},
       {"206", "204", "274"}},
      {"crowded peaks: the highest keep their labels",
       {"--peaks", "0.5", crowded},
       {"--prominence", "0.5", crowded},
       {"597"}},
  };
  const std::string pdf = scratch.path("peaks.pdf");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = {"-o", pdf, "--title", "Peaks"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const RunResult run = plot(arguments);
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    const std::vector<std::string> reported = reportedPeaks(c.peakConditions);
    const AxisLabels ticks = axisLabels(pdf);
    ASSERT_FALSE(ticks.wavelengths.empty());
    ASSERT_FALSE(ticks.values.empty());
    const std::vector<plottest::PdfWord> words = plottest::pdfWords(pdf);
    // The value tick labels end together at the left of the plot (a label near the left edge
    // may count among them, but ends further right).
    double left = 1e9, right = 1e9, top = 0;
    for (const auto& tick : ticks.values) left = std::min(left, tick.right + 0.5);
    const double bottom = ticks.wavelengths.front().top;
    for (const auto& word : words) {
      if (word.text == "Peaks") top = word.bottom;
    }
    for (const auto& word : words) {
      if (word.left > left && word.top > top && word.top < bottom &&
          word.text.find_first_of("0123456789") == std::string::npos) {
        right = std::min(right, word.left);  // the legend
      }
    }
    std::vector<plottest::PdfWord> labels;
    for (const auto& word : words) {
      if (word.right <= left || word.left >= right || word.top >= bottom || word.bottom <= top) {
        continue;  // a tick label, the heading or the legend
      }
      if (word.text.find_first_of("0123456789") == std::string::npos) continue;
      EXPECT_LE(word.right, right) << word.text << " leaves the plot";
      EXPECT_NE(std::find(reported.begin(), reported.end(), word.text), reported.end())
          << word.text << " is not a reported peak";
      for (const auto& other : labels) {
        EXPECT_FALSE(word.left < other.right && other.left < word.right &&
                     word.top < other.bottom && other.top < word.bottom)
            << word.text << " overlaps " << other.text;
      }
      labels.push_back(word);
    }
    for (const std::string& wavelength : c.mustBeLabelled) {
      EXPECT_NE(std::find_if(labels.begin(), labels.end(),
                             [&](const auto& label) { return label.text == wavelength; }),
                labels.end())
          << wavelength << " has no label";
    }
    EXPECT_LE(labels.size(), reported.size());
  }
}

TEST(SpectraPlot, ALogScaleSaysOnceThatItLeavesValuesOut) {
  const ScratchDirectory scratch;
  // Zero and below in both spectra, and a point that can be drawn.
  const std::string file =
      scratch.write("zeros.txt", "2\n2 4\n1 0 -2 10\n0 5 -1 0\n400\n1\nA\nB\n");
  const RunResult run = plot({"--log-y", "--size", "40x10", file});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.standardError,
            "spectra: " + file + ": values at or below zero are left out of the log scale\n");
  EXPECT_EQ(plot({"--size", "40x10", file}).standardError, "");
}

// Every problem is one line on standard error and exit status 2, and leaves no file behind.
TEST(SpectraPlot, BadInputSaysWhyAndLeavesNoFile) {
  const ScratchDirectory scratch;
  const std::string uvVis = examples + "/uv_vis_absorbance.txt";
  const std::string unreadable = scratch.write("unreadable.txt", "2\n1 3\n1 2 3\n400\n1\nA\n");
  ::chmod(unreadable.c_str(), 0);
  const std::string shortFile = scratch.write("short.txt", "2\n2 3\n1 2 3 4\n");
  const std::string flatFile = scratch.write("flag1.txt", "1 601 400.0 0.5\n");
  const std::string outputs = scratch.path("out");
  std::filesystem::create_directory(outputs);
  // The unprivileged run must reach its input and may write its output.
  ::chmod(scratch.root().c_str(), 0755);
  ::chmod(outputs.c_str(), 0777);
  const std::string chart = outputs + "/chart.png";
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string message;
    bool unprivileged = false;
  };
  const Case cases[] = {
      {"a missing file",
       {"-o", chart, scratch.path("gone.txt")},
       "spectra: " + scratch.path("gone.txt") + ": No such file or directory\n"},
      {"an unreadable file",
       {"-o", chart, unreadable},
       "spectra: " + unreadable + ": Permission denied\n",
       true},
      {"a folder",
       {"-o", chart, scratch.root()},
       "spectra: " + scratch.root() + ": Is a directory\n"},
      {"a bad --range",
       {"-o", chart, "--range", "700:400", uvVis},
       "spectra: --range: '700:400' is not MIN:MAX with MIN below MAX\n"},
      {"a --range without points",
       {"-o", chart, "--range", "500:", uvVis},
       "spectra: " + uvVis +
           ": no point lies within --range 500: (the file's wavelengths run from 200 to 400)\n"},
      {"--spectra out of bounds",
       {"-o", chart, "--spectra", "2,4", uvVis},
       "spectra: " + uvVis + ": --spectra names spectrum 4, but the file holds 3\n"},
      {"a bad --y-range",
       {"-o", chart, "--y-range", "2:1", uvVis},
       "spectra: --y-range: '2:1' is not MIN:MAX with MIN below MAX\n"},
      {"a --y-range a log scale cannot show",
       {"-o", chart, "--log-y", "--y-range", "0:", uvVis},
       "spectra: --y-range: '0:' reaches zero or below, which --log-y cannot show\n"},
      {"an unknown --x-axis",
       {"-o", chart, "--x-axis", "down", uvVis},
       "spectra: plot: --x-axis: down not in {auto,rising,falling} (see 'spectra plot --help')\n"},
      {"a bad --spectra",
       {"-o", chart, "--spectra", "3-1", uvVis},
       "spectra: --spectra: '3-1' is not a list of spectrum numbers such as 1,3-5\n"},
      {"-o into a folder that does not exist",
       {"-o", scratch.path("nowhere/chart.png"), uvVis},
       "spectra: " + scratch.path("nowhere/chart.png") + ": No such file or directory\n"},
      {"no spectra",
       {"-o", chart, flatFile},
       "spectra: " + flatFile +
           ": the file holds only a header (its first value is not 2 and no values follow INC)\n"},
      {"fewer values than the header claims",
       {"-o", chart, shortFile},
       "spectra: " + shortFile +
           ": the file holds 4 of the 6 values its header claims (2 x 3); from spectrum 2 "
           "point 2 on they would read as 0 (--allow-short draws them so)\n"},
      {"a format the name does not tell",
       {"-o", outputs + "/chart.jpg", uvVis},
       "spectra: " + outputs +
           "/chart.jpg: cannot tell the format from the name; give "
           "--format svg, png, pdf or html\n"},
      {"a bad --size",
       {"-o", chart, "--size", "1200x", uvVis},
       "spectra: --size: '1200x' is not WIDTHxHEIGHT\n"},
      {"a drawing too small",
       {"-o", chart, "--size", "99x700", uvVis},
       "spectra: --size: a drawn chart measures from 100 to 16384 on each side\n"},
      {"a text chart too small",
       {"--size", "19x7", uvVis},
       "spectra: --size: too small for a chart; it needs at least 20x7 cells\n"},
      {"a bad --peaks",
       {"-o", chart, "--peaks", "tall", uvVis},
       "spectra: --peaks: 'tall' is not a finite number\n"},
      {"--peak-height alone",
       {"-o", chart, "--peak-height", "1", uvVis},
       "spectra: --peak-height: marks peaks only with --peaks PROMINENCE\n"},
      {"a text chart too large",
       {"--size", "80x1001", uvVis},
       "spectra: --size: a text chart measures at most 1000 cells each way\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // As root without a folder others may enter, the unprivileged case cannot be run.
    if (c.unprivileged && !unprivilegedRunsPossible()) continue;
    RunOptions options;
    options.arguments = {"plot"};
    options.arguments.insert(options.arguments.end(), c.arguments.begin(), c.arguments.end());
    options.environment = environment();
    options.asUnprivilegedUser = c.unprivileged;
    const RunResult result = runSpecrange(options);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.standardError, c.message);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_TRUE(std::filesystem::is_empty(outputs)) << "a file was left in " << outputs;
  }
  // A short file is drawn on request, the missing values as the zeros they read as.
  EXPECT_EQ(plot({"-o", chart, "--allow-short", shortFile}).exitStatus, 0);
  EXPECT_TRUE(std::filesystem::exists(chart));
}

// Whether the platform puts bytes back into a terminal's input for this process (a kernel may
// refuse it to all but the administrator).
bool keysCanBePutBack() {
  std::ifstream setting("/proc/sys/dev/tty/legacy_tiocsti");
  int allowed = 1;
  return !(setting >> allowed) || allowed != 0 || ::geteuid() == 0;
}

// The probe reads every reply it asked for, however late, and gives back what was typed
// meanwhile: the shell finds the keys and nothing else, and the settings as they were.
TEST(SpectraPlot, TheImageProbeLeavesNothingForTheShellButTheKeys) {
  const std::string uvVis = examples + "/uv_vis_absorbance.txt";
  PtyOptions base;
  base.arguments = {"plot", uvVis};
  base.term = "xterm-256color";
  base.environment = {"LANG=C.UTF-8"};
  base.rows = 30;
  base.columns = 100;
  base.deviceAttributes = "\x1b[?62;4;22c";
  {
    SCOPED_TRACE("replies after the bound");
    PtyOptions options = base;
    options.replyDelay = 300;
    PtySession session(options);
    const PtyExit exit = session.finish();
    EXPECT_EQ(exit.exitStatus, 0);
    EXPECT_EQ(exit.settingsAfter, session.settingsBefore());
    EXPECT_EQ(exit.leftInInput, "");
    // Too late for a picture: the text chart.
    EXPECT_EQ(plottest::sixelPicture(session.output()).width, 0);
    EXPECT_EQ(linesOf(session.output().substr(imageQueries.size())).size(), 29u);
  }
  if (!keysCanBePutBack()) GTEST_SKIP() << "the kernel puts no bytes back into a terminal";
  {
    SCOPED_TRACE("keys typed while the replies are held back");
    PtyOptions options = base;
    options.holdRepliesFromQuery = 1;
    PtySession session(options);
    ASSERT_TRUE(session.waitForOutput(pixelAndFence));
    session.type("ls -l\r");
    session.releaseHeldReplies();
    const PtyExit exit = session.finish();
    EXPECT_EQ(exit.exitStatus, 0);
    EXPECT_EQ(exit.settingsAfter, session.settingsBefore());
    // The CR arrived as LF, as the terminal's input translation hands it to any reader.
    EXPECT_EQ(exit.leftInInput, "ls -l\n");
  }
}

// A page holds at most 10,000 spectra: the first of those chosen, and it says so.
TEST(SpectraPlot, AnHtmlPageSaysWhichSpectraItLeftOut) {
  const ScratchDirectory scratch;
  std::string file = "2\n10002 2\n";
  for (int spectrum = 0; spectrum < 10002; ++spectrum) file += "1 2\n";
  file += "400\n1\n";
  const std::string many = scratch.write("many.txt", file);
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string said;  // empty: the page says nothing of spectra left out
  };
  const Case cases[] = {
      {"every spectrum", {}, "The first 10,000 of 10,002 spectra are drawn"},
      {"those chosen", {"--spectra", "2-10002"}, "The first 10,000 of 10,001 spectra are drawn"},
      {"few enough", {"--spectra", "3-10002"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = {"-o", scratch.path("many.html")};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    arguments.push_back(many);
    const RunResult result = plot(arguments);
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::string page = contentsOf(scratch.path("many.html"));
    EXPECT_LT(page.size(), 8'000'000u);
    EXPECT_NE(page.find(c.said.empty() ? "data-spectra" : c.said), std::string::npos);
    EXPECT_EQ(page.find("spectra are drawn") != std::string::npos, !c.said.empty());
  }
}

TEST(SpectraPlot, ABinaryFormatIsNotSentToATerminal) {
  const std::string uvVis = examples + "/uv_vis_absorbance.txt";
  for (const char* format : {"png", "pdf"}) {
    const TerminalRun run = onTerminal({"--format", format, uvVis}, {}, 24, 80);
    EXPECT_EQ(run.exit.exitStatus, 2);
    EXPECT_EQ(run.output, std::string("spectra: standard output: is a terminal; a ") + format +
                              " goes into a file (-o FILE) or a redirection\r\n");
  }
}

}  // namespace
}  // namespace specrange::test
