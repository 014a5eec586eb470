#include "plot/envelope_reduction.h"

#include <algorithm>
#include <cmath>

namespace specrange::plot {

EnvelopeReducer::EnvelopeReducer(const BinLayout& layout)
    : layout_(layout),
      bins_(static_cast<std::size_t>(layout.binCount())),
      nextPoint_(layout.firstPoint()) {}

template <typename TakeRun>
void EnvelopeReducer::walkSteps(std::int64_t count, TakeRun takeRun) {
  std::int64_t taken = 0;
  while (taken < count && nextPoint_ < layout_.endPoint()) {
    while (nextPoint_ >= layout_.stepStart(step_ + 1)) ++step_;
    const std::int64_t run = std::min(count - taken, layout_.stepStart(step_ + 1) - nextPoint_);
    const int bin = layout_.binOfStreamStep(step_);
    takeRun(bins_[static_cast<std::size_t>(bin)], taken, run);
    if (bins_[static_cast<std::size_t>(bin)].filled) lastFilledBin_ = bin;
    taken += run;
    nextPoint_ += run;
  }
}

void EnvelopeReducer::add(std::span<const float> values) {
  walkSteps(static_cast<std::int64_t>(values.size()), [&](ColumnEnvelope& bin, std::int64_t from,
                                                          std::int64_t count) {
    addToBin(bin, values.subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(count)));
  });
}

void EnvelopeReducer::addRepeated(float value, std::int64_t count) {
  // Within a bin the copies after the first change nothing.
  walkSteps(count, [&](ColumnEnvelope& bin, std::int64_t, std::int64_t) {
    addToBin(bin, std::span<const float>(&value, 1));
  });
}

void EnvelopeReducer::addToBin(ColumnEnvelope& bin, std::span<const float> values) {
  const bool descending = layout_.descending();
  for (const float value : values) {
    if (!std::isfinite(value)) {
      previousFinite_ = false;
      continue;
    }
    if (!bin.filled) {
      bin = {value, value, value, value, true, false};
      // The line reaches back to the last filled bin only over consecutive finite values. In a
      // falling spectrum that bin lies to the right, so the link is recorded there.
      if (lastFilledBin_ >= 0) {
        if (descending) {
          bins_[static_cast<std::size_t>(lastFilledBin_)].joinsLeft = previousFinite_;
        } else {
          bin.joinsLeft = previousFinite_;
        }
      }
    } else {
      bin.low = std::min(bin.low, value);
      bin.high = std::max(bin.high, value);
      (descending ? bin.left : bin.right) = value;
    }
    previousFinite_ = true;
  }
}

int columnOf(double x, AxisSpan axis, int columnCount) {
  if (x < axis.low) return -1;
  if (x > axis.high) return columnCount;
  const double offset = (x - axis.low) / (axis.high - axis.low) * columnCount;
  return std::min(columnCount - 1, static_cast<int>(std::floor(offset)));
}

std::vector<ColumnEnvelope> mergeIntoColumns(std::span<const ColumnEnvelope> bins,
                                             const BinLayout& layout, int columnCount) {
  std::vector<ColumnEnvelope> columns(static_cast<std::size_t>(std::max(columnCount, 0)));
  for (std::size_t bin = 0; bin < bins.size(); ++bin) {
    const ColumnEnvelope& from = bins[bin];
    if (!from.filled) continue;
    const int column =
        columnOf(layout.binWavelength(static_cast<int>(bin)), layout.axis(), columnCount);
    if (column < 0 || column >= columnCount) continue;
    ColumnEnvelope& to = columns[static_cast<std::size_t>(column)];
    // The first bin of a column brings the link to the columns on the left; the bins are in
    // wavelength order, so the nearest filled one lies in an earlier column.
    if (!to.filled) {
      to = from;
    } else {
      to.low = std::min(to.low, from.low);
      to.high = std::max(to.high, from.high);
      to.right = from.right;
    }
  }
  return columns;
}

std::vector<bool> standingAlone(std::span<const ColumnEnvelope> columns) {
  std::vector<bool> alone(columns.size(), false);
  bool rightJoins = false;  // whether the nearest filled column to the right links to this one
  for (std::size_t column = columns.size(); column-- > 0;) {
    if (!columns[column].filled) continue;
    alone[column] = !columns[column].joinsLeft && !rightJoins;
    rightJoins = columns[column].joinsLeft;
  }
  return alone;
}

void ValueExtent::include(std::span<const ColumnEnvelope> columns) {
  for (const ColumnEnvelope& column : columns) {
    if (!column.filled) continue;
    low = any ? std::min<double>(low, column.low) : double{column.low};
    high = any ? std::max<double>(high, column.high) : double{column.high};
    any = true;
    for (const float value : {column.low, column.left, column.right, column.high}) {
      if (!(value > 0)) continue;
      lowestPositive = anyPositive ? std::min<double>(lowestPositive, value) : double{value};
      anyPositive = true;
    }
  }
}

}  // namespace specrange::plot
