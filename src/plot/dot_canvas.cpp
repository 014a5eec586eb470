#include "plot/dot_canvas.h"

#include <cstdlib>

namespace specrange::plot {

namespace {

// The bit of each dot of a Braille cell (U+2800 plus the bits), by row and then column: the
// first three rows are dots 1-3 and 4-6, the fourth row dots 7 and 8.
constexpr std::uint8_t brailleBits[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};

}  // namespace

DotCanvas::DotCanvas(int columns, int rows, CanvasGlyphs glyphs)
    : columns_(columns),
      rows_(rows),
      glyphs_(glyphs),
      dotsAcross_(glyphs == CanvasGlyphs::braille ? 2 : 1),
      dotsDown_(glyphs == CanvasGlyphs::braille ? 4 : 2),
      dots_(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 0),
      colours_(dots_.size(), -1) {}

void DotCanvas::set(int x, int y, int colour) {
  if (x < 0 || y < 0 || x >= dotColumns() || y >= dotRows()) return;
  const std::size_t cell = index(x / dotsAcross_, y / dotsDown_);
  const int across = x % dotsAcross_;
  const int down = y % dotsDown_;
  dots_[cell] |= glyphs_ == CanvasGlyphs::braille ? brailleBits[down][across]
                                                  : static_cast<std::uint8_t>(1 << down);
  colours_[cell] = static_cast<std::int16_t>(colour);
}

void DotCanvas::line(int x0, int y0, int x1, int y1, int colour) {
  // Bresenham's walk: every dot of the line, each step one dot across, down or both.
  const int dx = std::abs(x1 - x0);
  const int dy = -std::abs(y1 - y0);
  const int stepX = x0 < x1 ? 1 : -1;
  const int stepY = y0 < y1 ? 1 : -1;
  int error = dx + dy;
  for (;;) {
    set(x0, y0, colour);
    if (x0 == x1 && y0 == y1) return;
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x0 += stepX;
    }
    if (twice <= dx) {
      error += dx;
      y0 += stepY;
    }
  }
}

int DotCanvas::colour(int column, int row) const {
  const std::size_t cell = index(column, row);
  return dots_[cell] == 0 ? -1 : colours_[cell];
}

void DotCanvas::appendGlyph(std::string& text, int column, int row) const {
  const std::uint8_t dots = dots_[index(column, row)];
  if (dots == 0) {
    text += ' ';
  } else if (glyphs_ == CanvasGlyphs::ascii) {
    text += dots == 1 ? '\'' : dots == 2 ? '.' : ':';
  } else {
    // U+2800 + dots in UTF-8: E2, A0 + the top two bits, 80 + the low six.
    text += static_cast<char>(0xE2);
    text += static_cast<char>(0xA0 | (dots >> 6));
    text += static_cast<char>(0x80 | (dots & 0x3F));
  }
}

}  // namespace specrange::plot
