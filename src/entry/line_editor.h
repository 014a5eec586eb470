#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "term/cursor_control.h"

namespace specrange {

// Editing one typed line on a taken-over terminal. The editor keeps no picture of the screen:
// each key cycle asks the terminal where the cursor is and moves it only by absolute placement,
// with positions computed from the screen width. Every byte of the text takes one column.

// The terminal as the editor sees it; the real one is the takeover's, tests use a fake screen.
class EditorTerminal {
 public:
  virtual ~EditorTerminal() = default;
  virtual ScreenSize screenSize() = 0;
  virtual CursorPosition queryCursorPosition() = 0;
  virtual CursorPlacement placeCursor(int row, int column, CursorVisibility visibility) = 0;
  virtual bool keyWaiting() = 0;
  virtual std::string takeKeyString() = 0;
  virtual void writeBytes(std::string_view bytes) = 0;
  virtual void ringBell() = 0;
  virtual void
  pauseBeforeNextPoll() = 0;  // at most 25 ms on the real terminal, less if a key comes
  // False once keys no longer come one by one (the takeover has ended); the line then ends as
  // it stands, and its rest is the terminal's own line editing's.
  virtual bool keyByKey() = 0;
  // How often the process has gone on after a stop: others have written to the screen since.
  virtual unsigned resumes() = 0;
};

EditorTerminal& consoleEditorTerminal();

// The cell distance bytes after (before, for a negative distance) the given one, with text
// running on from the end of one row to the start of the next. A width below 1 counts as 1, so
// a terminal that reports no width cannot make the arithmetic divide by zero.
CursorPosition advancePosition(CursorPosition from, int distance, int width);

// Moves the cursor to the cell distance bytes away and gives that cell. The cell just below the
// bottom row is reached by writing an LF from the bottom-right cell, which scrolls the screen.
// A cell above the first row is not placed at all (row 0 would mean "the current row"); one
// below the screen is left to placeCursor, which refuses it. Either way the cursor stays put.
CursorPosition moveCursorBy(EditorTerminal& terminal, CursorPosition from, int distance,
                            ScreenSize screen);

class LineEditor {
 public:
  explicit LineEditor(EditorTerminal& terminal) : terminal_(terminal) {}
  // The edited text, once the user has pressed Enter. Nothing is kept from one line to the next.
  // The prompt is what stands before the line on the screen: after a stop and a continue the
  // line is drawn again below whatever the shell wrote meanwhile, prompt and all.
  std::string editLine(std::string_view initialText, std::string_view prompt = {});

 private:
  EditorTerminal& terminal_;
};

}  // namespace specrange
