#include "scan/portable_end_wavelength.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace specrange {
namespace {

// Every finite single is a whole multiple of 2^-149, the spacing of the smallest subnormals,
// and so are (M - 1) x INC and the sum with SWL. Counted in that unit they are integers below
// 2^310 (2^128 for the largest single, times 2^32 for the largest M - 1, one more bit for the
// sum), which five 64-bit words hold exactly, least significant word first.
constexpr int wordCount = 5;
constexpr int wordBits = 64;
using Units = std::array<std::uint64_t, wordCount>;

// Unit bit of 2^128: a rounded sum reaching it is beyond the single range.
constexpr int singleOverflowBit = 128 + 149;
constexpr int singleDigits = 24;
constexpr int extendedDigits = 64;

std::size_t wordOf(int position) { return static_cast<std::size_t>(position / wordBits); }
int bitOf(int position) { return position % wordBits; }

// value (below 2^57) times 2^shift.
Units shiftedLeft(std::uint64_t value, int shift) {
  Units result{};
  result[wordOf(shift)] = value << bitOf(shift);
  if (bitOf(shift) != 0 && wordOf(shift) + 1 < wordCount) {
    result[wordOf(shift) + 1] = value >> (wordBits - bitOf(shift));
  }
  return result;
}

bool bitAt(const Units& value, int position) {
  return ((value[wordOf(position)] >> bitOf(position)) & 1u) != 0;
}

bool anyBitBelow(const Units& value, int position) {
  for (std::size_t word = 0; word < wordOf(position); ++word) {
    if (value[word] != 0) return true;
  }
  const std::uint64_t lowBits = (std::uint64_t{1} << bitOf(position)) - 1;
  return (value[wordOf(position)] & lowBits) != 0;
}

void clearBelow(Units& value, int position) {
  for (std::size_t word = 0; word < wordOf(position); ++word) value[word] = 0;
  value[wordOf(position)] &= ~((std::uint64_t{1} << bitOf(position)) - 1);
}

int highestBit(const Units& value) {
  for (std::size_t word = wordCount; word-- > 0;) {
    if (value[word] != 0) {
      return static_cast<int>(word) * wordBits + (wordBits - 1 - std::countl_zero(value[word]));
    }
  }
  return -1;
}

bool lessThan(const Units& left, const Units& right) {
  for (std::size_t word = wordCount; word-- > 0;) {
    if (left[word] != right[word]) return left[word] < right[word];
  }
  return false;
}

void addTo(Units& target, const Units& addend) {
  std::uint64_t carry = 0;
  for (std::size_t word = 0; word < wordCount; ++word) {
    const std::uint64_t partial = target[word] + addend[word];
    const std::uint64_t sum = partial + carry;
    carry = (partial < target[word] || sum < partial) ? 1 : 0;
    target[word] = sum;
  }
}

// target >= subtrahend.
void subtractFrom(Units& target, const Units& subtrahend) {
  std::uint64_t borrow = 0;
  for (std::size_t word = 0; word < wordCount; ++word) {
    const std::uint64_t partial = target[word] - subtrahend[word];
    const std::uint64_t difference = partial - borrow;
    borrow = (target[word] < subtrahend[word] || partial < borrow) ? 1 : 0;
    target[word] = difference;
  }
}

// Keeps the top `digits` significant bits, to nearest with ties to even. Bit 0 is the
// subnormal spacing, so a value that short is already exact, as the single format wants.
void roundToSignificand(Units& value, int digits) {
  const int lowestKept = highestBit(value) - digits + 1;
  if (lowestKept <= 0) return;
  const bool half = bitAt(value, lowestKept - 1);
  const bool rest = anyBitBelow(value, lowestKept - 1);
  const bool odd = bitAt(value, lowestKept);
  clearBelow(value, lowestKept);
  if (half && (rest || odd)) addTo(value, shiftedLeft(1, lowestKept));
}

// A finite single as sign, integer significand and its place in units.
struct Dyadic {
  bool negative;
  std::uint64_t significand;
  int shift;
};

Dyadic decompose(float value) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  const bool negative = (bits >> 31) != 0;
  const std::uint32_t biased = (bits >> 23) & 0xFFu;
  const std::uint32_t fraction = bits & 0x7FFFFFu;
  if (biased == 0) return {negative, fraction, 0};
  return {negative, fraction | 0x800000u, static_cast<int>(biased) - 1};
}

// value already rounded to single precision.
float compose(bool negative, const Units& value) {
  const std::uint32_t sign = negative ? 0x80000000u : 0u;
  const int top = highestBit(value);
  if (top >= singleOverflowBit) return std::bit_cast<float>(sign | 0x7F800000u);
  if (top < 0) return std::bit_cast<float>(sign);
  const int lowest = top < singleDigits - 1 ? 0 : top - (singleDigits - 1);
  std::uint64_t significand = value[wordOf(lowest)] >> bitOf(lowest);
  if (bitOf(lowest) + singleDigits > wordBits) {
    significand |= value[wordOf(lowest) + 1] << (wordBits - bitOf(lowest));
  }
  significand &= (std::uint64_t{1} << singleDigits) - 1;
  // The significand's leading bit lands on the exponent field's lowest bit, which turns the
  // place of the lowest bit into the biased exponent; below 2^-126 it is 0, a subnormal.
  const auto bits = static_cast<std::uint32_t>((std::uint64_t(lowest) << 23) + significand);
  return std::bit_cast<float>(sign | bits);
}

}  // namespace

float portableEndWavelength(float startWavelength, std::int32_t pointCount, float increment) {
  const std::int64_t pointsLessOne = std::int64_t{pointCount} - 1;
  // Infinities and NaNs follow the ordinary rules, in which only the sign of M - 1 and whether
  // it is zero matter. A finite product cannot change an infinite or NaN SWL.
  if (!std::isfinite(increment)) {
    return startWavelength + static_cast<float>(pointsLessOne) * increment;
  }
  if (!std::isfinite(startWavelength)) return startWavelength;

  const Dyadic step = decompose(increment);
  const Dyadic start = decompose(startWavelength);
  const std::uint64_t count = pointsLessOne < 0 ? 0 - static_cast<std::uint64_t>(pointsLessOne)
                                                : static_cast<std::uint64_t>(pointsLessOne);
  const bool productNegative = (pointsLessOne < 0) != step.negative;
  const Units product = shiftedLeft(count * step.significand, step.shift);
  const Units startUnits = shiftedLeft(start.significand, start.shift);

  Units sum = product;
  bool negative = productNegative;
  if (productNegative == start.negative) {
    addTo(sum, startUnits);
  } else if (lessThan(product, startUnits)) {
    sum = startUnits;
    subtractFrom(sum, product);
    negative = start.negative;
  } else {
    subtractFrom(sum, startUnits);
  }
  // An exact zero is -0 only when both terms are -0.
  if (highestBit(sum) < 0) negative = productNegative && start.negative;

  roundToSignificand(sum, extendedDigits);
  roundToSignificand(sum, singleDigits);
  return compose(negative, sum);
}

}  // namespace specrange
