/*
 * Converts a spectrum point by point with the formula that the quantity and scale select. The loop
 * writes every result, NaN included, and tallies the points the formula rejects; a NaN already in
 * the input passes through without being counted.
 */
#include "process/quantity.h"

#include <cmath>
#include <cstddef>
#include <limits>

namespace specrange::process {
namespace {

constexpr double undefined = std::numeric_limits<double>::quiet_NaN();

// The converted value, or NaN with `defined` false where the quantity has none.
double converted(double v, Quantity quantity, QuantityScale scale, bool& defined) {
  const bool percent = scale == QuantityScale::percent;
  switch (quantity) {
    case Quantity::absorbance:
      if (v <= 0) break;
      // 0 - log10, not -log10: a transmittance of exactly 1 gives 0, not -0.
      return percent ? 2 - std::log10(v) : 0 - std::log10(v);
    case Quantity::transmittance: return percent ? std::pow(10.0, 2 - v) : std::pow(10.0, -v);
    case Quantity::kubelkaMunk: {
      const double r = percent ? v / 100 : v;
      // A NaN fails both comparisons and so reaches the formula. At 50 percent r is 0.5 and the
      // result 0.25.
      if (r <= 0 || r > 1) break;
      return (1 - r) * (1 - r) / (2 * r);
    }
  }
  defined = false;
  return undefined;
}

}  // namespace

UndefinedValues convertQuantity(std::span<const double> values, Quantity quantity,
                                QuantityScale scale, std::span<double> output) {
  UndefinedValues undefinedValues;
  for (std::size_t k = 0; k < values.size(); ++k) {
    bool defined = true;
    output[k] = converted(values[k], quantity, scale, defined);
    if (!defined) {
      // The count is 0 only at the first rejected point, so first keeps the lowest index.
      if (undefinedValues.count++ == 0) undefinedValues.first = static_cast<std::int64_t>(k);
    }
  }
  return undefinedValues;
}

}  // namespace specrange::process
