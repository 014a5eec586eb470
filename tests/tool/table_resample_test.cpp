/*
 * Runs resampleOnto on small tables whose answers can be worked out by hand. The first test gives
 * it a usable step and compares the table, changed in place, with the expected grid and values;
 * the second gives it steps or x values it must refuse and compares the returned message word for
 * word. An empty message means success.
 */
#include "tool/table_resample.h"

#include <gtest/gtest.h>

#include <cmath>

namespace specrange {
namespace {

TEST(Resampling, InterpolatesEachSpectrumOntoTheEvenGrid) {
  struct Case {
    std::vector<double> x;
    // Laid out one spectrum after the other, each as long as x, so with four x values the second
    // spectrum starts at index 4.
    std::vector<float> values;  // two spectra
    double step;
    std::vector<double> grid;
    std::vector<float> resampled;
  };
  const float nan = std::nanf("");
  // In the second case 0.4 lies 0.1 into the 0.7 wide gap from 0.3 to 1, so the second spectrum
  // gives 6 + 0.1/0.7 = 6.142857. The grid stops at 0.8 because 1.2 would pass the last x.
  const std::vector<Case> cases = {
      {{400, 401, 403, 404},
       {0, 2, 6, 8, 1, 1, 1, 1},
       1,
       {400, 401, 402, 403, 404},
       {0, 2, 4, 6, 8, 1, 1, 1, 1, 1}},
      // The last grid point within the data; the end points taken as they stand.
      {{0, 0.3, 1},
       {0.1f, 0.4f, 1.1f, 5, 6, 7},
       0.4,
       {0, 0.4, 0.8},
       {0.1f, 0.5f, 0.9f, 5, 6.14285707f, 6.71428585f}},
      // Falling x with a falling step.
      {{10, 8, 4}, {1, 2, 4, 0, 0, 0}, -3, {10, 7, 4}, {1, 2.5f, 4, 0, 0, 0}},
      // A NaN neighbour gives NaN.
      {{0, 1, 2},
       {0, nan, 2, 0, 1, 2},
       0.5,
       {0, 0.5, 1, 1.5, 2},
       {0, nan, nan, nan, 2, 0, 0.5f, 1, 1.5f, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.x));
    SpectrumTable table{{"a", "b"}, c.x, c.values};
    ASSERT_EQ(resampleOnto(table, c.step), "");
    EXPECT_EQ(table.titles, (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(table.wavelengths.size(), c.grid.size());
    for (std::size_t j = 0; j < c.grid.size(); ++j) {
      EXPECT_NEAR(table.wavelengths[j], c.grid[j], 1e-12);
    }
    // Must stop the test on a mismatch, since the loop below indexes table.values by the expected
    // size.
    ASSERT_EQ(table.values.size(), c.resampled.size());
    for (std::size_t k = 0; k < c.resampled.size(); ++k) {
      // NaN compares unequal even to itself, so EXPECT_FLOAT_EQ would fail on a correct result.
      if (std::isnan(c.resampled[k])) {
        EXPECT_TRUE(std::isnan(table.values[k])) << k;
      } else {
        EXPECT_FLOAT_EQ(table.values[k], c.resampled[k]) << k;
      }
    }
  }
}

TEST(Resampling, RefusesWhatItCannotInterpolate) {
  struct Case {
    std::vector<double> x;
    double step;
    std::string_view problem;
  };
  // For x from 0 to 1, a step of 1e-9 makes 1/1e-9 + 1 = 1000000001 points. The limit quoted is
  // 2^24, as 64 x 2 is only 128. With 5e-324 the division overflows a double, hence the wording
  // without a count.
  const Case cases[] = {
      {{1, 2, 3}, 0, "--step must be a finite number other than 0"},
      {{1}, 1, "--step needs at least two points to interpolate between"},
      {{1, 3, 2}, 1, "--step needs x values that run one way: point 3 does not follow point 2"},
      {{1, 1, 2}, 1, "--step needs x values that run one way: point 2 does not follow point 1"},
      {{1, 2, 3}, -1, "the x values rise: --step must be positive"},
      {{3, 2, 1}, 1, "the x values fall: --step must be negative"},
      {{0, 1},
       1e-9,
       "--step makes 1000000001 points per spectrum; a new grid has at most 16777216 (the "
       "larger of 2^24 and 64 x the source's 2 points)"},
      {{0, 1},
       1e-300,
       "--step makes about 1e+300 points per spectrum; a new grid has at most 16777216 (the "
       "larger of 2^24 and 64 x the source's 2 points)"},
      {{0, 1},
       5e-324,
       "--step makes more points per spectrum than can be counted; a new grid has at most "
       "16777216 (the larger of 2^24 and 64 x the source's 2 points)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.x));
    SpectrumTable table{{"a"}, c.x, std::vector<float>(c.x.size(), 1.0f)};
    EXPECT_EQ(resampleOnto(table, c.step), c.problem);
  }
}

}  // namespace
}  // namespace specrange
