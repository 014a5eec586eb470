#pragma once

#include <cstdint>
#include <string>

#include "plot/chart.h"
#include "plot/file_chart.h"

namespace specrange::plot {

// The chart as one self-contained HTML page that a browser opens offline: the heading, the
// axes with their labels, a legend whose entries hide and show their spectrum, and the spectra
// drawn by the page's own script (html_chart.js) from their envelopes, merged again at the
// width on screen, so a peak one bin wide keeps its height at every zoom. The chart takes the
// window's width; `width` is the one the page is written with. Dragging across the plot zooms
// to that wavelength range, a double click goes back, and a readout names the point nearest the
// pointer (its own wavelength and value; where the page holds bins, the bin's stretch). The
// page references nothing outside itself.
//
// For scripts and tests the chart's root element carries data-chart, data-x-min and data-x-max
// (the wavelengths in view, kept up to date) and data-spectra (how many spectra are drawn); the
// plot area carries data-plot-area, the readout role="status", and the note of what the page
// thinned data-thinned.

// What an HTML page holds so that it stays within 8 MB: at most `bins` bins of each spectrum
// (about 3 MB of values, up to sixteen times the width for a few spectra to zoom in on, and
// fewer bins as spectra grow) and at most `spectra` spectra of the `spectra` asked for. Beyond
// that, titles are cut with a mark and the highest peaks kept, and the page says under the chart
// what it thinned.
struct HtmlPagePlan {
  int bins = 0;
  std::int64_t spectra = 0;
};
HtmlPagePlan planHtmlPage(int width, std::int64_t spectra);

// `failed` (with the reason) when a stored spectrum cannot be read back; `writeFailed` when the
// writer refused bytes.
FileChartStatus writeHtmlChart(const Chart& chart, int width, int height, const ByteWriter& write,
                               std::string& error);

}  // namespace specrange::plot
