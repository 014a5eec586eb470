#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace specrange::plot {

// A grid of character cells that is drawn on in dots: Braille cells of 2 x 4 dots each, or,
// where the terminal cannot show Braille, plain ASCII cells of 1 x 2 dots (' . and :). Each cell
// takes the colour of the last dot set in it.
enum class CanvasGlyphs { braille, ascii };

class DotCanvas {
 public:
  DotCanvas(int columns, int rows, CanvasGlyphs glyphs);

  int columns() const { return columns_; }
  int rows() const { return rows_; }
  int dotColumns() const { return columns_ * dotsAcross_; }
  int dotRows() const { return rows_ * dotsDown_; }

  // Dots outside the canvas are left out, so lines may run off its edges.
  void set(int x, int y, int colour);
  void line(int x0, int y0, int x1, int y1, int colour);

  bool empty(int column, int row) const { return dots_[index(column, row)] == 0; }
  // The colour of the cell's last dot, or -1 for an empty cell.
  int colour(int column, int row) const;
  // The cell's character (a space when empty), as UTF-8 for Braille.
  void appendGlyph(std::string& text, int column, int row) const;

 private:
  std::size_t index(int column, int row) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
           static_cast<std::size_t>(column);
  }

  int columns_;
  int rows_;
  CanvasGlyphs glyphs_;
  int dotsAcross_;
  int dotsDown_;
  std::vector<std::uint8_t> dots_;
  std::vector<std::int16_t> colours_;
};

}  // namespace specrange::plot
