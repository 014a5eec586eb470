/*
 * Interpolates spectra linearly onto new wavelengths, and limits how large a new grid may be. The
 * interpolation keeps its place in the grid from one wavelength to the next, while the limit is
 * worked out from the source's point count alone.
 */
#include "process/linear_resample.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>

namespace specrange::process {

void linearResample(std::span<const double> grid, std::span<const double> values,
                    std::span<const double> wavelengths, std::span<double> output) {
  const std::size_t last = grid.size() - 1;
  std::size_t below = 0;  // grid[below] <= wavelength < grid[below + 1] once found
  for (std::size_t i = 0; i < wavelengths.size(); ++i) {
    const double x = wavelengths[i];
    // Taking both ends out first keeps below + 1 within the grid: with x under the last grid
    // point, the walk further down stops at last - 1 or sooner.
    if (x >= grid[last]) {
      output[i] = values[last];
      continue;
    }
    if (x <= grid[0]) {
      output[i] = values[0];
      continue;
    }
    if (grid[below] > x) below = 0;
    // A short walk for the rising wavelengths of a grid, a binary search after a jump.
    if (below + 8 < last && grid[below + 8] <= x) {
      // upper_bound gives the first grid point above x, so the one before it starts the interval.
      // On the grid 0, 1, 2 .. 20, x = 12.5 gives 13, hence below = 12.
      below =
          static_cast<std::size_t>(
              std::upper_bound(grid.begin() + static_cast<std::ptrdiff_t>(below), grid.end(), x) -
              grid.begin()) -
          1;
    }
    while (grid[below + 1] <= x) ++below;
    const double slope = (values[below + 1] - values[below]) / (grid[below + 1] - grid[below]);
    output[i] = slope * (x - grid[below]) + values[below];
  }
}

std::int64_t largestGridPoints(std::int64_t sourcePoints) {
  constexpr std::int64_t floor = std::int64_t{1} << 24;
  constexpr std::int64_t factor = 64;
  // Tested by division, since the product itself would overflow.
  if (sourcePoints > std::numeric_limits<std::int64_t>::max() / factor) {
    return std::numeric_limits<std::int64_t>::max();
  }
  // The factor takes over above 262144 source points: 1000 points allow 16777216, a million allow
  // 64000000.
  return std::max(floor, factor * sourcePoints);
}

std::string gridSizeProblem(std::string_view asked, double points, std::int64_t sourcePoints) {
  const std::int64_t largest = largestGridPoints(sourcePoints);
  if (points <= static_cast<double>(largest)) return {};
  std::string count;
  // This comes before the cast to an integer, which is undefined for an infinite value.
  if (!std::isfinite(points)) {
    count = "more points per spectrum than can be counted";
  } else if (points < 1e15) {
    count = std::to_string(static_cast<std::int64_t>(points)) + " points per spectrum";
  } else {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", points);
    count = std::string("about ") + text + " points per spectrum";
  }
  return std::string(asked) + " makes " + count + "; a new grid has at most " +
         std::to_string(largest) + " (the larger of 2^24 and 64 x the source's " +
         std::to_string(sourcePoints) + " points)";
}

}  // namespace specrange::process
