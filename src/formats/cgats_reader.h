#pragma once

#include <string_view>

#include "formats/spectrum_table.h"

namespace specrange {

// CGATS spectral files as colour tools write them: any sheet type on the first line (CGATS.17,
// SPECT, CMF, CTI3, IT8.7/2, ...), keywords declared or not, values quoted or not, one row per
// spectrum with SPEC_nnn columns. The parsing is LittleCMS's, on the text as cgats_preparse.h
// helps it along; see the source for what that parser cannot hold.
//
// The columns are taken in the order of their wavelengths, whatever their order in the file.
// The grid comes from SPECTRAL_START_NM, SPECTRAL_END_NM and SPECTRAL_BANDS where the file
// states them (writers round the SPEC_nnn names to whole nanometres), else from the names; a
// name that the stated grid contradicts is refused.
// Titles: the SAMPLE_NAME column, else SAMPLE_ID, else, for a single spectrum, the file's
// DISPLAY or DESCRIPTOR.
ImportProblem readCgatsSpectra(std::string_view bytes, SpectrumTable& spectra);

}  // namespace specrange
