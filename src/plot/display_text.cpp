#include "plot/display_text.h"

#include <langinfo.h>
#include <locale.h>
#include <wchar.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <tuple>

namespace specrange::plot {

namespace {

constexpr char32_t replacement = 0xFFFD;

// The character at the start of bytes and its length, or replacement and 1 when the bytes there
// are not well-formed UTF-8 (overlong forms, surrogates and values past U+10FFFF included).
std::pair<char32_t, std::size_t> decodeUtf8(std::string_view bytes) {
  const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t value = 0;
  char32_t smallest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1Fu, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0Fu, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07u, smallest = 0x10000;
  } else {
    return {replacement, 1};
  }
  if (bytes.size() < length) return {replacement, 1};
  for (std::size_t at = 1; at < length; ++at) {
    if ((byte(at) & 0xC0) != 0x80) return {replacement, 1};
    value = (value << 6) | (byte(at) & 0x3Fu);
  }
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return {replacement, 1};
  }
  return {value, length};
}

void appendUtf8(std::string& text, char32_t value) {
  if (value < 0x80) {
    text += static_cast<char>(value);
  } else if (value < 0x800) {
    text += static_cast<char>(0xC0 | (value >> 6));
    text += static_cast<char>(0x80 | (value & 0x3F));
  } else if (value < 0x10000) {
    text += static_cast<char>(0xE0 | (value >> 12));
    text += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (value & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (value >> 18));
    text += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (value & 0x3F));
  }
}

bool isControl(char32_t value) { return value < 0x20 || (value >= 0x7F && value <= 0x9F); }

// Screen widths come from the C library's tables for a UTF-8 locale, used on this thread only
// while measuring, so that the process's locale does not matter.
class Utf8Widths {
 public:
  Utf8Widths() : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{})) {}
  ~Utf8Widths() {
    if (locale_ != locale_t{}) freelocale(locale_);
  }
  Utf8Widths(const Utf8Widths&) = delete;
  Utf8Widths& operator=(const Utf8Widths&) = delete;

  // The character's width, or -1 when it cannot be shown.
  int width(char32_t value) const {
    if (locale_ == locale_t{}) return 1;
    const locale_t previous = uselocale(locale_);
    const int width = wcwidth(static_cast<wchar_t>(value));
    uselocale(previous);
    return width;
  }

 private:
  locale_t locale_;
};

const Utf8Widths& utf8Widths() {
  static const Utf8Widths widths;
  return widths;
}

// The text as it is shown, cut before the first character that would pass maximumWidth.
TerminalText shownText(std::string_view bytes, TextEncoding encoding, int maximumWidth, bool& cut) {
  TerminalText shown;
  cut = false;
  std::size_t at = 0;
  while (at < bytes.size()) {
    char32_t value = 0;
    std::size_t length = 1;
    int width = 1;
    if (encoding == TextEncoding::ascii) {
      // One '?' for a whole UTF-8 character, else one per byte.
      std::tie(value, length) = decodeUtf8(bytes.substr(at));
      value = value == U'\t' ? U' ' : (value < 0x20 || value >= 0x7F) ? U'?' : value;
    } else {
      std::tie(value, length) = decodeUtf8(bytes.substr(at));
      if (value == U'\t') value = U' ';
      if (isControl(value)) value = replacement;
      width = utf8Widths().width(value);
      if (width < 0) value = replacement, width = 1;
    }
    if (shown.width + width > maximumWidth) {
      cut = true;
      return shown;
    }
    appendUtf8(shown.bytes, value);
    shown.width += width;
    at += length;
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
  if (maximumWidth <= ellipsisWidth) return whole;
  TerminalText shortened = shownText(bytes, encoding, maximumWidth - ellipsisWidth, cut);
  shortened.bytes += ellipsis;
  shortened.width += ellipsisWidth;
  return shortened;
}

std::string utf8ForDrawing(std::string_view bytes) {
  bool valid = true;
  for (std::size_t at = 0; at < bytes.size() && valid;) {
    const auto [value, length] = decodeUtf8(bytes.substr(at));
    valid = value != replacement || bytes.substr(at, length) == "\uFFFD";
    at += length;
  }
  std::string text;
  for (std::size_t at = 0; at < bytes.size();) {
    char32_t value = static_cast<std::uint8_t>(bytes[at]);
    std::size_t length = 1;
    if (valid) std::tie(value, length) = decodeUtf8(bytes.substr(at));
    appendUtf8(text, isControl(value) ? U' ' : value);
    at += length;
  }
  return text;
}

bool environmentUsesUtf8() {
  const locale_t locale = newlocale(LC_CTYPE_MASK, "", locale_t{});
  if (locale == locale_t{}) {
    // A locale that is named but not installed on this machine: its name still tells what the
    // terminal was set up for ("en_GB.UTF-8", "de_DE.utf8").
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* name = std::getenv(variable);
      if (name == nullptr || *name == '\0') continue;
      std::string codeset = std::strchr(name, '.') ? std::strchr(name, '.') + 1 : "";
      codeset = codeset.substr(0, codeset.find('@'));
      for (char& c : codeset) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return codeset == "utf-8" || codeset == "utf8";
    }
    return false;
  }
  const bool utf8 = std::strcmp(nl_langinfo_l(CODESET, locale), "UTF-8") == 0;
  freelocale(locale);
  return utf8;
}

}  // namespace specrange::plot
