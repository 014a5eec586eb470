// The line editor's key handling and position arithmetic on small screens: 1 to 4 columns
// (and a terminal that reports 0), 1 to 6 rows, the prompt ending anywhere. The keys come
// from the fuzzer, with idle polls and empty key strings among them, and Enter after the last.
// The edited text must be what the keys make of it by the key table, and the screen, a model
// of a terminal with automatic margins that scrolls at the bottom, must show the prompt
// untouched, the text after it, blanks after the text, and the cursor after the text, as long
// as the start of the line has not scrolled off the top. The cursor must be visible whenever
// the editor waits for a key, and as it was at the start once the line ends. advancePosition
// must compose and stay within the row for any distance.
//
// Input: the reported width (modulo 5), the height, the start column and row, the cursor's
// visibility at the start, five bytes for advancePosition, then one byte per key (up to 256,
// see keyScript).

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "entry/line_editor.h"
#include "fuzz_input.h"
#include "property_check.h"
#include "support/screen_model.h"
#include "term/key_codes.h"

namespace specrange::fuzz {
namespace {

const std::string idlePoll = "<idle>";  // keyWaiting finds nothing once
const std::string enter = "\r";

// The screen model as the editor's terminal, reporting a width that may be 0 (the model then
// has one column). Everything before the start cell is the prompt.
class ModelTerminal final : public EditorTerminal {
 public:
  ModelTerminal(int reportedWidth, int height, CursorPosition start, bool visible)
      : reportedWidth_(reportedWidth),
        height_(height),
        model_(reportedWidth < 1 ? 1 : reportedWidth, height) {
    for (int row = 1; row <= height; ++row) {
      for (int column = 1; column <= model_.width(); ++column) {
        if (row < start.row || (row == start.row && column < start.column)) {
          model_.setCell({column, row}, 'p');
        }
      }
    }
    model_.moveTo(start);
    model_.setVisible(visible);
  }

  ScreenSize screenSize() override { return {reportedWidth_, height_}; }
  CursorPosition queryCursorPosition() override { return model_.cursor(); }
  CursorPlacement placeCursor(int row, int column, CursorVisibility visibility) override {
    model_.place(row, column, visibility);
    return model_.placement();
  }
  bool keyWaiting() override {
    check(model_.visible(), "the cursor is visible while the editor waits for a key");
    check(++polls_ < pollLimit, "the editor takes the keys it is given");
    if (keys.empty()) keys.push_back(enter);
    if (keys.front() != idlePoll) return true;
    keys.pop_front();
    return false;
  }
  std::string takeKeyString() override {
    std::string key = keys.front();
    keys.pop_front();
    return key;
  }
  void writeBytes(std::string_view bytes) override { model_.print(bytes); }
  void ringBell() override { ++bells; }
  void pauseBeforeNextPoll() override {}
  bool keyByKey() override { return true; }
  unsigned resumes() override { return 0; }

  // Rows counted from the first row the screen ever showed.
  CursorPosition absoluteCursor() const { return model_.absoluteCursor(); }
  int scrolled() const { return model_.scrolled(); }
  bool visible() const { return model_.visible(); }
  int width() const { return model_.width(); }
  std::string cellsFrom(CursorPosition absolute) const { return model_.cellsFrom(absolute); }
  std::string cellsBefore(CursorPosition absolute) const { return model_.cellsBefore(absolute); }

  std::deque<std::string> keys;
  int bells = 0;
  int pollLimit = 0;

 private:
  int reportedWidth_;
  int height_;
  test::ScreenModel model_;
  int polls_ = 0;
};

// The keys from fuzz bytes: 0 to 12 name the editing keys, 13 is an idle poll, 14 an empty key
// string, 15 an extended key whose scan code is the next byte, 16 a control byte (the next byte
// modulo 32), 17 to 31 the letters a to o, and 32 to 255 type themselves.
std::deque<std::string> keyScript(std::string_view bytes) {
  static const std::string named[] = {"\x08",
                                      "\t",
                                      "\x1B",
                                      keyStringFor(ScanCode::home),
                                      keyStringFor(ScanCode::end),
                                      keyStringFor(ScanCode::left),
                                      keyStringFor(ScanCode::right),
                                      keyStringFor(ScanCode::up),
                                      keyStringFor(ScanCode::down),
                                      keyStringFor(ScanCode::del),
                                      keyStringFor(ScanCode::insert),
                                      keyStringFor(ScanCode::pageUp),
                                      keyStringFor(ScanCode::f1)};
  std::deque<std::string> keys;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    const auto next = [&]() -> char { return i + 1 < bytes.size() ? bytes[++i] : '\0'; };
    if (byte <= 12) {
      keys.push_back(named[byte]);
    } else if (byte == 13) {
      keys.push_back(idlePoll);
    } else if (byte == 14) {
      keys.emplace_back();
    } else if (byte == 15) {
      keys.push_back(std::string("\xFF") + next());
    } else if (byte == 16) {
      keys.emplace_back(1, static_cast<char>(static_cast<unsigned char>(next()) % 32));
    } else if (byte <= 31) {
      keys.emplace_back(1, static_cast<char>('a' + (byte - 17)));
    } else {
      keys.emplace_back(1, static_cast<char>(byte));
    }
  }
  return keys;
}

// The text the keys make, by the key table alone: no screen, no cursor.
struct TypedLine {
  std::string text;
  int position = 0;
  int bells = 0;

