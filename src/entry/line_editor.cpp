#include "entry/line_editor.h"

#include <cstdint>
#include <utility>

#include "output/console_writer.h"
#include "term/key_codes.h"
#include "term/key_decoder.h"
#include "term/terminal_input.h"
#include "term/terminal_signals.h"
#include "term/terminal_takeover.h"

namespace specrange {
namespace {

// The editor's key values: a one-byte key string gives its byte; an extended key (0xFF and a
// scan code) gives scan code * 256 + 255, so it can never collide with a typed byte.
constexpr int extendedKey(int scanCode) { return scanCode * 256 + 255; }
constexpr int extendedKey(ScanCode scanCode) { return extendedKey(static_cast<int>(scanCode)); }

constexpr int backspaceKey = 8;  // the decoder delivers DEL as 8 too
constexpr int tabKey = 9;
constexpr int lineFeedKey = 10;
constexpr int enterKey = 13;
constexpr int escapeKey = 27;
constexpr int homeKey = extendedKey(ScanCode::home);
constexpr int upKey = extendedKey(ScanCode::up);
constexpr int leftKey = extendedKey(ScanCode::left);
constexpr int rightKey = extendedKey(ScanCode::right);
constexpr int endKey = extendedKey(ScanCode::end);
constexpr int downKey = extendedKey(ScanCode::down);
constexpr int deleteKey = extendedKey(ScanCode::del);
constexpr int firstTypedByte = 32;
constexpr int lastTypedByte = 255;
constexpr int tabStop = 8;  // counted in bytes of the text, not in screen columns

constexpr int pollMilliseconds = 25;

int keyValue(std::string_view keyString) {
  const auto byteAt = [keyString](std::size_t index) {
    return static_cast<int>(static_cast<unsigned char>(keyString[index]));
  };
  return keyString.size() >= 2 ? extendedKey(byteAt(1)) : byteAt(0);
}

int usableWidth(int width) { return width < 1 ? 1 : width; }

void placeAt(EditorTerminal& terminal, CursorPosition cell) {
  if (cell.row >= 1) terminal.placeCursor(cell.row, cell.column, CursorVisibility::keep);
}

// One line being edited: the state of the key cycles between the start and Enter.
class EditSession {
 public:
  EditSession(EditorTerminal& terminal, std::string_view initialText, std::string_view prompt)
      : terminal_(terminal), text_(initialText), prompt_(prompt) {}

  std::string run() {
    start();
    while (!keyCycle()) {
    }
    finish();
    return std::move(text_);
  }

 private:
  int length() const { return static_cast<int>(text_.size()); }
  std::size_t at(int index) const { return static_cast<std::size_t>(index); }
  void moveBy(int distance) { cursor_ = moveCursorBy(terminal_, cursor_, distance, screen_); }
  void hide() { terminal_.placeCursor(0, 0, CursorVisibility::hide); }
  void show() { terminal_.placeCursor(0, 0, CursorVisibility::show); }

  void start() {
    resumes_ = terminal_.resumes();
    screen_ = terminal_.screenSize();
    screen_.width = usableWidth(screen_.width);
    const CursorPlacement placed = terminal_.placeCursor(0, 0, CursorVisibility::keep);
    visibilityAtStart_ = placed.visible ? CursorVisibility::show : CursorVisibility::hide;
    hide();
    position_ = length();
    if (!text_.empty()) terminal_.writeBytes(text_);
    show();
  }

  bool resumed() const { return terminal_.resumes() != resumes_; }

  // One key: true when it was Enter.
  bool keyCycle() {
    if (resumed()) drawAgain();
    cursor_ = terminal_.queryCursorPosition();
    deleteCount_ = 0;
    insertion_.clear();
    while (!terminal_.keyWaiting()) {
      terminal_.pauseBeforeNextPoll();
      if (resumed()) return false;  // the next cycle draws the line again and waits on
    }
    const std::string key = terminal_.takeKeyString();
    if (key.empty()) return !terminal_.keyByKey();
    const int value = keyValue(key);
    act(value);
    if (deleteCount_ > 0 || !insertion_.empty()) {
      hide();
      if (deleteCount_ > 0) redrawDeletion();
      if (!insertion_.empty()) redrawInsertion();
    }
    show();
    return value == enterKey || value == lineFeedKey;
  }

