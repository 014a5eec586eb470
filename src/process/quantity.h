#pragma once

#include <cstdint>
#include <span>

namespace specrange::process {

// Conversions of what a spectrum measures, point by point:
//   absorbance:    A = -log10(T), or 2 - log10(T) for T in percent;
//   transmittance: T = 10^-A, or 10^(2 - A) in percent;
//   kubelkaMunk:   F(R) = (1 - R)^2 / (2 R) for a reflectance R in (0, 1] (R% / 100 in percent).
// A transmittance at or below zero, or a reflectance outside (0, 1], has no such value and
// becomes NaN; everything else, NaN and infinities among it, follows IEEE arithmetic.
enum class Quantity { absorbance, transmittance, kubelkaMunk };
enum class QuantityScale { fraction, percent };

// The values that had no converted value: how many, and the first of them (from 0; -1 for none).
struct UndefinedValues {
  std::int64_t count = 0;
  std::int64_t first = -1;
};

UndefinedValues convertQuantity(std::span<const double> values, Quantity quantity,
                                QuantityScale scale, std::span<double> output);

}  // namespace specrange::process
