/*
 * Checks linear interpolation at the asked wavelengths, on even and uneven grids, with results in
 * the order asked whether that order rises or jumps about.
 */
#include "process/linear_resample.h"

#include <gtest/gtest.h>

#include <vector>

namespace specrange::process {
namespace {

TEST(LinearResample, ValuesOnTheLinesBetweenGridPoints) {
  std::vector<double> longGrid;
  std::vector<double> squares;
  // Squares make the segments differ in slope, so a value taken from the wrong segment shows. At
  // 50.5 the result lies midway between 2500 and 2601, at 2550.5.
  for (int k = 0; k < 100; ++k) {
    longGrid.push_back(k);
    squares.push_back(k * k);
  }
  struct Case {
    const char* name;
    std::vector<double> grid;
    std::vector<double> values;
    std::vector<double> wavelengths;
    std::vector<double> want;
  };
  const Case cases[] = {
      {"rising", {0, 1, 2, 3}, {0, 10, 20, 0}, {0, 0.5, 1, 2.5, 3}, {0, 5, 10, 10, 0}},
      {"uneven grid", {0, 1, 4}, {0, 1, 4}, {2, 3.5}, {2, 3.5}},
      {"asked backwards", {0, 1, 2, 3}, {0, 10, 20, 0}, {2.5, 0.5, 3, 0}, {10, 5, 0, 0}},
      {"a long jump", longGrid, squares, {0.5, 50.5, 98.25}, {0.5, 2550.5, 9653.25}},
      {"one point", {7}, {3}, {7}, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The output is sized beforehand, one place per wavelength.
    std::vector<double> got(c.wavelengths.size());
    linearResample(c.grid, c.values, c.wavelengths, got);
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_DOUBLE_EQ(got[i], c.want[i]) << i;
  }
}

}  // namespace
}  // namespace specrange::process
