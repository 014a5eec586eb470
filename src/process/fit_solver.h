#pragma once

#include <span>
#include <string>
#include <vector>

#include "process/band_shapes.h"

namespace specrange::process {

// The nonlinear least-squares fit of a model to points, every parameter between its bounds,
// through Ceres Solver. The solver lives in a module of its own, loaded by the first fit: linked
// into the program, Ceres and the two dozen libraries it brings would slow every start.

struct SolveRequest {
  ModelLayout layout;
  std::span<const double> x;
  std::span<const double> y;
  std::span<const double> lower;  // one per parameter
  std::span<const double> upper;
  int maxIterations = 200;
};

enum class SolveStop { converged, iterationCap, failed };

struct SolveOutcome {
  SolveStop stop = SolveStop::failed;
  int iterations = 0;
  std::string message;  // why, where it failed
};

// Loads the module once; "" when it is there, else why not. Safe from several threads.
[[nodiscard]] const std::string& loadFitSolver();

// Only after loadFitSolver() gave "": parameters holds the start and receives the solution.
[[nodiscard]] SolveOutcome solveFit(const SolveRequest& request, std::vector<double>& parameters);

}  // namespace specrange::process
