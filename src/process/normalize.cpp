/*
 * Finds a divisor, and for snv an offset, from the whole spectrum before scaleInto writes
 * anything, so each refusal returns with output untouched.
 */
#include "process/normalize.h"

#include <cmath>
#include <cstddef>

#include "process/statistics.h"

namespace specrange::process {
namespace {

void scaleInto(std::span<const double> values, double offset, double divisor,
               std::span<double> output) {
  for (std::size_t k = 0; k < values.size(); ++k) output[k] = (values[k] - offset) / divisor;
}

}  // namespace

std::string normalize(std::span<const double> values, Normalization kind, double spacing,
                      std::span<double> output) {
  switch (kind) {
    case Normalization::largest: {
      double largest = 0;
      for (double v : values) largest = std::fmax(largest, std::fabs(v));
      if (largest == 0) return "every value is 0";
      scaleInto(values, 0, largest, output);
      return {};
    }
    case Normalization::area: {
      double area = 0;
      // The values 1, 3, 2 at spacing 0.5 sum to 2 + 2.5 = 4.5, an area of 2.25. A single point
      // never enters the loop, so its area is 0 and it is refused.
      for (std::size_t k = 1; k < values.size(); ++k) area += (values[k - 1] + values[k]) / 2;
      area *= spacing;
      if (area == 0 || !std::isfinite(area)) return "its area is 0 or beyond double precision";
      scaleInto(values, 0, area, output);
      return {};
    }
    case Normalization::snv: {
      // momentsOf divides by the number of values less one, which would be 0 for one point.
      if (values.size() < 2) return "one point has no standard deviation";
      const Moments moments = momentsOf(values);
      if (moments.deviation == 0) return "every value is the same";
      scaleInto(values, moments.mean, moments.deviation, output);
      return {};
    }
  }
  return {};
}

}  // namespace specrange::process
