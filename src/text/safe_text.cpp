/*
 * Turns bytes of any value into text for display and measures how many columns that text takes.
 * Strict UTF-8 decoding is the base: validation, escaping and measuring all step through their
 * input by the length it returns, which is at least 1, so each loop advances even over malformed
 * bytes. Escaping takes one piece at a time, handling ASCII first, then undecodable bytes, then
 * characters without a printable width. The width tables are loaded once and shared by later
 * calls.
 */
#include "text/safe_text.h"

#include <langinfo.h>
#include <locale.h>
#include <wchar.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace specrange {
namespace {

constexpr char hexDigits[] = "0123456789abcdef";

// Writes exactly the given number of digits, highest first, padded with zeros; anything above them
// is dropped. For 0x1b and 2 digits, shift 4 gives '1' and shift 0 gives 'b'.
void appendHex(std::string& out, std::uint32_t value, int digits) {
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    out += hexDigits[(value >> shift) & 15];
  }
}

// The C escapes that a shell's $'...' and printf(1) read back; the rest of C0 is \xHH.
char namedEscape(std::uint8_t byte) {
  switch (byte) {
    case '\a': return 'a';
    case '\b': return 'b';
    case '\t': return 't';
    case '\n': return 'n';
    case '\v': return 'v';
    case '\f': return 'f';
    case '\r': return 'r';
    case '\\': return '\\';
    // Zero means that the byte has no named escape. NUL ends here too, so it is shown as \x00.
    default: return 0;
  }
}

// Widths come from the C library's tables for a UTF-8 locale, used on this thread only while
// measuring, so that the process's locale does not matter.
class Utf8Widths {
 public:
  // newlocale returns a null locale when C.UTF-8 cannot be loaded; width and the destructor both
  // test for that.
  Utf8Widths() : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{})) {}
  ~Utf8Widths() {
    if (locale_ != locale_t{}) freelocale(locale_);
  }
  Utf8Widths(const Utf8Widths&) = delete;
  Utf8Widths& operator=(const Utf8Widths&) = delete;

  int width(char32_t value) const {
    // Without the tables every character past the controls counts as one column; the 8-bit
    // controls are known without them.
    if (locale_ == locale_t{}) return value >= 0x80 && value <= 0x9F ? -1 : 1;
    // uselocale changes the calling thread only and returns what was set before, which must be put
    // back before returning.
    const locale_t previous = uselocale(locale_);
    const int columns = wcwidth(static_cast<wchar_t>(value));
    uselocale(previous);
    return columns;
  }

 private:
  locale_t locale_;
};

}  // namespace

Utf8Character decodeUtf8(std::string_view bytes) {
  const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); };
  const std::uint8_t lead = byte(0);
  // A length of 1 lets a caller resume at the very next byte, so a good character after a broken
  // one is still found.
  const Utf8Character invalid{lead, 1, false};
  if (lead < 0x80) return {lead, 1, true};
  std::size_t length = 0;
  char32_t value = 0;
  char32_t smallest = 0;
  // 0xC0 and 0xC1 could only begin overlong forms, and 0xF5 upwards would pass U+10FFFF, so these
  // leads are refused along with stray continuation bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1Fu, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0Fu, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07u, smallest = 0x10000;
  } else {
    return invalid;
  }
  // A sequence cut off by the end of the input is invalid; the loop below relies on this check to
  // stay within bounds.
  if (bytes.size() < length) return invalid;
  for (std::size_t at = 1; at < length; ++at) {
    if ((byte(at) & 0xC0) != 0x80) return invalid;
    value = (value << 6) | (byte(at) & 0x3Fu);
  }
  // The lead byte alone does not rule out every bad value: E0 80 80 decodes to 0, below the 0x800
  // that needs three bytes, and ED A0 80 decodes to the surrogate 0xD800.
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return invalid;
  }
  return {value, length, true};
}

bool isValidUtf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const Utf8Character character = decodeUtf8(bytes.substr(at));
    if (!character.valid) return false;
    at += character.length;
  }
  return true;
}

// Picks the shortest form by range and does not check the value, so surrogates and values past
// U+10FFFF are for the caller to keep out. U+20AC takes three bytes: E2, 82, AC.
void appendUtf8(std::string& out, char32_t value) {
  if (value < 0x80) {
    out += static_cast<char>(value);
  } else if (value < 0x800) {
    out += static_cast<char>(0xC0 | (value >> 6));
    out += static_cast<char>(0x80 | (value & 0x3F));
  } else if (value < 0x10000) {
    out += static_cast<char>(0xE0 | (value >> 12));
    out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (value & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (value >> 18));
    out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (value & 0x3F));
  }
}

