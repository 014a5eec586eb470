#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace specrange {

// The pieces of a CGATS.17 spectral file, written as they are needed so that a table of any
// size streams: the keywords, the data format (SAMPLE_ID, SAMPLE_NAME, one SPEC_nnn column per
// band), then one row per spectrum.
//
// The table is written here rather than through LittleCMS, whose writer holds every cell of the
// table as a string in memory before it writes a byte; the files it reads back are the check.

struct CgatsGrid {
  std::int64_t bands = 0;
  float startNanometres = 0;
  float increment = 0;
  float endNanometres = 0;
};

// Why a grid cannot be written as SPEC_nnn columns, or empty. The names are the wavelengths
// rounded to whole nanometres, as colour tools write them; SPECTRAL_START_NM and
// SPECTRAL_END_NM hold the grid exactly.
std::string cgatsObstacle(std::int64_t spectra, const CgatsGrid& grid);

// A quoted CGATS string. The format has no escapes and its lines end strings: a text with
// double quotes is quoted with single ones; where it holds both, its double quotes become
// single ones. A line end or another control byte becomes a space.
void appendCgatsString(std::string& out, std::string_view text);

// A value as the shortest text that reads back to it, in the forms LittleCMS reads as numbers:
// its parser takes an exponent only after a point, and reads `9e-04` as a word, so that is
// written `9.0e-04`. NaN and the infinities are written `nan`, `inf`, `-inf`, which it keeps as
// words and the reader here takes back.
void appendCgatsNumber(std::string& out, float value);

// Up to the data format's first names; `descriptor` says where the spectra came from.
void appendCgatsKeywords(std::string& out, std::string_view descriptor, const CgatsGrid& grid);
// The name of the band at this wavelength.
void appendCgatsBandName(std::string& out, float nanometres);
// The end of the data format and the start of the rows.
void appendCgatsDataStart(std::string& out, std::int64_t spectra);
// SAMPLE_ID and SAMPLE_NAME of spectrum i (0-based); the values follow, each after a tab.
void appendCgatsRowStart(std::string& out, std::int64_t spectrum, std::string_view title);
void appendCgatsEnd(std::string& out);

}  // namespace specrange
