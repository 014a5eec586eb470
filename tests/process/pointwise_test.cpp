/*
 * Checks three operations that treat a spectrum as an array of doubles: arithmetic with another
 * spectrum or a constant, mean and deviation gathered over several spectra, and scaling to a
 * common size. Expected values are worked out by hand. Division by zero and NaN pass through as
 * ordinary results, while normalize reports a missing scale as a message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "process/arithmetic.h"
#include "process/normalize.h"
#include "process/statistics.h"

namespace specrange::process {
namespace {

TEST(Arithmetic, IeeeResultsPointByPoint) {
  const std::vector<double> y{1, -1, 0, 6};
  std::vector<double> out(4);
  // Dividing by 0 gives an infinity with the sign of the numerator, and 0 / 0 gives NaN; neither
  // is an error here.
  combine(y, Operation::divide, std::vector<double>{0, 0, 0, 4}, out);
  EXPECT_EQ(out[0], std::numeric_limits<double>::infinity());
  EXPECT_EQ(out[1], -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(out[2]));
  EXPECT_EQ(out[3], 1.5);
  struct Case {
    Operation operation;
    std::vector<double> want;
  };
  const Case cases[] = {
      {Operation::add, {3, 1, 2, 8}},
      {Operation::subtract, {-1, -3, -2, 4}},
      {Operation::multiply, {2, -2, 0, 12}},
      {Operation::divide, {0.5, -0.5, 0, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.operation));
    combine(y, c.operation, 2.0, out);
    // Exact comparison works, as these results have no rounding.
    EXPECT_EQ(out, c.want);
  }
}

TEST(Statistics, MeanAndSampleDeviationPointByPoint) {
  PointStatistics statistics(3);
  statistics.add(std::vector<double>{1, 2, 1});
  // The NaN spoils its own point for good, even though a finite value follows, and leaves the
  // other points alone. The spectrum still counts towards the 3.
  statistics.add(std::vector<double>{3, 6, NAN});
  statistics.add(std::vector<double>{5, 10, 1});
  EXPECT_EQ(statistics.count(), 3);
  EXPECT_DOUBLE_EQ(statistics.mean()[0], 3);
  EXPECT_DOUBLE_EQ(statistics.mean()[1], 6);
  EXPECT_TRUE(std::isnan(statistics.mean()[2]));
  std::vector<double> deviation(3);
  statistics.standardDeviation(deviation);
  // The deviations from 3 are -2, 0 and 2: their squares sum to 8, and 8 / (3 - 1) = 4 has the
  // root 2.
  EXPECT_DOUBLE_EQ(deviation[0], 2);
  EXPECT_DOUBLE_EQ(deviation[1], 4);
  EXPECT_TRUE(std::isnan(deviation[2]));
}

TEST(Normalize, EachScaleAndWhereThereIsNone) {
  struct Case {
    const char* name;
    std::vector<double> values;
    Normalization kind;
    double spacing;
    std::vector<double> want;  // empty when refused
    std::string problem;
  };
  // The area comes from trapezoids: three ones at a spacing of 2 enclose 4, so each becomes 0.25.
  // A negative area flips the signs, whereas the largest magnitude keeps them.
  const Case cases[] = {
      {"largest magnitude", {1, -4, 2}, Normalization::largest, 1, {0.25, -1, 0.5}, ""},
      {"area over the spacing", {1, 1, 1}, Normalization::area, 2, {0.25, 0.25, 0.25}, ""},
      {"area of trapezoids", {0, 2, 0}, Normalization::area, 1, {0, 1, 0}, ""},
      {"a negative area", {-1, -1}, Normalization::area, 1, {1, 1}, ""},
      {"standard normal variate", {1, 2, 3}, Normalization::snv, 1, {-1, 0, 1}, ""},
      {"all zeros", {0, 0}, Normalization::largest, 1, {}, "every value is 0"},
      {"no area", {1, -1}, Normalization::area, 1, {}, "its area is 0 or beyond double precision"},
      {"constant", {2, 2, 2}, Normalization::snv, 1, {}, "every value is the same"},
      {"one point", {2}, Normalization::snv, 1, {}, "one point has no standard deviation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The filler lets a value that was never written show up. After a refusal the output is not
    // looked at.
    std::vector<double> out(c.values.size(), -99);
    EXPECT_EQ(normalize(c.values, c.kind, c.spacing, out), c.problem);
    if (c.problem.empty()) {
      for (std::size_t k = 0; k < out.size(); ++k) EXPECT_DOUBLE_EQ(out[k], c.want[k]) << k;
    }
  }
}

}  // namespace
}  // namespace specrange::process
