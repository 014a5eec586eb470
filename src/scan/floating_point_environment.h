#pragma once

namespace specrange {

// Rounding to nearest, ties to even, and on x86 an x87 precision of a 64-bit significand, so
// that the arithmetic of the conversions and the end wavelength has the precision it relies on.
// Set once at process start.
void setFloatingPointEnvironment();

}  // namespace specrange
