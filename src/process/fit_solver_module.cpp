// The module the program loads to fit: a model of bands and a baseline against points, by
// Ceres Solver's trust-region Levenberg-Marquardt with every parameter kept within its bounds.

#include <ceres/ceres.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "process/band_shapes.h"
#include "process/fit_solver_abi.h"

namespace specrange::process {
namespace {

// The residuals model(x_i) - y_i with the model's analytic derivatives.
class ModelResiduals final : public ceres::CostFunction {
 public:
  ModelResiduals(const ModelLayout& layout, std::span<const double> x, std::span<const double> y)
      : layout_(layout), x_(x), y_(y) {
    set_num_residuals(static_cast<int>(x.size()));
    mutable_parameter_block_sizes()->push_back(layout.parameters());
  }

  bool Evaluate(double const* const* parameters, double* residuals,
                double** jacobians) const override {
    const auto count = static_cast<std::size_t>(layout_.parameters());
    const std::span<const double> own(parameters[0], count);
    double* rows = jacobians != nullptr ? jacobians[0] : nullptr;
    for (std::size_t i = 0; i < x_.size(); ++i) {
      const std::span<double> gradient =
          rows != nullptr ? std::span<double>(rows + i * count, count) : std::span<double>();
      if (!gradient.empty()) std::fill(gradient.begin(), gradient.end(), 0.0);
      residuals[i] = modelValue(layout_, own, x_[i], gradient) - y_[i];
    }
    return true;
  }

 private:
  ModelLayout layout_;
  std::span<const double> x_;
  std::span<const double> y_;
};

}  // namespace
}  // namespace specrange::process

namespace specrange::process {
namespace {

enum class Plan { staged, free };

struct Path {
  std::vector<double> parameters;
  double cost = 0;
  int32_t iterations = 0;
  int32_t stop = spectraFitFailed;
  std::string message;

  // A path that failed is never better; of the others, the clearly lower cost.
  bool better(const Path& other) const {
    if (stop == spectraFitFailed) return false;
    if (other.stop == spectraFitFailed) return true;
    // Of two that end in the same minimum, to the rounding of the sums, the first is kept.
    return cost < other.cost * (1 - 1e-9);
  }
};

Path solvePath(const ModelLayout& layout, const SpectraFitSolveInput& input,
               std::vector<double>& parameters, Plan plan) {
  const auto points = static_cast<std::size_t>(input.points);
  ceres::Problem problem;
  problem.AddResidualBlock(new ModelResiduals(layout, std::span<const double>(input.x, points),
                                              std::span<const double>(input.y, points)),
                           nullptr, parameters.data());
  for (int k = 0; k < input.parameters; ++k) {
    if (std::isfinite(input.lower[k]))
      problem.SetParameterLowerBound(parameters.data(), k, input.lower[k]);
    if (std::isfinite(input.upper[k]))
      problem.SetParameterUpperBound(parameters.data(), k, input.upper[k]);
  }
  ceres::Solver::Options options;
  options.linear_solver_type = ceres::DENSE_QR;
  options.num_threads = 1;
  options.logging_type = ceres::SILENT;
  options.minimizer_progress_to_stdout = false;
  // Tight enough that the solution is the minimum to the precision of the data, not where the
  // steps happened to become small.
  options.function_tolerance = 1e-12;
  options.parameter_tolerance = 1e-12;
  options.gradient_tolerance = 1e-14;
  // Staged, the trust region is let grow: Levenberg-Marquardt's free steps from rough starting
  // values (widths from merged half-height crossings) can throw an overlapping band's centre
  // onto the range's end or its width onto the narrowest allowed, where the band dies; small
  // steps first bring the bands near their places, larger ones then converge fast.
  struct Stage {
    double largestRadius;
    int iterations;
  };
  const std::vector<Stage> stages =
      plan == Plan::staged
          ? std::vector<Stage>{{0.1, 15}, {1, 10}, {10, 10}, {1e16, input.maxIterations}}
          : std::vector<Stage>{{1e16, input.maxIterations}};
  Path path;
  ceres::Solver::Summary summary;
  for (std::size_t k = 0; k < stages.size(); ++k) {
    const int left = input.maxIterations - path.iterations;
    if (left <= 0) break;
    options.max_trust_region_radius = stages[k].largestRadius;
    options.initial_trust_region_radius =
        k == 0 && plan == Plan::staged ? 0.01 : std::min(1e4, stages[k].largestRadius);
    options.max_num_iterations = std::min(left, stages[k].iterations);
    ceres::Solve(options, &problem, &summary);
    path.iterations +=
        static_cast<int32_t>(summary.iterations.empty() ? 0 : summary.iterations.size() - 1);
    if (summary.termination_type == ceres::FAILURE ||
        summary.termination_type == ceres::USER_FAILURE) {
      break;
    }
  }
  switch (summary.termination_type) {
    case ceres::CONVERGENCE: path.stop = spectraFitConverged; break;
    case ceres::NO_CONVERGENCE: path.stop = spectraFitIterationCap; break;
    default: path.stop = spectraFitFailed; break;
  }
  path.cost = summary.final_cost;
  path.message = summary.message;
  return path;
}

// The widths of every band scaled by share, kept within their bounds.
void narrowWidths(const ModelLayout& layout, const SpectraFitSolveInput& input, double share,
                  std::vector<double>& parameters) {
  const int per = bandParameters(layout.shape);
  for (int band = 0; band < layout.bands; ++band) {
    const int widths = layout.shape == BandShape::voigt ? 2 : 1;
    for (int k = 2; k < 2 + widths; ++k) {
      const auto at = static_cast<std::size_t>(band * per + k);
      parameters[at] = std::max(parameters[at] * share, input.lower[at]);
    }
  }
}

}  // namespace
}  // namespace specrange::process

