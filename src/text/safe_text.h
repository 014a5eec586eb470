#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace specrange {

// Titles, file names and arguments are bytes of any value. This is the one place that decides
// how such bytes are shown where a terminal reads them (standard error, the text tables, the
// text chart): nothing they hold may move the cursor or change the terminal's state, and what
// is shown reads back, in a shell's $'...', as exactly the bytes it stands for.
//
//   a backslash                     \\ (two backslashes)
//   BEL BS HT LF VT FF CR           \a \b \t \n \v \f \r
//   other C0 bytes, DEL             \xHH (ESC is \x1b)
//   bytes that are not UTF-8        \xHH (raw 0x80-0x9F, the 8-bit controls, among them)
//   U+0080-U+009F, and every other  \u00HH, \uHHHH or \UHHHHHHHH
//   character the C library cannot show
//
// In an ASCII terminal (a locale whose character set is not UTF-8) every byte past 0x7F is
// \xHH: its terminal may take 0x80-0x9F inside a UTF-8 character for a control.

enum class TextEncoding { utf8, ascii };

// The character at the start of non-empty bytes: its value and length, or the first byte and
// a length of 1 with valid false when the bytes there are not well-formed UTF-8 (overlong
// forms, surrogates and values past U+10FFFF included).
struct Utf8Character {
  char32_t value = 0;
  std::size_t length = 1;
  bool valid = true;
};
Utf8Character decodeUtf8(std::string_view bytes);
bool isValidUtf8(std::string_view bytes);
void appendUtf8(std::string& out, char32_t value);

// The screen columns of a character in a UTF-8 terminal, or -1 when it has no printable form.
int characterWidth(char32_t value);

// One piece of shown text: the bytes of the source it stands for, and whether it was a
// character shown as it is or an escape (which is ASCII, a column per byte).
enum class PieceKind { character, escape };
struct ShownPiece {
  std::size_t length = 0;
  PieceKind kind = PieceKind::character;
};
// Appends how the start of non-empty bytes is shown.
ShownPiece appendShownPiece(std::string& out, std::string_view bytes, TextEncoding encoding);

void appendSafeText(std::string& out, std::string_view bytes, TextEncoding encoding);
std::string safeText(std::string_view bytes, TextEncoding encoding);

// Screen columns of text that is already safe (valid UTF-8 of printable characters).
std::size_t shownWidth(std::string_view safe);

// The character set of the locale that the environment names (LC_ALL, LC_CTYPE, LANG); the
// process's own locale is left as it is.
TextEncoding environmentEncoding();

}  // namespace specrange
