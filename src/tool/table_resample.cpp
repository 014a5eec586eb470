/*
 * Moves a table's spectra onto an even grid that starts at the first x value. All checks come
 * before any change, and the results are built in separate buffers that replace the table's own at
 * the end, so a returned problem leaves the table as it was.
 */
#include "tool/table_resample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "process/linear_resample.h"

namespace specrange {

std::string resampleOnto(SpectrumTable& table, double step) {
  // A reference into the table, so table.wavelengths must stay untouched until the last use of x.
  const std::vector<double>& x = table.wavelengths;
  if (!(std::isfinite(step) && step != 0)) return "--step must be a finite number other than 0";
  if (x.size() < 2) return "--step needs at least two points to interpolate between";
  const double direction = x.back() > x.front() ? 1.0 : -1.0;
  for (std::size_t k = 1; k < x.size(); ++k) {
    // Written as a negated test so that NaN fails it too, as do equal neighbours.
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
  // From 400 to 702 in steps of 5 the span is 60.4, which gives 61 points, the last at 700.
  const double asked = std::floor(span * (1 + 1e-12)) + 1;
  // The size is tested while still a double, since converting one too large for the integer type
  // is undefined.
  if (std::string problem =
          process::gridSizeProblem("--step", asked, static_cast<std::int64_t>(x.size()));
      !problem.empty()) {
    return problem;
  }
  const auto points = static_cast<std::size_t>(asked);

  const std::size_t spectra = table.titles.size();
  const std::size_t sourcePoints = x.size();
  std::vector<double> grid(points);
  for (std::size_t j = 0; j < points; ++j) {
    // Multiplying instead of adding step repeatedly keeps rounding errors from piling up.
    grid[j] = x.front() + static_cast<double>(j) * step;
  }
  // The interpolation is the processing layer's, on a rising grid: a falling one is taken
  // mirrored, point for point the same straight lines.
  std::vector<double> rising(x);
  std::vector<double> wanted(grid);
  if (direction < 0) {
    std::reverse(rising.begin(), rising.end());
    std::reverse(wanted.begin(), wanted.end());
  }
  std::vector<float> values(spectra * points);
  std::vector<double> source(sourcePoints);
  std::vector<double> resampled(points);
  for (std::size_t i = 0; i < spectra; ++i) {
    const float* y = table.values.data() + i * sourcePoints;
    for (std::size_t k = 0; k < sourcePoints; ++k) source[k] = double{y[k]};
    if (direction < 0) std::reverse(source.begin(), source.end());
    process::linearResample(rising, source, wanted, resampled);
    for (std::size_t j = 0; j < points; ++j) {
      // Undoes the mirroring for a falling grid: of 61 points, j = 0 reads resampled[60].
      const std::size_t from = direction < 0 ? points - 1 - j : j;
      values[i * points + j] = static_cast<float>(resampled[from]);
    }
  }
  table.wavelengths = std::move(grid);
  table.values = std::move(values);
  return {};
}

}  // namespace specrange