extern "C" {

__attribute__((visibility("default"))) int32_t spectraFitSolverVersion() {
  return spectraFitAbiVersion;
}

__attribute__((visibility("default"))) void spectraFitSolve(const SpectraFitSolveInput* input,
                                                            double* parameters,
                                                            SpectraFitSolveOutput* output) {
  using namespace specrange::process;
  ModelLayout layout;
  layout.shape = static_cast<BandShape>(input->shape);
  layout.bands = input->bands;
  layout.baseline = static_cast<BaselineKind>(input->baseline);
  layout.origin = input->origin;
  const auto count = static_cast<std::size_t>(input->parameters);
  const std::vector<double> start(parameters, parameters + count);
  // Two paths from the same start, and the one that ends lowest is taken: free steps reach the
  // minimum fast where the start is good, staged ones where free steps would throw a band away.
  // Neither alone finds the better minimum of every problem with many overlapping bands.
  Path best;
  // Widths from half-height crossings that merge overlapping bands are too wide; the same
  // paths from half those widths find the bands where the first start leads astray. Where the
  // two paths from the first start end in one minimum, it is taken as found. (Free steps alone,
  // even when they converge clear of the bounds, end in a worse minimum for some spectra of
  // four overlapping Voigt bands: 2 in 30 of the benchmark's.)
  for (const double widthShare : {1.0, 0.5}) {
    std::vector<double> from = start;
    if (widthShare != 1.0) narrowWidths(layout, *input, widthShare, from);
    std::vector<double> costs;
    for (const Plan plan : {Plan::free, Plan::staged}) {
      std::vector<double> own = from;
      Path path = solvePath(layout, *input, own, plan);
      costs.push_back(path.stop == spectraFitFailed ? -1 : path.cost);
      if (best.parameters.empty() || path.better(best)) {
        path.parameters = std::move(own);
        best = std::move(path);
      }
    }
    const bool agree = costs[0] >= 0 && costs[1] >= 0 &&
                       std::abs(costs[0] - costs[1]) <= 1e-9 * std::max(costs[0], costs[1]);
    if (agree && best.stop == spectraFitConverged) break;
  }
  std::copy(best.parameters.begin(), best.parameters.end(), parameters);
  output->iterations = best.iterations;
  output->stop = best.stop;
  std::snprintf(output->message, sizeof output->message, "%s", best.message.c_str());
}
}
