#pragma once

#include <span>
#include <string>

namespace specrange::process {

// Baselines by penalised least squares: the baseline z minimises the weighted squared distance
// to the spectrum plus lambda times the sum of its squared second differences, which is one
// banded (pentadiagonal) solve of (W + lambda D'D) z = W y. The methods differ in how the
// weights follow the residuals from one solve to the next.
//
// als:   Eilers and Boelens (2005), asymmetric least squares: weight p where the spectrum lies
//        above the baseline, 1 - p where on or below it (a weight of 0 on it would leave a
//        straight spectrum, which the first solve reproduces, with nothing to fit).
//        `iterations` solves, the first with every weight 1.
// arpls: Baek, Park, Ahn and Choo (2015), asymmetrically reweighted penalised least squares:
//        from the residuals d = y - z below the baseline (their mean m and sample standard
//        deviation s) each weight becomes 1 / (1 + exp(2 (d - (2 s - m)) / s)). Stops after
//        `iterations` solves, or once the weights change by less than a millionth (as a norm,
//        relative to the old), or when fewer than two points lie below the baseline.
enum class BaselineMethod { als, arpls };

struct BaselineSettings {
  BaselineMethod method = BaselineMethod::als;
  double lambda = 0;  // positive
  double p = 0;       // als only: strictly between 0 and 1
  int iterations = 10;
};

// Why the settings cannot be used, or "".
std::string baselineObstacle(const BaselineSettings& settings);

// The smallest spectrum with a second difference.
inline constexpr std::size_t smallestBaselineSpectrum = 3;

enum class BaselineStatus { fitted, singular };

// The baseline of `spectrum` (at least smallestBaselineSpectrum points, all finite) into
// `baseline`. Singular when the factorisation meets a pivot at or below 0: the weights left
// too few points to fix a line, or lambda is so large beside them that rounding lost them.
BaselineStatus fitBaseline(std::span<const double> spectrum, const BaselineSettings& settings,
                           std::span<double> baseline);

// The banded solve itself: (diag(weights) + lambda D'D) solution = rightSide, by an LDL'
// factorisation of the five bands. Singular when a pivot is not positive.
BaselineStatus solveSmoothing(std::span<const double> weights, double lambda,
                              std::span<const double> rightSide, std::span<double> solution);

}  // namespace specrange::process
