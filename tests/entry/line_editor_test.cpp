#include "entry/line_editor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "support/screen_model.h"
#include "term/key_codes.h"

namespace specrange {
namespace {

// Key strings as the key decoder hands them over.
const std::string up = keyStringFor(ScanCode::up);
const std::string down = keyStringFor(ScanCode::down);
const std::string left = keyStringFor(ScanCode::left);
const std::string right = keyStringFor(ScanCode::right);
const std::string home = keyStringFor(ScanCode::home);
const std::string end = keyStringFor(ScanCode::end);
const std::string del = keyStringFor(ScanCode::del);
const std::string insertKey = keyStringFor(ScanCode::insert);
const std::string pageUp = keyStringFor(ScanCode::pageUp);
const std::string pageDown = keyStringFor(ScanCode::pageDown);
const std::string f1 = keyStringFor(ScanCode::f1);
const std::string f10 = keyStringFor(ScanCode::f10);
const std::string backspace = "\x08";
const std::string tab = "\t";
const std::string escape = "\x1B";
const std::string enter = "\r";
// Not a key: one poll of the fake finds nothing waiting.
const std::string idlePoll = "<idle>";
// Not a key: the takeover ends here, and no key comes one by one any more.
const std::string takeoverEnds = "<takeover ends>";
// Not a key: the process is stopped here, the shell writes a line, and the process goes on.
const std::string stoppedAndResumed = "<stopped and resumed>";

std::string times(int count, std::string_view key) {
  std::string keys;
  for (int i = 0; i < count; ++i) keys += key;
  return keys;
}

// A part that starts with 0xFF and has more bytes is a run of extended keys; the idle marker and
// the empty string are one entry each; any other part is typed byte by byte (so a typed 0xFF
// byte is a part of its own).
std::vector<std::string> keys(std::initializer_list<std::string_view> parts) {
  std::vector<std::string> result;
  for (std::string_view part : parts) {
    if (part.empty() || part == idlePoll || part == takeoverEnds || part == stoppedAndResumed) {
      result.emplace_back(part);
    } else if (part.size() >= 2 && part[0] == '\xFF') {
      for (std::size_t i = 0; i + 1 < part.size(); i += 2) result.emplace_back(part.substr(i, 2));
    } else {
      for (char byte : part) result.emplace_back(1, byte);
    }
  }
  return result;
}

// The screen model as the editor's terminal: it answers position queries from the model's
// cursor and records what the editor did.
class FakeScreen final : public EditorTerminal {
 public:
  FakeScreen(int width, int height) : reported{width, height}, model_(width, height) {}

  // Test setup and inspection, outside the records.
  void print(std::string_view bytes) { model_.print(bytes); }
  void moveTo(CursorPosition cell) { model_.moveTo(cell); }
  CursorPosition cursor() const { return model_.cursor(); }
  CursorPosition absoluteCursor() const { return model_.absoluteCursor(); }
  int scrolled() const { return model_.scrolled(); }
  bool visible() const { return model_.visible(); }
  std::string cellsFrom(CursorPosition absolute) const { return model_.cellsFrom(absolute); }

  ScreenSize screenSize() override { return reported; }
  CursorPosition queryCursorPosition() override {
    ++queries;
    return cursor();
  }
  CursorPlacement placeCursor(int row, int column, CursorVisibility visibility) override {
    if (!model_.place(row, column, visibility)) ++refusedPlacements;
    return model_.placement();
  }
  bool keyWaiting() override {
    if (!model_.visible()) ++pollsWhileHidden;
    if (!keysToType.empty() && keysToType.front() == stoppedAndResumed) {
      keysToType.pop_front();
      print(shellLine);
      ++resumed;
      return false;
    }
    if (!keysToType.empty() && keysToType.front() != idlePoll) return true;
    if (!keysToType.empty()) keysToType.pop_front();
    ++emptyPolls;
    return false;
  }
  std::string takeKeyString() override {
    if (keysToType.empty()) return {};
    std::string key = keysToType.front();
    keysToType.pop_front();
    if (key == takeoverEnds) {
      takenOver = false;
      return {};
    }
    return key;
  }
  bool keyByKey() override { return takenOver; }
  unsigned resumes() override { return resumed; }
  void writeBytes(std::string_view bytes) override {
    writes.emplace_back(bytes);
    print(bytes);
  }
  void ringBell() override { ++bells; }
  void pauseBeforeNextPoll() override {
    ++pauses;
    if (keysToType.empty()) {
      ADD_FAILURE() << "the editor still waits after the last key";
      keysToType.push_back(enter);
    }
  }

