#pragma once

#include <string>
#include <vector>

#include "plot/chart.h"
#include "plot/display_text.h"

namespace specrange::plot {

// The lists under the text chart: the legend and the marked peaks, flowed into the lines of a
// given width, each list in at most the lines it may take.

// "+12 more": the entries a list leaves out.
std::string leftOut(int count);

// The tag that names a spectrum by its number in the file, "#2", in the legend and the peak
// list of a chart where peaks of several spectra are listed.
std::string spectrumTag(const Chart& chart, int series);

// The legend: entries "── title" (or "── #2 title" where spectra are tagged) flowed into
// lines, three blanks apart. When they need more lines than it may take, the last line says how
// many were left out.
struct LegendEntry {
  int series = 0;
  TerminalText title;
};
std::vector<std::vector<LegendEntry>> legendLines(const Chart& chart, int width, int maximumLines,
                                                  TextEncoding encoding, bool tagged);

// The list of marked peaks under the legend, grouped by spectrum: "Peaks:", then for each
// spectrum its mark in its colour (after its tag where spectra are tagged) and the wavelengths
// of its peaks, "#1 ▼ 204 272   #2 ▼ 206 274". A group that goes on past a line's end starts
// the next line with its mark again. At most `maximumLines` lines; the last says how many
// peaks were left out. `peaks` are in list order, grouped by spectrum.
struct PeakEntry {
  int series = 0;
  std::string label;
  bool opensGroup = false;  // the mark (and tag) go before it
};
std::vector<std::vector<PeakEntry>> peakLines(const Chart& chart,
                                              const std::vector<const PeakMark*>& peaks, int width,
                                              int maximumLines, bool tagged);

}  // namespace specrange::plot
