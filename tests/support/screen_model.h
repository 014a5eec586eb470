#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "term/cursor_control.h"

namespace specrange::test {

// A W x H terminal with automatic margins, as the line editor meets it: a byte written in the
// last column leaves the cursor there until the next byte wraps it, LF arrives as CR LF (the
// output translation that the takeover leaves on), and the bottom row scrolls. Placements
// outside the screen are refused as the real cursor control refuses them. Rows that scroll off
// the top are kept, counted from the first row the screen ever showed, so that a test can read
// back the whole line.
class ScreenModel {
 public:
  ScreenModel(int width, int height) : width_(width), height_(height) {
    for (int i = 0; i < height; ++i) rows_.emplace_back(static_cast<std::size_t>(width), ' ');
  }

  void print(std::string_view bytes) {
    for (const char byte : bytes) put(byte);
  }
  void moveTo(CursorPosition cell) {
    column_ = cell.column;
    row_ = cell.row;
    wrapPending_ = false;
  }
  void setCell(CursorPosition cell, char byte) {
    rows_[static_cast<std::size_t>(scrolled_ + cell.row - 1)]
         [static_cast<std::size_t>(cell.column - 1)] = byte;
  }

  // A row or column of 0 keeps the current one. Returns false, and only applies the
  // visibility, for a cell outside the screen.
  bool place(int row, int column, CursorVisibility visibility) {
    const bool inside = row >= 0 && row <= height_ && column >= 0 && column <= width_;
    if (inside) {
      if (row != 0) row_ = row;
      if (column != 0) column_ = column;
      wrapPending_ = false;
    }
    if (visibility == CursorVisibility::hide) visible_ = false;
    if (visibility == CursorVisibility::show) visible_ = true;
    return inside;
  }
  // What a placement reports: column, row and visibility.
  CursorPlacement placement() const { return {column_, row_, visible_}; }

  CursorPosition cursor() const { return {column_, row_}; }
  CursorPosition absoluteCursor() const { return {column_, row_ + scrolled_}; }
  int scrolled() const { return scrolled_; }
  bool visible() const { return visible_; }
  void setVisible(bool visible) { visible_ = visible; }
  int width() const { return width_; }

  // The cells from an absolute cell to the end of everything shown, running on across rows.
  std::string cellsFrom(CursorPosition absolute) const {
    const auto firstRow = static_cast<std::size_t>(absolute.row - 1);
    std::string cells = rows_[firstRow].substr(static_cast<std::size_t>(absolute.column - 1));
    for (std::size_t row = firstRow + 1; row < rows_.size(); ++row) cells += rows_[row];
    return cells;
  }
  // The cells before an absolute cell, from the first cell ever shown.
  std::string cellsBefore(CursorPosition absolute) const {
    std::string cells;
    for (std::size_t row = 0; row < static_cast<std::size_t>(absolute.row); ++row) {
      cells += rows_[row];
    }
    return cells.substr(0, cells.size() - static_cast<std::size_t>(width_ - absolute.column + 1));
  }

 private:
  void put(char byte) {
    if (byte == '\n' || wrapPending_) {
      column_ = 1;
      nextRow();
      wrapPending_ = false;
      if (byte == '\n') return;
    }
    setCell({column_, row_}, byte);
    if (column_ == width_) {
      wrapPending_ = true;
    } else {
      ++column_;
    }
  }
  void nextRow() {
    if (row_ < height_) {
      ++row_;
      return;
    }
    ++scrolled_;
    rows_.emplace_back(static_cast<std::size_t>(width_), ' ');
  }

  int width_;
  int height_;
  int column_ = 1;
  int row_ = 1;
  bool wrapPending_ = false;
  bool visible_ = true;
  int scrolled_ = 0;
  std::vector<std::string> rows_;
};

}  // namespace specrange::test
