#include "term/cursor_control.h"

#include <algorithm>
#include <cstdio>

#include "term/terminal_signals.h"

namespace specrange {
namespace {

constexpr ScreenSize sizeWithoutTakeover{80, 24};

class TakeoverCursorPort final : public CursorPort {
 public:
  bool active() override { return takeoverActive(); }
  CursorRecord& record() override { return cursorRecord(); }
  int textBottomRow() override { return textRows().bottomRow(cursorRecord().height); }
  TerminalReply askPosition() override {
    dropBufferedInput();
    return askTerminal(ControlString::cursorPositionQuery, answeredQueryWait)
        .value_or(TerminalReply{});
  }
  bool send(Capability capability, int column, int row) override {
    return sendCapability(capability, column, row) == 0;
  }
  void flush() override { std::fflush(stdout); }
  void lock() override { takeoverLock().lock(); }
  void unlock() override { takeoverLock().unlock(); }
};

// Released on every way out, so a query cannot leave the background thread locked out.
class PortLock {
 public:
  explicit PortLock(CursorPort& port) : port_(port) { port_.lock(); }
  ~PortLock() { port_.unlock(); }
  PortLock(const PortLock&) = delete;
  PortLock& operator=(const PortLock&) = delete;

 private:
  CursorPort& port_;
};

TextRows processTextRows;

CursorControl& processCursor() {
  static TakeoverCursorPort port;
  static CursorControl control(port);
  return control;
}

}  // namespace

TextRows& textRows() { return processTextRows; }

ScreenSize CursorControl::screenSize() {
  if (!port_.active()) return sizeWithoutTakeover;
  return {port_.record().width, port_.record().height};
}

CursorPosition CursorControl::queryPosition() {
  const CursorRecord& record = port_.record();
  if (!port_.active() || record.exact) return {record.column, record.row};
  TerminalReply reply;
  {
    PortLock lock(port_);
    reply = port_.askPosition();
  }
  if (reply.count < 2) return {record.column, record.row};
  return {reply.values[1], reply.values[0]};
}

bool CursorControl::inRange(int row, int column) {
  const bool rowFits = row == 0 || (row >= 1 && row <= port_.textBottomRow());
  const bool columnFits = column == 0 || (column >= 1 && column <= port_.record().width);
  return rowFits && columnFits;
}

CursorPlacement CursorControl::place(int row, int column, CursorVisibility visibility) {
  if (!inRange(row, column)) return place(0, 0, visibility);
  if (!port_.active()) return {};
  if (row == 0 || column == 0) {
    // Asked before the lock is taken: the query takes it too, and it is not recursive.
    const CursorPosition current = queryPosition();
    if (row == 0) row = current.row;
    if (column == 0) column = current.column;
  }
  {
    PortLock lock(port_);
    CursorRecord& record = port_.record();
    record.column = std::min(record.width, column);
    record.row = std::min(record.height, row);
    // A row below the screen (text rows fixed before the window shrank) is not where the
    // terminal puts the cursor, and without "cm" nothing moves at all.
    const bool moved = port_.send(Capability::cursorMotion, column - 1, row - 1);
    record.exact = moved && row <= record.height;
    if (visibility == CursorVisibility::hide) {
      port_.send(Capability::cursorInvisible, 0, 0);
      visible_ = false;
    } else if (visibility == CursorVisibility::show) {
      port_.send(Capability::cursorNormal, 0, 0);
      visible_ = true;
    }
    // The editor may wait for a key next, with nothing else written that would carry this.
    port_.flush();
  }
  return {column, row, visible_};
}

ScreenSize screenSize() {
  applyPendingTerminalChanges();
  return processCursor().screenSize();
}

CursorPosition queryCursorPosition() {
  applyPendingTerminalChanges();
  return processCursor().queryPosition();
}

CursorPlacement placeCursor(int row, int column, CursorVisibility visibility) {
  applyPendingTerminalChanges();
  return processCursor().place(row, column, visibility);
}

}  // namespace specrange
