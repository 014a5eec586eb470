/*
 * Fits a smooth baseline to a spectrum by penalised, weighted least squares. fitBaseline
 * alternates two steps: PenalisedSystem solves (W + lambda D'D) z = W y for the current weights,
 * then new weights follow from how the spectrum lies against z. solveSmoothing does one such solve
 * with the caller's weights. Neither checks its settings, so baselineObstacle has to be asked
 * first.
 */
#include "process/baseline.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace specrange::process {

std::string baselineObstacle(const BaselineSettings& settings) {
  // Written as a negation so that NaN, for which every comparison is false, is refused too.
  if (!(settings.lambda > 0) || !std::isfinite(settings.lambda)) {
    return "lambda must be positive and finite";
  }
  if (settings.method == BaselineMethod::als && !(settings.p > 0 && settings.p < 1)) {
    return "p must lie strictly between 0 and 1";
  }
  // Only a solve writes the baseline, so a fit needs at least one pass.
  if (settings.iterations < 1) return "the iterations must be at least 1";
  return {};
}

namespace {

// The system for one spectrum length and lambda: the bands of lambda D'D, built once, and room
// for the factorisation, so that the iterations of a fit allocate nothing.
class PenalisedSystem {
 public:
  PenalisedSystem(std::size_t n, double lambda)
      : penaltyDiagonal_(n, 0.0), penaltyFirst_(n, 0.0), penaltySecond_(n, 0.0) {
    // D'D is built from D's rows (1, -2, 1), which gives its shorter rows at the ends without
    // special cases.
    for (std::size_t r = 0; r + 2 < n; ++r) {
      // Element i of the first and second bands couples point i with i + 1 and i + 2. For n = 4
      // and lambda = 1 the diagonal becomes 1, 5, 5, 1, the first band -2, -4, -2 and the second
      // 1, 1. Below three points there are no rows and the penalty stays zero.
      penaltyDiagonal_[r] += lambda;
      penaltyDiagonal_[r + 1] += 4 * lambda;
      penaltyDiagonal_[r + 2] += lambda;
      penaltyFirst_[r] -= 2 * lambda;
      penaltyFirst_[r + 1] -= 2 * lambda;
      penaltySecond_[r] += lambda;
    }
  }

  // All three spans must have the length given to the constructor. On singular, solution is left
  // untouched, because the factorisation finishes before anything is written to it.
  BaselineStatus solve(std::span<const double> weights, std::span<const double> rightSide,
                       std::span<double> solution) {
    const std::size_t n = weights.size();
    // diagonal becomes D of LDL', first and second L's two subdiagonals.
    diagonal_.resize(n);
    for (std::size_t i = 0; i < n; ++i) diagonal_[i] = penaltyDiagonal_[i] + weights[i];
    // Copies, since the factorisation overwrites its bands and the next solve needs the penalty
    // intact.
    first_ = penaltyFirst_;
    second_ = penaltySecond_;
    for (std::size_t i = 0; i < n; ++i) {
      if (i >= 1) {
        // Earlier rows are already divided by their pivot, so first_[i - 1] is an entry of L here,
        // while first_[i] is still undivided.
        diagonal_[i] -= first_[i - 1] * first_[i - 1] * diagonal_[i - 1];
        if (i + 1 < n) first_[i] -= second_[i - 1] * first_[i - 1] * diagonal_[i - 1];
      }
      if (i >= 2) diagonal_[i] -= second_[i - 2] * second_[i - 2] * diagonal_[i - 2];
      // Also catches NaN. With three points, lambda 1 and zero weights, the second pivot is 4 -
      // (-2) * (-2) * 1 = 0: the penalty alone cannot fix a straight line.
      if (!(diagonal_[i] > 0)) return BaselineStatus::singular;
      if (i + 1 < n) first_[i] /= diagonal_[i];
      if (i + 2 < n) second_[i] /= diagonal_[i];
    }
    // Forward substitution through L, leaving the intermediate result in solution.
    for (std::size_t i = 0; i < n; ++i) {
      double value = rightSide[i];
      if (i >= 1) value -= first_[i - 1] * solution[i - 1];
      if (i >= 2) value -= second_[i - 2] * solution[i - 2];
      solution[i] = value;
    }
    // Division by D and back substitution through L' in one pass, from the last point down because
    // each value needs the two after it.
    for (std::size_t i = n; i-- > 0;) {
      double value = solution[i] / diagonal_[i];
      if (i + 1 < n) value -= first_[i] * solution[i + 1];
      if (i + 2 < n) value -= second_[i] * solution[i + 2];
      solution[i] = value;
    }
    return BaselineStatus::fitted;
  }

