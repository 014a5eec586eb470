/*
 * Binary searches on the monotonic wavelengths find the points on the axis and then where each
 * bin's run begins, so a spectrum with more points than bins is not walked point by point. Run
 * starts are kept in the file's order, while bin wavelengths go from the short end up; the
 * direction flag links the two orders. The helpers at the end order a pair of end wavelengths into
 * a span and give width to a span that has none.
 */
#include "plot/bin_layout.h"

#include <algorithm>
#include <cmath>

namespace specrange::plot {

namespace {

// The first point in [first, end) for which `past` holds; `past` is false and then true along
// the points (the wavelengths are monotonic), so a binary search finds it.
template <typename Past>
std::int64_t firstPointWhere(std::int64_t first, std::int64_t end, Past past) {
  // Points before first fail the test and points from end on pass it, so the two meet at the
  // answer; when no point passes, that is the original end.
  while (first < end) {
    const std::int64_t middle = first + (end - first) / 2;
    if (past(middle)) {
      end = middle;
    } else {
      first = middle + 1;
    }
  }
  return first;
}

}  // namespace

BinLayout BinLayout::make(std::int64_t pointCount, const WavelengthOfPoint& wavelengthOf,
                          AxisSpan axis, int maximumBins) {
  BinLayout layout;
  layout.axis_ = axis;
  if (pointCount <= 0 || maximumBins <= 0) return layout;
  const auto wavelength = [&](std::int64_t point) {
    return static_cast<double>(wavelengthOf(point));
  };
  layout.descending_ = wavelength(0) > wavelength(pointCount - 1);
  const bool descending = layout.descending_;
  // In the file's order the points first lie before the axis, then on it, then beyond it.
  layout.firstPoint_ = firstPointWhere(0, pointCount, [&](std::int64_t point) {
    return descending ? wavelength(point) <= axis.high : wavelength(point) >= axis.low;
  });
  layout.endPoint_ = firstPointWhere(layout.firstPoint_, pointCount, [&](std::int64_t point) {
    return descending ? wavelength(point) < axis.low : wavelength(point) > axis.high;
  });
  const std::int64_t first = layout.firstPoint_;
  const std::int64_t end = layout.endPoint_;
  // stepStarts_ still holds its single 0 here, so binCount() is 0.
  if (end <= first) return layout;

  if (end - first <= maximumBins) {
    const auto count = static_cast<std::size_t>(end - first);
    layout.stepStarts_.resize(count + 1);
    layout.pointWavelengths_.resize(count);
    for (std::size_t step = 0; step <= count; ++step) {
      layout.stepStarts_[step] = first + static_cast<std::int64_t>(step);
    }
    for (std::size_t step = 0; step < count; ++step) {
      const std::size_t bin = descending ? count - 1 - step : step;
      layout.pointWavelengths_[bin] = wavelength(first + static_cast<std::int64_t>(step));
    }
    return layout;
  }

  const double width = axis.high - axis.low;
  const auto streamStep = [&](std::int64_t point) {
    const double offset = (wavelength(point) - axis.low) / width * maximumBins;
    // A point at axis.high has offset maximumBins and is clamped into the last slice: with 400 to
    // 500 in 10 bins, 500 gives 10 and goes to bin 9, which is step 0 when the file descends.
    const int bin = std::min(maximumBins - 1, static_cast<int>(std::floor(offset)));
    return descending ? maximumBins - 1 - bin : bin;
  };
  layout.stepStarts_.resize(static_cast<std::size_t>(maximumBins) + 1);
  layout.stepStarts_.front() = first;
  layout.stepStarts_.back() = end;
  // A slice without points gets the same start as the step after it, which makes its run empty.
  for (int step = 1; step < maximumBins; ++step) {
    layout.stepStarts_[static_cast<std::size_t>(step)] =
        firstPointWhere(first, end, [&](std::int64_t point) { return streamStep(point) >= step; });
  }
  return layout;
}

double BinLayout::binWavelength(int bin) const {
  if (!pointWavelengths_.empty()) return pointWavelengths_[static_cast<std::size_t>(bin)];
  // For 400 to 500 in 10 bins, bin 0 is drawn at 405.
  return axis_.low + (bin + 0.5) * (axis_.high - axis_.low) / binCount();
}

std::optional<AxisSpan> wavelengthExtent(float startWavelength, float endWavelength) {
  if (!std::isfinite(startWavelength) || !std::isfinite(endWavelength)) return std::nullopt;
  return AxisSpan{std::min<double>(startWavelength, endWavelength),
                  std::max<double>(startWavelength, endWavelength)};
}

AxisSpan widenedIfDegenerate(AxisSpan span) {
  if (span.low < span.high) return span;
  const double middle = span.low;
  // The absolute value keeps low below high for a negative value: -20 becomes -22 to -18.
  const double half = middle == 0 ? 1.0 : std::abs(middle) / 10;
  return {middle - half, middle + half};
}

}  // namespace specrange::plot
