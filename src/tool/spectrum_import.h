#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/spectrum_table.h"

namespace specrange {

// Tables read back into spectra: a wide CSV or TSV (first column the wavelengths, one column
// per spectrum, titles in the header row); the other formats' readers are in formats/. Pure: bytes
// in, spectra or the first problem out. Then the spectrum file for spectra from any of them.

using ImportedSpectra = SpectrumTable;

// How a table's fields are parted and its numbers written: told from the bytes unless given.
// The delimiter is the one the header line uses most of a tab, a semicolon and a comma (a comma
// where it has none, a semicolon for a comma where the decimal mark is one); the decimal mark is a
// comma where the fields are not parted by commas and the first row holds one. The x column is the
// first, or the one a 1-based number or header name chooses; every other column is a spectrum,
// except a first column without a name that counts 0, 1, 2, ... down the rows (the row index a data
// frame library writes by default), which is left out with a warning.
struct TableOptions {
  char delimiter = 0;
  char decimal = 0;
  std::string xColumn;
};

// Empty problem text when the table was read; what it left out, in warnings.
ImportProblem readCsvSpectra(std::string_view bytes, ImportedSpectra& spectra,
                             const TableOptions& options = {},
                             std::vector<std::string>* warnings = nullptr);

// Where a file given as a spectrum file is a table or another format that import reads (told
// from its first bytes), what to do instead, naming the file; else "".
std::string tableNotSpectraHint(std::string_view head, std::string_view name);

// The grid of a spectrum file for the wavelengths: SWL the first. Where some INC makes the
// report's own wavelengths (SWL + k x INC, as EWL is computed) give every one of them bit for
// bit, as for every table export writes, INC is such a value: of all that do, the one with the
// shortest decimal text (the nearest the mean step among equals), which is the source's own
// whenever the table tells it apart at all.
// Otherwise INC is the mean step, and each wavelength may stray from that even grid by a
// thousandth of a step (and the rounding of single precision). A problem when they repeat or
// are not equally spaced.
ImportProblem gridOf(const std::vector<float>& wavelengths, float& start, float& increment);
// The same for x values held in double (a format's own x axis, or one interpolated onto): each
// is taken as the single-precision value the spectrum file will hold.
ImportProblem gridOf(const std::vector<double>& wavelengths, float& start, float& increment);

// Of the increments whose grid from `start` puts point `lastPoint` at `end` (as EWL is
// computed), the one with the shortest decimal text, the nearest `near` among equals; nothing
// where none does.
std::optional<float> incrementReaching(float start, std::size_t lastPoint, float end, double near);

// gridOf's problem for a table's wavelengths, pointing to --step.
ImportProblem evenGridProblem(const ImportedSpectra& spectra);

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
