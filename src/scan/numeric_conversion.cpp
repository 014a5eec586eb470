#include "scan/numeric_conversion.h"

#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "scan/field_scanner.h"

namespace specrange {
namespace {

// Numbers are read the way the POSIX locale writes them (a "." point, no grouping), whatever
// locale the process or a library it loads has switched to. glibc hands out its built-in
// object for "C", so this cannot fail.
locale_t posixLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  return locale;
}

// The text after any leading spaces, and the base it is written in: 2, 8 or 16 after an "&B",
// "&O" or "&H" prefix (then text starts after the prefix), otherwise 10.
struct Digits {
  const char* text;
  int length;
  int base;
};

Digits splitRadix(const char* text, int length) {
  int skipped = 0;
  while (skipped < length && text[skipped] == ' ') ++skipped;
  const char* rest = text + skipped;
  const int restLength = length - skipped;
  if (restLength >= 2 && rest[0] == '&') {
    switch (rest[1]) {
      case 'B':
      case 'b': return {rest + 2, restLength - 2, 2};
      case 'O':
      case 'o': return {rest + 2, restLength - 2, 8};
      case 'H':
      case 'h': return {rest + 2, restLength - 2, 16};
      default: break;
    }
  }
  return {rest, restLength, 10};
}

int digitValue(char byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return -1;
}

std::int32_t lowWord(std::int64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

}  // namespace

Status readSingle(float& target) {
  char buffer[numericFieldMaximum + 1];
  const FieldResult field = readField(buffer, numericFieldMaximum, FieldKind::numeric, false);
  target = convertSingle(buffer, field.length, field.hasPoint);
  return Status::ok;
}

Status readInteger(std::int32_t& target) {
  char buffer[numericFieldMaximum + 1];
  const FieldResult field = readField(buffer, numericFieldMaximum, FieldKind::numeric, false);
  target = convertInteger(buffer, field.length, field.hasPoint);
  return Status::ok;
}

bool convertShortDecimal(const char* text, std::size_t length, float& value) {
  // m / 10^f with m at most 2^24 and f at most 10 is one division of two floats that are exact,
  // so its one rounding gives the correctly rounded value that the C library gives.
  static constexpr float powers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                     1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
  const char* p = text;
  const char* const end = text + length;
  const bool negative = p != end && *p == '-';
  p += negative ? 1 : 0;
  std::uint64_t digits = 0;
  const char* const whole = p;
  while (p != end && static_cast<unsigned char>(*p - '0') < 10) {
    digits = digits * 10 + static_cast<unsigned char>(*p - '0');
    ++p;
  }
  const auto wholeDigits = static_cast<std::size_t>(p - whole);
  if (p == end || *p != '.') return false;
  const char* const fraction = ++p;
  while (p != end && static_cast<unsigned char>(*p - '0') < 10) {
    digits = digits * 10 + static_cast<unsigned char>(*p - '0');
    ++p;
  }
  const auto fractionDigits = static_cast<std::size_t>(p - fraction);
  // (Nineteen digits cannot overflow the 64 bits.)
  if (p != end || wholeDigits + fractionDigits == 0 || wholeDigits + fractionDigits > 19 ||
      fractionDigits > 10 || digits > (std::uint64_t{1} << 24)) {
    return false;
  }
  const float magnitude = static_cast<float>(digits) / powers[fractionDigits];
  value = negative ? -magnitude : magnitude;
  return true;
}

float convertSingle(const char* text, int length, bool hasPoint) {
  // With a point the whole text is a floating-point number and a radix prefix is just text
  // that is not a number.
  if (hasPoint) {
    float value = 0;
    if (length >= 0 && convertShortDecimal(text, static_cast<std::size_t>(length), value)) {
      return value;
    }
    return strtof_l(text, nullptr, posixLocale());
  }
  if (length <= longestInteger32Text) return static_cast<float>(parseInteger32(text, length));
  return static_cast<float>(parseInteger64(text, length));
}

std::int32_t convertInteger(const char* text, int length, bool hasPoint) {
  if (hasPoint) {
    const double rounded = std::rint(parseDouble(text, length));
    // Written so that NaN, failing both comparisons, lands on the out-of-range value too.
    if (rounded >= -2147483648.0 && rounded <= 2147483647.0) {
      return static_cast<std::int32_t>(rounded);
    }
    return std::numeric_limits<std::int32_t>::min();
  }
  if (length > longestInteger32Text) return lowWord(parseInteger64(text, length));
  return parseInteger32(text, length);
}

int convertedLength(const char* text, int length, bool hasPoint, NumberKind kind) {
  // The same paths as the conversions above, each asked where it stopped.
  const auto taken = [text](const char* end, const char* from) {
    return end == from ? 0 : static_cast<int>(end - text);
  };
  if (hasPoint && kind == NumberKind::single) {
    char* end = nullptr;
    strtof_l(text, &end, posixLocale());
    return taken(end, text);
  }
  const Digits digits = splitRadix(text, length);
  if (digits.length <= 0) return 0;
  const bool wide = !hasPoint && length > longestInteger32Text;
  if (digits.base != 10 && !wide) {
    int count = 0;
    while (count < digits.length && digitValue(digits.text[count]) >= 0 &&
           digitValue(digits.text[count]) < digits.base) {
      ++count;
    }
    return taken(digits.text + count, digits.text);
  }
  char* end = nullptr;
  if (hasPoint) {
    strtod_l(digits.text, &end, posixLocale());
  } else if (wide) {
    strtoll_l(digits.text, &end, digits.base, posixLocale());
  } else {
    strtol_l(digits.text, &end, 10, posixLocale());
  }
  return taken(end, digits.text);
}

std::int32_t parseInteger32(const char* text, int length) {
  const Digits digits = splitRadix(text, length);
  if (digits.length <= 0) return 0;
  if (digits.base != 10) return parseRadixDigits(digits.text, digits.length, digits.base);
  // long may be wider than 32 bits, so the saturation is done here rather than left to strtol.
  const long value = strtol_l(digits.text, nullptr, 10, posixLocale());
  if (value < std::numeric_limits<std::int32_t>::min()) {
    return std::numeric_limits<std::int32_t>::min();
  }
  if (value > std::numeric_limits<std::int32_t>::max()) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(value);
}

std::int64_t parseInteger64(const char* text, int length) {
  // Unlike the 32-bit path, the digits after a radix prefix go to strtoll, which also takes
  // white space, a sign and (base 16) a "0x" there, and saturates instead of wrapping.
  const Digits digits = splitRadix(text, length);
  if (digits.length <= 0) return 0;
  return strtoll_l(digits.text, nullptr, digits.base, posixLocale());
}

double parseDouble(const char* text, int length) {
  const Digits digits = splitRadix(text, length);
  if (digits.length <= 0) return 0;
  if (digits.base != 10) return parseRadixDigits(digits.text, digits.length, digits.base);
  return strtod_l(digits.text, nullptr, posixLocale());
}

std::int32_t parseRadixDigits(const char* text, int count, int base) {
  const auto radix = static_cast<std::uint32_t>(base);
  std::uint32_t accumulator = 0;  // unsigned, so that going past 32 bits wraps
  for (int i = 0; i < count; ++i) {
    const int digit = digitValue(text[i]);
    if (digit < 0 || digit >= base) break;
    accumulator = accumulator * radix + static_cast<std::uint32_t>(digit);
  }
  return static_cast<std::int32_t>(accumulator);
}

}  // namespace specrange
