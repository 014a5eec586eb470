/*
 * Places labels greedily: requests are taken by falling value, and a label gets the first of four
 * positions that lies inside the area and clears the boxes already taken. A placed box is never
 * moved again, so the order decides which label gives way. Results go back under the request's own
 * index, whatever the order of placing.
 */
#include "plot/peak_labels.h"

#include <algorithm>
#include <charconv>
#include <numeric>

namespace specrange::plot {

namespace {

bool overlap(const LabelBox& a, const LabelBox& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool inside(const LabelBox& box, const LabelBox& area) {
  return box.left >= area.left && box.right <= area.right && box.top >= area.top &&
         box.bottom <= area.bottom;
}

}  // namespace

std::vector<std::optional<LabelBox>> placePeakLabels(const std::vector<LabelRequest>& requests,
                                                     const LabelBox& area, double clearance) {
  std::vector<std::optional<LabelBox>> placed(requests.size());
  std::vector<std::size_t> order(requests.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Highest first; of equal heights the one further left, so the result does not depend on
  // the sort.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    // Equal values keep the order of the requests, so the left one goes first when the requests
    // run left to right.
    return requests[a].value > requests[b].value;
  });
  std::vector<LabelBox> taken;
  for (const std::size_t index : order) {
    const LabelRequest& request = requests[index];
    // Besides skipping labels that cannot fit, this keeps the upper bound of the clamp below from
    // falling under its lower one, which std::clamp does not allow.
    if (request.width > area.right - area.left || request.height > area.bottom - area.top) {
      continue;
    }
    const double left =
        std::clamp(request.x - request.width / 2, area.left, area.right - request.width);
    // Above the marker, then a step of a label's height further up each time, then below it.
    std::vector<double> tops;
    // With y 100, clearance 4 and height 10 the tops tried are 86, 76 and 66, then 104.
    for (int step = 0; step < 3; ++step) {
      tops.push_back(request.y - clearance - request.height * (1 + step));
    }
    tops.push_back(request.y + clearance);
    for (const double top : tops) {
      const LabelBox box{left, top, left + request.width, top + request.height};
      if (!inside(box, area)) continue;
      if (std::any_of(taken.begin(), taken.end(),
                      [&](const LabelBox& other) { return overlap(box, other); })) {
        continue;
      }
      taken.push_back(box);
      placed[index] = box;
      break;
    }
  }
  return placed;
}

std::string peakLabel(float wavelength) {
  char text[32];
  // to_chars writes no terminating zero, so the string is cut at result.ptr.
  const std::to_chars_result result = std::to_chars(text, text + sizeof text, wavelength);
  return std::string(text, result.ptr);
}

}  // namespace specrange::plot
