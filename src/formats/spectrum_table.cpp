/*
 * Puts a table's spectra on an evenly spaced x axis by linear interpolation. Every check comes
 * first and returns its message with the table untouched. The new grid and values are then built
 * beside the old ones, which the interpolation still reads, and replace them together at the end.
 */
#include "formats/spectrum_table.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace specrange {

std::string resampleOnto(SpectrumTable& table, double step) {
  const std::vector<double>& x = table.wavelengths;
  if (!(std::isfinite(step) && step != 0)) return "--step must be a finite number other than 0";
  if (x.size() < 2) return "--step needs at least two points to interpolate between";
  const double direction = x.back() > x.front() ? 1.0 : -1.0;
  for (std::size_t k = 1; k < x.size(); ++k) {
    // Written as a negated "greater than" so that a NaN fails it too, as does a repeated x, which
    // would later divide by zero.
    if (!((x[k] - x[k - 1]) * direction > 0)) {
      return "--step needs x values that run one way: point " + std::to_string(k + 1) +
             " does not follow point " + std::to_string(k);
    }
  }
  if (step * direction < 0) {
    return direction > 0 ? "the x values rise: --step must be positive"
                         : "the x values fall: --step must be negative";
  }
  // A grid point that the rounding of the division puts a hair past the last x still counts.
  const double span = (x.back() - x.front()) / step;
  // Also refuses an infinite span from a tiny step, and keeps the cast below in range.
  if (!(span < static_cast<double>(std::numeric_limits<std::int32_t>::max()))) {
    return "--step makes more points than a spectrum file can count";
  }
  // For x from 0 to 0.3 and step 0.1 the division gives 2.9999999999999996; the factor lifts it
  // past 3, so the grid has 4 points, not 3.
  const auto points = static_cast<std::size_t>(std::floor(span * (1 + 1e-12))) + 1;

  const std::size_t spectra = table.titles.size();
  const std::size_t sourcePoints = x.size();
  std::vector<double> grid(points);
  for (std::size_t j = 0; j < points; ++j) {
    grid[j] = x.front() + static_cast<double>(j) * step;
  }
  std::vector<float> values(spectra * points);
  for (std::size_t i = 0; i < spectra; ++i) {
    const float* y = table.values.data() + i * sourcePoints;
    std::size_t k = 0;  // the segment x[k] .. x[k + 1] that holds grid[j]
    // Grid and x run the same way, so k never has to go back within a spectrum. It stops at
    // sourcePoints - 2, which keeps k + 1 a valid index even for a grid point just past the last
    // x.
    for (std::size_t j = 0; j < points; ++j) {
      while (k + 2 < sourcePoints && (grid[j] - x[k + 1]) * direction > 0) ++k;
      const double fraction = (grid[j] - x[k]) / (x[k + 1] - x[k]);
      const double left = y[k];
      const double right = y[k + 1];
      // The end points themselves are taken as they stand, not through the arithmetic.
      const double value = fraction <= 0   ? left
                           : fraction >= 1 ? right
                                           : left + (right - left) * fraction;
      values[i * points + j] = static_cast<float>(value);
    }
  }
  table.wavelengths = std::move(grid);
  table.values = std::move(values);
  return {};
}

}  // namespace specrange
