#include "tool/text_fields.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "tool/shortest_digits.h"

namespace specrange {

namespace {

constexpr char digitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

int digitCount(std::uint64_t number) {
  int count = 1;
  while (number >= 10) {
    number /= 10;
    ++count;
  }
  return count;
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

// A float's shortest text as the shortest conversion of <charconv> lays it out: the fixed form
// where it is no longer than the scientific one (d.ddde±XX), a whole number in fixed form with
// the float's exact digits (past 2^24 they are not the shortest decimal's). `pointed` adds a
// point where the text has none: "1e+30" becomes "1.e+30", "4010" "4010.", "inf" "inf.", so
// that the report's reading takes the decimal path, which the point ends without changing the
// number.
std::size_t writeShortest(char* text, float value, bool pointed) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t magnitude = bits & 0x7FFF'FFFFu;
  char* p = text;
  if ((bits >> 31) != 0) *p++ = '-';
  if (magnitude >= 0x7F80'0000u) {
    const char* word = magnitude == 0x7F80'0000u ? "inf" : "nan";
    p[0] = word[0];
    p[1] = word[1];
    p[2] = word[2];
    p += 3;
    if (pointed) *p++ = '.';
    return static_cast<std::size_t>(p - text);
  }
  if (magnitude == 0) {
    *p++ = '0';
    if (pointed) *p++ = '.';
    return static_cast<std::size_t>(p - text);
  }
  const ShortestDecimal decimal = shortestDecimal(magnitude);
  const int count = digitCount(decimal.digits);
  const int exponent = decimal.exponent;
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
        writeDigits(p + count, decimal.digits);
        p += count;
        for (int i = 0; i < exponent; ++i) *p++ = '0';
      }
      if (pointed) *p++ = '.';
    } else if (scientificExponent >= 0) {
      // The digits with the point inside them.
      const int before = scientificExponent + 1;
      writeDigits(p + count + 1, decimal.digits);
      for (int i = 0; i < before; ++i) p[i] = p[i + 1];
      p[before] = '.';
      p += count + 1;
    } else {
      *p++ = '0';
      *p++ = '.';
      for (int i = -1; i > scientificExponent; --i) *p++ = '0';
      writeDigits(p + count, decimal.digits);
      p += count;
    }
    return static_cast<std::size_t>(p - text);
  }
  // d.ddd: the digits written one place on, the first moved in front of the point.
  writeDigits(p + count + 1, decimal.digits);
  p[0] = p[1];
  if (count > 1 || pointed) {
    p[1] = '.';
    p += count + 1;
  } else {
    p += 1;
  }
  *p++ = 'e';
  *p++ = scientificExponent < 0 ? '-' : '+';
  const int shown = scientificExponent < 0 ? -scientificExponent : scientificExponent;
  *p++ = static_cast<char>('0' + shown / 10);
  *p++ = static_cast<char>('0' + shown % 10);
  return static_cast<std::size_t>(p - text);
}

}  // namespace

void appendNumber(std::string& out, float value) {
  char text[32];
  out.append(text, writeShortest(text, value, false));
}

void appendPointedNumber(std::string& out, float value) {
  char text[32];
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

}  // namespace

void appendPointedNumberNear(std::string& out, float value, std::int64_t digits, int exponent) {
  const float magnitude = std::abs(value);
  if (digits == 0 || !(magnitude >= std::numeric_limits<float>::min()) ||
      !(magnitude < std::numeric_limits<float>::max()) || exponent < -60 || exponent > 60) {
    // (The largest float's interval ends at no float above it.)
    appendPointedNumber(out, value);
    return;
  }
  // The guess to six digits, without the zeros it ends in.
  std::uint64_t guess = digits < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(digits)
                                   : static_cast<std::uint64_t>(digits);
  constexpr std::uint64_t sixDigits = 1'000'000;
  while (guess >= sixDigits * 10) {
    guess /= 10;
    ++exponent;
  }
  if (guess >= sixDigits) {
    guess = (guess + 5) / 10;
    ++exponent;
  }
  while (guess % 10 == 0) {
    guess /= 10;
    ++exponent;
  }
  // Where it lies inside the interval of the numbers that round to the value (clear of its
  // ends by more than the error of computing it), it is the value's shortest text: a float
  // keeps every decimal of six digits apart, so no other of six digits or fewer lies there.
  const auto bits = std::bit_cast<std::uint32_t>(magnitude);
  const double below =
      (static_cast<double>(magnitude) + static_cast<double>(std::bit_cast<float>(bits - 1))) / 2;
  const double above =
      (static_cast<double>(magnitude) + static_cast<double>(std::bit_cast<float>(bits + 1))) / 2;
  const double candidate = scaled(static_cast<double>(guess), exponent);
  const double margin = candidate * 0x1p-48;
  if (!(candidate > below + margin && candidate < above - margin)) {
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

}  // namespace specrange
