#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plot/chart.h"

namespace specrange::plot {

// Where the labels of marked peaks go: each wants to sit just above its marker, centred on it.
// Higher peaks choose first, so where two labels would collide it is the lower peak's label that
// moves (further up, or below its marker) or, with no free place left, is left out. Every label
// placed lies wholly inside the plot area and overlaps no other.

struct LabelBox {
  double left = 0, top = 0, right = 0, bottom = 0;
};

struct LabelRequest {
  double x = 0, y = 0;           // the marker, in the drawing's units (y grows downwards)
  double width = 0, height = 0;  // of the label's text
  double value = 0;              // the peak's height, which orders the choosing
};

// One box per request, in the requests' order; nothing for a label left out.
std::vector<std::optional<LabelBox>> placePeakLabels(const std::vector<LabelRequest>& requests,
                                                     const LabelBox& area, double clearance);

// A peak's wavelength as its label shows it: the shortest text that reads back as the file's
// single-precision value, as `spectra peaks` writes it.
std::string peakLabel(float wavelength);

}  // namespace specrange::plot
