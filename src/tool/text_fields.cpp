#include "tool/text_fields.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "tool/shortest_digits.h"

namespace specrange {

namespace {

constexpr char digitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

constexpr std::uint64_t powersOfTen[] = {1,
                                         10,
                                         100,
                                         1'000,
                                         10'000,
                                         100'000,
                                         1'000'000,
                                         10'000'000,
                                         100'000'000,
                                         1'000'000'000,
                                         10'000'000'000,
                                         100'000'000'000,
                                         1'000'000'000'000,
                                         10'000'000'000'000,
                                         100'000'000'000'000,
                                         1'000'000'000'000'000};

// For numbers below 10^15, as many as any text here has: the count that the bit width gives to
// within one (1233 / 4096 is just above log10 2), then one comparison.
int digitCount(std::uint64_t number) {
  const int estimate = (static_cast<int>(std::bit_width(number)) * 1233) >> 12;
  return estimate + (number >= powersOfTen[estimate] ? 1 : 0);
}

// The count decimal digits of number, ending just before end.
void writeDigits(char* end, std::uint64_t number) {
  while (number >= 100) {
    const auto pair = static_cast<std::size_t>(number % 100) * 2;
    number /= 100;
    *--end = digitPairs[pair + 1];
    *--end = digitPairs[pair];
  }
  if (number >= 10) {
    const auto pair = static_cast<std::size_t>(number) * 2;
    *--end = digitPairs[pair + 1];
    *--end = digitPairs[pair];
  } else {
    *--end = static_cast<char>('0' + number);
  }
}

// The eight decimal digits of number (below 10^8) as text in one word, the first in the lowest
// byte: the halves, quarters and eighths are split in every lane at once, so every count takes
// the same steps and no loop's end is left for the processor to guess.
std::uint64_t eightDigits(std::uint32_t number) {
  std::uint64_t x = std::uint64_t{number / 10'000} | (std::uint64_t{number % 10'000} << 32);
  // Each 32-bit lane v < 10^4 into v / 100 and v % 100 (v x 10486 / 2^20 is v / 100 there).
  std::uint64_t high = ((x * 10486) >> 20) & 0x0000'007F'0000'007Fu;
  x = high | ((x - high * 100) << 16);
  // Each 16-bit lane v < 100 into v / 10 and v % 10 (v x 103 / 2^10 is v / 10 there).
  high = ((x * 103) >> 10) & 0x000F'000F'000F'000Fu;
  x = high | ((x - high * 10) << 8);
  return x | 0x3030'3030'3030'3030u;
}

using Text16 = unsigned __int128;

// The significant digits of number (1 to 999,999,999) as text, the first in the lowest byte:
// the zeros it ends in are dropped from the text (the bytes above its last digit are not text)
// and counted in zeros.
struct Digits {
  Text16 text;
  int count;
  int zeros;
};

Digits significantDigits(std::uint32_t number) {
  const int width = digitCount(number);
  if (width == 9) {
    const std::uint32_t rest = number % 100'000'000;
    const std::uint64_t restText = eightDigits(rest);
    const int zeros = rest == 0 ? 8 : std::countl_zero(restText ^ 0x3030'3030'3030'3030u) / 8;
    return {static_cast<Text16>('0' + number / 100'000'000) | (static_cast<Text16>(restText) << 8),
            9 - zeros, zeros};
  }
  // Right-aligned in eight bytes: the leading zeros in the low bytes, the trailing ones high.
  const std::uint64_t text = eightDigits(number);
  const int zeros = std::countl_zero(text ^ 0x3030'3030'3030'3030u) / 8;
  return {text >> (8 * (8 - width)), width - zeros, zeros};
}

void store16(char* at, Text16 text) { std::memcpy(at, &text, 16); }

// A literal's characters without its NUL: the text is measured by the length returned, never
// terminated.
template <std::size_t size>
void storeLiteral(char* at, const char (&literal)[size]) {
  std::memcpy(at, literal, size - 1);
}

// A float's shortest text as the shortest conversion of <charconv> lays it out: the fixed form
// where it is no longer than the scientific one (d.ddde±XX), a whole number in fixed form with
// the float's exact digits (past 2^24 they are not the shortest decimal's). `pointed` adds a
// point where the text has none: "1e+30" becomes "1.e+30", "4010" "4010.", "inf" "inf.", so
// that the report's reading takes the decimal path, which the point ends without changing the
// number. Pieces are stored 16 bytes at a time, so text needs room for 64.
std::size_t writeShortest(char* text, float value, bool pointed) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t magnitude = bits & 0x7FFF'FFFFu;
  char* p = text;
  *p = '-';
  p += bits >> 31;
  if (magnitude >= 0x7F80'0000u) {
    if (magnitude == 0x7F80'0000u) {
      storeLiteral(p, "inf.");
    } else {
      storeLiteral(p, "nan.");
    }
    return static_cast<std::size_t>(p + (pointed ? 4 : 3) - text);
  }
  if (magnitude == 0) {
    storeLiteral(p, "0.");
    return static_cast<std::size_t>(p + (pointed ? 2 : 1) - text);
  }
  const ShortestDecimal decimal = shortestDecimal(magnitude);
  const Digits significant = significantDigits(decimal.digits);
  const int count = significant.count;
  const Text16 digits = significant.text;
  const auto length = static_cast<std::size_t>(count);
  const int exponent = decimal.exponent + significant.zeros;
  const int scientificExponent = exponent + count - 1;
  const int scientificLength = count + (count > 1 ? 1 : 0) + 4;  // |XX| < 100 for floats
  const int fixedLength = exponent >= 0             ? count + exponent
                          : scientificExponent >= 0 ? count + 1
                                                    : 2 - exponent;  // "0." and -exponent digits
  if (fixedLength <= scientificLength) {
    if (exponent >= 0) {
      if (magnitude >= 0x4B80'0000u) {  // 2^24
        const std::uint64_t whole = std::uint64_t{(magnitude & 0x7F'FFFFu) | 0x80'0000u}
                                    << ((magnitude >> 23) - 150);
        const int wholeCount = digitCount(whole);
        writeDigits(p + wholeCount, whole);
        p += wholeCount;
      } else {
        store16(p, digits);
        p += count;
        storeLiteral(p, "0000000000000000");  // at most five
        p += exponent;
      }
      *p = '.';
      p += pointed ? 1 : 0;
    } else if (scientificExponent >= 0) {
      // The digits with the point inside them.
      const auto before = static_cast<std::size_t>(scientificExponent + 1);
      store16(p, digits);
      p[before] = '.';
      store16(p + before + 1, digits >> (8 * before));
      p += length + 1;
    } else {
      storeLiteral(p, "0.00000000000000");  // at most four zeros after the point
      p += 1 - scientificExponent;
      store16(p, digits);
      p += length;
    }
    return static_cast<std::size_t>(p - text);
  }
  // d.ddd, or d. pointed, or d alone.
  p[0] = static_cast<char>(digits & 0xFF);
  p[1] = '.';
  store16(p + 2, digits >> 8);
  p += count > 1 ? length + 1 : (pointed ? 2 : 1);
  p[0] = 'e';
  p[1] = scientificExponent < 0 ? '-' : '+';
  const int shown = scientificExponent < 0 ? -scientificExponent : scientificExponent;
  std::memcpy(p + 2, digitPairs + shown * 2, 2);
  return static_cast<std::size_t>(p + 4 - text);
}

}  // namespace

void appendNumber(std::string& out, float value) {
  char text[64];
  out.append(text, writeShortest(text, value, false));
}

void appendSeparatedNumbers(std::string& out, char separator, const float* values,
                            std::int64_t count, std::int64_t stride) {
  if (count <= 0) return;
  // A separator and at most 15 bytes of text ("-1.00000005e-38") each, and room for the last
  // one's 16-byte stores.
  constexpr std::size_t most = 16;
  constexpr std::size_t slack = 48;
  const std::size_t size = out.size();
  out.resize(size + static_cast<std::size_t>(count) * most + slack);
  char* const start = out.data() + size;
  char* p = start;
  for (std::int64_t i = 0; i < count; ++i) {
    *p++ = separator;
    p += writeShortest(p, values[i * stride], false);
  }
  out.resize(size + static_cast<std::size_t>(p - start));
}

void appendPointedNumber(std::string& out, float value) {
  char text[64];
  out.append(text, writeShortest(text, value, true));
}

namespace {

// digits x 10^exponent in double, within a few units in the last place: the powers of ten up
// to 10^22 are exact, so at most three roundings.
double scaled(double digits, int exponent) {
  static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  double value = digits;
  while (exponent > 22) {
    value *= powers[22];
    exponent -= 22;
  }
  while (exponent < -22) {
    value /= powers[22];
    exponent += 22;
  }
  return exponent >= 0 ? value * powers[exponent] : value / powers[-exponent];
}

// The digits of the guess (of either sign) to six, without the zeros they end in; exponent
// grows by the digits dropped.
std::uint64_t sixDigits(std::int64_t digits, int& exponent) {
  std::uint64_t guess = digits < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(digits)
                                   : static_cast<std::uint64_t>(digits);
  constexpr std::uint64_t million = 1'000'000;
  while (guess >= million * 10) {
    guess /= 10;
    ++exponent;
  }
  if (guess >= million) {
    guess = (guess + 5) / 10;
    ++exponent;
  }
  while (guess % 10 == 0) {
    guess /= 10;
    ++exponent;
  }
  return guess;
}

// Whether guess x 10^exponent (six digits at most) is the shortest text of a positive, normal,
// finite float. Where it lies inside the interval of the numbers that round to the value (clear
// of its ends by more than the error of computing it), it is: a float keeps every decimal of
// six digits apart, so no other of six digits or fewer lies there.
bool shortestFor(float magnitude, std::uint64_t guess, int exponent) {
  const auto bits = std::bit_cast<std::uint32_t>(magnitude);
  const double below =
      (static_cast<double>(magnitude) + static_cast<double>(std::bit_cast<float>(bits - 1))) / 2;
  const double above =
      (static_cast<double>(magnitude) + static_cast<double>(std::bit_cast<float>(bits + 1))) / 2;
  const double candidate = scaled(static_cast<double>(guess), exponent);
  const double margin = candidate * 0x1p-48;
  return candidate > below + margin && candidate < above - margin;
}

}  // namespace

void appendPointedNumberNear(std::string& out, float value, std::int64_t digits, int exponent) {
  const float magnitude = std::abs(value);
  if (digits == 0 || !(magnitude >= std::numeric_limits<float>::min()) ||
      !(magnitude < std::numeric_limits<float>::max()) || exponent < -60 || exponent > 60) {
    // (The largest float's interval ends at no float above it.)
    appendPointedNumber(out, value);
    return;
  }
  const std::uint64_t guess = sixDigits(digits, exponent);
  if (!shortestFor(magnitude, guess, exponent)) {
    appendPointedNumber(out, value);
    return;
  }
  char text[8];
  int count = 0;
  for (std::uint64_t rest = guess; rest != 0; rest /= 10) {
    text[7 - count++] = static_cast<char>('0' + rest % 10);
  }
  const char* const first = text + 8 - count;
  // The shorter of the fixed and the scientific form, the fixed one where they tie, as the
  // shortest conversion chooses.
  const int scientificExponent = exponent + count - 1;
  const int scientificLength = count + (count > 1 ? 1 : 0) + 4;  // d.ddd e±XX (|XX| < 100)
  const int fixedLength = exponent >= 0             ? count + exponent
                          : scientificExponent >= 0 ? count + 1
                                                    : 2 - exponent;  // "0." and -exponent digits
  const bool fixed = fixedLength <= scientificLength;
  // A whole number is written with the float's exact digits, which past 2^24 (where floats
  // stop being every whole number) are not the decimal's.
  if (fixed && exponent >= 0 && magnitude >= 0x1p24f) {
    appendPointedNumber(out, value);
    return;
  }
  if (value < 0) out += '-';
  if (fixed) {
    if (exponent >= 0) {
      out.append(first, static_cast<std::size_t>(count));
      out.append(static_cast<std::size_t>(exponent), '0');
      out += '.';
    } else if (scientificExponent >= 0) {
      const auto before = static_cast<std::size_t>(scientificExponent + 1);
      out.append(first, before);
      out += '.';
      out.append(first + before, static_cast<std::size_t>(count) - before);
    } else {
      out += "0.";
      out.append(static_cast<std::size_t>(-scientificExponent - 1), '0');
      out.append(first, static_cast<std::size_t>(count));
    }
    return;
  }
  out += first[0];
  out += '.';
  out.append(first + 1, static_cast<std::size_t>(count - 1));
  out += scientificExponent < 0 ? "e-" : "e+";
  const int shown = scientificExponent < 0 ? -scientificExponent : scientificExponent;
  out += static_cast<char>('0' + shown / 10);
  out += static_cast<char>('0' + shown % 10);
}

void appendCsvField(std::string& out, std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out.append(text);
    return;
  }
  out += '"';
  for (char byte : text) {
    if (byte == '"') out += '"';
    out += byte;
  }
  out += '"';
}

void appendTsvField(std::string& out, std::string_view text) {
  for (char byte : text) {
    switch (byte) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      default: out += byte;
    }
  }
}

void appendJsonNumber(std::string& out, float value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  appendNumber(out, value);
}

void appendJsonFileFields(std::string& out, std::string_view file, const SpectrumHeader& header) {
  out += "\"file\":";
  appendJsonString(out, file);
  out += ",\"flag\":";
  appendJsonNumber(out, header.flag);
  out += ",\"spectra\":";
  out += std::to_string(header.spectrumCount);
  out += ",\"points\":";
  out += std::to_string(header.pointCount);
  out += ",\"swl\":";
  appendJsonNumber(out, header.startWavelength);
  out += ",\"ewl\":";
  appendJsonNumber(out, header.endWavelength);
  out += ",\"inc\":";
  appendJsonNumber(out, header.increment);
}

void appendMeasure(std::string& out, double value) {
  char text[32];
  const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

void appendShortMeasure(std::string& out, double value, std::size_t width) {
  char text[32];
  const std::to_chars_result result =
      std::to_chars(text, text + sizeof text, value, std::chars_format::general, 7);
  const auto length = static_cast<std::size_t>(result.ptr - text);
  if (length < width) out.append(width - length, ' ');
  out.append(text, length);
}

}  // namespace specrange
