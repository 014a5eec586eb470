#pragma once

#include <cstdint>

#include "term/reply_scanner.h"
#include "term/terminal_takeover.h"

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

// What a placement does to the cursor's visibility.
enum class CursorVisibility { hide, show, keep };

// Where a placement left the cursor, and whether it is visible; all zero without the takeover.
struct CursorPlacement {
  int column = 0;
  int row = 0;
  bool visible = false;
  friend bool operator==(const CursorPlacement&, const CursorPlacement&) = default;
};

// The rows that placement accepts: 1 to a bottom row fixed the first time it is needed, from
// the height at that moment (25 for a height of 0). A later resize does not move it, which is
// how the takeover's end tells that the screen no longer matches the text rows.
class TextRows {
 public:
  int bottomRow(int height) {
    bottom_ = bottomRowIfFixedNow(height);
    return bottom_;
  }
  // The same without fixing it, for a look that must not decide it (a stop).
  int bottomRowIfFixedNow(int height) const {
    if (bottom_ != 0) return bottom_;
    return height == 0 ? 25 : height;
  }

 private:
  int bottom_ = 0;
};
TextRows& textRows();

// What the cursor operations need from the terminal; the takeover is the real one.
class CursorPort {
 public:
  virtual bool active() = 0;
  virtual CursorRecord& record() = 0;
  virtual int textBottomRow() = 0;
  // Sends the position query and waits for the terminal's reply (row, then column).
  virtual TerminalReply askPosition() = 0;
  // False when the terminal description lacks the capability.
  virtual bool send(Capability capability, int column, int row) = 0;
  // What was sent reaches the terminal now, not with whatever is written next.
  virtual void flush() = 0;
  virtual void lock() = 0;
  virtual void unlock() = 0;

 protected:
  ~CursorPort() = default;
};

class CursorControl {
 public:
  explicit CursorControl(CursorPort& port) : port_(port) {}

  ScreenSize screenSize();  // 80 x 24 without the takeover
  // The recorded position where it is exactly the terminal's (no need to ask); otherwise the
  // terminal's answer, or the recorded position when no answer comes. The record itself is
  // left alone.
  CursorPosition queryPosition();
  // A row or column of 0 means the current one. A row outside the text rows or a column
  // outside the width is refused, and the cursor is placed again where it is, with the
  // requested visibility.
  CursorPlacement place(int row, int column, CursorVisibility visibility);

 private:
  bool inRange(int row, int column);

  CursorPort& port_;
  bool visible_ = true;
};

// The process's cursor operations, on the taken-over terminal.
ScreenSize screenSize();
CursorPosition queryCursorPosition();
CursorPlacement placeCursor(int row, int column, CursorVisibility visibility);

}  // namespace specrange
