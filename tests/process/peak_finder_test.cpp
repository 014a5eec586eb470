/*
 * Checks the peak search in stages: finding local maxima, measuring each peak's bases, prominence
 * and width, and filtering by conditions. Small spectra have results worked by hand. Random ones
 * are then measured a second time by naiveBases, a direct walk outwards from the peak, and both
 * ways must agree on bases and prominence.
 */
#include "process/peak_finder.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace specrange::process {
namespace {

std::vector<std::int64_t> indicesOf(const std::vector<Peak>& peaks) {
  std::vector<std::int64_t> indices;
  for (const Peak& p : peaks) indices.push_back(p.index);
  return indices;
}

TEST(PeakFinder, LocalMaximaOfSmallShapes) {
  struct Case {
    const char* name;
    std::vector<double> values;
    std::vector<std::int64_t> peaks;
  };
  // A peak needs a lower value on both sides, so a plateau touching either end does not count. A
  // flat top is reported once, at its middle: points 2 to 5 give 3.5, rounded down to 3.
  const Case cases[] = {
      {"a single spike", {0, 0, 5, 0, 0}, {2}},
      {"a flat top, its middle rounded down", {0, 1, 3, 3, 3, 3, 1, 0}, {3}},
      {"a flat top of two", {0, 2, 2, 0}, {1}},
      {"a flat top of three", {0, 2, 2, 2, 0}, {2}},
      {"a plateau at the start", {3, 3, 1, 0}, {}},
      {"a plateau at the end", {0, 1, 3, 3}, {}},
      {"highest at the first and last point", {5, 1, 0, 1, 5}, {}},
      {"equal neighbours climbing on", {0, 2, 2, 3, 0}, {3}},
      {"a shoulder, not a peak", {0, 2, 2, 1, 1, 0}, {1}},
      {"too short", {0, 1}, {}},
      {"several", {0, 3, 1, 5, 2, 4, 0}, {1, 3, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(localMaxima(c.values), c.peaks);
  }
}

TEST(PeakFinder, ProminencesBasesAndWidths) {
  struct Measured {
    std::int64_t index, leftBase, rightBase;
    double prominence, leftPosition, rightPosition;
  };
  struct Case {
    const char* name;
    std::vector<double> values;
    std::vector<Measured> peaks;
  };
  // Widths are taken at half the prominence below the top. In the nested case the peak of 3 at
  // point 1 has lows of 0 and 1, so its prominence is 3 - 1 = 2 and the level is 2. The line from
  // 0 up to 3 crosses that at 2/3, and the line from 3 down to 1 at 1.5.
  const Case cases[] = {
      {"a single spike", {0, 0, 5, 0, 0}, {{2, 1, 3, 5, 1.5, 2.5}}},
      {"a flat top", {0, 4, 4, 4, 0}, {{2, 0, 4, 4, 0.5, 3.5}}},
      {"asymmetric sides", {0, 4, 1, 0}, {{1, 0, 3, 4, 0.5, 2 - 1.0 / 3}}},
      {"nested peaks",
       {0, 3, 1, 5, 2, 4, 0},
       {{1, 0, 2, 2, 2.0 / 3, 1.5}, {3, 0, 6, 5, 2.375, 4 - 1.0 / 6}, {5, 4, 6, 2, 4.5, 5.25}}},
      {"equal lows right of a peak: the nearest is the base",
       {0, 5, 0, 3, 0, 4, 9},
       {{1, 0, 2, 5, 0.5, 1.5}, {3, 2, 4, 3, 2.5, 3.5}}},
      {"equal lows left of a peak",
       {1, 0, 3, 0, 6, 0, 1},
       {{2, 1, 3, 3, 1.5, 2.5}, {4, 3, 5, 6, 3.5, 4.5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Peak> got = findPeaks(c.values, {});
    // The loop below indexes both vectors together, so a difference in length has to end the test
    // here.
    ASSERT_EQ(got.size(), c.peaks.size());
    for (std::size_t j = 0; j < got.size(); ++j) {
      SCOPED_TRACE(testing::Message() << "peak " << j);
      const Measured& want = c.peaks[j];
      EXPECT_EQ(got[j].index, want.index);
      EXPECT_EQ(got[j].leftBase, want.leftBase);
      EXPECT_EQ(got[j].rightBase, want.rightBase);
      EXPECT_DOUBLE_EQ(got[j].prominence, want.prominence);
      EXPECT_DOUBLE_EQ(got[j].leftPosition, want.leftPosition);
      EXPECT_DOUBLE_EQ(got[j].rightPosition, want.rightPosition);
      EXPECT_DOUBLE_EQ(got[j].width, want.rightPosition - want.leftPosition);
    }
  }
}

TEST(PeakFinder, ConditionsInTheirOrder) {
  // The maxima are 3, 2, 4, 1 and 1 at points 1, 3, 5, 7 and 9. The last two are joined by a dip
  // to only 0.5, which is their half height, so each is 1.5 points wide where the others are 1.
  const std::vector<double> y{0, 3, 0, 2, 0, 4, 0, 1, 0.5, 1, 0};
  struct Case {
    const char* name;
    PeakConditions conditions;
    std::vector<std::int64_t> peaks;
  };
  // With a distance of 3, the peak at 5 goes first and removes 3 and 7, which are 2 points away.
  // Points 1 and 9 are 4 away and stay. A distance of 2.5 rounds up to 3 and gives the same
  // result, while peaks exactly the distance apart are both kept.
  const Case cases[] = {
      {"none", {}, {1, 3, 5, 7, 9}},
      {"height", {.height = 2}, {1, 3, 5}},
      {"distance keeps the highest first", {.distance = 3}, {1, 5, 9}},
      {"distance rounded up", {.distance = 2.5}, {1, 5, 9}},
      {"distance of one keeps all", {.distance = 1}, {1, 3, 5, 7, 9}},
      {"distance of the spectrum keeps the highest", {.distance = 11}, {5}},
      // Past what a whole number of points holds: still one peak, not a wrapped spacing.
      {"distance 1e19 keeps the highest", {.distance = 1e19}, {5}},
      {"distance 1e300 keeps the highest", {.distance = 1e300}, {5}},
      {"prominence", {.prominence = 2}, {1, 3, 5}},
      {"width in points", {.width = 1.2}, {7, 9}},
      // Height first: the low peaks are gone before the distance is applied, so 3 survives.
      {"height before distance", {.height = 2, .distance = 2}, {1, 3, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(indicesOf(findPeaks(y, c.conditions)), c.peaks);
  }
  // Of two equal peaks too near each other the one further right stays.
  EXPECT_EQ(indicesOf(findPeaks(std::vector<double>{0, 3, 0, 3, 0}, {.distance = 3})),
            (std::vector<std::int64_t>{3}));
}

// The definitions walked out point by point, for spectra full of equal values.
void naiveBases(const std::vector<double>& x, std::int64_t peak, std::int64_t& left,
                std::int64_t& right, double& prominence) {
  const double top = x[static_cast<std::size_t>(peak)];
  double leftLow = top;
  left = peak;
  // The walk ends at the first value above the peak or at the end of the spectrum. Values equal to
  // the peak do not stop it, so it passes over flat tops and peaks of the same height.
  for (std::int64_t i = peak; i >= 0 && x[static_cast<std::size_t>(i)] <= top; --i) {
    // The strict comparison keeps the nearest of several equal lows as the base.
    if (x[static_cast<std::size_t>(i)] < leftLow) {
      leftLow = x[static_cast<std::size_t>(i)];
      left = i;
    }
  }
  double rightLow = top;
  right = peak;
  for (std::int64_t i = peak;
       i < static_cast<std::int64_t>(x.size()) && x[static_cast<std::size_t>(i)] <= top; ++i) {
    if (x[static_cast<std::size_t>(i)] < rightLow) {
      rightLow = x[static_cast<std::size_t>(i)];
      right = i;
    }
  }
  // The higher of the two lows counts: a top of 3 with lows of 0 and 1 has a prominence of 2.
  prominence = top - std::max(leftLow, rightLow);
}

TEST(PeakFinder, ProminencesInOnePassAgreeWithWalkingOut) {
  std::mt19937 random(11);
  for (int trial = 0; trial < 200; ++trial) {
    // Even trials draw from just four levels, which makes ties and plateaus common; odd ones draw
    // from 51. Lengths run from 3 to 62 points.
    std::uniform_int_distribution<int> level(0, trial % 2 == 0 ? 3 : 50);
    std::vector<double> y(static_cast<std::size_t>(3 + trial % 60));
    for (double& v : y) v = level(random);
    const std::vector<Peak> peaks = findPeaks(y, {});
    for (const Peak& p : peaks) {
      SCOPED_TRACE(testing::Message() << "trial " << trial << " peak " << p.index);
      std::int64_t left = 0;
      std::int64_t right = 0;
      double prominence = 0;
      naiveBases(y, p.index, left, right, prominence);
      EXPECT_EQ(p.leftBase, left);
      EXPECT_EQ(p.rightBase, right);
      // Exact comparison is sound here, because the values are small whole numbers and their
      // differences carry no rounding.
      EXPECT_EQ(p.prominence, prominence);
    }
  }
}

}  // namespace
}  // namespace specrange::process
