/*
 * Fits a sum of bands and a baseline to one spectrum's points and puts an error on each estimate.
 * Starts come from a peak search or from given centres, are packed with the baseline's start into
 * one flat vector, and go to fitBands, which clamps them into bounds, runs the solver and
 * evaluates the model once more at the solution for the residuals and the covariance. That
 * vector's order, band after band and then the baseline, has to agree between startParameters,
 * parameterBounds and modelValue. The baseline's start has to be known before startsAtCentres,
 * which measures heights above it.
 */
#include "process/band_fit.h"

#include <Eigen/Dense>
#include <Eigen/SVD>
#include <algorithm>
#include <cmath>
#include <limits>

#include "process/peak_finder.h"

namespace specrange::process {
namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
// Stands for a missing bound; onBound relies on that and never reports a parameter as resting on
// it.
constexpr double infinity = std::numeric_limits<double>::infinity();

// The x value at a fractional point position, between its two points.
double xAt(std::span<const double> x, double position) {
  // A position off either end is pulled to the end point. There must be at least one point, as
  // size() - 1 wraps round for none.
  const double clamped = std::clamp(position, 0.0, static_cast<double>(x.size() - 1));
  const auto below = static_cast<std::size_t>(std::floor(clamped));
  // The last point has no right neighbour to interpolate towards. Otherwise, with x = {10, 12,
  // 16}, position 1.5 gives below = 1, fraction = 0.5 and so 14.
  if (below + 1 >= x.size()) return x[below];
  const double fraction = clamped - static_cast<double>(below);
  return x[below] + fraction * (x[below + 1] - x[below]);
}

// The spacing of the points around point k.
double spacingAt(std::span<const double> x, std::size_t k) {
  if (x.size() < 2) return 0;
  // The last point has no successor, so its spacing is taken to the left.
  const std::size_t next = k + 1 < x.size() ? k + 1 : k - 1;
  return std::abs(x[next] - x[k]);
}

// Where, walking from point k by step, the height above the baseline first falls to `level`:
// the x there, interpolated between the two points around it; NaN where it never does.
double crossing(const FitPoints& points, std::span<const double> above, std::size_t k,
                std::ptrdiff_t step, double level) {
  // Signed, so that a walk with step -1 can reach -1 and be stopped by the range check below.
  auto j = static_cast<std::ptrdiff_t>(k);
  const auto end = static_cast<std::ptrdiff_t>(points.x.size());
  while (true) {
    const std::ptrdiff_t next = j + step;
    if (next < 0 || next >= end) return notANumber;
    const double inner = above[static_cast<std::size_t>(j)];
    const double outer = above[static_cast<std::size_t>(next)];
    if (outer <= level) {
      // Heights 6 and 2 around a level of 5 give (6 - 5) / (6 - 2) = 0.25, a quarter of the way
      // outwards. Two equal heights would divide by zero, so the inner point itself is taken then.
      const double fraction = inner == outer ? 0 : (inner - level) / (inner - outer);
      const double from = points.x[static_cast<std::size_t>(j)];
      return from + fraction * (points.x[static_cast<std::size_t>(next)] - from);
    }
    j = next;
  }
}

bool onBound(double value, double bound) {
  // The tolerance is relative for bounds larger than 1 and a plain 1e-12 below that, so a bound of
  // 0 can still be matched.
  return std::isfinite(bound) && std::abs(value - bound) <= 1e-12 * std::max(1.0, std::abs(bound));
}

}  // namespace

std::vector<BandStart> startsFromPeaks(const FitPoints& points, double prominence) {
  PeakConditions conditions;
  conditions.prominence = prominence;
  std::vector<BandStart> starts;
  for (const Peak& peak : findPeaks(points.y, conditions)) {
    BandStart start;
    start.centre = points.x[static_cast<std::size_t>(peak.index)];
    start.height = peak.prominence;
    // The half-prominence positions lie between points, hence the interpolation; the absolute
    // value is for spectra whose x falls.
    start.width = std::abs(xAt(points.x, peak.rightPosition) - xAt(points.x, peak.leftPosition));
    starts.push_back(start);
  }
  return starts;
}

