/*
 * Checks the choice of axis ticks: which round step fits a span, which ticks fall inside it, and
 * how their labels are written. Linear axes go through niceStep and then ticksWithin; logarithmic
 * ones go through logTicks, whose span and tick values are in decades. The remaining tests cover
 * the step sequence and the two ways a span is adjusted, snapping and padding.
 */
#include "plot/nice_ticks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace specrange::plot {
namespace {

std::vector<std::string> labels(const std::vector<Tick>& ticks) {
  std::vector<std::string> texts;
  for (const Tick& tick : ticks) texts.push_back(tick.label);
  return texts;
}

TEST(NiceTicks, RoundStepsWithinTheSpan) {
  struct Case {
    const char* name;
    AxisSpan span;
    int maximumCount;
    std::vector<std::string> labels;
  };
  // The count is an upper limit: from 400 to 700, a step of 50 gives exactly 7 ticks where 20
  // would give 16. It gives way only when the next step has no tick at all: between 2 and 4 a step
  // of 5 shows nothing, so the step 2 with two ticks wins. Labels of one axis share their number
  // of decimals, except for a bare 0 in exponent form.
  const Case cases[] = {
      {"visible light", {400, 700}, 7, {"400", "450", "500", "550", "600", "650", "700"}},
      {"absorbance", {0, 1.0475}, 6, {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
      {"a short grid", {4000, 4010}, 5, {"4000", "4005", "4010"}},
      {"ends that are decimal but not binary",
       {0.3, 0.9},
       7,
       {"0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9"}},
      {"around zero, without a negative zero", {-1, 1}, 5, {"-1.0", "-0.5", "0.0", "0.5", "1.0"}},
      {"ends off the ticks", {401.3, 698.2}, 4, {"500", "600"}},
      {"large values in exponent form", {0, 3e6}, 4, {"0", "1e6", "2e6", "3e6"}},
      {"exponent form with the step's digits", {0, 1.5e6}, 4, {"0", "5.0e5", "1.0e6", "1.5e6"}},
      {"tiny values in exponent form", {0, 3e-6}, 4, {"0", "1e-6", "2e-6", "3e-6"}},
      {"a narrow span far from zero",
       {1e7, 1e7 + 4},
       5,
       {"1.0000000e7", "1.0000001e7", "1.0000002e7", "1.0000003e7", "1.0000004e7"}},
      {"a single tick allowed", {0.5, 9.5}, 1, {"5"}},
      {"rather two ticks than none", {2, 4}, 1, {"2", "4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Tick> ticks = ticksWithin(c.span, niceStep(c.span, c.maximumCount));
    EXPECT_EQ(labels(ticks), c.labels);
  }
}

TEST(NiceTicks, LogTicksAtPowersOfTen) {
  struct Case {
    const char* name;
    AxisSpan decades;
    int maximumCount;
    std::vector<std::string> labels;
  };
  // Between 0 and 3 decades, adding 2 and 5 would make 10 ticks, over the limit of 5, so just the
  // four powers remain. From -6 to 6 there are 13 powers; every second would still be 7, every
  // third is 5.
  const Case cases[] = {
      {"room for 2 and 5 between", {0, 2}, 9, {"1", "2", "5", "10", "20", "50", "100"}},
      {"powers only", {0, 3}, 5, {"1", "10", "100", "1000"}},
      {"every third power of many", {-6, 6}, 5, {"1e-6", "0.001", "1", "1000", "1e6"}},
      {"ends off the powers", {-2.5, 0.5}, 4, {"0.01", "0.1", "1"}},
      {"2 and 5 only within the span", {0.5, 2}, 12, {"5", "10", "20", "50", "100"}},
      {"less than a decade: round values",
       {std::log10(2.0), std::log10(8.0)},
       4,
       {"2", "4", "6", "8"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Tick> ticks = logTicks(c.decades, c.maximumCount);
    EXPECT_EQ(labels(ticks), c.labels);
    for (const Tick& tick : ticks) {
      // Placed at the logarithm of the value the label shows.
      EXPECT_NEAR(tick.value, std::log10(std::stod(tick.label)), 1e-12) << tick.label;
    }
  }
}

TEST(NiceTicks, TickValuesAreTheDecimalsTheyShow) {
  // The step {1, -1} means 1 * 10^-1. Exact comparison matters below: in doubles 3 * 0.1 is
  // 0.30000000000000004, so ticks made by multiplying with 0.1 would fail.
  const std::vector<Tick> ticks = ticksWithin({0.3, 0.9}, {1, -1});
  ASSERT_EQ(ticks.size(), 7u);
  EXPECT_EQ(ticks[0].value, 0.3);
  EXPECT_EQ(ticks[4].value, 0.7);
  EXPECT_EQ(ticks[6].value, 0.9);
}

TEST(NiceTicks, CoarserStepsGoOneTwoFive) {
  TickStep step{1, -2};
  std::vector<double> sizes;
  for (int i = 0; i < 4; ++i) {
    // From 0.01 the leading digit goes 1, 2, 5 and back to 1 with the exponent raised by one,
    // which is how 0.05 is followed by 0.1.
    step = coarser(step);
    sizes.push_back(step.size());
  }
  EXPECT_EQ(sizes, (std::vector<double>{0.02, 0.05, 0.1, 0.2}));
}

TEST(NiceTicks, EndsNearARoundValueMoveOntoIt) {
  struct Case {
    AxisSpan span;
    TickStep step;
    AxisSpan snapped;
  };
  // The rows agree with 0.02 as a share of the span's width. For 0.0033 to 2.09 the limit is about
  // 0.042: the low end moves to 0, but the high end is 0.09 from 2 and stays. For 0.31 to 0.69 it
  // is 0.0076, less than the distance of 0.01.
  const Case cases[] = {
      {{0.0033, 2.09}, {1, 0}, {0, 2.09}},  // 0 is near, 3 is far
      {{0.0033, 2.99}, {1, 0}, {0, 3}},      {{-2.99, -0.0033}, {1, 0}, {-3, 0}},
      {{0.3, 0.7}, {1, -1}, {0.3, 0.7}},      // already on ticks
      {{0.31, 0.69}, {1, -1}, {0.31, 0.69}},  // a tenth of the width away: too far
  };
  for (const Case& c : cases) {
    const AxisSpan snapped = snappedToTicks(c.span, c.step, 0.02);
    EXPECT_EQ(snapped.low, c.snapped.low) << c.span.low;
    EXPECT_EQ(snapped.high, c.snapped.high) << c.span.high;
  }
}

TEST(NiceTicks, PaddingWidensBothEnds) {
  // The fraction applies to the width and is added at both ends: 0.05 * 10 = 0.5.
  const AxisSpan span = padded({0, 10}, 0.05);
  EXPECT_EQ(span.low, -0.5);
  EXPECT_EQ(span.high, 10.5);
}

}  // namespace
}  // namespace specrange::plot
