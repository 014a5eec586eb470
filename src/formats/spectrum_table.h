#pragma once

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
};

// Why a table cannot be put on the even grid first, first + step, ... within its x values, or
// empty when it was: each spectrum is interpolated linearly between its two nearest points
// (a NaN neighbour gives NaN). The x values must run one way, strictly, and step must run the
// same way.
std::string resampleOnto(SpectrumTable& table, double step);

}  // namespace specrange
