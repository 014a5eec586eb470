#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "process/band_shapes.h"
#include "process/fit_solver.h"

namespace specrange::process {

// Fitting bands to one spectrum: starting values, bounds, the solve, and each parameter's
// standard error from the full covariance at the solution, scaled by the residual variance
// with n - p degrees of freedom; the width's and area's errors by the delta method.

// The points fitted, in the spectrum's order (the x values rising or falling).
struct FitPoints {
  std::span<const double> x;
  std::span<const double> y;
};

// Where a band starts: its centre, its height above the baseline, its full width at half
// maximum (all in the axis' units).
struct BandStart {
  double centre = 0;
  double height = 0;
  double width = 0;
};

// The peaks at least `prominence` prominent, as the peak search finds them: at their points,
// their prominence (the height above the local baseline) and their width at half prominence.
std::vector<BandStart> startsFromPeaks(const FitPoints& points, double prominence);

// Bands at the given centres: each starts at the value of the point nearest its centre less
// the baseline's start there, as wide as the half-height crossings on either side of that
// point, or 5 points where one side has none.
std::vector<BandStart> startsAtCentres(const FitPoints& points, std::span<const double> centres,
                                       const ModelLayout& layout,
                                       std::span<const double> baselineStart);

// A constant baseline starts at the lowest value, a line through the first and last points.
std::vector<double> baselineStart(BaselineKind kind, const FitPoints& points);

// The parameter vector of a layout from its bands' starts and the baseline's (eta 0.5, the
// Voigt widths half the start's width each), and the bounds that keep widths and heights
// positive, eta in [0, 1] and centres within the points.
std::vector<double> startParameters(const ModelLayout& layout, std::span<const BandStart> bands,
                                    std::span<const double> baseline);
void parameterBounds(const ModelLayout& layout, const FitPoints& points, std::vector<double>& lower,
                     std::vector<double>& upper);

struct Estimate {
  double value = 0;
  double error = 0;  // NaN where the covariance is singular
};

struct BandResult {
  std::vector<Estimate> parameters;  // in the shape's parameter order
  Estimate fwhm;
  Estimate area;
  std::vector<std::string_view> atBound;  // the names of the parameters that ended on a bound
};

struct FitResult {
  ModelLayout layout;
  std::vector<double> parameters;
  std::vector<BandResult> bands;
  double rms = 0;
  double r2 = 0;
  int iterations = 0;
  SolveStop stop = SolveStop::failed;
  std::string solverMessage;
  bool singularCovariance = false;

  bool converged() const { return stop == SolveStop::converged; }
};

// Fits from `start` within the bounds; "" and the result, or why the spectrum cannot be fitted
// (fewer points than parameters and one, values that are not finite).
[[nodiscard]] std::string fitBands(const FitPoints& points, const ModelLayout& layout,
                                   std::vector<double> start, int maxIterations, FitResult& result);

}  // namespace specrange::process