std::vector<double> baselineStart(BaselineKind kind, const FitPoints& points) {
  switch (kind) {
    case BaselineKind::none: return {};
    // The points must not be empty here, as the iterator to the minimum is dereferenced unchecked.
    case BaselineKind::constant: return {*std::min_element(points.y.begin(), points.y.end())};
    case BaselineKind::linear: {
      const double run = points.x.back() - points.x.front();
      // A single point has no run, and the line then starts flat. From y = 2 at x = 100 to y = 6
      // at x = 300 the slope is 0.02.
      const double slope = run == 0 ? 0 : (points.y.back() - points.y.front()) / run;
      // The first value is the line's value at the first point, so it fits baselineValue when the
      // layout's origin is that point's x.
      return {points.y.front(), slope};
    }
  }
  return {};
}

std::vector<BandStart> startsAtCentres(const FitPoints& points, std::span<const double> centres,
                                       const ModelLayout& layout,
                                       std::span<const double> baseline) {
  // The baseline's start at every point, through the layout's own baseline.
  ModelLayout bare = layout;
  // With no bands in the layout, baselineValue reads from index 0, which lets the baseline's
  // parameters be passed on their own.
  bare.bands = 0;
  std::vector<double> above(points.y.size());
  for (std::size_t i = 0; i < above.size(); ++i) {
    above[i] = points.y[i] - baselineValue(bare, baseline, points.x[i]);
  }
  std::vector<BandStart> starts;
  for (const double centre : centres) {
    std::size_t nearest = 0;
    for (std::size_t i = 1; i < points.x.size(); ++i) {
      // The strict comparison keeps the earlier of two points equally near.
      if (std::abs(points.x[i] - centre) < std::abs(points.x[nearest] - centre)) nearest = i;
    }
    BandStart start;
    // The centre stays as given even when it falls between points; only the height is read at the
    // nearest one.
    start.centre = centre;
    start.height = above[nearest];
    const double level = start.height / 2;
    const double left = crossing(points, above, nearest, -1, level);
    const double right = crossing(points, above, nearest, 1, level);
    // A crossing is missing when the signal stays above half height up to the end of the range, as
    // for a band cut off by its edge.
    start.width = std::isnan(left) || std::isnan(right) ? 5 * spacingAt(points.x, nearest)
                                                        : std::abs(right - left);
    starts.push_back(start);
  }
  return starts;
}

std::vector<double> startParameters(const ModelLayout& layout, std::span<const BandStart> bands,
                                    std::span<const double> baseline) {
  std::vector<double> parameters;
  for (const BandStart& band : bands) {
    parameters.push_back(band.centre);
    parameters.push_back(band.height);
    switch (layout.shape) {
      case BandShape::gauss:
      case BandShape::lorentz: parameters.push_back(band.width); break;
      case BandShape::voigt:
        // Half the width for each part makes a Voigt somewhat narrower than the band seen: for a
        // width of 10, bandFwhm gives about 8.19 for 5 and 5.
        parameters.push_back(band.width / 2);
        parameters.push_back(band.width / 2);
        break;
      case BandShape::pseudoVoigt:
        parameters.push_back(band.width);
        // An even mix, which starts eta as far as possible from both of its bounds.
        parameters.push_back(0.5);
        break;
    }
  }
  parameters.insert(parameters.end(), baseline.begin(), baseline.end());
  return parameters;
}