  ScreenSize reported;  // what screenSize answers; the real size unless a test lies
  bool takenOver = true;
  unsigned resumed = 0;
  std::string shellLine = "\n$ fg\n";  // what the shell writes while the process is stopped
  std::deque<std::string> keysToType;
  std::vector<std::string> writes;
  int bells = 0;
  int queries = 0;
  int refusedPlacements = 0;
  int emptyPolls = 0;
  int pauses = 0;
  int pollsWhileHidden = 0;

 private:
  test::ScreenModel model_;
};

std::string show(const std::string& bytes) { return ::testing::PrintToString(bytes); }

TEST(AdvancePosition, RunsOnAcrossRowsBothWays) {
  struct Case {
    CursorPosition from;
    int distance;
    int width;
    CursorPosition expected;
  };
  const Case cases[] = {
      {{5, 3}, 0, 80, {5, 3}},
      {{80, 1}, 1, 80, {1, 2}},   // column W to the start of the next row
      {{1, 2}, -1, 80, {80, 1}},  // column 1 back to column W of the row above
      {{5, 3}, -80, 80, {5, 2}},
      {{5, 3}, -165, 80, {80, 0}},  // several rows back, above the screen
      {{1, 1}, 160, 80, {1, 3}},
      {{3, 4}, -13, 10, {10, 2}},
      {{10, 24}, 1, 10, {1, 25}},  // just below a 24-row screen
      {{1, 1}, 3, 1, {1, 4}},
      {{1, 1}, 3, 0, {1, 4}},  // a width of 0 counts as 1
      {{1, 5}, -2, 0, {1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "(" << c.from.column << "," << c.from.row << ") by "
                                      << c.distance << " width " << c.width);
    const CursorPosition to = advancePosition(c.from, c.distance, c.width);
    EXPECT_EQ(to.column, c.expected.column);
    EXPECT_EQ(to.row, c.expected.row);
  }
}

TEST(MoveCursorBy, PlacesTheCellScrollsBelowTheBottomRowAndStaysOffScreen) {
  struct Case {
    CursorPosition from;
    int distance;
    CursorPosition computed;
    CursorPosition cursor;  // where the screen's cursor is afterwards
    int scrolled;
    std::vector<std::string> writes;
  };
  // A 10 x 4 screen.
  const Case cases[] = {
      {{3, 2}, -5, {8, 1}, {8, 1}, 0, {}},
      {{10, 2}, 1, {1, 3}, {1, 3}, 0, {}},
      {{3, 4}, 17, {10, 5}, {3, 4}, 0, {}},     // below the screen: refused, stays
      {{10, 4}, 1, {1, 5}, {1, 4}, 1, {"\n"}},  // bottom right: an LF scrolls
      {{4, 3}, 17, {1, 5}, {1, 4}, 1, {"\n"}},
      {{3, 1}, -5, {8, 0}, {3, 1}, 0, {}},  // above the screen: stays
      {{3, 1}, -25, {8, -2}, {3, 1}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "(" << c.from.column << "," << c.from.row << ") by " << c.distance);
    FakeScreen screen(10, 4);
    screen.moveTo(c.from);
    const CursorPosition computed = moveCursorBy(screen, c.from, c.distance, {10, 4});
    EXPECT_EQ(computed.column, c.computed.column);
    EXPECT_EQ(computed.row, c.computed.row);
    EXPECT_EQ(screen.cursor().column, c.cursor.column);
    EXPECT_EQ(screen.cursor().row, c.cursor.row);
    EXPECT_EQ(screen.scrolled(), c.scrolled);
    EXPECT_EQ(screen.writes, c.writes);
  }
}

struct Edited {
  std::string text;
  CursorPosition start;  // absolute cell of the first byte of the text
};

Edited edit(FakeScreen& screen, std::string_view prompt, const std::vector<std::string>& typed) {
  screen.print(prompt);
  const CursorPosition start = screen.absoluteCursor();
  screen.keysToType.assign(typed.begin(), typed.end());
  screen.keysToType.push_back(enter);
  return {LineEditor(screen).editLine("", prompt), start};
}

// Whatever the keys did, the screen must show exactly the text after the prompt with nothing
// behind it, and before the line end the cursor must stand in the cell after the text.
void expectShown(const FakeScreen& screen, const Edited& edited, int width) {
  const std::string cells = screen.cellsFrom(edited.start);
  ASSERT_GE(cells.size(), edited.text.size());
  EXPECT_EQ(show(cells.substr(0, edited.text.size())), show(edited.text));
  EXPECT_EQ(cells.find_first_not_of(' ', edited.text.size()), std::string::npos)
      << "left on screen: " << show(cells.substr(edited.text.size()));
  const int after = edited.start.column - 1 + static_cast<int>(edited.text.size());
  EXPECT_EQ(screen.absoluteCursor().column, after % width + 1);
  EXPECT_EQ(screen.absoluteCursor().row, edited.start.row + after / width);
  EXPECT_TRUE(screen.keysToType.empty()) << screen.keysToType.size() << " keys not taken";
}

struct EditCase {
  const char* name;
  std::vector<std::string> typed;
  std::string text;
  int bells = 0;
  int width = 80;
  int height = 24;
  CursorPosition promptAt = {1, 1};
};

TEST(LineEditor, KeysEditTheTextAndTheScreenShowsIt) {
  const std::string hundred(100, 'a');
  const EditCase cases[] = {
      {"insert before the text", keys({"ab", left, left, "x"}), "xab"},
      {"backspace at 0", keys({backspace}), ""},
      {"left at 0", keys({left, "a"}), "a"},
      {"backspace in the middle", keys({"abcd", left, backspace}), "abd"},
      {"delete at the end", keys({"ab", del}), "ab", 1},
      {"delete in the middle", keys({"abcd", left, left, del}), "abd"},
      {"home then delete", keys({"abcd", home, del}), "bcd"},
      {"end after home", keys({"abcd", home, end, "e"}), "abcde"},
      {"right stops at the end", keys({"ab", left, right, right, "c"}), "abc"},
      {"tab at 0", keys({tab}), std::string(8, ' ')},
      {"tab at 3", keys({"abc", tab}), "abc" + std::string(5, ' ')},
      {"tab at 8", keys({"abcdefgh", tab}), "abcdefgh" + std::string(8, ' ')},
      {"tab in the middle", keys({"abcdef", home, times(3, right), tab}), "abc     def"},
      {"escape blanks the text", keys({"abc", left, escape}), ""},
      {"escape then typing", keys({"abc", escape, "z"}), "z"},
      {"escape on no text", keys({escape, "a"}), "a"},
      {"8-bit bytes", keys({"\xC3\xA9", "\xFF", "a"}),
       "\xC3\xA9\xFF"
       "a"},
      {"control bytes and unused keys",
       keys({"a", "\x04\x01\x1F\x1C\x0B", insertKey, pageUp, pageDown, f1, f10, "b"}), "ab"},
      {"a key that vanished", keys({"a", "", "b"}), "ab"},
      {"up from 90",
       keys({hundred, times(10, left), up, "#"}),
       hundred.substr(0, 10) + "#" + hundred.substr(10),
       0,
       80,
       24,
       {1, 1}},
      {"down from 10",
       keys({hundred, home, times(10, right), down, "#"}),
       hundred.substr(0, 90) + "#" + hundred.substr(90),
       0,
       80,
       24,
       {1, 1}},
      {"down from 30 cannot",
       keys({hundred, home, times(30, right), down, "#"}),
       hundred.substr(0, 30) + "#" + hundred.substr(30),
       0,
       80,
       24,
       {1, 1}},
      {"up from exactly W",
       keys({hundred, home, times(80, right), up, "#"}),
       "#" + hundred,
       0,
       80,
       24,
       {1, 1}},
      {"down to exactly L",
       keys({hundred, home, times(20, right), down, "#"}),
       hundred + "#",
       0,
       80,
       24,
       {1, 1}},
      {"up from 30 cannot",
       keys({hundred, home, times(30, right), up, "#"}),
       hundred.substr(0, 30) + "#" + hundred.substr(30),
       0,
       80,
       24,
       {1, 1}},
      // 15 bytes from column 5 of row 2 end in row 3; the second insertion pushes the tail
      // past the bottom right, the screen scrolls, and the next byte must still land after it.
      {"insertion in the middle that scrolls",
       keys({"abcdefghijklmno", home, right, right, "X", "Y", "Z"}),
       "abXYZcdefghijklmno",
       0,
       10,
       3,
       {1, 2}},
      {"tab at the end past the bottom right",
       keys({"ab", tab, "c"}),
       "ab" + std::string(6, ' ') + "c",
       0,
       10,
       3,
       {1, 3}},
      {"deletions on a wrapped line",
       keys({"abcdefghijklmnopq", home, times(8, right), del, backspace, end, backspace}),
       "abcdefgjklmnop",
       0,
       10,
       4,
       {1, 1}},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeScreen screen(c.width, c.height);
    screen.moveTo(c.promptAt);
    const Edited edited = edit(screen, "ok? ", c.typed);
    EXPECT_EQ(show(edited.text), show(c.text));
    EXPECT_EQ(screen.bells, c.bells);
    expectShown(screen, edited, c.width);
  }
}

TEST(LineEditor, BackspaceAndLeftAtTheStartAreSilent) {
  FakeScreen screen(80, 24);
  const Edited edited = edit(screen, "ok? ", keys({backspace, left, backspace}));
  EXPECT_EQ(edited.text, "");
  EXPECT_TRUE(screen.writes.empty());
  EXPECT_EQ(screen.bells, 0);
  EXPECT_EQ(screen.cursor().column, 5);
}

TEST(LineEditor, EscapeBlanksTheCellsAndReturnsTheCursorAfterThePrompt) {
  FakeScreen screen(80, 24);
  const Edited edited = edit(screen, "ok? ", keys({"abc", left, escape}));
  EXPECT_EQ(edited.text, "");
  EXPECT_EQ(screen.cellsFrom({1, 1}).substr(0, 8), "ok?     ");
  EXPECT_EQ(screen.cursor().column, 5);
  EXPECT_EQ(screen.cursor().row, 1);
}

TEST(LineEditor, AByteTypedInTheLastCellScrollsByOneLineEnd) {
  FakeScreen screen(10, 3);
  screen.moveTo({1, 3});
  const Edited edited = edit(screen, "ok? ", keys({"abcdef", "g"}));
  EXPECT_EQ(edited.text, "abcdefg");
  const std::vector<std::string> expected = {"a", "b", "c", "d", "e", "f", "\n", "g"};
  EXPECT_EQ(screen.writes, expected);
  EXPECT_EQ(screen.scrolled(), 1);
  EXPECT_EQ(screen.cursor().column, 2);
  EXPECT_EQ(screen.cursor().row, 3);
  expectShown(screen, edited, 10);
}

TEST(LineEditor, EitherEnterByteEndsTheLineAndLeavesLaterKeys) {
  for (const std::string& enterByte : {std::string("\r"), std::string("\n")}) {
    SCOPED_TRACE(show(enterByte));
    FakeScreen screen(80, 24);
    screen.keysToType.assign({"a", "b", enterByte, "c", "d"});
    EXPECT_EQ(LineEditor(screen).editLine(""), "ab");
    EXPECT_EQ(screen.keysToType.size(), 2u);
    EXPECT_EQ(screen.writes, (std::vector<std::string>{"a", "b"}));
  }
}

TEST(LineEditor, WaitsByPausingBetweenPollsWithTheCursorShown) {
  FakeScreen screen(80, 24);
  screen.placeCursor(0, 0, CursorVisibility::hide);
  screen.keysToType.assign({idlePoll, idlePoll, "a", idlePoll, "b", enter});
  EXPECT_EQ(LineEditor(screen).editLine(""), "ab");
  EXPECT_EQ(screen.emptyPolls, 3);
  EXPECT_EQ(screen.pauses, 3);
  EXPECT_EQ(screen.pollsWhileHidden, 0);
}

// Without the takeover a key check finds a key whenever standard input is not at its end, and
// taking it gives nothing: the editor must end the line instead of asking again for ever.
TEST(LineEditor, EndsTheLineAsItStandsWhenTheTakeoverEnds) {
  FakeScreen screen(80, 24);
  screen.keysToType.assign({"a", "b", takeoverEnds, "c"});
  EXPECT_EQ(LineEditor(screen).editLine(""), "ab");
  EXPECT_EQ(screen.pauses, 0);
  EXPECT_EQ(screen.keysToType.size(), 1u);
}

// The shell wrote while the process was stopped: the line is drawn again below, the cursor at
// its place in the text, and editing goes on there.
TEST(LineEditor, AfterAStopTheLineIsDrawnAgainBelowWhatTheShellWrote) {
  struct Case {
    const char* name;
    std::vector<std::string> typed;
    std::string text;
    std::string shellLine;
    int width = 20;
    int height = 6;
    int redrawnRow;  // where the line is drawn again
  };
  const Case cases[] = {
      {"cursor inside the text", keys({"abc", left, stoppedAndResumed, "x"}), "abxc", "\n$ fg\n",
       20, 6, 3},
      {"shell leaves the cursor inside a row", keys({"abc", stoppedAndResumed, "d"}), "abcd",
       "\n$ fg", 20, 6, 3},
      {"a wrapped line from its start",
       keys({"0123456789abcdefg", home, right, stoppedAndResumed, backspace}), "123456789abcdefg",
       "\n$ fg\n", 10, 6, 3},
      {"the line fills its last row exactly", keys({"abcdef", stoppedAndResumed, "g"}), "abcdefg",
       "\n$ fg\n", 10, 4, 3},
      {"at the bottom the screen scrolls", keys({"ab", stoppedAndResumed, "c"}), "abc",
       "\n1\n2\n3\n4\n5\n$ fg\n", 20, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeScreen screen(c.width, c.height);
    screen.shellLine = c.shellLine;
    const Edited edited = edit(screen, "ok? ", c.typed);
    EXPECT_EQ(show(edited.text), show(c.text));
    const int scrolled = screen.scrolled();
    const CursorPosition redrawn = {1, c.redrawnRow + scrolled};
    Edited again{edited.text, {5, redrawn.row}};
    EXPECT_EQ(screen.cellsFrom(redrawn).substr(0, 4), "ok? ");
    expectShown(screen, again, c.width);
  }
}

TEST(LineEditor, RestoresTheVisibilityFoundAtTheStart) {
  for (const bool visibleAtStart : {true, false}) {
    SCOPED_TRACE(visibleAtStart);
    FakeScreen screen(80, 24);
    screen.placeCursor(0, 0, visibleAtStart ? CursorVisibility::show : CursorVisibility::hide);
    screen.keysToType.assign({"a", del, enter});
    LineEditor(screen).editLine("");
    EXPECT_EQ(screen.visible(), visibleAtStart);
  }
}

TEST(LineEditor, AnInitialTextIsShownAndEditedAtItsEnd) {
  FakeScreen screen(80, 24);
  screen.keysToType.assign({backspace, "x", enter});
  EXPECT_EQ(LineEditor(screen).editLine("abc"), "abx");
  EXPECT_EQ(screen.cellsFrom({1, 1}).substr(0, 4), "abx ");
}

TEST(LineEditor, AReportedWidthOfZeroNeitherDividesNorHangs) {
  FakeScreen screen(10, 3);
  screen.reported = {0, 3};
  screen.keysToType.assign({"a", "b", "c", left, "x", up, down, tab, enter});
  EXPECT_EQ(LineEditor(screen).editLine(""), "abx     c");  // Up and Down step by one byte
}

}  // namespace
}  // namespace specrange