  void act(int value) {
    switch (value) {
      case backspaceKey:
        if (position_ > 0) {
          moveBy(-1);
          --position_;
          deleteCount_ = 1;
        }
        break;
      case tabKey:
        insertion_.assign(at((position_ + tabStop) / tabStop * tabStop - position_), ' ');
        break;
      case escapeKey:
        moveBy(-position_);
        position_ = 0;
        deleteCount_ = length();
        break;
      case homeKey:
        moveBy(-position_);
        position_ = 0;
        break;
      case endKey:
        moveBy(length() - position_);
        position_ = length();
        break;
      case leftKey:
        if (position_ > 0) {
          moveBy(-1);
          --position_;
        }
        break;
      case rightKey:
        if (position_ < length()) {
          moveBy(1);
          ++position_;
        }
        break;
      case upKey:
        if (position_ >= screen_.width) {
          moveBy(-screen_.width);
          position_ -= screen_.width;
        }
        break;
      case downKey:
        if (position_ + screen_.width <= length()) {
          moveBy(screen_.width);
          position_ += screen_.width;
        }
        break;
      case deleteKey:
        if (position_ < length()) {
          deleteCount_ = 1;
        } else {
          terminal_.ringBell();
        }
        break;
      default:
        // Control bytes, Enter and the extended keys without a row above (Insert, the page
        // keys, the function keys) change nothing.
        if (value >= firstTypedByte && value <= lastTypedByte) {
          insertion_.assign(1, static_cast<char>(static_cast<unsigned char>(value)));
        }
        break;
    }
  }

  // The cursor stands on the first deleted byte: the rest of the text moves left over it, and
  // blanks wipe the cells that the shorter text no longer reaches.
  void redrawDeletion() {
    text_.erase(at(position_), at(deleteCount_));
    writeTail();
    terminal_.writeBytes(std::string(at(deleteCount_), ' '));
    placeAt(terminal_, cursor_);
  }

  void redrawInsertion() {
    const CursorPosition insertedAt = cursor_;
    const int count = static_cast<int>(insertion_.size());
    text_.insert(at(position_), insertion_);
    writeTail();
    cursor_ = terminal_.queryCursorPosition();
    const int written = length() - position_;
    // If the writing ran past the bottom row the terminal scrolled, and the cell where the
    // insertion began is no longer where it was; this happens at the end of the text too, when
    // a tab's spaces wrap below the bottom row. Only the end of the writing, as the terminal
    // reports it, still tells where the cursor belongs: after the last byte, or on it when that
    // byte took the last column (the wrap is still pending there).
    const CursorPosition end = advancePosition(insertedAt, written, screen_.width);
    const bool scrolled =
        end.row > screen_.height + 1 || (end.row == screen_.height + 1 && end.column > 1);
    if (scrolled) {
      moveBy((end.column == 1 ? 1 : 0) + count - written);
    } else {
      cursor_ = insertedAt;
      moveBy(count);
    }
    position_ += count;
  }

  // After a stop the shell has had the screen: the line starts afresh on a line of its own,
  // and the cursor goes to its place in the text.
  void drawAgain() {
    resumes_ = terminal_.resumes();
    screen_ = terminal_.screenSize();
    screen_.width = usableWidth(screen_.width);
    hide();
    if (terminal_.queryCursorPosition().column != 1) terminal_.writeBytes("\n");
    if (!prompt_.empty()) terminal_.writeBytes(prompt_);
    if (!text_.empty()) terminal_.writeBytes(text_);
    // The line began in column 1. Where it ends in the last column the terminal keeps the
    // cursor there until the next byte; the cell after the text is the next row's first.
    const int lineLength = static_cast<int>(prompt_.size() + text_.size());
    cursor_ = terminal_.queryCursorPosition();
    if (lineLength > 0 && lineLength % screen_.width == 0 && cursor_.column == screen_.width) {
      cursor_ = {1, cursor_.row + 1};
    }
    moveBy(position_ - length());
    show();
  }

