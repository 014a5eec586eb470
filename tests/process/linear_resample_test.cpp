/*
 * Checks linear interpolation of a spectrum at requested wavelengths, and the limit on how many
 * points a new grid may have. Interpolated values are compared with ones worked by hand; the limit
 * is checked through the exact message, which is empty when the size is allowed.
 */
#include "process/linear_resample.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace specrange::process {
namespace {

TEST(LinearResample, ValuesOnTheLinesBetweenGridPoints) {
  // Squares on whole numbers make a wrong interval show: 50.5 lies midway between 2500 and 2601,
  // giving 2550.5, and 98.25 gives 9604 + 0.25 x 197 = 9653.25.
  std::vector<double> longGrid;
  std::vector<double> squares;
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
    // Sized beforehand, one element for each requested wavelength, as the results are written into
    // it.
    std::vector<double> got(c.wavelengths.size());
    linearResample(c.grid, c.values, c.wavelengths, got);
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_DOUBLE_EQ(got[i], c.want[i]) << i;
  }
}

// A grid asked for is bounded by 2^24 points, or 64 times the source's where that is more.
TEST(LinearResample, GridsPastTheBoundAreRefusedWithTheirCount) {
  struct Case {
    double points;
    std::int64_t sourcePoints;
    std::string problem;
  };
  const std::string small =
      "; a new grid has at most 16777216 (the larger of 2^24 and 64 x the "
      "source's 3 points)";
  // The limit itself is allowed and one point more is refused. The option text is only a prefix
  // here, so it stays the same while the count changes. Counts are doubles, which lets them go
  // beyond 64-bit integers, as 4e20 does.
  const Case cases[] = {
      {16777216, 3, ""},
      {16777217, 3, "--points 16777217 makes 16777217 points per spectrum" + small},
      {64e6, 1000000, ""},
      {64e6 + 1, 1000000,
       "--points 16777217 makes 64000001 points per spectrum; a new grid has at most 64000000 "
       "(the larger of 2^24 and 64 x the source's 1000000 points)"},
      {4e20, 3, "--points 16777217 makes about 4e+20 points per spectrum" + small},
      {std::numeric_limits<double>::infinity(), 3,
       "--points 16777217 makes more points per spectrum than can be counted" + small},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points);
    EXPECT_EQ(gridSizeProblem("--points 16777217", c.points, c.sourcePoints), c.problem);
  }
  // 64 x 2^62 is 2^68, too large for a 64-bit integer, so the limit has to stop at the largest
  // value instead of wrapping.
  EXPECT_EQ(largestGridPoints(std::int64_t{1} << 62), std::numeric_limits<std::int64_t>::max());
}

}  // namespace
}  // namespace specrange::process
