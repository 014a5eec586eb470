#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace specrange::process {

// Peaks of a spectrum of finite values, with the usual definitions (all in points):
//
// A peak is a point higher than its left neighbour and higher than the first different value
// to its right, with every point between equal to it: a flat top of several points is one peak,
// at its middle (rounded down). The first and last points are never peaks.
//
// Its prominence is its height above the higher of its two bases. Each base is the lowest point
// between the peak and the first point beyond it that is higher than the peak (or that end of
// the spectrum); of several equally low points the one nearest the peak.
//
// Its width is measured at the peak's height less half its prominence: from the left, the last
// point not above that height after the left base, and from the right the first such point
// before the right base, each moved by linear interpolation to where the line between it and
// its inner neighbour crosses the height.
//
// The conditions are applied in the order height, distance, prominence, width. The distance
// keeps the highest peak, drops every peak nearer to it than the distance, and goes on with the
// highest peak left (of equal heights the one further right first).

struct PeakConditions {
  std::optional<double> height;      // at least this high
  std::optional<double> distance;    // at least this many points apart (at least 1)
  std::optional<double> prominence;  // at least this prominent
  std::optional<double> width;       // at least this wide, in points
};

struct Peak {
  std::int64_t index = 0;  // from 0
  double value = 0;
  double prominence = 0;
  std::int64_t leftBase = 0;
  std::int64_t rightBase = 0;
  double width = 0;         // in points
  double widthHeight = 0;   // where the width is measured
  double leftPosition = 0;  // interpolated point positions of the width's ends
  double rightPosition = 0;
};

// Every point that is a peak, before any condition.
std::vector<std::int64_t> localMaxima(std::span<const double> values);

// The prominence and bases of each of `peaks` (indices of local maxima, rising), in one pass
// each way over the spectrum whatever the number of peaks.
void measureProminences(std::span<const double> values, std::vector<Peak>& peaks);

// The width of each peak at `relativeHeight` of its prominence below it (0.5: half prominence),
// from its prominence and bases.
void measureWidths(std::span<const double> values, double relativeHeight, std::vector<Peak>& peaks);

// The peaks that meet every condition, measured, in rising order of index.
std::vector<Peak> findPeaks(std::span<const double> values, const PeakConditions& conditions);

}  // namespace specrange::process
