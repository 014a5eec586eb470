/*
 * Checks the path from a spectrum's values to the columns of a drawing: a BinLayout assigns points
 * to bins, an EnvelopeReducer takes the values in stored order and keeps each bin's ends and
 * extremes, and mergeIntoColumns joins bins into columns. Most tests go through draw(), which
 * feeds the reducer in pieces, and compare the columns as text. Others drive the reducer directly,
 * for repeated values and for an axis narrower than the data. The order matters throughout,
 * because the reducer is told no point numbers.
 */
#include "plot/envelope_reduction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace specrange::plot {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// A column as text: "." when empty, else "left low..high right", after "~" when the line comes
// in from the filled column on its left.
std::string describe(const ColumnEnvelope& column) {
  if (!column.filled) return ".";
  const auto number = [](float value) {
    // to_string writes six decimals, so the zeros go first and then a bare point: 0.500000 becomes
    // 0.5 and 9.000000 becomes 9. The point stops the erasing, so 0.000000 still leaves a 0.
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    return text;
  };
  return std::string(column.joinsLeft ? "~" : "") + number(column.left) + " " + number(column.low) +
         ".." + number(column.high) + " " + number(column.right);
}

std::vector<std::string> describe(const std::vector<ColumnEnvelope>& columns) {
  std::vector<std::string> texts;
  for (const ColumnEnvelope& column : columns) texts.push_back(describe(column));
  return texts;
}

struct Grid {
  float start = 0;  // SWL
  float step = 1;   // INC
};

WavelengthOfPoint wavelengths(Grid grid) {
  return [grid](std::int64_t point) {
    return static_cast<float>(double{grid.start} + static_cast<double>(point) * double{grid.step});
  };
}

// Needs at least one point and finite ends, since the optional is read without a test. A single
// point at 0 is widened to -1..1, which is why it is drawn in the middle column.
AxisSpan extentOf(Grid grid, std::size_t points) {
  const float end = wavelengths(grid)(static_cast<std::int64_t>(points) - 1);
  return widenedIfDegenerate(*wavelengthExtent(grid.start, end));
}

// The file's values reduced to `bins` bins and drawn in `columns` columns.
std::vector<ColumnEnvelope> draw(const std::vector<float>& values, Grid grid, int bins, int columns,
                                 std::size_t piece = 1000) {
  const auto points = static_cast<std::int64_t>(values.size());
  const BinLayout layout =
      BinLayout::make(points, wavelengths(grid), extentOf(grid, values.size()), bins);
  EnvelopeReducer reducer(layout);
  const std::span<const float> all(values);
  // The reducer counts from the layout's first point, so the values before it must be skipped
  // here. The piece must not be zero or the loop would never advance.
  for (std::size_t at = static_cast<std::size_t>(layout.firstPoint()); at < all.size();
       at += piece) {
    reducer.add(all.subspan(at, std::min(piece, all.size() - at)));
  }
  return mergeIntoColumns(reducer.bins(), layout, columns);
}

