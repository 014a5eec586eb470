#include "scan/floating_point_environment.h"

#include <cfenv>

#if defined(__i386__) || defined(__x86_64__)
#include <fpu_control.h>
#define SPECRANGE_HAS_X87 1
#endif

namespace specrange {

void setFloatingPointEnvironment() {
  std::fesetround(FE_TONEAREST);
#ifdef SPECRANGE_HAS_X87
  fpu_control_t control = 0;
  _FPU_GETCW(control);
  // _FPU_EXTENDED is the whole precision-control field set: 64-bit significand.
  control = static_cast<fpu_control_t>((control & ~_FPU_EXTENDED) | _FPU_EXTENDED);
  _FPU_SETCW(control);
#endif
}

}  // namespace specrange
