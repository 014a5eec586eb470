#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace specrange {

// Spectra as the readers of other formats give them: titles, the wavelengths as the source
// states them, and the values. The grid of a spectrum file is made from the wavelengths later,
// in one place for every source.
struct ImportedSpectra {
  std::vector<std::string> titles;
  std::vector<float> wavelengths;  // the single-precision values the source's texts stand for
  std::vector<float> values;       // spectrum after spectrum, titles.size() x points
  // The grid as the source states it besides the wavelengths (a netCDF export's swl and inc):
  // with fewer than two wavelengths it is all there is of the step.
  bool gridStated = false;
  float statedStart = 0;
  float statedIncrement = 0;
};

// The first thing that stopped a reader; an empty text when there was none.
struct ImportProblem {
  std::int64_t line = 0;  // 1-based; 0 for the table as a whole
  std::string text;
};

}  // namespace specrange
