/*
 * Rewrites console bytes for the terminal while a cursor record follows them, one input byte at a
 * time, so the longer escape sequences sent for a glyph still count as one cell.
 */
#include "output/console_translation.h"

#include <algorithm>

namespace specrange {
namespace {

bool showsAsGlyph(unsigned char byte) {
  return byte == 0x08 || byte == 0x0C || byte == 0x0E || byte == 0x0F || byte == 0x1B;
}

// Whether the terminal's cursor is still where the record will say after the byte.
bool staysExact(const CursorRecord& cursor, unsigned char byte) {
  if (byte == '\n') return cursor.lineFeedReturns;
  const bool oneCell = (byte >= 0x20 && byte <= 0x7E) || byte == 0x00 || showsAsGlyph(byte);
  // In the last column the record wraps at once, while a terminal may hold the wrap back until the
  // next character.
  return oneCell && cursor.column < cursor.width;
}

void advance(CursorRecord& cursor, unsigned char byte) {
  // Judged before the column moves; once lost, exactness is not regained here.
  cursor.exact = cursor.exact && staysExact(cursor, byte);
  if (byte == '\n' || cursor.column >= cursor.width) {
    cursor.column = 1;
    cursor.row = std::min(cursor.row + 1, cursor.height);
  } else {
    ++cursor.column;
  }
}

}  // namespace

void translateForConsole(std::string_view bytes, CursorRecord& cursor, std::string& out) {
  out.clear();
  out.reserve(bytes.size());
  for (const char raw : bytes) {
    const auto byte = static_cast<unsigned char>(raw);
    if (byte == 0x00) {
      out += ' ';
    } else if (showsAsGlyph(byte)) {
      out += "\x1b%G\xef\x80";
      // Escape, 0x1B, gives 0x9B, the last byte of U+F01B in UTF-8.
      out += static_cast<char>(byte + 0x80);
      out += "\x1b%@";
    } else {
      out += raw;
    }
    advance(cursor, byte);
  }
}

}  // namespace specrange
