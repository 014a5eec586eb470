#include "process/quantity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "process/scatter_correction.h"

namespace specrange::process {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// NaN where the quantity has none (counted) and where IEEE arithmetic gives it (not counted).
TEST(Quantity, ValuesUndefinedValuesAndIeeeRules) {
  struct Case {
    Quantity quantity;
    QuantityScale scale;
    std::vector<double> values;
    std::vector<double> want;
    std::int64_t undefined;
    std::int64_t first;
  };
  const auto fraction = QuantityScale::fraction;
  const auto percent = QuantityScale::percent;
  const Case cases[] = {
      {Quantity::absorbance, fraction, {1, 0.1, 0.01, inf, nan}, {0, 1, 2, -inf, nan}, 0, -1},
      {Quantity::absorbance, fraction, {0.1, 0, -0.5, 1}, {1, nan, nan, 0}, 2, 1},
      {Quantity::absorbance, percent, {100, 10, 1, -0.0}, {0, 1, 2, nan}, 1, 3},
      {Quantity::transmittance, fraction, {0, 1, 2, -1, inf}, {1, 0.1, 0.01, 10, 0}, 0, -1},
      {Quantity::transmittance, percent, {0, 1, 2}, {100, 10, 1}, 0, -1},
      {Quantity::kubelkaMunk,
       fraction,
       {1, 0.5, 0.25, 1.5, 0, nan},
       {0, 0.25, 1.125, nan, nan, nan},
       2,
       3},
      {Quantity::kubelkaMunk, percent, {100, 50, 100.5, 25}, {0, 0.25, nan, 1.125}, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << static_cast<int>(c.quantity) << " " << testing::PrintToString(c.values));
    std::vector<double> out(c.values.size());
    const UndefinedValues undefined = convertQuantity(c.values, c.quantity, c.scale, out);
    EXPECT_EQ(undefined.count, c.undefined);
    EXPECT_EQ(undefined.first, c.first);
    for (std::size_t k = 0; k < out.size(); ++k) {
      if (std::isnan(c.want[k])) {
        EXPECT_TRUE(std::isnan(out[k])) << k;
      } else {
        if (std::isinf(c.want[k]))
          EXPECT_EQ(out[k], c.want[k]) << k;
        else
          EXPECT_NEAR(out[k], c.want[k], 1e-14) << k;
        EXPECT_EQ(std::signbit(out[k]), std::signbit(c.want[k])) << k;
      }
    }
  }
}

TEST(ScatterCorrection, UndoesAnOffsetAndAScale) {
  const std::vector<double> reference{1, 4, 2, 8, 5};
  std::vector<double> y;
  for (const double r : reference) y.push_back(-3 + 0.5 * r);
  const ScatterFit fit = fitScatter(reference, y);
  EXPECT_NEAR(fit.offset, -3, 1e-14);
  EXPECT_NEAR(fit.slope, 0.5, 1e-14);
  std::vector<double> out(y.size());
  ASSERT_EQ(correctScatter(reference, y, out), "");
  for (std::size_t k = 0; k < out.size(); ++k) EXPECT_NEAR(out[k], reference[k], 1e-13) << k;
  // A spectrum off the line: the least-squares fit of [0, 2, 1] on [0, 1, 2] is 0.5 + 0.5 r.
  const std::vector<double> line{0, 1, 2};
  const ScatterFit offLine = fitScatter(line, std::vector<double>{0, 2, 1});
  EXPECT_DOUBLE_EQ(offLine.offset, 0.5);
  EXPECT_DOUBLE_EQ(offLine.slope, 0.5);
}

TEST(ScatterCorrection, RefusesWhatHasNoSlope) {
  const std::vector<double> reference{1, 2, 3};
  std::vector<double> out{7, 7, 7};
  EXPECT_NE(correctScatter(reference, std::vector<double>{4, 4, 4}, out), "");
  EXPECT_NE(correctScatter(reference, std::vector<double>{1, 0, 1}, out), "");
  EXPECT_EQ(out, (std::vector<double>{7, 7, 7}));
  EXPECT_EQ(scatterReferenceObstacle(reference), "");
  EXPECT_NE(scatterReferenceObstacle(std::vector<double>{2, 2, 2}), "");
  EXPECT_NE(scatterReferenceObstacle(std::vector<double>{2}), "");
}

}  // namespace
}  // namespace specrange::process
