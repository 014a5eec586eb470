#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace specrange {

// A set of spectra in memory as the formats hand them over: one x axis shared by every
// spectrum (as the source gives it, evenly spaced or not) and the values spectrum after
// spectrum, titles.size() x x.size() of them.
struct SpectrumTable {
  std::vector<std::string> titles;
  std::vector<double> wavelengths;
  std::vector<float> values;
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

// Why a table cannot be put on the even grid first, first + step, ... within its x values, or
// empty when it was: each spectrum is interpolated linearly between its two nearest points
// (a NaN neighbour gives NaN). The x values must run one way, strictly, and step must run the
// same way.
std::string resampleOnto(SpectrumTable& table, double step);

}  // namespace specrange