 private:
  std::vector<double> penaltyDiagonal_;
  std::vector<double> penaltyFirst_;
  std::vector<double> penaltySecond_;
  std::vector<double> diagonal_;
  std::vector<double> first_;
  std::vector<double> second_;
};

}  // namespace

BaselineStatus solveSmoothing(std::span<const double> weights, double lambda,
                              std::span<const double> rightSide, std::span<double> solution) {
  PenalisedSystem system(weights.size(), lambda);
  return system.solve(weights, rightSide, solution);
}

namespace {

// The arPLS weights for the residuals; false when fewer than two lie below the baseline.
bool reweighted(std::span<const double> spectrum, std::span<const double> baseline,
                std::vector<double>& weights) {
  double sum = 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < spectrum.size(); ++i) {
    const double d = spectrum[i] - baseline[i];
    if (d < 0) {
      sum += d;
      ++count;
    }
  }
  // The deviation below divides by count - 1.
  if (count < 2) return false;
  const double mean = sum / static_cast<double>(count);
  double squares = 0;
  for (std::size_t i = 0; i < spectrum.size(); ++i) {
    const double d = spectrum[i] - baseline[i];
    if (d < 0) squares += (d - mean) * (d - mean);
  }
  const double deviation = std::sqrt(squares / static_cast<double>(count - 1));
  // Equal negative residuals have no spread to scale by; weights is still unchanged at this point.
  if (!(deviation > 0)) return false;
  for (std::size_t i = 0; i < spectrum.size(); ++i) {
    const double d = spectrum[i] - baseline[i];
    // A logistic step from 1 down to 0. With mean -1 and deviation 1 its middle is at d = 3,
    // weight 0.5; d = -1 keeps about 0.9997 and d = 5 only about 0.018, so peaks hardly pull the
    // baseline.
    weights[i] = 1 / (1 + std::exp(2 * (d - (2 * deviation - mean)) / deviation));
  }
  return true;
}

}  // namespace

BaselineStatus fitBaseline(std::span<const double> spectrum, const BaselineSettings& settings,
                           std::span<double> baseline) {
  const std::size_t n = spectrum.size();
  // Equal weights make the first solve a plain smoothing of the spectrum.
  std::vector<double> weights(n, 1.0);
  std::vector<double> rightSide(n);
  std::vector<double> next;
  if (settings.method == BaselineMethod::arpls) next.resize(n);
  PenalisedSystem system(n, settings.lambda);
  for (int iteration = 0; iteration < settings.iterations; ++iteration) {
    for (std::size_t i = 0; i < n; ++i) rightSide[i] = weights[i] * spectrum[i];
    if (system.solve(weights, rightSide, baseline) != BaselineStatus::fitted) {
      return BaselineStatus::singular;
    }
    // Weights computed after the last solve would never be used.
    if (iteration + 1 == settings.iterations) break;
    if (settings.method == BaselineMethod::als) {
      for (std::size_t i = 0; i < n; ++i) {
        // With p = 0.01 a point above the baseline counts 0.01 and any other 0.99, which draws the
        // curve towards the lower points. This method has no convergence test and runs all its
        // iterations.
        weights[i] = spectrum[i] > baseline[i] ? settings.p : 1 - settings.p;
      }
      continue;
    }
    // Without new weights another solve would repeat this one, so the present baseline stands.
    if (!reweighted(spectrum, baseline, next)) break;
    double change = 0;
    double size = 0;
    for (std::size_t i = 0; i < n; ++i) {
      change += (weights[i] - next[i]) * (weights[i] - next[i]);
      size += weights[i] * weights[i];
    }
    weights.swap(next);
    // The change is measured relative to the old weights: for 100 weights of 1 the fit stops once
    // it falls below 0.00001.
    if (std::sqrt(change) < 1e-6 * std::sqrt(size)) break;
  }
  return BaselineStatus::fitted;
}

}  // namespace specrange::process
