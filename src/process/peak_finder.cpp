#include "process/peak_finder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>

namespace specrange::process {
namespace {

std::size_t at(std::int64_t index) { return static_cast<std::size_t>(index); }

// The lowest point of a stretch, the one nearest the peak of equal ones.
struct Lowest {
  double value = 0;
  std::int64_t index = 0;
};

// For each peak the lowest point between it and the nearest point on one side higher than it:
// a stack of the points not yet overtaken, each with the lowest point since the one below it on
// the stack, walked from the far side towards the peaks. `step` is +1 (left bases, walking
// rightwards) or -1 (right bases).
template <typename Assign>
void walkBases(std::span<const double> values, std::vector<Peak>& peaks, int step, Assign assign) {
  const auto n = static_cast<std::int64_t>(values.size());
  struct Entry {
    std::int64_t index;
    Lowest lowest;  // over (the entry below, this one]
  };
  std::vector<Entry> stack;
  std::int64_t peak = step > 0 ? 0 : static_cast<std::int64_t>(peaks.size()) - 1;
  for (std::int64_t k = 0; k < n; ++k) {
    const std::int64_t i = step > 0 ? k : n - 1 - k;
    const double x = values[at(i)];
    Lowest lowest{x, i};
    // Points not higher than this one are never again the first higher point; the stretch
    // they covered joins this one's. Nearer the peaks wins a tie, and i is nearer than them.
    while (!stack.empty() && values[at(stack.back().index)] <= x) {
      if (stack.back().lowest.value < lowest.value) lowest = stack.back().lowest;
      stack.pop_back();
    }
    stack.push_back({i, lowest});
    while (peak >= 0 && peak < static_cast<std::int64_t>(peaks.size()) &&
           peaks[at(peak)].index == i) {
      assign(peaks[at(peak)], lowest);
      peak += step;
    }
  }
}

}  // namespace

std::vector<std::int64_t> localMaxima(std::span<const double> values) {
  std::vector<std::int64_t> peaks;
  const auto n = static_cast<std::int64_t>(values.size());
  std::int64_t i = 1;
  while (i < n - 1) {
    if (values[at(i - 1)] < values[at(i)]) {
      std::int64_t ahead = i + 1;
      while (ahead < n - 1 && values[at(ahead)] == values[at(i)]) ++ahead;
      if (values[at(ahead)] < values[at(i)]) {
        peaks.push_back((i + ahead - 1) / 2);
        i = ahead;
      }
    }
    ++i;
  }
  return peaks;
}

void measureProminences(std::span<const double> values, std::vector<Peak>& peaks) {
  std::vector<double> leftLowest(peaks.size());
  std::size_t slot = 0;
  walkBases(values, peaks, +1, [&](Peak& peak, const Lowest& lowest) {
    peak.leftBase = lowest.index;
    leftLowest[slot++] = lowest.value;
  });
  walkBases(values, peaks, -1, [&](Peak& peak, const Lowest& lowest) {
    peak.rightBase = lowest.index;
    const std::size_t which = at(&peak - peaks.data());
    peak.value = values[at(peak.index)];
    peak.prominence = peak.value - std::max(leftLowest[which], lowest.value);
  });
}

void measureWidths(std::span<const double> values, double relativeHeight,
                   std::vector<Peak>& peaks) {
  for (Peak& peak : peaks) {
    const double height = values[at(peak.index)] - peak.prominence * relativeHeight;
    peak.widthHeight = height;
    std::int64_t i = peak.index;
    while (peak.leftBase < i && height < values[at(i)]) --i;
    double left = static_cast<double>(i);
    if (values[at(i)] < height) {
      left += (height - values[at(i)]) / (values[at(i + 1)] - values[at(i)]);
    }
    i = peak.index;
    while (i < peak.rightBase && height < values[at(i)]) ++i;
    double right = static_cast<double>(i);
    if (values[at(i)] < height) {
      right -= (height - values[at(i)]) / (values[at(i - 1)] - values[at(i)]);
    }
    peak.leftPosition = left;
    peak.rightPosition = right;
    peak.width = right - left;
  }
}

namespace {

std::vector<std::int64_t> keptByDistance(std::span<const double> values,
                                         const std::vector<std::int64_t>& peaks, double distance) {
  // A distance past the spectrum's length keeps one peak; the cast of a larger one would
  // overflow (and a spacing of INT64_MIN keeps every peak).
  const double longest = static_cast<double>(values.size());
  const auto spacing = static_cast<std::int64_t>(std::ceil(std::min(distance, longest)));
  std::vector<std::size_t> byHeight(peaks.size());
  std::iota(byHeight.begin(), byHeight.end(), std::size_t{0});
  std::stable_sort(byHeight.begin(), byHeight.end(), [&](std::size_t a, std::size_t b) {
    return values[at(peaks[a])] < values[at(peaks[b])];
  });
  std::vector<char> keep(peaks.size(), 1);
  for (std::size_t rank = byHeight.size(); rank-- > 0;) {
    const std::size_t j = byHeight[rank];
    if (!keep[j]) continue;
    for (std::size_t k = j; k-- > 0 && peaks[j] - peaks[k] < spacing;) keep[k] = 0;
    for (std::size_t k = j + 1; k < peaks.size() && peaks[k] - peaks[j] < spacing; ++k) {
      keep[k] = 0;
    }
  }
  std::vector<std::int64_t> kept;
  for (std::size_t j = 0; j < peaks.size(); ++j) {
    if (keep[j]) kept.push_back(peaks[j]);
  }
  return kept;
}

}  // namespace

std::vector<Peak> findPeaks(std::span<const double> values, const PeakConditions& conditions) {
  std::vector<std::int64_t> indices = localMaxima(values);
  if (conditions.height) {
    std::erase_if(indices, [&](std::int64_t i) { return !(values[at(i)] >= *conditions.height); });
  }
  if (conditions.distance) indices = keptByDistance(values, indices, *conditions.distance);
  std::vector<Peak> peaks(indices.size());
  for (std::size_t j = 0; j < indices.size(); ++j) peaks[j].index = indices[j];
  measureProminences(values, peaks);
  if (conditions.prominence) {
    std::erase_if(peaks, [&](const Peak& p) { return !(p.prominence >= *conditions.prominence); });
  }
  measureWidths(values, 0.5, peaks);
  if (conditions.width) {
    std::erase_if(peaks, [&](const Peak& p) { return !(p.width >= *conditions.width); });
  }
  return peaks;
}

}  // namespace specrange::process
