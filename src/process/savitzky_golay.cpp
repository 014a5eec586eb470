#include "process/savitzky_golay.h"

#include <algorithm>
#include <cmath>

namespace specrange::process {
namespace {

// Least-squares weights through a thin QR factorisation of the window's Vandermonde matrix,
// whose normal equations lose too many digits once the order passes a handful. The positions
// are scaled into [-1, 1] for the same reason.
class WindowFit {
 public:
  WindowFit(int window, int order) : rows_(window), columns_(order + 1) {
    const int half = window / 2;
    scale_ = std::max(half, 1);
    q_.assign(static_cast<std::size_t>(rows_ * columns_), 0.0);
    r_.assign(static_cast<std::size_t>(columns_ * columns_), 0.0);
    for (int j = 0; j < rows_; ++j) {
      const double u = static_cast<double>(j - half) / scale_;
      double power = 1;
      for (int k = 0; k < columns_; ++k) {
        q(j, k) = power;
        power *= u;
      }
    }
    // Modified Gram-Schmidt, each column taken twice, which keeps Q orthonormal to rounding.
    for (int k = 0; k < columns_; ++k) {
      for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < k; ++i) {
          double dot = 0;
          for (int j = 0; j < rows_; ++j) dot += q(j, i) * q(j, k);
          for (int j = 0; j < rows_; ++j) q(j, k) -= dot * q(j, i);
          r(i, k) += dot;
        }
      }
      double norm = 0;
      for (int j = 0; j < rows_; ++j) norm += q(j, k) * q(j, k);
      norm = std::sqrt(norm);
      r(k, k) = norm;
      for (int j = 0; j < rows_; ++j) q(j, k) /= norm;
    }
  }

  // The weights that give the derivative of the fitted polynomial at window position
  // `position`, in units of one point.
  void weightsAt(int position, int derivative, double* weights) const {
    const int half = rows_ / 2;
    const double u = static_cast<double>(position - half) / scale_;
    // e holds the derivative of each power of u at u; then R^T z = e, and the weights are Q z.
    std::vector<double> z(static_cast<std::size_t>(columns_), 0.0);
    for (int k = 0; k < columns_; ++k) {
      double e = 0;
      if (k >= derivative) {
        e = 1;
        for (int f = k; f > k - derivative; --f) e *= f;
        e *= std::pow(u, k - derivative);
      }
      for (int i = 0; i < k; ++i) e -= r(i, k) * z[static_cast<std::size_t>(i)];
      z[static_cast<std::size_t>(k)] = e / r(k, k);
    }
    const double unit = std::pow(scale_, -derivative);
    for (int j = 0; j < rows_; ++j) {
      double sum = 0;
      for (int k = 0; k < columns_; ++k) sum += q(j, k) * z[static_cast<std::size_t>(k)];
      weights[j] = sum * unit;
    }
  }

 private:
  double& q(int j, int k) { return q_[static_cast<std::size_t>(j * columns_ + k)]; }
  double q(int j, int k) const { return q_[static_cast<std::size_t>(j * columns_ + k)]; }
  double& r(int i, int k) { return r_[static_cast<std::size_t>(i * columns_ + k)]; }
  double r(int i, int k) const { return r_[static_cast<std::size_t>(i * columns_ + k)]; }

  int rows_;
  int columns_;
  int scale_ = 1;
  std::vector<double> q_;
  std::vector<double> r_;
};

}  // namespace

std::string savitzkyGolayObstacle(const SavitzkyGolaySettings& settings) {
  if (settings.window < 1 || settings.window % 2 == 0) {
    return "the window must be an odd number of points, not " + std::to_string(settings.window);
  }
  if (settings.window > SavitzkyGolayFilter::largestWindow) {
    return "the window may be at most " + std::to_string(SavitzkyGolayFilter::largestWindow) +
           " points, not " + std::to_string(settings.window);
  }
  if (settings.order < 0) return "the order must be at least 0";
  if (settings.order >= settings.window) {
    return "the window (" + std::to_string(settings.window) + ") must be greater than the order (" +
           std::to_string(settings.order) + ")";
  }
  if (settings.derivative < 0) return "the derivative must be at least 0";
  if (!(settings.delta > 0) || !std::isfinite(settings.delta)) {
    return "the point spacing must be positive and finite";
  }
  return {};
}

SavitzkyGolayFilter::SavitzkyGolayFilter(const SavitzkyGolaySettings& settings)
    : window_(settings.window) {
  const auto size = static_cast<std::size_t>(window_);
  weights_.assign(size * size, 0.0);
  if (settings.derivative > settings.order) return;
  const WindowFit fit(window_, settings.order);
  const double unit = std::pow(settings.delta, -settings.derivative);
  for (int position = 0; position < window_; ++position) {
    double* row = weights_.data() + static_cast<std::size_t>(position) * size;
    fit.weightsAt(position, settings.derivative, row);
    for (std::size_t j = 0; j < size; ++j) row[j] *= unit;
  }
}

std::span<const double> SavitzkyGolayFilter::weights(int position) const {
  const auto size = static_cast<std::size_t>(window_);
  return {weights_.data() + static_cast<std::size_t>(position) * size, size};
}

void SavitzkyGolayFilter::apply(std::span<const double> input, std::span<double> output) const {
  const auto length = static_cast<std::int64_t>(input.size());
  applyStretch(input, 0, length, length, output);
}

SavitzkyGolayFilter::PointRange SavitzkyGolayFilter::inputFor(std::int64_t first,
                                                              std::int64_t count,
                                                              std::int64_t length) const {
  const std::int64_t half = halfWindow();
  const std::int64_t lastStart = length - window_;
  return {std::clamp<std::int64_t>(first - half, 0, lastStart),
          std::clamp<std::int64_t>(first + count + half, window_, length)};
}

void SavitzkyGolayFilter::applyStretch(std::span<const double> input, std::int64_t first,
                                       std::int64_t count, std::int64_t length,
                                       std::span<double> output) const {
  const std::int64_t half = halfWindow();
  const std::int64_t inputFirst = inputFor(first, count, length).first;
  const std::int64_t lastStart = length - window_;
  for (std::int64_t i = first; i < first + count; ++i) {
    // Away from the ends the window is centred on the point; near them it stops at the end and
    // the point sits off centre in it.
    const std::int64_t start = std::clamp<std::int64_t>(i - half, 0, lastStart);
    const std::span<const double> w = weights(static_cast<int>(i - start));
    const double* values = input.data() + (start - inputFirst);
    double sum = 0;
    for (std::size_t j = 0; j < w.size(); ++j) sum += w[j] * values[j];
    output[static_cast<std::size_t>(i - first)] = sum;
  }
}

}  // namespace specrange::process
