#pragma once

// The plain C boundary between the program and the module that holds the least-squares solver
// (Ceres Solver and the libraries it brings, loaded only by the commands that fit). Both sides
// are built from this one tree; the version makes a stale module refuse instead of misread.

#include <stdint.h>  // NOLINT(modernize-deprecated-headers): read by a C boundary

extern "C" {

inline constexpr int32_t spectraFitAbiVersion = 1;

struct SpectraFitSolveInput {
  int32_t points;
  const double* x;
  const double* y;
  int32_t shape;  // process::BandShape
  int32_t bands;
  int32_t baseline;  // process::BaselineKind
  double origin;
  int32_t parameters;
  const double* lower;
  const double* upper;
  int32_t maxIterations;
};

enum SpectraFitStop : int32_t {
  spectraFitConverged = 0,
  spectraFitIterationCap = 1,
  spectraFitFailed = 2
};

struct SpectraFitSolveOutput {
  int32_t iterations;
  int32_t stop;  // SpectraFitStop
  char message[256];
};

// Solves in place (parameters holds the start and receives the solution); the version first.
using SpectraFitVersionFunction = int32_t (*)();
using SpectraFitSolveFunction = void (*)(const SpectraFitSolveInput* input, double* parameters,
                                         SpectraFitSolveOutput* output);
}
