#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "plot/file_chart.h"

namespace specrange::plot {

// The texts of the plot command's options, read into values. Each gives nothing for a text it
// does not accept; the command says what was wrong.

struct ChartSize {
  int width = 0;
  int height = 0;
};
// "WxH" (or "WXH"): two whole numbers from 1 to 100000.
std::optional<ChartSize> parseSize(std::string_view text);

// Spectrum numbers as the user counts them, from 1: "1,3-5" is 1, 3, 4 and 5. Runs in
// ascending order, overlaps merged, so each spectrum is drawn once and in the file's order.
struct NumberRun {
  std::int64_t first = 0;
  std::int64_t last = 0;
  friend bool operator==(const NumberRun&, const NumberRun&) = default;
};
std::optional<std::vector<NumberRun>> parseSpectrumList(std::string_view text);

// "MIN:MAX" in the file's wavelength units; either side may be left empty for the file's own
// end. Both finite, MIN below MAX.
struct WavelengthRange {
  std::optional<double> low;
  std::optional<double> high;
};
std::optional<WavelengthRange> parseRange(std::string_view text);

// "svg", "png", "pdf" or "html".
std::optional<FileFormat> formatNamed(std::string_view name);
// The format a file name's extension names, in any case ("chart.PNG").
std::optional<FileFormat> formatOfFileName(std::string_view name);
const char* formatName(FileFormat format);

}  // namespace specrange::plot
