#pragma once

#include <span>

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

}  // namespace specrange::process
