#pragma once

#include <string>

#include "formats/spectrum_table.h"

namespace specrange {

// `import --step`: a table whose x values are not evenly spaced put on the even grid first,
// first + step, ... within its x values. Why it cannot be, or empty when it was: each spectrum
// is interpolated linearly between its two nearest points (a NaN neighbour gives NaN), as
// `resample` does. The x values must run one way, strictly, and step must run the same way.
std::string resampleOnto(SpectrumTable& table, double step);

}  // namespace specrange