  // False once the key is Enter.
  bool apply(std::string_view key, int width) {
    if (key.empty() || key == idlePoll) return true;
    const int value = key.size() >= 2 ? static_cast<unsigned char>(key[1]) * 256 + 255
                                      : static_cast<unsigned char>(key[0]);
    const int length = static_cast<int>(text.size());
    const auto at = static_cast<std::size_t>(position);
    switch (value) {
      case 8:
        if (position > 0) text.erase(static_cast<std::size_t>(--position), 1);
        break;
      case 9: insert(std::string(static_cast<std::size_t>(8 - position % 8), ' ')); break;
      case 27:
        text.clear();
        position = 0;
        break;
      case 0x47FF: position = 0; break;
      case 0x4FFF: position = length; break;
      case 0x4BFF:
        if (position > 0) --position;
        break;
      case 0x4DFF:
        if (position < length) ++position;
        break;
      case 0x48FF:
        if (position >= width) position -= width;
        break;
      case 0x50FF:
        if (position + width <= length) position += width;
        break;
      case 0x53FF:
        if (position < length) {
          text.erase(at, 1);
        } else {
          ++bells;
        }
        break;
      case 10:
      case 13: return false;
      default:
        if (value >= 32 && value <= 255) insert(std::string(1, static_cast<char>(value)));
        break;
    }
    return true;
  }
  void insert(const std::string& bytes) {
    text.insert(static_cast<std::size_t>(position), bytes);
    position += static_cast<int>(bytes.size());
  }
};

void checkAdvancePosition(FuzzInput& input) {
  const int width = 1 + input.takeByte() % 4;
  const CursorPosition from{1 + input.takeByte() % width, input.takeByte() % 8};
  const int first = static_cast<std::int8_t>(input.takeByte()) * 3;
  const int second = static_cast<std::int8_t>(input.takeByte());
  const CursorPosition once = advancePosition(from, first + second, width);
  const CursorPosition twice = advancePosition(advancePosition(from, first, width), second, width);
  check(once.column == twice.column && once.row == twice.row, "advancing composes");
  check(once.column >= 1 && once.column <= width, "a column stays within the width");
  const int index = (from.column - 1) + (first + second);
  check((once.row - from.row) * width + (once.column - 1) == index,
        "advancing counts cells row after row");
}

}  // namespace
}  // namespace specrange::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace specrange;
  using namespace specrange::fuzz;
  FuzzInput input(data, size);
  const int reportedWidth = input.takeByte() % 5;
  const int width = reportedWidth < 1 ? 1 : reportedWidth;
  const int height = 1 + input.takeByte() % 6;
  const CursorPosition start{1 + input.takeByte() % width, 1 + input.takeByte() % height};
  const bool visibleAtStart = (input.takeByte() & 1) == 0;
  checkAdvancePosition(input);

  ModelTerminal terminal(reportedWidth, height, start, visibleAtStart);
  // Longer lines only scroll the start of the line off these screens.
  terminal.keys = keyScript(input.rest().substr(0, 256));
  terminal.pollLimit = static_cast<int>(terminal.keys.size()) + 2;
  TypedLine expected;
  for (const std::string& key : terminal.keys) {
    if (!expected.apply(key, width)) break;
  }
  const CursorPosition startAbsolute = terminal.absoluteCursor();
  const std::string prompt = terminal.cellsBefore(startAbsolute);

  const std::string text = LineEditor(terminal).editLine("");

  check(text == expected.text, "the text is what the keys make of it",
        visible(expected.text) + " expected, got " + visible(text));
  for (const char byte : text) {
    check(static_cast<unsigned char>(byte) >= 32, "the text holds no control bytes");
  }
  check(terminal.bells == expected.bells, "the bell rings for Delete at the end, and only then");
  check(terminal.visible() == visibleAtStart, "the cursor's visibility is put back");

  if (startAbsolute.row <= terminal.scrolled()) return 0;  // the line's start scrolled off
  check(terminal.cellsBefore(startAbsolute) == prompt, "the prompt is left as it was");
  const std::string cells = terminal.cellsFrom(startAbsolute);
  const std::string shown = cells.substr(0, text.size());
  check(shown == text, "the screen shows the text after the prompt",
        visible(text) + " shown as " + visible(shown));
  check(cells.find_first_not_of(' ', text.size()) == std::string::npos,
        "only blanks follow the text");
  const CursorPosition end = advancePosition(startAbsolute, static_cast<int>(text.size()), width);
  const CursorPosition cursor = terminal.absoluteCursor();
  check(cursor.column == end.column && cursor.row == end.row,
        "the cursor stands after the text once the line ends");
  return 0;
}
