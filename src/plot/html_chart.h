#pragma once

#include <cstdint>
#include <string>

#include "plot/chart.h"
#include "plot/file_chart.h"

namespace specrange::plot {

// The chart as one self-contained HTML page that a browser opens offline: the heading, the
// axes with their labels, a legend whose entries hide and show their spectrum, and the spectra
// drawn by the page's own script from their envelopes, merged again at the width on screen, so
// a peak one bin wide keeps its height at every zoom. Dragging across the plot zooms to that
// wavelength range, a double click goes back, and a readout names the nearest point under the
// pointer. The page references nothing outside itself.
//
// For scripts and tests the chart's root element carries data-chart, data-x-min and data-x-max
// (the wavelengths in view, kept up to date) and data-spectra (how many spectra are drawn); the
// plot area carries data-plot-area and the readout role="status".

// The bins an HTML page keeps of each spectrum: enough to zoom in several times on a chart of
// this width, but no more than keeps the page within a few megabytes for `spectra` of them.
int htmlBinBudget(int width, std::int64_t spectra);

// `failed` (with the reason) when a stored spectrum cannot be read back; `writeFailed` when the
// writer refused bytes.
FileChartStatus writeHtmlChart(const Chart& chart, int width, int height, const ByteWriter& write,
                               std::string& error);

}  // namespace specrange::plot
