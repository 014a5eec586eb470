#include "text/safe_text.h"

#include <gtest/gtest.h>

#include <string>

namespace specrange {
namespace {

TEST(SafeText, EscapesWhatCouldActOnATerminal) {
  struct Case {
    std::string bytes;
    std::string utf8;
    std::string ascii;
  };
  const Case cases[] = {
      {"Sample A", "Sample A", "Sample A"},
      {"", "", ""},
      // Named C0 escapes, the rest of C0 and DEL in hex, a backslash doubled.
      {"\a\b\t\n\v\f\r", "\\a\\b\\t\\n\\v\\f\\r", "\\a\\b\\t\\n\\v\\f\\r"},
      {std::string("\0\x01\x1f\x7f", 4), "\\x00\\x01\\x1f\\x7f", "\\x00\\x01\\x1f\\x7f"},
      {"r\x1b]2;PWNED\a.txt", "r\\x1b]2;PWNED\\a.txt", "r\\x1b]2;PWNED\\a.txt"},
      {"C:\\x1b", "C:\\\\x1b", "C:\\\\x1b"},  // text that looks like an escape stays apart
      // Raw 8-bit controls are not UTF-8; their UTF-8 forms are characters, told apart.
      {"\x9d"
       "2;PWNED\x9c",
       "\\x9d2;PWNED\\x9c", "\\x9d2;PWNED\\x9c"},
      {"\x80\x9f", "\\x80\\x9f", "\\x80\\x9f"},
      {"\xc2\x80\xc2\x9b\xc2\x9f", "\\u0080\\u009b\\u009f", "\\xc2\\x80\\xc2\\x9b\\xc2\\x9f"},
      // Valid text past ASCII is kept; an ASCII terminal sees each byte in hex.
      {"caf\xc3\xa9", "caf\xc3\xa9", "caf\\xc3\\xa9"},
      {"\xc2\xa0", "\xc2\xa0", "\\xc2\\xa0"},  // a no-break space is no control
      {"\xe4\xb8\xad\xe6\x96\x87", "\xe4\xb8\xad\xe6\x96\x87", "\\xe4\\xb8\\xad\\xe6\\x96\\x87"},
      {"e\xcc\x81", "e\xcc\x81", "e\\xcc\\x81"},  // a combining accent
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", "\\xf0\\x9f\\x98\\x80"},
      {"\xef\xbf\xbd", "\xef\xbf\xbd", "\\xef\\xbf\\xbd"},  // U+FFFD written out
      // A character with no printable form (a noncharacter, an unassigned plane).
      {"\xef\xbf\xbf", "\\uffff", "\\xef\\xbf\\xbf"},
      {"\xf0\xbf\xbf\xbf", "\\U0003ffff", "\\xf0\\xbf\\xbf\\xbf"},
      // Bytes that are not UTF-8: each one in hex, the valid text around them kept.
      {"caf\xe9", "caf\\xe9", "caf\\xe9"},                                   // Latin-1
      {"\xc0\xaf", "\\xc0\\xaf", "\\xc0\\xaf"},                              // an overlong '/'
      {"\xed\xa0\x80", "\\xed\\xa0\\x80", "\\xed\\xa0\\x80"},                // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
      {"\xe4\xb8", "\\xe4\\xb8", "\\xe4\\xb8"},                              // cut at the end
      {"\xe4\xb8"
       "A\xc3\xa9",
       "\\xe4\\xb8"
       "A\xc3\xa9",
       "\\xe4\\xb8"
       "A\\xc3\\xa9"},
      {"\xff\xfe", "\\xff\\xfe", "\\xff\\xfe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(safeText(c.bytes, TextEncoding::utf8), c.utf8);
    EXPECT_EQ(safeText(c.bytes, TextEncoding::ascii), c.ascii);
  }
}

TEST(SafeText, EveryByteAloneIsShownSafely) {
  for (int value = 0; value < 256; ++value) {
    const std::string byte(1, static_cast<char>(value));
    SCOPED_TRACE(value);
    for (const TextEncoding encoding : {TextEncoding::utf8, TextEncoding::ascii}) {
      const std::string shown = safeText(byte, encoding);
      const bool printableAscii = value >= 0x20 && value < 0x7F;
      if (printableAscii) {
        EXPECT_EQ(shown, value == '\\' ? "\\\\" : byte);
      } else {
        for (const char c : shown) {
          EXPECT_TRUE(c >= 0x20 && c < 0x7F) << testing::PrintToString(shown);
        }
      }
    }
  }
}

TEST(SafeText, ShownWidthCountsScreenColumns) {
  struct Case {
    std::string safe;
    std::size_t columns;
  };
  const Case cases[] = {
      {"", 0},          {"abc", 3},   {"caf\xc3\xa9", 4}, {"\xe4\xb8\xad\xe6\x96\x87", 4},
      {"e\xcc\x81", 1}, {"\\x1b", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.safe));
    EXPECT_EQ(shownWidth(c.safe), c.columns);
  }
}

}  // namespace
}  // namespace specrange
