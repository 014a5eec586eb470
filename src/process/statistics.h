#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace specrange::process {

// The mean and the standard deviation of spectra point by point, the spectra taken one at a
// time (Welford's updates), so that a file's spectra never have to be held together. A NaN or
// infinity at a point makes that point's mean and deviation NaN or infinite, as the arithmetic
// gives.
class PointStatistics {
 public:
  explicit PointStatistics(std::size_t points) : mean_(points, 0.0), squares_(points, 0.0) {}

  void add(std::span<const double> spectrum);

  std::int64_t count() const { return count_; }
  std::span<const double> mean() const { return mean_; }
  // The sample standard deviation (divided by count - 1); needs two spectra at least.
  void standardDeviation(std::span<double> output) const;

 private:
  std::int64_t count_ = 0;
  std::vector<double> mean_;
  std::vector<double> squares_;  // sum of squared distances from the running mean
};

// The mean and sample standard deviation of one spectrum's values (at least two).
struct Moments {
  double mean = 0;
  double deviation = 0;
};
Moments momentsOf(std::span<const double> values);

}  // namespace specrange::process
