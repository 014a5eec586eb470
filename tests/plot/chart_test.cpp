/*
 * Checks how a chart's settings change what is drawn: columnsForDrawing turns reduced columns into
 * the direction and scale of the chart, and valueAxis and hasUnshowableValues derive the value
 * axis and a warning condition from its value extent. The column tests build one column per value,
 * pass them through a chart that has only its direction and scale set, and compare a short text
 * form of the result. The axis tests fill in the extent and the limits directly, with no columns
 * involved.
 */
#include "plot/chart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace specrange::plot {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// One column per point, as a drawing with a column per bin sees them: each finite value a
// filled column linked to the previous one unless a gap lies between.
std::vector<ColumnEnvelope> pointColumns(const std::vector<float>& values) {
  // A value that is not finite leaves the column as constructed, which shape() then shows as a
  // gap. The flag is updated after the column is made, so it still describes the left neighbour
  // when the link is set.
  std::vector<ColumnEnvelope> columns;
  bool previousFinite = false;
  for (const float value : values) {
    ColumnEnvelope column;
    if (std::isfinite(value)) column = {value, value, value, value, true, previousFinite};
    previousFinite = std::isfinite(value);
    columns.push_back(column);
  }
  return columns;
}

// A column as "v" (linked to its left), "|v" (not linked) or "." (a gap), its high value.
std::string shape(const std::vector<ColumnEnvelope>& columns) {
  std::string text;
  for (const ColumnEnvelope& column : columns) {
    if (!text.empty()) text += ' ';
    if (!column.filled) {
      text += '.';
      continue;
    }
    // With %g a float takes at most a sign, six digits, a point and an exponent, so 32 bytes are
    // ample; whole decades print without decimals.
    char value[32];
    std::snprintf(value, sizeof value, "%s%g", column.joinsLeft ? "" : "|",
                  static_cast<double>(column.high));
    text += value;
  }
  return text;
}

Chart chartDrawn(AxisDirection direction, ValueScale scale) {
  Chart chart;
  chart.wavelengthDirection = direction;
  chart.valueScale = scale;
  return chart;
}

TEST(ChartColumns, FallingMirrorsAndLogLeavesGaps) {
  struct Case {
    const char* name;
    AxisDirection direction;
    ValueScale scale;
    std::vector<float> values;
    std::string shape;
  };
  // A link is stored on the right one of two joined columns, so mirroring must move it to the
  // other: in 1, 2 the link sits on 2, and in 2, 1 it sits on 1. A falling chart that only
  // reversed the list would give "5 |4" where "|5 4" is expected.
  const Case cases[] = {
      {"rising, linear: as reduced",
       AxisDirection::rising,
       ValueScale::linear,
       {1, 2, nan, 4, 5},
       "|1 2 . |4 5"},
      {"falling: mirrored, the links moved with their columns",
       AxisDirection::falling,
       ValueScale::linear,
       {1, 2, nan, 4, 5},
       "|5 4 . |2 1"},
      {"falling: a lone point stays alone",
       AxisDirection::falling,
       ValueScale::linear,
       {1, nan, 3, 4},
       "|4 3 . |1"},
      {"log: decades, zero and below are gaps that break the line",
       AxisDirection::rising,
       ValueScale::logarithmic,
       {10, 0, 100, 1000, -5, 10000},
       "|1 . |2 3 . |4"},
      {"log and falling",
       AxisDirection::falling,
       ValueScale::logarithmic,
       {10, 100, 0, 1000},
       "|3 . |2 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shape(columnsForDrawing(chartDrawn(c.direction, c.scale), pointColumns(c.values))),
              c.shape);
  }
}

TEST(ChartColumns, ALogColumnAcrossZeroKeepsItsValuesAboveZero) {
  // Left end 0, right end 100, down to -1 and up to 1000 within the column.
  const std::vector<ColumnEnvelope> columns = {{0, 100, -1, 1000, true, false}};
  const ColumnEnvelope drawn =
      columnsForDrawing(chartDrawn(AxisDirection::rising, ValueScale::logarithmic), columns)
          .front();
  EXPECT_TRUE(drawn.filled);
  EXPECT_FLOAT_EQ(drawn.high, 3);
  // The low of -1 has no logarithm, so the lowest value known to be above zero stands in: the
  // right end, 100, which is 2 in decades.
  EXPECT_FLOAT_EQ(drawn.low, 2);
  // The left end of 0 cannot be shown either and is raised to the same 2, so the line stays within
  // the column.
  EXPECT_FLOAT_EQ(drawn.left, 2);
  EXPECT_FLOAT_EQ(drawn.right, 2);
}

// A single fixed end beyond the data would turn the span over, so the data's width is carried
// along: the data 0.5 to 2 are 1.5 wide, and a low end of 3 gives 3 to 4.5.
TEST(ChartValueAxis, FixedEndsReplaceTheDatas) {
  struct Case {
    const char* name;
    ValueScale scale;
    ValueLimits limits;
    AxisSpan expected;
  };
  // The data run from 0.5 to 2 (0.1 to 100 on the log charts); the drawing adds nothing.
  const Case cases[] = {
      {"the data's own", ValueScale::linear, {}, {0.5, 2}},
      {"both fixed", ValueScale::linear, {-1.0, 5.0}, {-1, 5}},
      {"only the low end", ValueScale::linear, {0.0, std::nullopt}, {0, 2}},
      {"only the high end", ValueScale::linear, {std::nullopt, 1.0}, {0.5, 1}},
      {"a low end above all the data keeps the data's width",
       ValueScale::linear,
       {3.0, std::nullopt},
       {3, 4.5}},
      {"a high end below all the data", ValueScale::linear, {std::nullopt, 0.0}, {-1.5, 0}},
      {"log: in decades", ValueScale::logarithmic, {}, {-1, 2}},
      {"log: fixed ends in values", ValueScale::logarithmic, {0.01, 1000.0}, {-2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chart chart = chartDrawn(AxisDirection::rising, c.scale);
    if (c.scale == ValueScale::linear) {
      chart.values = {0.5, 2, true, 0.5, true};
    } else {
      // The low value, -3, has no logarithm, so the expected low end of -1 has to come from the
      // 0.1.
      chart.values = {-3, 100, true, 0.1, true};
    }
    chart.valueLimits = c.limits;
    // The callback lets a drawing enlarge the data's span; returning it unchanged leaves the bare
    // rule to compare.
    const AxisSpan span = valueAxis(chart, [](AxisSpan data) { return data; });
    EXPECT_NEAR(span.low, c.expected.low, 1e-12);
    EXPECT_NEAR(span.high, c.expected.high, 1e-12);
  }
}

TEST(ChartValueAxis, OnlyALogScaleHasValuesItCannotShow) {
  Chart chart = chartDrawn(AxisDirection::rising, ValueScale::linear);
  chart.values = {-3, 100, true, 0.1, true};
  EXPECT_FALSE(hasUnshowableValues(chart));
  chart.valueScale = ValueScale::logarithmic;
  EXPECT_TRUE(hasUnshowableValues(chart));
  // Changing the low value alone is enough to clear the condition, so it is the one that decides
  // on a log scale.
  chart.values.low = 0.1;
  EXPECT_FALSE(hasUnshowableValues(chart));
}

}  // namespace
}  // namespace specrange::plot
