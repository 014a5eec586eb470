#pragma once

#include <string>
#include <string_view>

namespace specrange::plot {

// Titles and file names are bytes of any value. These make them text that can be shown: on a
// terminal, without a byte that could move the cursor or change the terminal's state, measured
// in screen columns; in a drawn file, as the valid UTF-8 that the font renderer needs.

enum class TextEncoding { utf8, ascii };

struct TerminalText {
  std::string bytes;
  int width = 0;  // in screen columns
};

// UTF-8: valid characters as they are; control characters and bytes that are not UTF-8 become
// U+FFFD. ASCII: every character (or byte that is not UTF-8) outside printable ASCII becomes
// '?'. A tab is a space in both.
TerminalText terminalText(std::string_view bytes, TextEncoding encoding);
// The same, cut to at most maximumWidth columns, ending in an ellipsis when cut ("..." in
// ASCII).
TerminalText fittedTerminalText(std::string_view bytes, TextEncoding encoding, int maximumWidth);

// Valid UTF-8 as it is, anything else read as Latin-1 (the older files' usual encoding); a
// control character becomes a space.
std::string utf8ForDrawing(std::string_view bytes);

// Whether the character set of the locale the environment names (LC_ALL, LC_CTYPE, LANG) is
// UTF-8. The process's own locale is left as it is.
bool environmentUsesUtf8();

}  // namespace specrange::plot
