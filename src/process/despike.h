#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace specrange::process {

// Removal of one-point spikes (cosmic rays) from a spectrum, after Whitaker and Hayes (2018).
// From the first differences d_i = y_(i+1) - y_i (i = 0 .. M - 2), the modified z-scores
// z_i = 0.6745 (d_i - median(d)) / MAD with MAD = median(|d - median(d)|) over the whole
// spectrum; point i is flagged where |z_i| > threshold, so that a one-point spike flags itself
// and the point before it (the last point has no difference of its own and is never flagged).
// Each flagged point becomes the mean of the unflagged points among i - width .. i + width
// that lie in the spectrum. A median of an even count is the mean of the middle two.
struct DespikeSettings {
  double threshold = 3.5;
  int width = 3;
};

struct DespikeOutcome {
  // The points replaced, from 0, in order, and how many flagged points kept their value for
  // want of an unflagged point within the width.
  std::vector<std::int64_t> replaced;
  std::int64_t unreplaceable = 0;
  // MAD is 0 (flat or quantised data, or fewer than two points): nothing is flagged.
  bool noSpread = false;
};

// Writes the despiked values (the values themselves where nothing is flagged). `scratch` is
// working space the caller may keep between spectra.
DespikeOutcome despike(std::span<const double> values, const DespikeSettings& settings,
                       std::span<double> output, std::vector<double>& scratch);

}  // namespace specrange::process
