#pragma once

#include <cstdint>
#include <string_view>

namespace specrange {

// What kind of file an import was handed, told from its first bytes when --from is not given.
enum class SourceFormat { csv, cgats, jcamp, netcdf, spc, opus };

// The first few KiB of the file are enough: a JCAMP-DX file begins with ##TITLE= (blank lines
// and blanks before it allowed, the label in any spelling), netCDF-4 with the HDF5 signature, netCDF-3 with CDF and its version byte,
// CGATS with a sheet-type line (CGATS.17, SPECT, CMF, IT8.7/2, ...) followed by keyword lines.
// Anything else is taken as CSV, whose reader says what is wrong with it. The binary formats
// need the file's size too (a one-byte version alone would take text for Galactic SPC): with
// it, an OPUS file is told by its magic and a directory inside the file, an SPC file by its
// version byte and header counts that fit in the file. The head should then be at least the
// first 512 bytes.
SourceFormat detectSourceFormat(std::string_view head, std::int64_t fileSize = -1);

// The --from name of a format, and back; false for a name that is none.
std::string_view sourceFormatName(SourceFormat format);
bool sourceFormatNamed(std::string_view name, SourceFormat& format);

}  // namespace specrange
