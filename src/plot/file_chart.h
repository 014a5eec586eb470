#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "plot/chart.h"

namespace specrange::plot {

// The chart drawn with Cairo as an SVG, PNG or PDF file: a title, the value axis on the left
// and the wavelength axis below with round ticks, grid lines and axis labels, the spectra as
// anti-aliased lines in a colour-blind-safe palette, and a legend of the titles on the right.
// The size is in pixels for PNG and in points for SVG and PDF.

// html is the interactive page of html_chart.h, not drawn with Cairo.
enum class FileFormat { svg, png, pdf, html };

inline constexpr int defaultFileChartWidth = 1200;
inline constexpr int defaultFileChartHeight = 700;
inline constexpr int smallestFileChartSide = 100;
inline constexpr int largestFileChartSide = 16384;

struct Rgb {
  double red = 0;
  double green = 0;
  double blue = 0;
};

// The colour of the n-th spectrum drawn: Okabe and Ito's eight colours, in turn.
Rgb seriesColour(int series);
int seriesColourCount();  // the colours before the cycle repeats

// Takes the file's bytes in pieces; false when they could not be written.
using ByteWriter = std::function<bool(std::string_view bytes)>;

enum class FileChartStatus { drawn, writeFailed, failed };

// `failed` (with the reason in `error`) when Cairo cannot draw or a stored spectrum cannot be
// read back; `writeFailed` when the writer refused bytes (its own reason is the caller's).
FileChartStatus drawFileChart(const Chart& chart, FileFormat format, int width, int height,
                              const ByteWriter& write, std::string& error);

// The chart as the PNG draws it, as pixels: row after row, three bytes (red, green, blue) each.
// False, with the reason, as drawFileChart fails.
bool drawChartPixels(const Chart& chart, int width, int height, std::vector<std::uint8_t>& rgb,
                     std::string& error);

}  // namespace specrange::plot
