#pragma once

#include <cstdint>

namespace specrange {

// The end wavelength SWL + (M - 1) x INC by exact integer arithmetic on the values'
// significands, for platforms whose long double has no 64-bit significand. The exact sum is
// rounded to a 64-bit significand and then to single, both to nearest with ties to even, which
// is bit for bit what the extended-precision evaluation gives (NaN payloads aside).
float portableEndWavelength(float startWavelength, std::int32_t pointCount, float increment);

}  // namespace specrange
