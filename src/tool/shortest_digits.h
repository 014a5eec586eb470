#pragma once

#include <cstdint>

namespace specrange {

// The shortest decimal that reads back as a given single-precision value: digits x 10^exponent,
// at most nine digits, which may end in zeros (the writer, which lays the digits out, drops them
// faster from their text than a division could). Where two decimals of that length read back as
// the value, the nearer one; where both are as near, the one whose last digit is even.
struct ShortestDecimal {
  std::uint32_t digits = 0;
  int exponent = 0;
};

// Of a finite value greater than zero (the bits of its magnitude).
ShortestDecimal shortestDecimal(std::uint32_t magnitudeBits);

}  // namespace specrange
