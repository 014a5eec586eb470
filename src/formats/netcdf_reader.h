#pragma once

#include <string>

#include "formats/spectrum_table.h"

namespace specrange {

// Spectra from a netCDF file: one 1-D coordinate variable (the wavelengths), one float
// variable over it (and over one other dimension, for several spectra), and the titles from a
// string variable over that other dimension where there is one.
ImportProblem readNetcdfSpectra(const std::string& path, SpectrumTable& spectra);

}  // namespace specrange
