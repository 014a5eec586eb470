#include "tool/shortest_digits.h"

#include <array>
#include <cstddef>

namespace specrange {
namespace {

// Every decimal that reads back as the value lies in the interval of the reals that round to it:
// half-way to each neighbour, the ends included when the value's significand is even (reading
// rounds ties to even). Scaled by 10^-k, for the k that makes the interval between one and ten
// units wide, the candidates are the whole numbers in it: the one multiple of ten, if there is
// one (a digit fewer), else the nearest whole number to the value. The scaled value and ends are
// computed with four times the value's significand and two guard bits, rounded to odd: a
// number rounded to odd compares with an even whole number as the exact one would, so the
// choices below are exact although the products are not.

constexpr int smallestPower = -31;  // -k for the largest floats
// floor(10^e x 2^(63 - floor(log2 10^e))) + 1 for e = -31 ... 45: a little above 10^e, scaled
// into [2^63, 2^64). Computed with exact integers; the float writer's exhaustive test holds them.
constexpr std::uint64_t scaledPowers[] = {
    0x81ceb32c4b43fcf5, 0xa2425ff75e14fc32, 0xcad2f7f5359a3b3f, 0xfd87b5f28300ca0e,
    0x9e74d1b791e07e49, 0xc612062576589ddb, 0xf79687aed3eec552, 0x9abe14cd44753b53,
    0xc16d9a0095928a28, 0xf1c90080baf72cb2, 0x971da05074da7bef, 0xbce5086492111aeb,
    0xec1e4a7db69561a6, 0x9392ee8e921d5d08, 0xb877aa3236a4b44a, 0xe69594bec44de15c,
    0x901d7cf73ab0acda, 0xb424dc35095cd810, 0xe12e13424bb40e14, 0x8cbccc096f5088cc,
    0xafebff0bcb24aaff, 0xdbe6fecebdedd5bf, 0x89705f4136b4a598, 0xabcc77118461cefd,
    0xd6bf94d5e57a42bd, 0x8637bd05af6c69b6, 0xa7c5ac471b478424, 0xd1b71758e219652c,
    0x83126e978d4fdf3c, 0xa3d70a3d70a3d70b, 0xcccccccccccccccd, 0x8000000000000001,
    0xa000000000000001, 0xc800000000000001, 0xfa00000000000001, 0x9c40000000000001,
    0xc350000000000001, 0xf424000000000001, 0x9896800000000001, 0xbebc200000000001,
    0xee6b280000000001, 0x9502f90000000001, 0xba43b74000000001, 0xe8d4a51000000001,
    0x9184e72a00000001, 0xb5e620f480000001, 0xe35fa931a0000001, 0x8e1bc9bf04000001,
    0xb1a2bc2ec5000001, 0xde0b6b3a76400001, 0x8ac7230489e80001, 0xad78ebc5ac620001,
    0xd8d726b7177a8001, 0x878678326eac9001, 0xa968163f0a57b401, 0xd3c21bcecceda101,
    0x84595161401484a1, 0xa56fa5b99019a5c9, 0xcecb8f27f4200f3b, 0x813f3978f8940985,
    0xa18f07d736b90be6, 0xc9f2c9cd04674edf, 0xfc6f7c4045812297, 0x9dc5ada82b70b59e,
    0xc5371912364ce306, 0xf684df56c3e01bc7, 0x9a130b963a6c115d, 0xc097ce7bc90715b4,
    0xf0bdc21abb48db21, 0x96769950b50d88f5, 0xbc143fa4e250eb32, 0xeb194f8e1ae525fe,
    0x92efd1b8d0cf37bf, 0xb7abc627050305ae, 0xe596b7b0c643c71a, 0x8f7e32ce7bea5c70,
    0xb35dbf821ae4f38c,
};

// floor(q log10 2), floor(log10(3/4 x 2^q)) and floor(e log2 10), exact over the ranges used here
// (|q|, |e| < 1000).
constexpr int floorLog10Pow2(int q) { return (q * 1262611) >> 22; }
constexpr int floorLog10ThreeQuartersPow2(int q) { return (q * 1262611 - 524031) >> 22; }
constexpr int floorLog2Pow10(int e) { return (e * 1741647) >> 19; }

// The power of ten a value is scaled by (10^-k, as scaledPowers holds it), k, and the shift h
// of the significand that puts the product's unit at bit 96.
struct Scale {
  std::uint64_t power;
  int k;
  int h;
};

constexpr Scale scaleOf(int q, bool narrowBelow) {
  const int k = narrowBelow ? floorLog10ThreeQuartersPow2(q) : floorLog10Pow2(q);
  return {scaledPowers[-k - smallestPower], k, q + floorLog2Pow10(-k) + 33};
}

// By the biased exponent, for the values whose neighbours are equally far: all but the powers
// of two, which take scaleOf.
constexpr std::array<Scale, 255> scales = [] {
  std::array<Scale, 255> table{};
  for (int biased = 0; biased < 255; ++biased) {
    table[static_cast<std::size_t>(biased)] = scaleOf(biased == 0 ? -149 : biased - 150, false);
  }
  return table;
}();

// scaled x 2^-96 (scaled = significand x 2^h x the power), rounded to odd at the unit.
std::uint32_t roundedToOdd(std::uint64_t power, std::uint64_t scaled) {
  const auto high =
      static_cast<std::uint64_t>((static_cast<unsigned __int128>(power) * scaled) >> 64);
  const auto whole = static_cast<std::uint32_t>(high >> 32);
  return whole | ((high & 0xFFFF'FFFFu) != 0 ? 1u : 0u);
}

}  // namespace

ShortestDecimal shortestDecimal(std::uint32_t magnitudeBits) {
  const std::uint32_t fraction = magnitudeBits & 0x7F'FFFFu;
  const auto biased = static_cast<int>(magnitudeBits >> 23);
  // value = c x 2^q
  const std::uint32_t c = biased == 0 ? fraction : fraction | 0x80'0000u;
  const int q = biased == 0 ? -149 : biased - 150;
  const std::uint64_t centre = std::uint64_t{c} << 2;
  const std::uint64_t upper = centre + 2;
  // At a power of two the neighbour below is half as far as the one above (but not below the
  // smallest normal, where the spacing stays that of the subnormals).
  const bool narrowBelow = fraction == 0 && biased > 1;
  const std::uint64_t lower = narrowBelow ? centre - 1 : centre - 2;
  const Scale scale = narrowBelow ? scaleOf(q, true) : scales[static_cast<std::size_t>(biased)];
  const int k = scale.k;
  const int h = scale.h;
  const std::uint64_t power = scale.power;
  const std::uint32_t scaledCentre = roundedToOdd(power, centre << h);
  const std::uint32_t scaledLower = roundedToOdd(power, lower << h);
  const std::uint32_t scaledUpper = roundedToOdd(power, upper << h);
  // An odd significand leaves the interval's ends out.
  const std::uint32_t open = c & 1u;

  // The choices are made without branches: for the numbers of a spectrum they go either way
  // at random, and a mispredicted branch costs more than computing both sides.
  const std::uint32_t s = scaledCentre >> 2;
  const std::uint32_t t = s + 1;
  // A digit fewer: the one multiple of ten in the interval, if there is one (zero is none: a
  // subnormal's digits can be fewer than ten).
  const std::uint32_t down = s / 10 * 10;
  const std::uint32_t up = down + 10;
  const bool downIn = (down != 0) & (scaledLower + open <= down << 2);
  const bool upIn = (up << 2) + open <= scaledUpper;
  // Else the nearer of s and s + 1 that is in it, the even one at the middle.
  const bool sIn = scaledLower + open <= s << 2;
  const bool tIn = (t << 2) + open <= scaledUpper;
  const std::uint32_t middle = (s + t) << 1;
  const bool nearerS = (scaledCentre < middle) | ((scaledCentre == middle) & ((s & 1u) == 0));
  const bool takeS = sIn & (!tIn | nearerS);
  // In arithmetic, which the compiler does not turn back into branches.
  const std::uint32_t longer = t - static_cast<std::uint32_t>(takeS);
  const std::uint32_t shorter = up - 10 * static_cast<std::uint32_t>(downIn);
  const std::uint32_t takeShorter = 0u - static_cast<std::uint32_t>(downIn | upIn);
  const std::uint32_t digits = (shorter & takeShorter) | (longer & ~takeShorter);
  const int exponent = k;
  ShortestDecimal found;
  found.digits = digits;
  found.exponent = exponent;
  return found;
}

}  // namespace specrange