  void writeTail() {
    if (position_ < length()) terminal_.writeBytes(std::string_view(text_).substr(at(position_)));
  }

  void finish() {
    cursor_ = terminal_.queryCursorPosition();
    moveBy(length() - position_);
    terminal_.placeCursor(0, 0, visibilityAtStart_);
  }

  EditorTerminal& terminal_;
  std::string text_;  // T; its size is L
  std::string prompt_;
  unsigned resumes_ = 0;   // the resumes seen when the line was last drawn
  int position_ = 0;       // P: where the next byte goes, 0 to L
  ScreenSize screen_;      // W and H, taken once at the start
  CursorPosition cursor_;  // X and Y, as last queried or computed
  int deleteCount_ = 0;    // D: bytes to delete at P in this cycle
  std::string insertion_;  // B: bytes to insert at P in this cycle; empty when none is pending
  CursorVisibility visibilityAtStart_ = CursorVisibility::show;  // V
};

// The takeover's terminal: keys from the key decoder, output through the console writer.
class ConsoleEditorTerminal final : public EditorTerminal {
 public:
  ScreenSize screenSize() override { return specrange::screenSize(); }
  CursorPosition queryCursorPosition() override { return specrange::queryCursorPosition(); }
  CursorPlacement placeCursor(int row, int column, CursorVisibility visibility) override {
    return specrange::placeCursor(row, column, visibility);
  }
  bool keyWaiting() override { return specrange::keyWaiting(); }
  std::string takeKeyString() override { return specrange::takeKeyString(); }
  void writeBytes(std::string_view bytes) override { specrange::writeBytes(bytes); }
  void ringBell() override { specrange::ringBell(); }
  bool keyByKey() override { return takeoverActive(); }
  unsigned resumes() override { return continuedCount(); }
  // A key that comes meanwhile ends the pause at once; so does a signal, which is harmless
  // here: the caller simply asks for a key again.
  void pauseBeforeNextPoll() override { waitForTerminalInput(pollMilliseconds); }
};

}  // namespace

EditorTerminal& consoleEditorTerminal() {
  static ConsoleEditorTerminal terminal;
  return terminal;
}

CursorPosition advancePosition(CursorPosition from, int distance, int width) {
  const std::int64_t columns = usableWidth(width);
  const std::int64_t index = std::int64_t{from.column} - 1 + distance;
  std::int64_t rows = index / columns;
  std::int64_t column = index % columns;
  if (column < 0) {  // round the division towards minus infinity
    column += columns;
    --rows;
  }
  return {static_cast<int>(column + 1), static_cast<int>(from.row + rows)};
}

CursorPosition moveCursorBy(EditorTerminal& terminal, CursorPosition from, int distance,
                            ScreenSize screen) {
  const int width = usableWidth(screen.width);
  const CursorPosition to = advancePosition(from, distance, width);
  if (to.column == 1 && to.row == screen.height + 1) {
    // With automatic margins the cursor cannot be placed below the last row; an LF from the
    // bottom-right cell scrolls, and the terminal's CR LF translation brings it to column 1.
    terminal.placeCursor(screen.height, width, CursorVisibility::keep);
    terminal.writeBytes("\n");
  } else {
    placeAt(terminal, to);
  }
  return to;
}

std::string LineEditor::editLine(std::string_view initialText, std::string_view prompt) {
  return EditSession(terminal_, initialText, prompt).run();
}

}  // namespace specrange
