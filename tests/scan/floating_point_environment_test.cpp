/*
 * Sets upward rounding and, on x86, double x87 precision first, so the checks fail if
 * setFloatingPointEnvironment() leaves either unchanged.
 */
#include "scan/floating_point_environment.h"

#include <gtest/gtest.h>

#include <cfenv>

#if defined(__i386__) || defined(__x86_64__)
#include <fpu_control.h>
#endif

namespace specrange {
namespace {

TEST(FloatingPointEnvironment, RoundsToNearestWithTheExtendedSignificand) {
  std::fesetround(FE_UPWARD);
#if defined(__i386__) || defined(__x86_64__)
  fpu_control_t control = 0;
  _FPU_GETCW(control);
  const fpu_control_t original = control;
  // _FPU_EXTENDED is both precision bits (0x300); clearing them first leaves exactly _FPU_DOUBLE
  // (0x200).
  control = static_cast<fpu_control_t>((control & ~_FPU_EXTENDED) | _FPU_DOUBLE);
  _FPU_SETCW(control);
#endif

  setFloatingPointEnvironment();

  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
#if defined(__i386__) || defined(__x86_64__)
  _FPU_GETCW(control);
  // The mask keeps rounding and exception bits out of the comparison.
  EXPECT_EQ(control & _FPU_EXTENDED, _FPU_EXTENDED);
  _FPU_SETCW(original);
#endif
}

}  // namespace
}  // namespace specrange
