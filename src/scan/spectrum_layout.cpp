#include "scan/spectrum_layout.h"

#include <cfloat>

#include "scan/portable_end_wavelength.h"

namespace specrange {

float endWavelength(float startWavelength, std::int32_t pointCount, float increment) {
#if LDBL_MANT_DIG == 64
  // The 64-bit significand holds M - 1 (33 bits) times INC (24 bits) exactly, so the only
  // roundings are the sum's (to 64 bits, with the x87 precision control left at extended) and
  // the final one to single.
  const long double pointsLessOne = static_cast<long double>(std::int64_t{pointCount} - 1);
  const long double product = pointsLessOne * static_cast<long double>(increment);
  return static_cast<float>(product + static_cast<long double>(startWavelength));
#else
  return portableEndWavelength(startWavelength, pointCount, increment);
#endif
}

}  // namespace specrange
