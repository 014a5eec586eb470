/*
 * Hands back the initial text and the starting cursor position unchanged.
 */
#include "input/line_editor.h"

namespace specrange {

CursorPosition advancePosition(CursorPosition from, int, int) { return from; }
std::string LineEditor::editLine(std::string_view initialText) { return std::string(initialText); }

}  // namespace specrange
