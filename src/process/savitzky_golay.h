#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace specrange::process {

// Savitzky-Golay smoothing and differentiation: each point is the value (or the derivative) at
// that point of the least-squares polynomial through the window centred on it. The first and
// last half windows take the polynomial fitted to the first and last whole window, evaluated
// where each point lies in it, so the ends are neither padded nor mirrored.
struct SavitzkyGolaySettings {
  int window = 0;      // odd, greater than order
  int order = 0;       // the polynomial's degree, at least 0
  int derivative = 0;  // at least 0; above order gives zeros
  double delta = 1;    // the spacing of the points, for the derivative's scale
};

// Why the settings cannot be used, or "".
std::string savitzkyGolayObstacle(const SavitzkyGolaySettings& settings);

class SavitzkyGolayFilter {
 public:
  // The settings must have no obstacle.
  explicit SavitzkyGolayFilter(const SavitzkyGolaySettings& settings);

  int window() const { return window_; }
  int halfWindow() const { return window_ / 2; }

  // The weights that give the point at `position` in a window (0 the first point) from the
  // window's values.
  std::span<const double> weights(int position) const;

  // A whole spectrum of at least `window` points; output has the same size as input.
  void apply(std::span<const double> input, std::span<double> output) const;

  // For a spectrum too long to hold, smoothed a stretch at a time: the points a stretch of
  // `count` points from `first` in a spectrum of `length` reads (the whole windows of its ends
  // included), and the stretch itself from those points.
  struct PointRange {
    std::int64_t first = 0;
    std::int64_t end = 0;
  };
  PointRange inputFor(std::int64_t first, std::int64_t count, std::int64_t length) const;
  void applyStretch(std::span<const double> input, std::int64_t first, std::int64_t count,
                    std::int64_t length, std::span<double> output) const;

  // The largest window taken: the weights of every position of a window are kept.
  static constexpr int largestWindow = 1001;

 private:
  int window_;
  // window_ rows of window_ weights: row r gives the point at position r of a window.
  std::vector<double> weights_;
};

}  // namespace specrange::process
