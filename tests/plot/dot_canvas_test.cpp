/*
 * Checks that dots set on a DotCanvas come out as the right characters, colours and clipped lines.
 * Tests address dots through set() and line(), then read whole cells back through appendGlyph,
 * colour and empty, so every expectation also covers the mapping from dots to cells.
 */
#include "plot/dot_canvas.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace specrange::plot {
namespace {

std::string row(const DotCanvas& canvas, int rowIndex) {
  std::string text;
  for (int column = 0; column < canvas.columns(); ++column) {
    canvas.appendGlyph(text, column, rowIndex);
  }
  return text;
}

TEST(DotCanvas, EachDotHasItsBrailleBit) {
  struct Case {
    std::vector<std::pair<int, int>> dots;
    const char* glyph;
  };
  // The glyph is U+2800 plus one bit per dot, with y counted downwards. The upper three rows take
  // 1, 2, 4 on the left and 8, 16, 32 on the right; the bottom row has 64 and 128, so its pair
  // gives 28c0.
  const Case cases[] = {
      {{}, " "},
      {{{0, 0}}, "\u2801"},
      {{{0, 1}}, "\u2802"},
      {{{0, 2}}, "\u2804"},
      {{{1, 0}}, "\u2808"},
      {{{1, 1}}, "\u2810"},
      {{{1, 2}}, "\u2820"},
      {{{0, 3}}, "\u2840"},
      {{{1, 3}}, "\u2880"},
      {{{0, 3}, {1, 3}}, "\u28c0"},
      {{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 2}, {1, 3}}, "\u28ff"},
  };
  for (const Case& c : cases) {
    // A new canvas for each case is needed because dots add up within a cell.
    DotCanvas canvas(1, 1, CanvasGlyphs::braille);
    for (const auto& [x, y] : c.dots) canvas.set(x, y, 0);
    EXPECT_EQ(row(canvas, 0), c.glyph) << testing::PrintToString(c.dots);
  }
}

TEST(DotCanvas, AsciiCellsHoldTwoDots) {
  struct Case {
    std::vector<int> dotRows;
    const char* glyph;
  };
  const Case cases[] = {{{}, " "}, {{0}, "'"}, {{1}, "."}, {{0, 1}, ":"}};
  for (const Case& c : cases) {
    DotCanvas canvas(1, 1, CanvasGlyphs::ascii);
    for (const int y : c.dotRows) canvas.set(0, y, 0);
    EXPECT_EQ(row(canvas, 0), c.glyph) << testing::PrintToString(c.dotRows);
  }
}

TEST(DotCanvas, LinesSetEveryDotOnTheirWayAndClipAtTheEdges) {
  DotCanvas canvas(3, 1, CanvasGlyphs::ascii);  // 3 x 2 dots
  // The line climbs one row in three columns: at x = 0, 1, 2 it is at about 0.33, 0.67 and 1,
  // which round to rows 0, 1, 1.
  canvas.line(-4, -1, 5, 2, 0);                 // enters at the top left, leaves at the right
  EXPECT_EQ(row(canvas, 0), "'..");

  DotCanvas braille(2, 1, CanvasGlyphs::braille);  // 4 x 4 dots
  braille.line(0, 3, 3, 0, 0);                     // corner to corner
  EXPECT_EQ(row(braille, 0), "\u2860\u280a");
  braille.line(3, 3, 3, 3, 0);  // a line of one dot
  EXPECT_EQ(row(braille, 0), "\u2860\u288a");
}

TEST(DotCanvas, ACellTakesTheColourOfItsLastDot) {
  DotCanvas canvas(2, 1, CanvasGlyphs::braille);
  canvas.set(0, 0, 3);
  // Dots (0, 0) and (1, 1) share the first cell, which has room for one colour, so 5 replaces 3.
  canvas.set(1, 1, 5);
  EXPECT_EQ(canvas.colour(0, 0), 5);
  EXPECT_EQ(canvas.colour(1, 0), -1);
  EXPECT_TRUE(canvas.empty(1, 0));
}

}  // namespace
}  // namespace specrange::plot
