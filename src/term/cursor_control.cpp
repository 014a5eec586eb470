#include "term/cursor_control.h"

namespace specrange {

ScreenSize screenSize() { return {80, 24}; }
CursorPosition queryCursorPosition() { return {}; }
std::uint32_t placeCursor(int, int, int) { return 0; }

}  // namespace specrange
