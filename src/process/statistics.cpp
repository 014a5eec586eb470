/*
 * Computes sample standard deviations point by point across spectra, from running sums that add
 * updates, or within one spectrum in two passes.
 */
#include "process/statistics.h"

#include <cmath>

namespace specrange::process {

void PointStatistics::add(std::span<const double> spectrum) {
  ++count_;
  const auto n = static_cast<double>(count_);
  for (std::size_t k = 0; k < spectrum.size(); ++k) {
    // delta is taken from the old mean, the second factor below from the new one: after a 2,
    // adding 4 gives delta 2, mean 3 and squares 2 * 1 = 2.
    const double delta = spectrum[k] - mean_[k];
    mean_[k] += delta / n;
    squares_[k] += delta * (spectrum[k] - mean_[k]);
  }
}

void PointStatistics::standardDeviation(std::span<double> output) const {
  const auto divisor = static_cast<double>(count_ - 1);
  for (std::size_t k = 0; k < squares_.size(); ++k) output[k] = std::sqrt(squares_[k] / divisor);
}

Moments momentsOf(std::span<const double> values) {
  double sum = 0;
  for (double v : values) sum += v;
  const double mean = sum / static_cast<double>(values.size());
  double squares = 0;
  for (double v : values) squares += (v - mean) * (v - mean);
  return {mean, std::sqrt(squares / static_cast<double>(values.size() - 1))};
}

}  // namespace specrange::process
