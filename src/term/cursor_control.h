#pragma once

#include <cstdint>

namespace specrange {

// The screen size, the cursor position query and cursor placement with visibility, as the line
// editor and the console output use them.

struct ScreenSize {
  int width = 0;
  int height = 0;
};
struct CursorPosition {
  int column = 0;
  int row = 0;
};

ScreenSize screenSize();  // 80 x 24 without the takeover
CursorPosition queryCursorPosition();

inline constexpr int hideCursor = 0;
inline constexpr int showCursor = 1;
inline constexpr int keepVisibility = -1;
inline constexpr std::uint32_t cursorVisibleBit = 0x10000;
// A row or column of 0 means the current one. The result holds the column placed in its low
// byte, the row in the next, and cursorVisibleBit when the cursor is visible; 0 without the
// takeover.
std::uint32_t placeCursor(int row, int column, int visibility);

}  // namespace specrange
