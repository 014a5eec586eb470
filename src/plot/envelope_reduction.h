#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "plot/bin_layout.h"

namespace specrange::plot {

// What a run of neighbouring points leaves for the drawing: the extremes of its finite values,
// so that a peak one point wide still reaches its height, and its values at the two ends, so
// that the line from one column to the next meets it where the points do. `joinsLeft` is false
// where a value that is not finite (a gap) or the start of the spectrum lies between this
// column and the nearest filled column to its left.
struct ColumnEnvelope {
  float left = 0;   // the value at the short-wavelength end
  float right = 0;  // the value at the long-wavelength end
  float low = 0;
  float high = 0;
  bool filled = false;  // some finite value fell here
  bool joinsLeft = false;

  friend bool operator==(const ColumnEnvelope&, const ColumnEnvelope&) = default;
};

// Reduces one spectrum's values to one envelope per bin as they are read: constant memory and
// one pass, whatever the number of points.
class EnvelopeReducer {
 public:
  explicit EnvelopeReducer(const BinLayout& layout);

  // The values of the points layout.firstPoint(), firstPoint() + 1, ..., in the file's order,
  // in pieces of any length; values beyond endPoint() are ignored.
  void add(std::span<const float> values);
  void add(float value) { add(std::span<const float>(&value, 1)); }
  // `count` points of the same value, in time that grows with the bins, not with the count (the
  // values a short file reads as 0).
  void addRepeated(float value, std::int64_t count);

  // The envelope of each bin, from the short wavelengths up.
  const std::vector<ColumnEnvelope>& bins() const { return bins_; }

 private:
  template <typename TakeRun>
  void walkSteps(std::int64_t count, TakeRun takeRun);
  void addToBin(ColumnEnvelope& bin, std::span<const float> values);

  const BinLayout& layout_;
  std::vector<ColumnEnvelope> bins_;
  std::int64_t nextPoint_;
  int step_ = 0;
  int lastFilledBin_ = -1;
  bool previousFinite_ = false;
};

// The bins merged into the columns of a drawing that divides the layout's axis into
// `columnCount` equal columns: each bin goes to the column its wavelength falls in.
std::vector<ColumnEnvelope> mergeIntoColumns(std::span<const ColumnEnvelope> bins,
                                             const BinLayout& layout, int columnCount);

// For each column, whether it is filled but linked to neither neighbour: a lone point, which a
// drawing marks so that it can be seen.
std::vector<bool> standingAlone(std::span<const ColumnEnvelope> columns);

// The column of a drawing with `columnCount` equal columns over `axis` in which x falls (the
// high end belongs to the last one); -1 or columnCount outside the axis.
int columnOf(double x, AxisSpan axis, int columnCount);

// The smallest and largest finite value over the envelopes, or nothing when none is filled;
// and the smallest value above zero that a column shows, which a log scale starts from.
struct ValueExtent {
  double low = 0;
  double high = 0;
  bool any = false;
  double lowestPositive = 0;
  bool anyPositive = false;
  void include(std::span<const ColumnEnvelope> columns);
};

}  // namespace specrange::plot
