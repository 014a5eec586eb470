#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace specrange::plot {

// A stretch of an axis, low < high once it is drawn.
struct AxisSpan {
  double low = 0;
  double high = 0;
};

// The wavelength of point k of a spectrum (0 <= k < M), monotonic in k: rising for a positive
// increment, falling for a negative one.
using WavelengthOfPoint = std::function<float(std::int64_t point)>;

// How the points of a spectrum that lie on the wavelength axis are gathered into bins before
// they are drawn. While they are no more than the bin budget each point is a bin of its own, at
// its exact wavelength; beyond it the axis is cut into equal slices and a bin holds the run of
// points in its slice. Bins are numbered from the short wavelengths up whatever the sign of the
// increment, while points arrive in the file's order: `binOfStreamStep` bridges the two.
class BinLayout {
 public:
  // The points of the file lying within the axis (ends included), gathered into at most
  // maximumBins bins. Empty (no points) when none lies within it.
  static BinLayout make(std::int64_t pointCount, const WavelengthOfPoint& wavelengthOf,
                        AxisSpan axis, int maximumBins);

  AxisSpan axis() const { return axis_; }
  bool empty() const { return endPoint_ <= firstPoint_; }
  bool descending() const { return descending_; }
  // The points that lie on the axis are [firstPoint, endPoint), in the file's order.
  std::int64_t firstPoint() const { return firstPoint_; }
  std::int64_t endPoint() const { return endPoint_; }
  int binCount() const { return static_cast<int>(stepStarts_.size()) - 1; }

  // In the file's order the points of the axis pass through the bins in steps: step s holds the
  // points [stepStart(s), stepStart(s + 1)), none when the slice of the axis holds none.
  std::int64_t stepStart(int step) const { return stepStarts_[static_cast<std::size_t>(step)]; }
  int binOfStreamStep(int step) const { return descending_ ? binCount() - 1 - step : step; }

  // Where a bin is drawn: the point's own wavelength, or the middle of the bin's slice.
  double binWavelength(int bin) const;
  // Whether each bin is one point (at its own wavelength) rather than a slice of the axis.
  bool binsArePoints() const { return !pointWavelengths_.empty(); }

 private:
  AxisSpan axis_;
  bool descending_ = false;
  std::int64_t firstPoint_ = 0;
  std::int64_t endPoint_ = 0;
  std::vector<std::int64_t> stepStarts_{0};
  std::vector<double> pointWavelengths_;  // bins of one point each: their wavelengths, by bin
};

// The wavelengths a spectrum's points cover: from the smaller of SWL and EWL to the larger, or
// nothing when either is not finite.
std::optional<AxisSpan> wavelengthExtent(float startWavelength, float endWavelength);

// A span that a chart can divide: a single value v becomes v - d .. v + d, d a tenth of |v| (or
// 1 for 0), so a lone point or a flat line sits in the middle.
AxisSpan widenedIfDegenerate(AxisSpan span);

}  // namespace specrange::plot
