// The module the program loads to fit: a model of bands and a baseline against points, by
// Ceres Solver's trust-region Levenberg-Marquardt with every parameter kept within its bounds.

#include <ceres/ceres.h>

#include <algorithm>
#include <cstdio>
#include <span>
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
  const auto points = static_cast<std::size_t>(input->points);
  ceres::Problem problem;
  problem.AddResidualBlock(new ModelResiduals(layout, std::span<const double>(input->x, points),
                                              std::span<const double>(input->y, points)),
                           nullptr, parameters);
  for (int k = 0; k < input->parameters; ++k) {
    if (std::isfinite(input->lower[k])) problem.SetParameterLowerBound(parameters, k, input->lower[k]);
    if (std::isfinite(input->upper[k])) problem.SetParameterUpperBound(parameters, k, input->upper[k]);
  }
  ceres::Solver::Options options;
  options.linear_solver_type = ceres::DENSE_QR;
  options.max_num_iterations = input->maxIterations;
  // Tight enough that the solution is the minimum to the precision of the data, not where the
  // steps happened to become small.
  options.function_tolerance = 1e-12;
  options.parameter_tolerance = 1e-12;
  options.gradient_tolerance = 1e-14;
  options.num_threads = 1;
  options.logging_type = ceres::SILENT;
  options.minimizer_progress_to_stdout = false;
  ceres::Solver::Summary summary;
  ceres::Solve(options, &problem, &summary);
  output->iterations = static_cast<int32_t>(summary.iterations.empty() ? 0 : summary.iterations.size() - 1);
  switch (summary.termination_type) {
    case ceres::CONVERGENCE: output->stop = spectraFitConverged; break;
    case ceres::NO_CONVERGENCE: output->stop = spectraFitIterationCap; break;
    default: output->stop = spectraFitFailed; break;
  }
  std::snprintf(output->message, sizeof output->message, "%s", summary.message.c_str());
}
}
