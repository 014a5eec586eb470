#include "process/linear_resample.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace specrange::process {

void linearResample(std::span<const double> grid, std::span<const double> values,
                    std::span<const double> wavelengths, std::span<double> output) {
  const std::size_t last = grid.size() - 1;
  std::size_t below = 0;  // grid[below] <= wavelength < grid[below + 1] once found
  for (std::size_t i = 0; i < wavelengths.size(); ++i) {
    const double x = wavelengths[i];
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

}  // namespace specrange::process
