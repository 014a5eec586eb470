#pragma once

#include <string>

#include "data/spectrum_reader.h"
#include "formats/netcdf_writer.h"
#include "tool/chosen_spectra.h"

namespace specrange {

// The spectra of a file as a netCDF-4 file at `path` (a file the library can seek in). The
// chunks are read and compressed on `threads` processors and written in order, a few in flight
// at a time, so that memory stays the same for any file. Empty, or what went wrong. The
// description's counts and grid are the selection's (none: the whole file).
std::string writeNetcdfExport(const SpectrumReader& reader, const NetcdfDescription& description,
                              const std::string& path, int threads,
                              const std::optional<SpectrumSelection>& selection = std::nullopt);

}  // namespace specrange
