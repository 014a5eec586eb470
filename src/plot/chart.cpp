#include "plot/chart.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace specrange::plot {

int colourOf(const Chart& chart, int series) {
  // Reduced by a multiple of every cycle length up to 16, so that any cycle picks from it what
  // it would from the number itself.
  constexpr std::int64_t cycles = 720720;
  const auto at = static_cast<std::size_t>(series);
  return static_cast<int>(at < chart.numbers.size() ? chart.numbers[at] % cycles : series);
}

AxisSpan valueSpan(const ValueExtent& values) {
  if (!values.any) return {0, 1};
  return widenedIfDegenerate({values.low, values.high});
}

double inAxisUnits(const Chart& chart, double value) {
  if (chart.valueScale == ValueScale::linear) return value;
  return value > 0 ? std::log10(value) : -std::numeric_limits<double>::infinity();
}

namespace {

// The span of the data in axis units: on a log scale from the smallest value above zero, and
// one decade (1 to 10) when there is none.
AxisSpan dataSpan(const Chart& chart) {
  if (chart.valueScale == ValueScale::linear) return valueSpan(chart.values);
  if (!chart.values.anyPositive) return {0, 1};
  const AxisSpan span{std::log10(chart.values.lowestPositive), std::log10(chart.values.high)};
  // A flat line sits in the middle of a decade rather than of a sliver of one.
  if (!(span.low < span.high)) return {span.low - 0.5, span.high + 0.5};
  return span;
}

}  // namespace

AxisSpan valueAxis(const Chart& chart, const std::function<AxisSpan(AxisSpan)>& natural) {
  AxisSpan span = natural(dataSpan(chart));
  const ValueLimits& limits = chart.valueLimits;
  const double width = span.high - span.low;
  if (limits.low) span.low = inAxisUnits(chart, *limits.low);
  if (limits.high) span.high = inAxisUnits(chart, *limits.high);
  // An end fixed beyond all the data keeps the other end the data's width away, so the axis
  // still runs the right way.
  if (!(span.low < span.high)) {
    if (limits.low && !limits.high) span.high = span.low + width;
    if (limits.high && !limits.low) span.low = span.high - width;
  }
  if (!(span.low < span.high)) span = widenedIfDegenerate({span.low, span.low});
  return span;
}

bool hasUnshowableValues(const Chart& chart) {
  return chart.valueScale == ValueScale::logarithmic && chart.values.any && !(chart.values.low > 0);
}

std::vector<ColumnEnvelope> columnsForDrawing(const Chart& chart,
                                              std::vector<ColumnEnvelope> columns) {
  if (chart.valueScale == ValueScale::logarithmic) {
    bool previousEndsShown = false;  // the last filled column's right end has a place
    for (ColumnEnvelope& column : columns) {
      if (!column.filled) continue;
      if (!(column.high > 0)) {
        column = ColumnEnvelope{};
        previousEndsShown = false;
        continue;
      }
      // A column that gathers values on both sides of zero is drawn over its values above
      // zero: from its highest down to the lowest of its ends and extremes that is above zero.
      float lowestShown = column.high;
      for (const float value : {column.low, column.left, column.right}) {
        if (value > 0) lowestShown = std::min(lowestShown, value);
      }
      const auto logOf = [&](float value) {
        return static_cast<float>(std::log10(value > 0 ? value : lowestShown));
      };
      const bool leftShown = column.left > 0;
      column.joinsLeft = column.joinsLeft && leftShown && previousEndsShown;
      previousEndsShown = column.right > 0;
      column.left = logOf(column.left);
      column.right = logOf(column.right);
      column.low = logOf(column.low);
      column.high = logOf(column.high);
    }
  }
  if (chart.wavelengthDirection == AxisDirection::falling) {
    // Reversed, each column's link to its left becomes the link of the next filled column to
    // its right, and its ends change places.
    bool nextJoins = false;
    for (auto column = columns.rbegin(); column != columns.rend(); ++column) {
      if (!column->filled) continue;
      const bool joinsRight = nextJoins;
      nextJoins = column->joinsLeft;
      column->joinsLeft = joinsRight;
      std::swap(column->left, column->right);
    }
    std::reverse(columns.begin(), columns.end());
  }
  return columns;
}

ChartBuilder::ChartBuilder(BinLayout layout, std::size_t memoryBudget) {
  chart_.layout = std::move(layout);
  chart_.envelopes = std::make_unique<EnvelopeStore>(chart_.layout.binCount(), memoryBudget);
}

bool ChartBuilder::store(std::span<const ColumnEnvelope> bins, std::string_view title,
                         std::string& error, std::optional<std::int64_t> number) {
  if (!chart_.envelopes->append(bins, error)) return false;
  chart_.numbers.push_back(number.value_or(static_cast<std::int64_t>(chart_.numbers.size())));
  chart_.values.include(bins);
  chart_.titles.add(title);
  return true;
}

}  // namespace specrange::plot
