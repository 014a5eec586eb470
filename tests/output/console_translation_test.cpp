/*
 * Sends bytes through translateForConsole and checks both of its results: the text for the
 * terminal and the updated cursor record. The record is passed by reference and carries column,
 * row, width, height and whether it can still be relied on as exact. Column and row count from 1,
 * and each test starts every case with a fresh record.
 */
#include "output/console_translation.h"

#include <gtest/gtest.h>

#include <string>

namespace specrange {
namespace {

using namespace std::string_literals;

std::string glyph(char byte) {
  // Switches the terminal to UTF-8, sends one character and switches back. The three bytes encode
  // U+F000 plus the byte, so 0x1b gives EF 80 9B, which is U+F01B. This holds only for bytes below
  // 0x40, as a last UTF-8 byte must stay within 0x80 to 0xBF.
  return "\x1b%G\xef\x80"s + static_cast<char>(static_cast<unsigned char>(byte) + 0x80) + "\x1b%@";
}

TEST(ConsoleTranslation, ControlBytesBecomeGlyphsOrPassUnchanged) {
  struct Case {
    std::string bytes;
    std::string sent;
  };
  // The s suffix keeps the NUL inside the string; without it the text would end at "a". A NUL
  // becomes a space, while bytes not turned into a glyph or a space go through untouched.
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
  // Each byte but LF adds one column, and passing the width gives column 1 of the next row. At
  // width 10, nine bytes from column 1 end at column 10 and the tenth wraps. The row stops at the
  // height. An escape byte counts as one cell although its glyph is sent as several bytes.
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

// The record stands for the terminal's own cursor only while every byte took one cell and
// none landed in the last column, where the terminal keeps its cursor until the next byte.
TEST(ConsoleTranslation, RecordStaysExactOnlyThroughBytesOfOneCell) {
  struct Case {
    const char* title;
    CursorRecord start;
    std::string bytes;
    bool exact;
  };
  const CursorRecord inRow3{5, 3, 10, 5, true};
  CursorRecord noLineFeedReturn = inRow3;
  noLineFeedReturn.lineFeedReturns = false;
  // From column 5 of 10, five bytes fill columns 5 to 9 and leave the cursor at 10, still exact; a
  // sixth lands in column 10 and ends that. A record that starts inexact is not made exact again
  // by printable bytes.
  const Case cases[] = {
      {"printable bytes", inRow3, "abc~ ", true},
      {"the cursor comes to the last column", inRow3, "abcde", true},
      {"a byte lands in the last column", inRow3, "abcdef", false},
      {"line ends, also on the last row", {5, 5, 10, 5, true}, "ab\nc\n\n", true},
      {"line end without its carriage return", noLineFeedReturn, "\n", false},
      {"NUL shown as a space, glyphs", inRow3, "\0\x1b\x08"s, true},
      {"tab", inRow3, "\t", false},
      {"carriage return", inRow3, "\r", false},
      {"bell", inRow3, "\x07", false},
      {"DEL", inRow3, "\x7f", false},
      {"8-bit byte", inRow3, "\xc3\xa9", false},
      {"not exact to begin with", {5, 3, 10, 5, false}, "a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    CursorRecord cursor = c.start;
    std::string sent;
    translateForConsole(c.bytes, cursor, sent);
    EXPECT_EQ(cursor.exact, c.exact);
  }
}

}  // namespace
}  // namespace specrange
