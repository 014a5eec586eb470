/*
 * Checks where the labels of peaks land in a plot area and what they say. placePeakLabels returns
 * one optional box per request, in the order of the requests, and empty where a label is left out.
 * The tests compare the tops, look for overlaps between pairs, and check the sides at the area's
 * edges.
 */
#include "plot/peak_labels.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace specrange::plot {
namespace {

// A plot area of 100 x 100 and labels of 20 x 10, placed 1 above their markers.
constexpr LabelBox area{0, 0, 100, 100};

// Strict comparisons let boxes touch: labels with tops 29 and 39 and height 10 share an edge
// without overlapping.
bool overlap(const LabelBox& a, const LabelBox& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

TEST(PeakLabels, PlacedAboveTheirMarkersInsideTheAreaWithoutOverlaps) {
  struct Case {
    const char* name;
    std::vector<LabelRequest> requests;
    // Where each label's top should end up; nothing for one left out.
    std::vector<std::optional<double>> tops;
  };
  // A request is the marker's position, the label's size and the peak's value. A marker at 50 puts
  // the top at 50 - 1 - 10 = 39. Higher peaks are placed first, and later ones stack upwards: 29,
  // 19, 9. The next would start at -1, outside the area, so it goes below the marker at 40 + 1 =
  // 41, and the fifth finds no place.
  const Case cases[] = {
      {"apart, each just above its marker", {{20, 50, 20, 10, 1}, {80, 60, 20, 10, 2}}, {39, 49}},
      {"a collision moves the lower peak's label up, whichever comes first",
       {{50, 50, 20, 10, 1}, {55, 50, 20, 10, 2}},
       {29, 39}},
      {"near the top the label goes below the marker", {{50, 5, 20, 10, 1}}, {6}},
      {"with no room left the lowest label is left out",
       {{50, 40, 20, 10, 4},
        {50, 40, 20, 10, 3},
        {50, 40, 20, 10, 2},
        {50, 40, 20, 10, 1},
        {50, 40, 20, 10, 0}},
       {29, 19, 9, 41, std::nullopt}},
      {"a label wider than the area is left out", {{50, 50, 120, 10, 1}}, {std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto placed = placePeakLabels(c.requests, area, 1);
    ASSERT_EQ(placed.size(), c.tops.size());
    for (std::size_t at = 0; at < placed.size(); ++at) {
      SCOPED_TRACE(at);
      // Has to be an ASSERT, because the lines below dereference both optionals.
      ASSERT_EQ(placed[at].has_value(), c.tops[at].has_value());
      if (!placed[at]) continue;
      EXPECT_EQ(placed[at]->top, *c.tops[at]);
      for (std::size_t other = 0; other < at; ++other) {
        if (placed[other]) {
          EXPECT_FALSE(overlap(*placed[at], *placed[other]));
        }
      }
    }
  }
}

TEST(PeakLabels, EdgesKeepTheLabelInsideHorizontally) {
  // Centred on their markers, the labels would span -8 to 12 and 89 to 109, so both have to be
  // shifted inwards.
  const auto placed = placePeakLabels({{2, 50, 20, 10, 1}, {99, 50, 20, 10, 1}}, area, 1);
  ASSERT_TRUE(placed[0] && placed[1]);
  EXPECT_EQ(placed[0]->left, 0);
  EXPECT_EQ(placed[1]->right, 100);
}

TEST(PeakLabels, ShowTheFilesValueAsPeaksListsIt) {
  struct Case {
    float wavelength;
    const char* text;
  };
  // 0.1f widened to double is 0.10000000149, so the text has to be made from the float's own
  // shortest form.
  const Case cases[] = {{1650.0f, "1650"}, {402.5f, "402.5"}, {0.1f, "0.1"}, {-3.25f, "-3.25"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(peakLabel(c.wavelength), c.text);
  }
}

}  // namespace
}  // namespace specrange::plot
