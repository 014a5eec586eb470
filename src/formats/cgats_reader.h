#pragma once

#include <string_view>

#include "formats/spectrum_table.h"

namespace specrange {

// CGATS spectral files as colour tools write them: any sheet type on the first line (CGATS.17,
// SPECT, CMF, CTI3, IT8.7/2, ...), keywords declared or not, values quoted or not, one row per
// spectrum with SPEC_nnn columns. The parsing is LittleCMS's; see the source for the two
// places where the file is helped along first and for what that parser cannot hold.
//
// The grid comes from SPECTRAL_START_NM, SPECTRAL_END_NM and SPECTRAL_BANDS where the file
// states them (writers round the SPEC_nnn names to whole nanometres), else from the names.
// Titles: the SAMPLE_NAME column, else SAMPLE_ID, else, for a single spectrum, the file's
// DISPLAY or DESCRIPTOR.
ImportProblem readCgatsSpectra(std::string_view bytes, SpectrumTable& spectra);

}  // namespace specrange
