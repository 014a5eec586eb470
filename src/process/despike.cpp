/*
 * Replaces one-point spikes by the mean of nearby unflagged points. One scratch buffer holds in
 * turn the differences, their distances from the median and the flags, so the steps must keep
 * their order. Finding a median reorders it, so the differences are taken afresh from the values
 * each time.
 */
#include "process/despike.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace specrange::process {
namespace {

// The median of `values`, which it reorders.
double medianOf(std::vector<double>& values) {
  const std::size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle),
                   values.end());
  const double upper = values[middle];
  if (values.size() % 2 == 1) return upper;
  // nth_element leaves nothing larger than upper before middle, so the largest there is the other
  // middle value: 4, 1, 3, 2 gives 3 and 2, hence 2.5.
  const double lower =
      *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle));
  return (lower + upper) / 2;
}

}  // namespace

DespikeOutcome despike(std::span<const double> values, const DespikeSettings& settings,
                       std::span<double> output, std::vector<double>& scratch) {
  DespikeOutcome outcome;
  std::copy(values.begin(), values.end(), output.begin());
  const std::size_t points = values.size();
  if (points < 2) {
    outcome.noSpread = true;
    return outcome;
  }
  scratch.resize(points - 1);
  for (std::size_t i = 0; i + 1 < points; ++i) scratch[i] = values[i + 1] - values[i];
  const double median = medianOf(scratch);
  for (std::size_t i = 0; i + 1 < points; ++i) {
    scratch[i] = std::fabs(values[i + 1] - values[i] - median);
  }
  const double spread = medianOf(scratch);
  if (spread == 0) {
    outcome.noSpread = true;
    return outcome;
  }
  // scratch becomes the flags: 1 for a flagged point.
  scratch.assign(points, 0);
  for (std::size_t i = 0; i + 1 < points; ++i) {
    const double z = 0.6745 * (values[i + 1] - values[i] - median) / spread;
    if (std::fabs(z) > settings.threshold) {
      scratch[i] = 1;
      outcome.replaced.push_back(static_cast<std::int64_t>(i));
    }
  }
  // A negative width counts as 0, which leaves a flagged point only itself to average, so it keeps
  // its value.
  const auto width = static_cast<std::size_t>(std::max(settings.width, 0));
  std::size_t kept = 0;  // the flagged points replaced so far, kept at the front
  for (const std::int64_t flagged : outcome.replaced) {
    const auto i = static_cast<std::size_t>(flagged);
    const std::size_t first = i > width ? i - width : 0;
    const std::size_t last = std::min(i + width, points - 1);
    double sum = 0;
    std::size_t count = 0;
    // With width 3 and points 4 and 5 flagged, point 5 becomes the mean of points 2, 3, 6, 7 and
    // 8.
    for (std::size_t j = first; j <= last; ++j) {
      if (scratch[j] == 0) {
        sum += values[j];
        ++count;
      }
    }
    if (count == 0) {
      ++outcome.unreplaceable;
    } else {
      output[i] = sum / static_cast<double>(count);
      // kept never passes the entry being read, so compacting in place overwrites no entry still
      // to come.
      outcome.replaced[kept++] = flagged;
    }
  }
  outcome.replaced.resize(kept);
  return outcome;
}

}  // namespace specrange::process
