#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "formats/plain_spectra.h"

namespace specrange {

// Tables read back into spectra: a wide CSV (first column the wavelengths, one column per
// spectrum, titles in the header row); the other formats' readers are in formats/. Pure: bytes
// in, spectra or the first problem out. Then the spectrum file for spectra from any of them.

// Empty problem text when the table was read.
ImportProblem readCsvSpectra(std::string_view bytes, ImportedSpectra& spectra);

// The grid of a spectrum file for the wavelengths: SWL the first, INC the mean step. A problem
// when they are not equally spaced: each may stray from the even grid by a thousandth of a
// step (and the rounding of single precision).
ImportProblem gridOf(const std::vector<double>& wavelengths, float& start, float& increment);

// The layout-2 spectrum file: flag 2, N M, the values spectrum after spectrum, SWL, INC and
// the titles, written so that the report reads back every value bit for bit. A title that a
// line read could not give back (it holds an LF, or ends with a CR) is a problem.
ImportProblem writeSpectrumFile(const ImportedSpectra& spectra, std::string& out);

}  // namespace specrange