int characterWidth(char32_t value) {
  if (value < 0x20 || value == 0x7F) return -1;
  if (value < 0x7F) return 1;
  // Built on the first call with a value of 0x80 or more; the language makes that initialization
  // happen once even when threads race for it.
  static const Utf8Widths widths;
  return widths.width(value);
}

ShownPiece appendShownPiece(std::string& out, std::string_view bytes, TextEncoding encoding) {
  const auto first = static_cast<std::uint8_t>(bytes[0]);
  if (first < 0x80) {
    if (const char named = namedEscape(first); named != 0) {
      out += '\\';
      out += named;
      return {1, PieceKind::escape};
    }
    if (first < 0x20 || first == 0x7F) {
      out += "\\x";
      appendHex(out, first, 2);
      return {1, PieceKind::escape};
    }
    out += static_cast<char>(first);
    return {1, PieceKind::character};
  }
  const Utf8Character character = decodeUtf8(bytes);
  // Only the first byte is consumed. The rest of a character come back as stray continuation bytes
  // on later calls, so C3 A9 in an ASCII terminal becomes \xc3\xa9.
  if (encoding == TextEncoding::ascii || !character.valid) {
    out += "\\x";
    appendHex(out, first, 2);
    return {1, PieceKind::escape};
  }
  if (characterWidth(character.value) < 0) {
    // A character, not its bytes: U+009D and the raw byte 0x9D stay told apart.
    const bool beyondBmp = character.value > 0xFFFF;
    out += beyondBmp ? "\\U" : "\\u";
    appendHex(out, character.value, beyondBmp ? 8 : 4);
    return {character.length, PieceKind::escape};
  }
  // Characters of width 0, such as combining marks, also pass unchanged, since just a negative
  // width leads to an escape.
  out.append(bytes.substr(0, character.length));
  return {character.length, PieceKind::character};
}

void appendSafeText(std::string& out, std::string_view bytes, TextEncoding encoding) {
  for (std::size_t at = 0; at < bytes.size();) {
    at += appendShownPiece(out, bytes.substr(at), encoding).length;
  }
}

std::string safeText(std::string_view bytes, TextEncoding encoding) {
  std::string out;
  appendSafeText(out, bytes, encoding);
  return out;
}

std::size_t shownWidth(std::string_view safe) {
  std::size_t columns = 0;
  for (std::size_t at = 0; at < safe.size();) {
    const Utf8Character character = decodeUtf8(safe.substr(at));
    // Malformed bytes and unprintable characters count as one column each, so the sum never goes
    // down.
    const int width = character.valid ? characterWidth(character.value) : 1;
    columns += static_cast<std::size_t>(width < 0 ? 1 : width);
    at += character.length;
  }
  return columns;
}

TextEncoding environmentEncoding() {
  const locale_t locale = newlocale(LC_CTYPE_MASK, "", locale_t{});
  if (locale == locale_t{}) {
    // A locale that is named but not installed on this machine: its name still tells what the
    // terminal was set up for ("en_GB.UTF-8", "de_DE.utf8").
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* name = std::getenv(variable);
      // The first variable that is set and not empty decides alone: LC_ALL=C.missing gives ascii
      // even if LANG names UTF-8.
      if (name == nullptr || *name == '\0') continue;
      const char* dot = std::strchr(name, '.');
      std::string codeset = dot != nullptr ? dot + 1 : "";
      // Drops a modifier, so "de_DE.UTF-8@euro" leaves "utf-8" after lowering. Without an '@',
      // find returns npos and the whole codeset is kept.
      codeset = codeset.substr(0, codeset.find('@'));
      for (char& c : codeset) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return codeset == "utf-8" || codeset == "utf8" ? TextEncoding::utf8 : TextEncoding::ascii;
    }
    return TextEncoding::ascii;
  }
  // The string belongs to the locale, so it is compared before the locale is freed.
  const bool utf8 = std::strcmp(nl_langinfo_l(CODESET, locale), "UTF-8") == 0;
  freelocale(locale);
  return utf8 ? TextEncoding::utf8 : TextEncoding::ascii;
}

}  // namespace specrange
