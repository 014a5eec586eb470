/*
 * Turns the file's bytes into terminal text with its width in columns, or into UTF-8 for drawing.
 * Both terminal functions share one loop that converts a character at a time and stops before the
 * width is exceeded; fitting runs it a second time with less room when an ellipsis is needed.
 */
#include "plot/display_text.h"

#include <cstdint>

namespace specrange::plot {

namespace {

// The text as it is shown, cut before the first piece that would pass maximumWidth.
TerminalText shownText(std::string_view bytes, TextEncoding encoding, int maximumWidth, bool& cut) {
  TerminalText shown;
  cut = false;
  std::string piece;
  for (std::size_t at = 0; at < bytes.size();) {
    piece.clear();
    const Utf8Character character = decodeUtf8(bytes.substr(at));
    ShownPiece taken{character.length, PieceKind::character};
    int width = 1;
    if (character.valid && character.value == U'\t') {
      piece.assign(1, ' ');
    } else if (character.valid && character.value == U'\\') {
      piece.assign(1, '\\');
    } else if (encoding == TextEncoding::ascii && character.valid && character.value >= 0xA0 &&
               characterWidth(character.value) >= 0) {
      piece.assign(1, '?');
    } else {
      taken = appendShownPiece(piece, bytes.substr(at), encoding);
      // Escapes, and all pieces in ASCII, take one column per byte; other UTF-8 characters may
      // have more bytes than columns, so their own width counts.
      width = taken.kind == PieceKind::escape || encoding == TextEncoding::ascii
                  ? static_cast<int>(piece.size())
                  : characterWidth(character.value);
    }
    // A piece is added whole or not at all, so an escape is never split.
    if (shown.width + width > maximumWidth) {
      cut = true;
      return shown;
    }
    shown.bytes += piece;
    shown.width += width;
    at += taken.length;
  }
  return shown;
}

}  // namespace

TerminalText terminalText(std::string_view bytes, TextEncoding encoding) {
  bool cut = false;
  return shownText(bytes, encoding, INT32_MAX, cut);
}

TerminalText fittedTerminalText(std::string_view bytes, TextEncoding encoding, int maximumWidth) {
  if (maximumWidth <= 0) return {};
  bool cut = false;
  TerminalText whole = shownText(bytes, encoding, maximumWidth, cut);
  if (!cut) return whole;
  const std::string_view ellipsis = encoding == TextEncoding::utf8 ? "\u2026" : "...";
  const int ellipsisWidth = encoding == TextEncoding::utf8 ? 1 : 3;
  // No room for text beside the ellipsis, so the plain cut stands: "abcdef" in 3 ASCII columns
  // gives "abc".
  if (maximumWidth <= ellipsisWidth) return whole;
  // In 8 ASCII columns "Wavelength" keeps 5 and becomes "Wavel...".
  TerminalText shortened = shownText(bytes, encoding, maximumWidth - ellipsisWidth, cut);
  shortened.bytes += ellipsis;
  shortened.width += ellipsisWidth;
  return shortened;
}

std::string utf8ForDrawing(std::string_view bytes) {
  // Validity is judged for the whole text: one bad byte makes every byte a character of its own,
  // so a lone 0xE9 becomes U+00E9.
  const bool valid = isValidUtf8(bytes);
  std::string text;
  for (std::size_t at = 0; at < bytes.size();) {
    char32_t value = static_cast<std::uint8_t>(bytes[at]);
    std::size_t length = 1;
    if (valid) {
      const Utf8Character character = decodeUtf8(bytes.substr(at));
      value = character.value, length = character.length;
    }
    const bool control = value < 0x20 || (value >= 0x7F && value <= 0x9F);
    appendUtf8(text, control ? U' ' : value);
    at += length;
  }
  return text;
}

}  // namespace specrange::plot
