#include "tool/text_fields.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace specrange {

void appendNumber(std::string& out, float value) {
  char text[32];
  const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

void appendPointedNumber(std::string& out, float value) {
  char text[32];
  const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
  const std::string_view written(text, static_cast<std::size_t>(result.ptr - text));
  if (written.find('.') != std::string_view::npos) {
    out.append(written);
    return;
  }
  // "1e+30" becomes "1.e+30", "4010" becomes "4010.", "inf" "inf.": the point ends the number
  // for the decimal conversion without changing it.
  const std::size_t exponent = written.find('e');
  out.append(written.substr(0, exponent));
  out += '.';
  if (exponent != std::string_view::npos) out.append(written.substr(exponent));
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
