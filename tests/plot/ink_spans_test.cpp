/*
 * Checks how a line given as one value envelope per column becomes a vertical stretch of ink in
 * each column. The cases are written as short texts: point builds a column holding a single value,
 * and describe prints the resulting spans for comparison. The first test uses values directly as
 * heights, the second a scale that runs downwards.
 */
#include "plot/ink_spans.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace specrange::plot {
namespace {

ColumnEnvelope point(float value, bool joinsLeft) {
  return {value, value, value, value, true, joinsLeft};
}

// Each column's stretch as "top..bottom", or "." where the line does not pass.
std::vector<std::string> describe(const std::vector<InkSpan>& spans) {
  std::vector<std::string> texts;
  for (const InkSpan& span : spans) {
    const auto number = [](double value) {
      std::string text = std::to_string(value);
      // std::to_string writes six decimals: "0.500000" becomes "0.5", and "5.000000" becomes "5."
      // and then loses its point.
      text.erase(text.find_last_not_of('0') + 1);
      if (text.back() == '.') text.pop_back();
      return text;
    };
    texts.push_back(span.inked ? number(span.top) + ".." + number(span.bottom) : ".");
  }
  return texts;
}

TEST(InkSpans, EachColumnTakesItsExtremesAndTheLinksThatCrossIt) {
  const ColumnEnvelope empty;
  struct Case {
    const char* name;
    std::vector<ColumnEnvelope> columns;
    std::vector<std::string> spans;
  };
  // A link is cut halfway between neighbouring columns. From 0 in column 0 to 4 in column 4 it
  // rises 1 per column, so column 1 covers 0.5 to 1.5, while the end columns get half a step each.
  const Case cases[] = {
      {"a flat line", {point(5, false), point(5, true), point(5, true)}, {"5..5", "5..5", "5..5"}},
      {"a step shares the rise between the two columns",
       {point(0, false), point(4, true)},
       {"0..2", "2..4"}},
      {"a link over empty columns crosses each of them",
       {point(0, false), empty, empty, empty, point(4, true)},
       {"0..0.5", "0.5..1.5", "1.5..2.5", "2.5..3.5", "3.5..4"}},
      {"a gap leaves the columns between empty",
       {point(0, false), empty, point(4, false)},
       {"0..0", ".", "4..4"}},
      {"a column's own extremes",
       {point(1, false), {2, 2, -3, 9, true, true}, point(1, true)},
       {"1..1.5", "-3..9", "1..1.5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe(inkSpans(c.columns, [](float value) { return value; })), c.spans);
  }
}

TEST(InkSpans, HeightsGoThroughTheDevicesScale) {
  // Values up, pixels down: 0 at height 100, 1 at height 0.
  const std::vector<ColumnEnvelope> columns = {point(0, false), point(1, true)};
  // The link crosses the border at value 0.5, height 50. Top remains the smaller number although
  // the scale turns values upside down.
  EXPECT_EQ(describe(inkSpans(columns, [](float value) { return 100.0 - 100.0 * double{value}; })),
            (std::vector<std::string>{"50..100", "0..50"}));
}

}  // namespace
}  // namespace specrange::plot
