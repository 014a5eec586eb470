#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace specrange::process {

// Linear interpolation of a spectrum onto other wavelengths: between the two grid points around
// a wavelength, on the straight line through them; a wavelength on a grid point takes that
// point's value. `grid` rises strictly and has as many points as `values`; every wavelength
// asked for lies within it (the command checks), and the answers go to `output` in order.
//
// The search moves forward from the last answer, so wavelengths that rise cost one pass over
// the grid together.
void linearResample(std::span<const double> grid, std::span<const double> values,
                    std::span<const double> wavelengths, std::span<double> output);

// The most points per spectrum a new grid made from spectra of `sourcePoints` may have: 2^24,
// or 64 times the source's where that is more. A step or point count asked for is a few bytes
// on a command line; the output it sets out to write is not.
std::int64_t largestGridPoints(std::int64_t sourcePoints);

// Why a grid of `points` per spectrum (a double, since a small step asks for more than any whole
// number holds, or for infinitely many) is refused for spectra of `sourcePoints`, or "".
// `asked` names what set it ("--step 1e-09"), which the text begins with.
std::string gridSizeProblem(std::string_view asked, double points, std::int64_t sourcePoints);

}  // namespace specrange::process
