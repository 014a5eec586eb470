#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace specrange {

// Tables read back into spectra: a wide CSV (first column the wavelengths, one column per
// spectrum, titles in the header row) or a CGATS spectral file (one row per spectrum, SPEC_nnn
// columns). Pure: bytes in, spectra or the first problem out.

struct ImportedSpectra {
  std::vector<std::string> titles;
  std::vector<double> wavelengths;  // as the table gives them
  std::vector<float> values;        // spectrum after spectrum, titles.size() x points
};

struct ImportProblem {
  std::int64_t line = 0;  // 1-based; 0 for the table as a whole
  std::string text;
};

// Empty problem text when the table was read.
ImportProblem readCsvSpectra(std::string_view bytes, ImportedSpectra& spectra);
ImportProblem readCgatsSpectra(std::string_view bytes, ImportedSpectra& spectra);

// The grid of a spectrum file for the wavelengths: SWL the first, INC the mean step. A problem
// when they are not equally spaced: each may stray from the even grid by a thousandth of a
// step (and the rounding of single precision).
ImportProblem gridOf(const std::vector<double>& wavelengths, float& start, float& increment);

// The layout-2 spectrum file: flag 2, N M, the values spectrum after spectrum, SWL, INC and
// the titles, written so that the report reads back every value bit for bit. A title that a
// line read could not give back (it holds an LF, or ends with a CR) is a problem.
ImportProblem writeSpectrumFile(const ImportedSpectra& spectra, std::string& out);

// The same file in pieces, for spectra that come one at a time: the header, each spectrum's
// values (a long one in stretches: `firstPoint` is where the stretch begins, and the last one
// ends the spectrum's lines), and the grid and titles after the last spectrum.
std::string spectrumFileObstacle(std::int64_t spectra, std::int64_t points);
std::string titleObstacle(std::int64_t number, std::string_view title);
void appendSpectrumFileHeader(std::string& out, std::int64_t spectra, std::int64_t points);
enum class Stretch { more, last };
void appendSpectrumValues(std::string& out, std::span<const float> values,
                          std::int64_t firstPoint = 0, Stretch stretch = Stretch::last);
void appendSpectrumFileEnd(std::string& out, float start, float increment);

}  // namespace specrange
