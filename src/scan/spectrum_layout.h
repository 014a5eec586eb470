#pragma once

#include <cstdint>

namespace specrange {

// What the report reads from an ASCII spectrum file, and the end wavelength derived from it.
struct SpectrumHeader {
  float flag = 0;
  std::int32_t spectrumCount = 0;  // N; 0 unless flag is 2
  std::int32_t pointCount = 0;     // M
  float startWavelength = 0;       // SWL
  float increment = 0;             // INC
  float endWavelength = 0;         // EWL
};

// The flag value that selects the layout with a spectrum count, values and title lines.
inline constexpr float fullLayoutFlag = 2.0f;

// SWL + (M - 1) x INC: the product exact, one rounding to a 64-bit significand, then to single
// (both to nearest, ties to even); beyond the single range an infinity.
float endWavelength(float startWavelength, std::int32_t pointCount, float increment);

}  // namespace specrange
