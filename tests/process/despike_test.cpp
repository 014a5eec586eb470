#include "process/despike.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace specrange::process {
namespace {

// Hand-worked from the definition; the first differences of each case are in its comment.
TEST(Despike, FlagsReplacesAndCountsAsDefined) {
  struct Case {
    const char* name;
    std::vector<double> values;
    int width;
    std::vector<double> want;
    std::vector<std::int64_t> replaced;
    std::int64_t unreplaceable;
    bool noSpread;
  };
  const Case cases[] = {
      // d: 1 -1 1 -1 50 -50 1 -1 1; median 1, MAD 2: the spike and the point before it.
      {"one spike",
       {0, 1, 0, 1, 0, 50, 0, 1, 0, 1},
       3,
       {0, 1, 0, 1, 0.6, 0.4, 0, 1, 0, 1},
       {4, 5},
       0,
       false},
      // d: 1 -1 1 50 -100 50 -1 1; median 1, MAD 2: three flags in a row, and with a width
      // of 1 the middle one has no unflagged neighbour.
      {"a flagged point among flagged ones",
       {0, 1, 0, 1, 51, -49, 1, 0, 1},
       1,
       {0, 1, 0, 0, 51, 1, 1, 0, 1},
       {3, 5},
       1,
       false},
      // d: -50 1 -1 1 -1 1 -1; median -1, MAD 2: a spike on the first point flags it alone,
      // replaced by points 1 .. 3 only (nothing wraps round).
      {"a spike on the first point",
       {50, 0, 1, 0, 1, 0, 1, 0},
       3,
       {1.0 / 3, 0, 1, 0, 1, 0, 1, 0},
       {0},
       0,
       false},
      // d: 1 -1 1 -1 1 -1 50; median 1, MAD 2: a spike on the last point flags only the point
      // before it (the last has no difference of its own), which averages the spike in.
      {"a spike on the last point",
       {0, 1, 0, 1, 0, 1, 0, 50},
       2,
       {0, 1, 0, 1, 0, 1, 17, 50},
       {6},
       0,
       false},
      {"flat", {3, 3, 3, 3, 3}, 3, {3, 3, 3, 3, 3}, {}, 0, true},
      // d: 0 0 0 7 0: quantised data with one step still has MAD 0.
      {"quantised", {1, 1, 1, 1, 8, 8}, 3, {1, 1, 1, 1, 8, 8}, {}, 0, true},
      {"two points", {1, 9}, 3, {1, 9}, {}, 0, true},
      {"one point", {4}, 3, {4}, {}, 0, true},
  };
  std::vector<double> scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> out(c.values.size());
    const DespikeOutcome outcome = despike(c.values, {3.5, c.width}, out, scratch);
    EXPECT_EQ(outcome.replaced, c.replaced);
    EXPECT_EQ(outcome.unreplaceable, c.unreplaceable);
    EXPECT_EQ(outcome.noSpread, c.noSpread);
    ASSERT_EQ(out.size(), c.want.size());
    for (std::size_t k = 0; k < out.size(); ++k) EXPECT_DOUBLE_EQ(out[k], c.want[k]) << k;
  }
}

}  // namespace
}  // namespace specrange::process
