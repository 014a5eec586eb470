#pragma once

#include <functional>
#include <span>
#include <vector>

#include "plot/envelope_reduction.h"

namespace specrange::plot {

// Where a spectrum's line passes in each column of a raster drawing: the column's own extremes
// and the parts of the links to its filled neighbours that cross it (a link over empty columns
// crosses each of them). Filling these stretches draws exactly the envelope's line, at a cost
// that does not grow with how much the line zigzags within a column.
struct InkSpan {
  double top = 0;  // device units, growing downwards
  double bottom = 0;
  bool inked = false;
};

// `heightOf` gives a value's device height. Columns are one unit wide, column c centred on
// c + 0.5.
std::vector<InkSpan> inkSpans(std::span<const ColumnEnvelope> columns,
                              const std::function<double(float)>& heightOf);

}  // namespace specrange::plot
