// The numeric conversions on any field text of up to 30 bytes. The integer paths are checked
// against a model written from the number rules (saturation, wrap-around, radix prefixes, the
// 11-byte path switch); the floating path, which rests on the C library's correctly rounded
// conversion, is checked for what the rules add to it: the sign, the radix prefix that is not
// a number there, its agreement with the double path, and the integer rounding of a value with
// a point; the short decimals' own conversion is checked against the C library's. Every result
// must also ignore the bytes after a NUL and the process's locale.
//
// Input: the field text itself (its first 30 bytes).

#include <locale.h>
#include <stdlib.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "property_check.h"
#include "scan/numeric_conversion.h"
#include "support/comma_locale.h"

namespace specrange::fuzz {
namespace {

constexpr std::size_t longestText = 30;

// The text as the conversions get it: exactly length bytes and a NUL, nothing readable past.
class FieldText {
 public:
  explicit FieldText(std::string_view text)
      : bytes_(new char[text.size() + 1]), length_(static_cast<int>(text.size())) {
    std::memcpy(bytes_.get(), text.data(), text.size());
    bytes_[text.size()] = '\0';
  }
  const char* data() const { return bytes_.get(); }
  int length() const { return length_; }

 private:
  std::unique_ptr<char[]> bytes_;
  int length_;
};

struct Results {
  std::uint32_t single = 0;  // the bits, so that NaN and -0 compare too
  std::int32_t integer = 0;
  std::int32_t integer32 = 0;
  std::int64_t integer64 = 0;
  std::uint64_t real = 0;
  bool operator==(const Results&) const = default;
};

Results convertAll(std::string_view text, bool hasPoint) {
  const FieldText field(text);
  Results results;
  const float single = convertSingle(field.data(), field.length(), hasPoint);
  results.single = std::bit_cast<std::uint32_t>(single);
  results.integer = convertInteger(field.data(), field.length(), hasPoint);
  results.integer32 = parseInteger32(field.data(), field.length());
  results.integer64 = parseInteger64(field.data(), field.length());
  results.real = std::bit_cast<std::uint64_t>(parseDouble(field.data(), field.length()));
  return results;
}

// The model: the number rules written out directly, on the text up to its first NUL.

bool isCSpace(char byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' ||
         byte == '\r';
}

int digitIn(char byte, int base) {
  int value = 99;
  if (byte >= '0' && byte <= '9') value = byte - '0';
  if (byte >= 'a' && byte <= 'z') value = byte - 'a' + 10;
  if (byte >= 'A' && byte <= 'Z') value = byte - 'A' + 10;
  return value < base ? value : -1;
}

struct Split {
  std::string_view digits;
  int base = 10;
};

Split splitPrefix(std::string_view text) {
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  if (text.size() >= 2 && text[0] == '&') {
    switch (text[1]) {
      case 'B':
      case 'b': return {text.substr(2), 2};
      case 'O':
      case 'o': return {text.substr(2), 8};
      case 'H':
      case 'h': return {text.substr(2), 16};
      default: break;
    }
  }
  return {text, 10};
}

// Digits of the base, wrapping at 32 bits, no sign.
std::int32_t radixDigits(std::string_view digits, int base) {
  std::uint32_t value = 0;
  for (const char byte : digits) {
    const int digit = digitIn(byte, base);
    if (digit < 0) break;
    value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
  }
  return static_cast<std::int32_t>(value);
}

// What strtoll reads: white space, a sign, "0x" for base 16, digits; saturated at 64 bits.
std::int64_t signedDigits(std::string_view text, int base) {
  std::size_t at = 0;
  while (at < text.size() && isCSpace(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  if (base == 16 && text.substr(at, 2).size() == 2 && text[at] == '0' &&
      (text[at + 1] == 'x' || text[at + 1] == 'X') && at + 2 < text.size() &&
      digitIn(text[at + 2], 16) >= 0) {
    at += 2;
  }
  constexpr unsigned __int128 beyond = static_cast<unsigned __int128>(1) << 64;
  unsigned __int128 magnitude = 0;
  for (; at < text.size() && digitIn(text[at], base) >= 0; ++at) {
    const auto digit = static_cast<unsigned>(digitIn(text[at], base));
    magnitude = magnitude * static_cast<unsigned>(base) + digit;
    if (magnitude > beyond) magnitude = beyond;
  }
  if (negative) {
    if (magnitude >= (static_cast<unsigned __int128>(1) << 63)) {
      return std::numeric_limits<std::int64_t>::min();
    }
    return -static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max())) {
    return std::numeric_limits<std::int64_t>::max();
  }
  return static_cast<std::int64_t>(magnitude);
}

std::int32_t modelInteger32(std::string_view text) {
  const Split split = splitPrefix(text);
  if (split.base != 10) return radixDigits(split.digits, split.base);
  const std::int64_t value = signedDigits(split.digits, 10);
  constexpr std::int64_t lowest = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t highest = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value < lowest ? lowest : value > highest ? highest : value);
}

std::int64_t modelInteger64(std::string_view text) {
  const Split split = splitPrefix(text);
  return signedDigits(split.digits, split.base);
}

std::int32_t lowWord(std::int64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

void checkIntegerPaths(std::string_view text, bool hasPoint, const Results& results) {
  const std::string_view upToNul = text.substr(0, text.find('\0'));
  const std::string detail = visible(text);
  const std::int32_t expected32 = modelInteger32(upToNul);
  const std::int64_t expected64 = modelInteger64(upToNul);
  check(results.integer32 == expected32, "parseInteger32 follows the rules", detail);
  check(results.integer64 == expected64, "parseInteger64 follows the rules", detail);
  if (hasPoint) return;
  // Without a point the length alone picks the path: 32 bits up to 11 bytes, 64 beyond.
  const bool wide = text.size() > 11;
  check(results.integer == (wide ? lowWord(expected64) : expected32),
        "an integer without a point saturates up to 11 bytes and wraps beyond", detail);
  const float single = wide ? static_cast<float>(expected64) : static_cast<float>(expected32);
  check(results.single == std::bit_cast<std::uint32_t>(single),
        "a single without a point is the integer rounded to single", detail);
}

void checkPointPaths(std::string_view text, const Results& results) {
  const std::string detail = visible(text);
  const Split split = splitPrefix(text.substr(0, text.find('\0')));
  const double real = std::bit_cast<double>(results.real);
  if (split.base != 10) {
    // A radix prefix is not a number to strtof, but the double path reads its digits.
    check(results.single == 0, "a single with a point and a radix prefix is 0", detail);
    check(real == radixDigits(split.digits, split.base), "the double path reads radix digits",
          detail);
  } else {
    // Correctly rounded to single directly, or to double first: at most one unit apart.
    const float single = std::bit_cast<float>(results.single);
    const float viaDouble = static_cast<float>(real);
    const bool agree = (std::isnan(single) && std::isnan(viaDouble)) || single == viaDouble ||
                       std::nextafter(single, viaDouble) == viaDouble;
    check(agree, "the single and the double read the same number", detail);
  }
  const double rounded = std::rint(real);
  const std::int32_t expected = rounded >= -2147483648.0 && rounded <= 2147483647.0
                                    ? static_cast<std::int32_t>(rounded)
                                    : std::numeric_limits<std::int32_t>::min();
  check(results.integer == expected,
        "an integer with a point is the double rounded half to even, or the lowest integer",
        detail);
}

// A minus sign put in front of the number (after the leading spaces) negates a value with a
// point.
void checkSign(std::string_view text, const Results& results) {
  const std::size_t start = std::min(text.find_first_not_of(' '), text.size());
  const auto digitAt = [text](std::size_t at) {
    return at < text.size() && text[at] >= '0' && text[at] <= '9';
  };
  // Only a number has a sign: "." alone is no number, and neither is "-.".
  if (!digitAt(start) && !(start < text.size() && text[start] == '.' && digitAt(start + 1))) {
    return;
  }
  std::string negated(text);
  negated.insert(start, 1, '-');
  const Results negative = convertAll(negated, true);
  check(negative.single == (results.single ^ 0x80000000u), "a minus sign negates the single",
        visible(text));
}

locale_t commaLocale = nullptr;

}  // namespace
}  // namespace specrange::fuzz

// newlocale keeps its own copy of the locale path (LOCPATH) for the life of the process; the
// leak check at the end of a run would take that for a leak of the target.
extern "C" const char* __lsan_default_suppressions() { return "leak:argz_add_sep\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string& directory = specrange::test::commaLocaleDirectory();
  if (!directory.empty()) {
    setenv("LOCPATH", directory.c_str(), 1);
    specrange::fuzz::commaLocale =
        newlocale(LC_ALL_MASK, specrange::test::commaLocaleName, locale_t{});
  }
  if (specrange::fuzz::commaLocale == nullptr) {
    std::fprintf(stderr, "no decimal-comma locale: the locale property is not checked\n");
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace specrange::fuzz;
  const std::string_view text(reinterpret_cast<const char*>(data), std::min(size, longestText));
  const bool hasPoint = text.find('.') != std::string_view::npos;
  const Results results = convertAll(text, hasPoint);

  checkIntegerPaths(text, hasPoint, results);
  if (hasPoint) {
    checkPointPaths(text, results);
    checkSign(text, results);
    // The short decimals' own conversion gives what the C library's gives, wherever it takes
    // a text at all.
    const FieldText field(text);
    const locale_t posix = newlocale(LC_ALL_MASK, "C", locale_t{});
    const float library = strtof_l(field.data(), nullptr, posix);
    freelocale(posix);
    float shortDecimal = 0;
    if (specrange::convertShortDecimal(field.data(), text.size(), shortDecimal)) {
      check(std::bit_cast<std::uint32_t>(shortDecimal) == std::bit_cast<std::uint32_t>(library),
            "a short decimal reads as the C library reads it", visible(text));
    }
  }

  // Bytes after a NUL are never read, whatever they are.
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
    std::string changed(text);
    for (std::size_t i = nul + 1; i < changed.size(); ++i) changed[i] = "9.&H1 "[i % 6];
    check(convertAll(changed, hasPoint) == results, "the text ends at a NUL", visible(text));
  }

  if (commaLocale != nullptr) {
    const locale_t previous = uselocale(commaLocale);
    const Results underComma = convertAll(text, hasPoint);
    uselocale(previous);
    check(underComma == results, "the locale does not change a number", visible(text));
  }
  return 0;
}
