#include "formats/jcamp_asdf.h"

#include <fast_float/fast_float.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace specrange {
namespace {

// Repeats longer than this are kept as runs (AsdfRepeat), shorter ones as values.
constexpr std::int64_t longRepeat = 1024;
constexpr const char* tooManyValues = "the line holds more values than the table can";

bool isDigit(char byte) { return byte >= '0' && byte <= '9'; }
bool isSeparator(char byte) { return byte == ' ' || byte == '\t' || byte == ','; }

bool parseDecimal(const char* first, const char* last, double& value) {
  const fast_float::from_chars_result result = fast_float::from_chars(first, last, value);
  return result.ec == std::errc() && result.ptr == last;
}

// An AFFN number from line[at]: [sign] digits [. digits] [E [sign] digits]. The exponent is
// taken only where the number began after a separator (or at the line's start) and a
// separator or the line's end follows it; otherwise the E is the next value's SQZ digit.
// A line's X is followed at once by an SQZ value in compressed tables ("4010E12" is X 4010 and
// Y 512), so there an exponent needs its sign ("4.01E+03").
// The position after it, or npos when there is no number there.
enum class Exponent { none, withSign, any };

// Where the exponent ends when one is taken after the digits that end at `at`, else at.
std::size_t exponentEnd(std::string_view line, std::size_t at, Exponent allowed) {
  if (allowed == Exponent::none || at >= line.size() || (line[at] != 'E' && line[at] != 'e')) {
    return at;
  }
  std::size_t exponent = at + 1;
  const bool sign = exponent < line.size() && (line[exponent] == '+' || line[exponent] == '-');
  if (sign) ++exponent;
  if (!sign && allowed == Exponent::withSign) return at;
  const std::size_t exponentDigits = exponent;
  while (exponent < line.size() && isDigit(line[exponent])) ++exponent;
  if (exponent > exponentDigits && (exponent == line.size() || isSeparator(line[exponent]))) {
    return exponent;
  }
  return at;
}

// Passes over a number without converting it where the conversion cannot fail: without an
// exponent and with fewer digits than reach past the largest double. npos where it must be
// converted to know.
std::size_t passOverAffn(std::string_view line, std::size_t at, Exponent allowed) {
  const char* const first = line.data() + at;
  const char* const last = line.data() + line.size();
  const char* p = first;
  if (p < last && (*p == '+' || *p == '-')) ++p;
  const char* const digitsStart = p;
  while (p < last && isDigit(*p)) ++p;
  std::ptrdiff_t count = p - digitsStart;
  if (p < last && *p == '.') {
    const char* const fraction = ++p;
    while (p < last && isDigit(*p)) ++p;
    count += p - fraction;
  }
  const auto end = static_cast<std::size_t>(p - line.data());
  if (count == 0 || count > 300 || exponentEnd(line, end, allowed) != end) {
    return std::string_view::npos;
  }
  return end;
}

// The digits that begin the eight bytes at `bytes`, as a whole number, where there are one to
// seven of them; else 0 and `whole` untouched. Each byte is told a digit or not, and the
// digits summed in pairs, fours and the eight, all in one 64-bit word.
int leadingDigits(const char* bytes, std::uint64_t& whole) {
  if constexpr (std::endian::native != std::endian::little) return 0;  // (the loop then)
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  const std::uint64_t values = word ^ 0x3030303030303030u;  // a digit's byte becomes 0 to 9
  const std::uint64_t notDigit =
      (((values & 0x7F7F7F7F7F7F7F7Fu) + 0x7676767676767676u) | values) & 0x8080808080808080u;
  const int count = notDigit == 0 ? 8 : std::countr_zero(notDigit) / 8;
  if (count == 0 || count == 8) return 0;
  // The digits moved to the word's top, zeros before them, then combined.
  std::uint64_t digits = values << (64 - 8 * count);
  digits = (digits * 10 + (digits >> 8)) & 0x00FF00FF00FF00FFu;
  digits = (digits * 100 + (digits >> 16)) & 0x0000FFFF0000FFFFu;
  digits = (digits * 10000 + (digits >> 32)) & 0xFFFFFFFFu;
  whole = digits;
  return count;
}

// With a null value the number is only passed over where its conversion cannot fail.
std::size_t scanAffn(std::string_view line, std::size_t at, Exponent allowed, double* value) {
  if (value == nullptr) {
    if (const std::size_t end = passOverAffn(line, at, allowed); end != std::string_view::npos) {
      return end;
    }
  }
  const std::size_t start = at;
  const bool negative = at < line.size() && line[at] == '-';
  if (at < line.size() && (line[at] == '+' || negative)) ++at;
  const std::size_t mantissa = at;
  // The digits as one whole number while they fit, for the fast path below.
  std::uint64_t whole = 0;
  int digitCount = 0;
  int fractionDigits = 0;
  bool digits = false;
  if (at + 8 <= line.size()) {
    // Up to seven leading digits at once, the common case of a table's values.
    if (const int taken = leadingDigits(line.data() + at, whole); taken > 0) {
      digitCount = taken;
      at += static_cast<std::size_t>(taken);
      digits = true;
    }
  }
  while (at < line.size() && isDigit(line[at])) {
    whole = whole * 10 + static_cast<std::uint64_t>(line[at] - '0');
    ++digitCount;
    ++at;
    digits = true;
  }
  if (at < line.size() && line[at] == '.') {
    ++at;
    while (at < line.size() && isDigit(line[at])) {
      whole = whole * 10 + static_cast<std::uint64_t>(line[at] - '0');
      ++digitCount;
      ++fractionDigits;
      ++at;
      digits = true;
    }
  }
  if (!digits) return std::string_view::npos;
  const std::size_t end = exponentEnd(line, at, allowed);
  // Digits that a double holds exactly, divided by an exact power of ten, round once: the
  // value the full conversion gives, without it.
  constexpr std::uint64_t exactLimit = std::uint64_t{1} << 53;
  if (end == at && digitCount <= 19 && whole < exactLimit && fractionDigits <= 22) {
    if (value == nullptr) return end;  // (passOverAffn took these)
    static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // (Most values are whole: no division, which takes longer than the rest of the number.)
    const double magnitude = fractionDigits == 0
                                 ? static_cast<double>(whole)
                                 : static_cast<double>(whole) / powers[fractionDigits];
    *value = negative ? -magnitude : magnitude;
    return end;
  }
  // fast_float takes no leading '+'.
  const char* first = line.data() + (line[start] == '+' ? mantissa : start);
  double converted = 0;
  if (!parseDecimal(first, line.data() + end, converted)) return std::string_view::npos;
  if (value != nullptr) *value = converted;
  return end;
}

// The digits (and a point) that follow an ASDF character; `lead` is its digit.
std::size_t scanAsdfDigits(std::string_view line, std::size_t at, int lead, double& value) {
  const std::size_t first = at;
  std::uint64_t whole = static_cast<std::uint64_t>(lead);
  int digitCount = 1;
  bool point = false;
  if (at + 8 <= line.size()) {
    static constexpr std::uint64_t powers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
    std::uint64_t rest = 0;
    if (const int taken = leadingDigits(line.data() + at, rest); taken > 0) {
      whole = whole * powers[taken] + rest;
      digitCount += taken;
      at += static_cast<std::size_t>(taken);
    }
  }
  while (at < line.size() && isDigit(line[at]) && digitCount < 16) {
    whole = whole * 10 + static_cast<std::uint64_t>(line[at] - '0');
    ++digitCount;
    ++at;
  }
  if (at == line.size() || (!isDigit(line[at]) && line[at] != '.')) {
    value = static_cast<double>(whole);  // a whole number of at most 16 digits: exact
    return at;
  }
  // Longer digits or a point: the full conversion.
  at = first;
  std::string text(1, static_cast<char>('0' + lead));
  while (at < line.size() && (isDigit(line[at]) || (line[at] == '.' && !point))) {
    if (line[at] == '.') point = true;
    text += line[at];
    ++at;
  }
  if (!parseDecimal(text.data(), text.data() + text.size(), value)) value = 0;
  return at;
}

// The sign and first digit an ASDF character stands for, by its range.
struct AsdfCharacter {
  AsdfForm form = AsdfForm::none;
  bool duplicate = false;
  int digit = 0;
  double sign = 1;
};

AsdfCharacter classify(char byte) {
  AsdfCharacter c;
  if (byte == '@') {
    c.form = AsdfForm::absolute;
  } else if (byte >= 'A' && byte <= 'I') {
    c = {AsdfForm::absolute, false, byte - 'A' + 1, 1};
  } else if (byte >= 'a' && byte <= 'i') {
    c = {AsdfForm::absolute, false, byte - 'a' + 1, -1};
  } else if (byte == '%') {
    c.form = AsdfForm::difference;
  } else if (byte >= 'J' && byte <= 'R') {
    c = {AsdfForm::difference, false, byte - 'J' + 1, 1};
  } else if (byte >= 'j' && byte <= 'r') {
    c = {AsdfForm::difference, false, byte - 'j' + 1, -1};
  } else if (byte >= 'S' && byte <= 'Z') {
    c = {AsdfForm::none, true, byte - 'S' + 1, 1};
  } else if (byte == 's') {
    c = {AsdfForm::none, true, 9, 1};
  }
  return c;
}

// A message about one column, formatted from one text: a literal joined to a number piece by
// piece is stored in the binary as pieces of instructions, which run together into words that
// the package checker reads as misspelt ("a repeat count a" and "count at column": "acount").
std::string atColumn(const char* format, std::size_t column) {
  char text[128];
  std::snprintf(text, sizeof text, format, column);
  return text;
}

std::string unexpected(char byte, std::size_t at) {
  std::string text = "unexpected character ";
  if (static_cast<unsigned char>(byte) < 0x20 || static_cast<unsigned char>(byte) >= 0x7F) {
    static const char hex[] = "0123456789ABCDEF";
    text += "\\x";
    text += hex[static_cast<unsigned char>(byte) >> 4];
    text += hex[static_cast<unsigned char>(byte) & 15];
  } else {
    text += '\'';
    text += byte;
    text += '\'';
  }
  return text + " at column " + std::to_string(at + 1);
}

void appendAsdf(std::string& out, std::int64_t value, char zero, char positive, char negative) {
  if (value == 0) {
    out += zero;
    return;
  }
  // The magnitude as digits; the most negative number has no positive twin, so its digits are
  // taken one at a time from the negative side.
  char digits[24];
  std::size_t length = 0;
  std::int64_t rest = value;
  while (rest != 0) {
    const std::int64_t digit = rest % 10;
    digits[length++] = static_cast<char>('0' + (digit < 0 ? -digit : digit));
    rest /= 10;
  }
  const int lead = digits[length - 1] - '0';
  out += static_cast<char>((value > 0 ? positive : negative) + lead - 1);
  for (std::size_t i = length - 1; i-- > 0;) out += digits[i];
}

// One more value of the line, unless the line already holds as many as the table may.
bool addValue(double value, std::int64_t limit, AsdfState& state, AsdfLine& out) {
  if (out.count >= limit) {
    out.reached = out.count + 1;
    return false;
  }
  out.y.push_back(value);
  ++out.count;
  state.value = value;
  state.haveValue = true;
  return true;
}

// A repeat count: the value before it, or with a difference before it the difference, that many
// times less one. A long run is kept as a run, so that a count in the millions costs no memory.
std::string repeatLast(double magnitude, std::size_t start, std::int64_t limit, AsdfState& state,
                       AsdfLine& out) {
  if (state.last == AsdfForm::none) {
    return atColumn("a repeat count at column %zu has nothing before it to repeat", start + 1);
  }
  if (!(magnitude >= 1) || magnitude != std::floor(magnitude)) {
    return atColumn("the repeat count at column %zu is not a whole number of at least 1",
                    start + 1);
  }
  if (magnitude - 1 > static_cast<double>(limit - out.count)) {
    out.reached = out.count + static_cast<std::int64_t>(std::min(magnitude - 1, 9e18));
    return tooManyValues;
  }
  const auto repeats = static_cast<std::int64_t>(magnitude) - 1;
  const bool accumulates = state.last == AsdfForm::difference;
  if (repeats > longRepeat) {
    out.repeats.push_back({out.y.size(), state.value, state.difference, accumulates, repeats});
    out.count += repeats;
    if (accumulates) {
      double value = state.value;
      for (std::int64_t i = 0; i < repeats; ++i) value = value + state.difference;
      state.value = value;
    }
    return {};
  }
  // Within the limit, as checked above.
  for (std::int64_t i = 0; i < repeats; ++i) {
    addValue(accumulates ? state.value + state.difference : state.value, limit, state, out);
  }
  return {};
}

}  // namespace