void parameterBounds(const ModelLayout& layout, const FitPoints& points, std::vector<double>& lower,
                     std::vector<double>& upper) {
  // Taken over all points rather than from the two ends, because x may rise or fall.
  const auto [low, high] = std::minmax_element(points.x.begin(), points.x.end());
  // Widths stay above a billionth of the range: at zero the shapes have no derivatives.
  const double narrowest = 1e-9 * std::max(*high - *low, std::numeric_limits<double>::min());
  lower.clear();
  upper.clear();
  for (int band = 0; band < layout.bands; ++band) {
    // Centre, height and the first width, in the order every shape shares. Heights start at 0, so
    // a band can only point upwards. For x from 100 to 3100 the narrowest width is 3e-6.
    lower.insert(lower.end(), {*low, 0.0, narrowest});
    upper.insert(upper.end(), {*high, infinity, infinity});
    if (layout.shape == BandShape::voigt) {
      lower.push_back(narrowest);
      upper.push_back(infinity);
    } else if (layout.shape == BandShape::pseudoVoigt) {
      lower.push_back(0.0);
      upper.push_back(1.0);
    }
  }
  for (int k = 0; k < baselineParameters(layout.baseline); ++k) {
    // The baseline is left free, so its level and slope may be negative.
    lower.push_back(-infinity);
    upper.push_back(infinity);
  }
}

namespace {

// Why the points cannot be fitted with the layout, or "".
std::string fitProblem(const FitPoints& points, const ModelLayout& layout) {
  const auto n = static_cast<std::ptrdiff_t>(points.x.size());
  const int p = layout.parameters();
  if (layout.bands < 1) return "there is no band to fit";
  // Equality is refused too, because covarianceOf divides by n - p. Two Gaussians on a line have 2
  // * 3 + 2 = 8 parameters and need at least 9 points.
  if (n <= p) {
    return std::to_string(n) + " points cannot fit " + std::to_string(p) +
           " parameters: more points than parameters are needed";
  }
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    if (!std::isfinite(points.y[static_cast<std::size_t>(i)])) {
      return "point " + std::to_string(i + 1) + " of the fitted range is not finite";
    }
  }
  return {};
}

// The covariance (J^T J)^-1 s^2, s^2 the residual variance with n - p degrees of freedom,
// through the singular values, as a rank-deficient Jacobian shows itself there; NaN where it
// is singular.
Eigen::MatrixXd covarianceOf(const Eigen::MatrixXd& jacobian, double squares, bool& singular) {
  const auto n = jacobian.rows();
  const auto p = jacobian.cols();
  // With J = U S V^T, the inverse of J^T J is V S^-2 V^T, so only V is asked for and J^T J is
  // never formed, which would square the condition number.
  const Eigen::JacobiSVD<Eigen::MatrixXd> svd(jacobian, Eigen::ComputeThinV);
  const Eigen::VectorXd& values = svd.singularValues();
  // Relative to the largest singular value, which comes first as they are sorted downwards: 1000
  // points give a cut of about 2.2e-13 of it.
  const double threshold = std::numeric_limits<double>::epsilon() *
                           static_cast<double>(std::max(n, p)) *
                           (values.size() > 0 ? values(0) : 0);
  // The size test has to come first, as it guards the read of values(p - 1). The last test catches
  // a Jacobian with NaN, which passes the comparison before it.
  singular = values.size() < p || values(p - 1) <= threshold || !std::isfinite(values(0));
  if (singular) return Eigen::MatrixXd::Constant(p, p, notANumber);
  const Eigen::MatrixXd& v = svd.matrixV();
  const Eigen::VectorXd inverseSquares = values.array().square().inverse();
  return v * inverseSquares.asDiagonal() * v.transpose() * (squares / static_cast<double>(n - p));
}

