#pragma once

#include <string>
#include <string_view>

#include "text/safe_text.h"

namespace specrange::plot {

using specrange::TextEncoding;

// Titles and file names are bytes of any value. These make them text that can be shown: on a
// terminal, escaped as all the programs' terminal text is and measured in screen columns; in a
// drawn file, as the valid UTF-8 that the font renderer needs.

struct TerminalText {
  std::string bytes;
  int width = 0;  // in screen columns
};

// Controls and bytes that are not UTF-8 escaped as safeText does; in ASCII, one '?' for each
// printable character past ASCII, which keeps a legend's columns. A tab is a space and a
// backslash stays one: a chart is read, not pasted back.
TerminalText terminalText(std::string_view bytes, TextEncoding encoding);
// The same, cut to at most maximumWidth columns, ending in an ellipsis when cut ("..." in
// ASCII).
TerminalText fittedTerminalText(std::string_view bytes, TextEncoding encoding, int maximumWidth);

// Valid UTF-8 as it is, anything else read as Latin-1 (the older files' usual encoding); a
// control character becomes a space.
std::string utf8ForDrawing(std::string_view bytes);

// Whether the character set of the locale the environment names is UTF-8.
inline bool environmentUsesUtf8() { return environmentEncoding() == TextEncoding::utf8; }

}  // namespace specrange::plot