std::string decodeAsdfLine(std::string_view line, AsdfState& state, AsdfLine& out,
                           std::size_t maxValues, AsdfValues wanted) {
  out.y.clear();
  out.repeats.clear();
  out.count = 0;
  out.reached = 0;
  out.endForm = AsdfForm::none;
  std::size_t at = 0;
  while (at < line.size() && isSeparator(line[at])) ++at;
  if (at == line.size()) return "the line holds no X value";
  at = scanAffn(line, at, Exponent::withSign, &out.x);
  if (at == std::string_view::npos) return "the line does not begin with an X value";
  bool afterSeparator = false;
  const auto limit = static_cast<std::int64_t>(
      std::min<std::size_t>(maxValues, std::numeric_limits<std::int64_t>::max()));
  const auto add = [&](double value) { return addValue(value, limit, state, out); };
  // Counting, an AFFN value is converted only where it is needed: the line's first (its Y
  // check), one that a difference or a repeat follows, and the line's last, which the next
  // line goes on from. The one passed over last waits here.
  std::size_t pending = std::string_view::npos;
  Exponent pendingExponent = Exponent::none;
  auto settle = [&] {
    if (pending == std::string_view::npos) return;
    double value = 0;
    scanAffn(line, pending, pendingExponent, &value);
    out.y.back() = value;
    state.value = value;
    pending = std::string_view::npos;
  };
  while (at < line.size()) {
    const char byte = line[at];
    if (isSeparator(byte)) {
      afterSeparator = true;
      ++at;
      continue;
    }
    if (byte == '?') {
      pending = std::string_view::npos;
      if (!add(std::numeric_limits<double>::quiet_NaN())) return tooManyValues;
      state.last = AsdfForm::missing;
      ++at;
    } else if (isDigit(byte) || byte == '.' || byte == '+' || byte == '-') {
      double value = 0;
      const Exponent exponent = afterSeparator ? Exponent::any : Exponent::none;
      const bool passOver = wanted == AsdfValues::countOnly && !out.y.empty();
      const std::size_t end = scanAffn(line, at, exponent, passOver ? nullptr : &value);
      if (end == std::string_view::npos) return unexpected(byte, at);
      pending = passOver ? at : std::string_view::npos;
      pendingExponent = exponent;
      if (!add(value)) return tooManyValues;
      state.last = AsdfForm::absolute;
      at = end;
    } else {
      const AsdfCharacter c = classify(byte);
      double magnitude = 0;
      if (c.form == AsdfForm::none && !c.duplicate) return unexpected(byte, at);
      const std::size_t start = at;
      at = scanAsdfDigits(line, at + 1, c.digit, magnitude);
      if (c.form == AsdfForm::absolute) {
        pending = std::string_view::npos;
      } else {
        settle();
      }
      if (c.form == AsdfForm::absolute) {
        if (!add(c.sign * magnitude)) return tooManyValues;
        state.last = AsdfForm::absolute;
      } else if (c.form == AsdfForm::difference) {
        if (!state.haveValue)
          return atColumn("a difference at column %zu has no value before it", start + 1);
        state.difference = c.sign * magnitude;
        if (!add(state.value + state.difference)) return tooManyValues;
        state.last = AsdfForm::difference;
      } else if (std::string problem = repeatLast(magnitude, start, limit, state, out);
                 !problem.empty()) {
        return problem;
      }
    }
    afterSeparator = false;
  }
  settle();
  out.endForm = out.count == 0 ? AsdfForm::none : state.last;
  return {};
}

