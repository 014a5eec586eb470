#pragma once

#include <cstdint>
#include <string>
#include <utility>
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
  // The units the source states, as the program's unit names (nm, cm-1, absorbance, ...); empty
  // where it states none, so that no writer claims a unit the source never gave.
  std::string xUnits;
  std::string yUnits;
  // What else the source states that a writer can keep (JCAMP-DX ORIGIN and OWNER, netCDF
  // attributes), in the source's order: name, value.
  std::vector<std::pair<std::string, std::string>> metadata;
};

// The first thing that stopped a reader; an empty text when there was none.
struct ImportProblem {
  std::int64_t line = 0;  // 1-based; 0 for the table as a whole
  std::string text;
};

}  // namespace specrange
