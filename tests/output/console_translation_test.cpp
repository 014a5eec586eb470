#include "output/console_translation.h"

#include <gtest/gtest.h>

#include <string>

namespace specrange {
namespace {

using namespace std::string_literals;

std::string glyph(char byte) {
  return "\x1b%G\xef\x80"s + static_cast<char>(static_cast<unsigned char>(byte) + 0x80) + "\x1b%@";
}

TEST(ConsoleTranslation, ControlBytesBecomeGlyphsOrPassUnchanged) {
  struct Case {
    std::string bytes;
    std::string sent;
  };
  const Case cases[] = {
      {"plain text", "plain text"},
      {"a\0b"s, "a b"},
      {"\x08", glyph('\x08')},
      {"\x0c", glyph('\x0c')},
      {"\x0e", glyph('\x0e')},
      {"\x0f", glyph('\x0f')},
      {"\x1b[2J", glyph('\x1b') + "[2J"},
      {"\n\r\t\x07", "\n\r\t\x07"},
      {"\x01\x1a\x1f\x7f", "\x01\x1a\x1f\x7f"},
      {"\x80\xc3\xa9\xff", "\x80\xc3\xa9\xff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    CursorRecord cursor{1, 1, 80, 24};
    std::string sent;
    translateForConsole(c.bytes, cursor, sent);
    EXPECT_EQ(sent, c.sent);
  }
}

TEST(ConsoleTranslation, CursorAdvancesOneCellPerByteAndWraps) {
  struct Case {
    const char* title;
    CursorRecord start;
    std::string bytes;
    int column;
    int row;
  };
  const Case cases[] = {
      {"W - 1 bytes from column 1", {1, 3, 10, 5}, std::string(9, 'x'), 10, 3},
      {"W bytes from column 1", {1, 3, 10, 5}, std::string(10, 'x'), 1, 4},
      {"LF goes to the next row", {7, 3, 10, 5}, "\n", 1, 4},
      {"LF on the last row stays there", {7, 5, 10, 5}, "\n", 1, 5},
      {"wrap on the last row stays there", {10, 5, 10, 5}, "x", 1, 5},
      {"a translated byte counts once", {1, 1, 10, 5}, "\x1b\x1b", 3, 1},
      {"CR, tab and backspace advance like any byte", {1, 1, 10, 5}, "\r\t\x08", 4, 1},
      {"beyond the width wraps at once", {12, 2, 10, 5}, "x", 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    CursorRecord cursor = c.start;
    std::string sent;
    translateForConsole(c.bytes, cursor, sent);
    EXPECT_EQ(cursor.column, c.column);
    EXPECT_EQ(cursor.row, c.row);
    EXPECT_EQ(cursor.width, c.start.width);
    EXPECT_EQ(cursor.height, c.start.height);
  }
}

}  // namespace
}  // namespace specrange