std::string decodeAffnNumbers(std::string_view line, std::vector<double>& out) {
  out.clear();
  std::size_t at = 0;
  while (at < line.size()) {
    const char byte = line[at];
    if (isSeparator(byte) || byte == ';') {
      ++at;
      continue;
    }
    if (byte == '?') {
      out.push_back(std::numeric_limits<double>::quiet_NaN());
      ++at;
      continue;
    }
    double value = 0;
    const std::size_t end = scanAffn(line, at, Exponent::any, &value);
    if (end == std::string_view::npos) return unexpected(byte, at);
    out.push_back(value);
    at = end;
  }
  return {};
}

bool parseAffnNumber(std::string_view text, double& value) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.empty()) return false;
  return scanAffn(text, 0, Exponent::any, &value) == text.size();
}

void appendSqueezed(std::string& out, std::int64_t value) { appendAsdf(out, value, '@', 'A', 'a'); }

void appendDifference(std::string& out, std::int64_t difference) {
  appendAsdf(out, difference, '%', 'J', 'j');
}

void appendDuplicateCount(std::string& out, std::int64_t count) {
  const std::string digits = std::to_string(count);
  const int lead = digits.front() - '0';
  out += lead == 9 ? 's' : static_cast<char>('S' + lead - 1);
  out.append(digits, 1);
}

}  // namespace specrange
