/*
 * Gives zero for every number read or converted, whatever the text; the two readers overwrite
 * their target before returning ok, so no earlier value survives.
 */
#include "input/numeric_conversion.h"

namespace specrange {

Status readSingle(float& target) {
  target = 0;
  return ok;
}
Status readInteger(std::int32_t& target) {
  target = 0;
  return ok;
}
float convertSingle(const char*, int, bool) { return 0; }
std::int32_t convertInteger(const char*, int, bool) { return 0; }
std::int32_t parseInteger32(const char*, int) { return 0; }
std::int64_t parseInteger64(const char*, int) { return 0; }
double parseDouble(const char*, int) { return 0; }
std::int32_t parseRadixDigits(const char*, int, int) { return 0; }

}  // namespace specrange
