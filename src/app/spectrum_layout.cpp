#include "app/spectrum_layout.h"

namespace specrange {

float endWavelength(float startWavelength, std::int32_t pointCount, float increment) {
  // Placeholder until the exact evaluation lands.
  return static_cast<float>(startWavelength + static_cast<double>(pointCount - 1) * increment);
}

}  // namespace specrange