// Three points at 0, 1, 2 over eight columns show the spreading: a column is 0.25 wide, so they
// land in 0, 4 and 8, and the last is pulled back into column 7. Their links remain although empty
// columns lie between, because no value is missing.
TEST(EnvelopeReduction, KeepsExtremesEndsAndGapsOfEachColumn) {
  struct Case {
    const char* name;
    std::vector<float> values;
    int columns;
    std::vector<std::string> expected;
  };
  // Eight points at 0..7 over four columns: 0-1, 2-3, 4-5, 6-7 (the axis end closes the last).
  const Case cases[] = {
      {"a single spike",
       {0, 0, 0, 9, 0, 0, 0, 0},
       4,
       {"0 0..0 0", "~0 0..9 9", "~0 0..0 0", "~0 0..0 0"}},
      {"a spike on a column boundary",
       {0, 0, 0, 0, 9, 0, 0, 0},
       4,
       {"0 0..0 0", "~0 0..0 0", "~9 0..9 0", "~0 0..0 0"}},
      {"a dip is kept as well as a spike",
       {5, 5, 5, -3, 5, 5, 5, 5},
       4,
       {"5 5..5 5", "~5 -3..5 -3", "~5 5..5 5", "~5 5..5 5"}},
      {"a flat line",
       std::vector<float>(100, 0.5f),
       5,
       {"0.5 0.5..0.5 0.5", "~0.5 0.5..0.5 0.5", "~0.5 0.5..0.5 0.5", "~0.5 0.5..0.5 0.5",
        "~0.5 0.5..0.5 0.5"}},
      {"a run of NaN empties a column and breaks the line on both sides",
       {1, nan, nan, nan, 2, 3, nan, 4},
       4,
       {"1 1..1 1", ".", "2 2..3 3", "4 4..4 4"}},
      {"infinities are gaps too",
       {1, 2, inf, 3, 4, -inf, 5, 6},
       4,
       {"1 1..2 2", "3 3..3 3", "~4 4..4 4", "5 5..6 6"}},
      {"a gap inside a column is too narrow to show",
       {1, nan, 3, 4, 5, 6, 7, 8},
       2,
       {"1 1..4 4", "~5 5..8 8"}},
      {"all NaN leaves nothing to draw", {nan, nan, nan, nan}, 2, {".", "."}},
      {"fewer points than columns spread out with their links",
       {1, 2, 3},
       8,
       {"1 1..1 1", ".", ".", ".", "~2 2..2 2", ".", ".", "~3 3..3 3"}},
      {"one point sits in the middle", {7}, 5, {".", ".", "7 7..7 7", ".", "."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every point its own bin, and a bin per column: both must draw the same.
    EXPECT_EQ(describe(draw(c.values, {}, 10000, c.columns)), c.expected);
    // Where the points outnumber the columns, the reducer itself now does the gathering that
    // merging did above.
    EXPECT_EQ(describe(draw(c.values, {}, c.columns, c.columns)), c.expected);
  }
}

TEST(EnvelopeReduction, AFallingGridDrawsTheSameAsTheRisingOne) {
  const std::vector<std::vector<float>> spectra = {
      {0, 0, 0, 9, 0, 0, 0, 0},
      {1, nan, nan, nan, 2, 3, nan, 4},
      {1, 2, 3},
      {nan, 5, 1, 2, 3, 4, 9, nan, 8, 7, 3},
  };
  for (const std::vector<float>& rising : spectra) {
    SCOPED_TRACE(testing::PrintToString(rising));
    const std::vector<float> falling(rising.rbegin(), rising.rend());
    // Reversed values on a grid from size - 1 down to 0 put each value at its old wavelength:
    // three values lie at 2, 1, 0. The reducer meets them backwards, so it has to exchange the
    // left and right ends and move the links.
    const Grid down{static_cast<float>(rising.size() - 1), -1};
    for (const int columns : {2, 3, 4, 16}) {
      for (const int bins : {columns, 10000}) {
        EXPECT_EQ(describe(draw(falling, down, bins, columns)),
                  describe(draw(rising, {}, bins, columns)))
            << columns << " columns, " << bins << " bins";
      }
    }
  }
}

TEST(EnvelopeReduction, PiecesOfAnyLengthGiveTheSameEnvelopes) {
  // The fixed seed gives the same values on each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::vector<float> values(5000);
  for (float& value : values) {
    value = std::uniform_real_distribution<float>(-1, 1)(random);
    if (random() % 50 == 0) value = nan;
  }
  const auto whole = describe(draw(values, {400, 0.25f}, 300, 120, values.size()));
  // A bin holds about 17 of the 5000 points, so pieces of 1 and 7 end inside bins and pieces of 64
  // run across several. Links and gaps must carry over from one call to the next.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{64}}) {
    EXPECT_EQ(describe(draw(values, {400, 0.25f}, 300, 120, piece)), whole) << piece;
  }
}

TEST(EnvelopeReduction, ARepeatedValueIsTheSameAsItsCopies) {
  const std::vector<float> start = {1, nan, 2};
  for (const float repeated : {0.0f, nan}) {
    SCOPED_TRACE(repeated);
    std::vector<float> copies = start;
    // Three values plus 37 copies make 40, and the closing 5 makes the 41 points of the layout;
    // addRepeated below must be given the same 37.
    copies.resize(40, repeated);
    copies.push_back(5);
    const BinLayout layout = BinLayout::make(41, wavelengths({}), {0, 40}, 7);
    EnvelopeReducer byCopies(layout);
    byCopies.add(copies);
    EnvelopeReducer byCount(layout);
    // Seven bins over 0..40 are about 5.7 wide, so the run of repeats begins inside the first bin
    // and ends inside the last, the two places where a shortcut for whole bins needs care.
    byCount.add(start);
    byCount.addRepeated(repeated, 37);
    byCount.add(5);
    EXPECT_EQ(describe(byCount.bins()), describe(byCopies.bins()));
  }
  // Two thousand million points of a short file's zeros take no time.
  const BinLayout huge = BinLayout::make(2'000'000'000, wavelengths({}), {0, 2e9}, 100);
  EnvelopeReducer reducer(huge);
  // One call has to fill all hundred bins; the last is linked because the run has no gap.
  reducer.addRepeated(0, 2'000'000'000);
  EXPECT_EQ(describe(reducer.bins()).back(), "~0 0..0 0");
}

TEST(EnvelopeReduction, NarrowPeaksSurviveAMillionPoints) {
  std::vector<float> values(1'000'000, 0.0f);
  // The first and last points test the ends of the axis, and 500'000 lies just past the middle:
  // 500000 / 999999 x 100 is slightly over 50, so it belongs to column 50 and must not leak into
  // 49.
  const std::size_t peaks[] = {0, 1234, 500'000, 999'999};
  for (const std::size_t peak : peaks) values[peak] = 1;
  const auto columns = draw(values, {}, 2000, 100, 4096);
  ValueExtent extent;
  extent.include(columns);
  EXPECT_EQ(extent.high, 1);
  for (const std::size_t peak : peaks) {
    const auto column =
        static_cast<std::size_t>(columnOf(static_cast<double>(peak), {0, 999'999}, 100));
    EXPECT_EQ(columns[column].high, 1) << peak;
  }
  EXPECT_EQ(columns[50].high, 1);
  EXPECT_EQ(columns[49].high, 0);
}

TEST(EnvelopeReduction, ValuesOutsideTheAxisAreLeftOut) {
  // Points at 0..9; the axis shows 2..5, so the reducer starts at point 2 and stops after 5.
  const BinLayout layout = BinLayout::make(10, wavelengths({}), {2, 5}, 100);
  ASSERT_EQ(layout.firstPoint(), 2);
  ASSERT_EQ(layout.endPoint(), 6);
  EnvelopeReducer reducer(layout);
  const std::vector<float> fromTheFirstShown = {12, 13, 14, 15, 16, 17, 18, 19};
  // Eight values are offered but the layout ends before point 6, so 12 to 15 are used and the rest
  // must be ignored without harm to the last bin.
  reducer.add(fromTheFirstShown);
  // Columns over 2..5 are 0.75 wide, so points 2, 3, 4 and 5 fall into columns 0 to 3, the last by
  // the closed end of the axis.
  EXPECT_EQ(describe(mergeIntoColumns(reducer.bins(), layout, 4)),
            (std::vector<std::string>{"12 12..12 12", "~13 13..13 13", "~14 14..14 14",
                                      "~15 15..15 15"}));
}

TEST(EnvelopeReduction, ColumnOfAPosition) {
  struct Case {
    double x;
    int column;
  };
  // Columns are 2.5 wide and own their left edge, so 2.5 is in column 1; only the last owns its
  // right edge too, which keeps 10 in column 3. Positions off the axis give -1 or the column
  // count, so a caller must check before indexing.
  const Case cases[] = {{-0.1, -1}, {0, 0}, {2.49, 0}, {2.5, 1}, {9.99, 3}, {10, 3}, {10.1, 4}};
  for (const Case& c : cases) EXPECT_EQ(columnOf(c.x, {0, 10}, 4), c.column) << c.x;
}

}  // namespace
}  // namespace specrange::plot