// One band's estimates, its width's and area's errors by the delta method, and the parameters
// that ended on a bound.
BandResult bandResultOf(const ModelLayout& layout, std::span<const double> parameters, int band,
                        const Eigen::MatrixXd& covariance, std::span<const double> lower,
                        std::span<const double> upper) {
  const int perBand = bandParameters(layout.shape);
  const std::span<const std::string_view> names = parameterNames(layout.shape);
  // Index of the band's first parameter in the flat vector and in the covariance: the second Voigt
  // band starts at 1 * 4 = 4.
  const int first = band * perBand;
  const std::span<const double> own =
      parameters.subspan(static_cast<std::size_t>(first), static_cast<std::size_t>(perBand));
  BandResult result;
  for (int k = 0; k < perBand; ++k) {
    const int at = first + k;
    const auto index = static_cast<std::size_t>(at);
    result.parameters.push_back({parameters[index], std::sqrt(covariance(at, at))});
    if (onBound(parameters[index], lower[index]) || onBound(parameters[index], upper[index])) {
      result.atBound.push_back(names[static_cast<std::size_t>(k)]);
    }
  }
  // Computes g^T C g over the band's own block of the covariance. The off-diagonal terms matter
  // because height and width are usually correlated; a NaN covariance carries through to a NaN
  // error.
  const auto deltaError = [&](const BandMeasure& measure) {
    double variance = 0;
    for (int a = 0; a < perBand; ++a) {
      for (int b = 0; b < perBand; ++b) {
        variance += measure.gradient[static_cast<std::size_t>(a)] *
                    covariance(first + a, first + b) *
                    measure.gradient[static_cast<std::size_t>(b)];
      }
    }
    return Estimate{measure.value, std::sqrt(variance)};
  };
  result.fwhm = deltaError(bandFwhm(layout.shape, own));
  result.area = deltaError(bandArea(layout.shape, own));
  return result;
}

}  // namespace

std::string fitBands(const FitPoints& points, const ModelLayout& layout, std::vector<double> start,
                     int maxIterations, FitResult& result) {
  // A returned problem, here or from loading the solver, leaves `result` as it was.
  if (std::string problem = fitProblem(points, layout); !problem.empty()) return problem;
  const auto n = static_cast<std::ptrdiff_t>(points.x.size());
  const int p = layout.parameters();
  std::vector<double> lower;
  std::vector<double> upper;
  parameterBounds(layout, points, lower, upper);
  // `start` must follow the layout's order and be no longer than the bounds, which are indexed
  // alongside it. The clamp lifts a start width of 0 to the narrowest one allowed.
  for (std::size_t k = 0; k < start.size(); ++k) {
    start[k] = std::clamp(start[k], lower[k], upper[k]);
  }
  if (const std::string& problem = loadFitSolver(); !problem.empty()) return problem;

  SolveRequest request;
  request.layout = layout;
  request.x = points.x;
  request.y = points.y;
  request.lower = lower;
  request.upper = upper;
  request.maxIterations = maxIterations;
  const SolveOutcome outcome = solveFit(request, start);
  // Resetting drops the bands of an earlier fit, since the loop at the end appends.
  result = FitResult{};
  result.layout = layout;
  // From here on `start` is read as the solution. A solve that did not converge goes on through
  // the same statistics, so an empty return does not mean convergence; `stop` tells that.
  result.parameters = start;
  result.iterations = outcome.iterations;
  result.stop = outcome.stop;
  result.solverMessage = outcome.message;

  // The Jacobian and residuals at the solution.
  Eigen::MatrixXd jacobian(n, p);
  std::vector<double> gradient(static_cast<std::size_t>(p));
  double squares = 0;
  double mean = 0;
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    const auto at = static_cast<std::size_t>(i);
    std::fill(gradient.begin(), gradient.end(), 0.0);
    // Model minus data, so the model's gradient is the residual's as well and fills the Jacobian
    // without a change of sign.
    const double residual = modelValue(layout, start, points.x[at], gradient) - points.y[at];
    squares += residual * residual;
    mean += points.y[at];
    for (int k = 0; k < p; ++k) jacobian(i, k) = gradient[static_cast<std::size_t>(k)];
  }
  mean /= static_cast<double>(n);
  double total = 0;
  for (const double y : points.y) total += (y - mean) * (y - mean);
  result.rms = std::sqrt(squares / static_cast<double>(n));
  // Squares of 2 against a total of 50 give 0.96. Constant y values leave nothing to explain, so
  // the ratio has no meaning: an exact fit counts as 1, the rest as NaN.
  result.r2 = total > 0 ? 1 - squares / total : (squares == 0 ? 1 : notANumber);
  const Eigen::MatrixXd covariance = covarianceOf(jacobian, squares, result.singularCovariance);
  for (int band = 0; band < layout.bands; ++band) {
    result.bands.push_back(bandResultOf(layout, start, band, covariance, lower, upper));
  }
  return {};
}

}  // namespace specrange::process
