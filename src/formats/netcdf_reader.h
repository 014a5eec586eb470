#pragma once

#include <string>

#include "formats/plain_spectra.h"

namespace specrange {

// Spectra from a netCDF file: one 1-D coordinate variable (the wavelengths), one float
// variable over it (and over one other dimension, for several spectra), and the titles from a
// string variable over that other dimension where there is one.
ImportProblem readNetcdfSpectra(const std::string& path, ImportedSpectra& spectra);

// The signature that begins every netCDF-4 (HDF5) file, and the one of classic netCDF.
bool looksLikeNetcdf(std::string_view bytes);

}  // namespace specrange
