/*
 * Checks which points of a wavelength grid BinLayout puts on an axis and how it shares them among
 * bins. Each case turns a start and a step into a function of the point number, hands it to
 * BinLayout::make and compares the result with figures worked out by hand or, for the large grids,
 * recomputed point by point. Points keep their stored order while bins are numbered from the low
 * wavelength up, so falling grids test the turn between the two.
 */
#include "plot/bin_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace specrange::plot {
namespace {

// The wavelength is computed in double from the point number and rounded to float once, so no
// error builds up along the grid.
WavelengthOfPoint grid(double start, double step) {
  return [=](std::int64_t point) {
    return static_cast<float>(start + static_cast<double>(point) * step);
  };
}

TEST(BinLayout, ChoosesThePointsOnTheAxisAndTheirBins) {
  struct Case {
    const char* name;
    std::int64_t points;
    double start, step;
    AxisSpan axis;
    int maximumBins;
    std::int64_t first, end;
    int bins;
  };
  // The end is exclusive: 450 to 500 on a grid from 400 in steps of 0.5 takes points 100 to 200,
  // so the end is 201 with 101 bins. Falling from 700, point 400 lies at 500 and point 500 at 450.
  const Case cases[] = {
      {"the whole extent, a bin per point", 601, 400, 0.5, {400, 700}, 1000, 0, 601, 601},
      {"the whole extent, sliced", 601, 400, 0.5, {400, 700}, 100, 0, 601, 100},
      {"a range inside, ends included", 601, 400, 0.5, {450, 500}, 1000, 100, 201, 101},
      {"a range between two points", 601, 400, 0.5, {450.2, 450.4}, 1000, 0, 0, 0},
      {"a range beyond the points", 601, 400, 0.5, {800, 900}, 1000, 601, 601, 0},
      {"a range wider than the points", 601, 400, 0.5, {0, 1000}, 1000, 0, 601, 601},
      {"a falling grid: the file starts at the long end",
       601,
       700,
       -0.5,
       {450, 500},
       1000,
       400,
       501,
       101},
      {"a falling grid, sliced", 601, 700, -0.5, {400, 700}, 10, 0, 601, 10},
      {"a single point", 1, 500, 0, {450, 550}, 1000, 0, 1, 1},
      {"no points", 0, 500, 1, {450, 550}, 1000, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BinLayout layout =
        BinLayout::make(c.points, grid(c.start, c.step), c.axis, c.maximumBins);
    // For an empty layout the first and end points are left open; only empty() and the bin count
    // are held to.
    if (c.end > c.first) {
      EXPECT_EQ(layout.firstPoint(), c.first);
      EXPECT_EQ(layout.endPoint(), c.end);
    }
    EXPECT_EQ(layout.empty(), c.end <= c.first);
    EXPECT_EQ(layout.binCount(), c.bins);
  }
}

// Every point of the axis lands in the bin whose slice holds its wavelength, in order.
TEST(BinLayout, EachPointIsInTheSliceOfItsWavelength) {
  struct Case {
    std::int64_t points;
    double start, step;
    AxisSpan axis;
    int maximumBins;
  };
  const Case cases[] = {
      {120000, 4000, 2.5, {4000, 303997.5}, 2400},
      {120000, 4000, 2.5, {10000, 20000}, 333},
      {120000, 303997.5, -2.5, {4000, 303997.5}, 2400},
      {5000, 1e-3, 1e-7, {1e-3, 1.4999e-3}, 77},  // steps near the float resolution
      {5000, 2.0, 0.0, {1.8, 2.2}, 10},           // every point at one wavelength
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points);
    const WavelengthOfPoint wavelength = grid(c.start, c.step);
    const BinLayout layout = BinLayout::make(c.points, wavelength, c.axis, c.maximumBins);
    ASSERT_EQ(layout.binCount(), c.maximumBins);
    const double width = c.axis.high - c.axis.low;
    // Steps follow the stored order of the points. A step may hold no point, so the loop below
    // must be able to pass several at once.
    int step = 0;
    for (std::int64_t point = layout.firstPoint(); point < layout.endPoint(); ++point) {
      while (point >= layout.stepStart(step + 1)) ++step;
      const double offset = (double{wavelength(point)} - c.axis.low) / width * c.maximumBins;
      // A point at the high end has an offset of maximumBins, 2400 in the first case; the minimum
      // keeps it in the last bin, 2399.
      const int bin = std::min(c.maximumBins - 1, static_cast<int>(std::floor(offset)));
      ASSERT_EQ(layout.binOfStreamStep(step), bin) << "point " << point;
    }
  }
}

TEST(BinLayout, BinsAreDrawnAtTheirPointOrTheMiddleOfTheirSlice) {
  const BinLayout perPoint = BinLayout::make(5, grid(700, -50), {500, 700}, 10);
  EXPECT_EQ(perPoint.binWavelength(0), 500);
  EXPECT_EQ(perPoint.binWavelength(4), 700);
  const BinLayout sliced = BinLayout::make(5, grid(700, -50), {500, 700}, 4);
  // Four slices of a span of 200 are 50 wide, so the first covers 500 to 550.
  EXPECT_EQ(sliced.binWavelength(0), 525);
  EXPECT_EQ(sliced.binWavelength(3), 675);
}

TEST(BinLayout, ExtentOfTheWavelengths) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(wavelengthExtent(700, 400)->low, 400);
  EXPECT_EQ(wavelengthExtent(700, 400)->high, 700);
  EXPECT_FALSE(wavelengthExtent(400, inf));
  EXPECT_FALSE(wavelengthExtent(std::numeric_limits<float>::quiet_NaN(), 400));

  struct Case {
    AxisSpan span, widened;
  };
  // A span without width grows by a tenth of its size on both sides; for zero that would be
  // nothing, so it gets 1 each way.
  const Case cases[] = {{{400, 700}, {400, 700}},
                        {{500, 500}, {450, 550}},
                        {{-20, -20}, {-22, -18}},
                        {{0, 0}, {-1, 1}}};
  for (const Case& c : cases) {
    const AxisSpan widened = widenedIfDegenerate(c.span);
    EXPECT_EQ(widened.low, c.widened.low) << c.span.low;
    EXPECT_EQ(widened.high, c.widened.high) << c.span.low;
  }
}

}  // namespace
}  // namespace specrange::plot
