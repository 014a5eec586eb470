#pragma once

#include <span>
#include <string>

namespace specrange::process {

// Multiplicative scatter correction: a spectrum y is fitted by least squares as a + b x r to a
// reference r on the same points, then corrected to (y - a) / b.
struct ScatterFit {
  double offset = 0;  // a
  double slope = 0;   // b
};

// The fit; the reference must not be constant (see scatterReferenceObstacle).
ScatterFit fitScatter(std::span<const double> reference, std::span<const double> values);

// Why no spectrum can be fitted to the reference (fewer than two points, all of them equal), or "".
std::string scatterReferenceObstacle(std::span<const double> reference);

// Writes (y - a) / b and returns "", or says why not (b = 0: the spectrum does not follow the
// reference at all) and leaves output alone.
std::string correctScatter(std::span<const double> reference, std::span<const double> values,
                           std::span<double> output);

}  // namespace specrange::process
