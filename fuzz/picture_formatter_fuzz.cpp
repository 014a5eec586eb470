// The picture formatter on any single-precision value, infinities and NaN included, in the two
// field shapes of the report ("####.#" and "#.#"), and on any mask made of literal text and
// "#" and "." runs. The field text must always match the field grammar and fill the field as
// the rules say, stand for the value to within the rounding the field allows, carry the right
// overflow scale, never go down as the value goes up, and the mask walk must write the literal
// text around the fields exactly as the mask holds it.
//
// Input: three 32-bit values (little-endian bit patterns), then the bytes a mask is made of.

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "output/picture_formatter.h"
#include "property_check.h"

namespace specrange::fuzz {
namespace {

struct Shape {
  int integerWidth;
  int decimals;
};
constexpr Shape wideField{4, 1};    // SWL and EWL
constexpr Shape narrowField{1, 1};  // INC

// A field text taken apart: spaces, an optional "-", the integer digits, ".", the decimals and
// the optional "%e+K" suffix.
struct FieldParts {
  std::size_t padding = 0;
  bool negative = false;
  std::string integerDigits;
  std::string decimalDigits;
  int overflowScale = 0;
  long double shown() const {
    long double magnitude = 0;
    for (const char digit : integerDigits) magnitude = magnitude * 10 + (digit - '0');
    long double fraction = 0;
    for (auto digit = decimalDigits.rbegin(); digit != decimalDigits.rend(); ++digit) {
      fraction = (fraction + (*digit - '0')) / 10;
    }
    magnitude = (magnitude + fraction) * std::pow(10.0L, overflowScale);
    return negative ? -magnitude : magnitude;
  }
};

bool isDigit(char byte) { return byte >= '0' && byte <= '9'; }

std::optional<FieldParts> parseField(std::string_view text, int decimals) {
  FieldParts parts;
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  parts.padding = at;
  if (at < text.size() && text[at] == '-') {
    parts.negative = true;
    ++at;
  }
  while (at < text.size() && isDigit(text[at])) parts.integerDigits += text[at++];
  if (at == text.size() || text[at++] != '.') return std::nullopt;
  while (at < text.size() && isDigit(text[at])) parts.decimalDigits += text[at++];
  if (parts.decimalDigits.size() != static_cast<std::size_t>(decimals)) return std::nullopt;
  if (at == text.size()) return parts;
  if (text.substr(at, 3) != "%e+") return std::nullopt;
  at += 3;
  const std::string_view scale = text.substr(at);
  if (scale.empty() || scale.size() > 3 || scale[0] == '0') return std::nullopt;
  for (const char digit : scale) {
    if (!isDigit(digit)) return std::nullopt;
    parts.overflowScale = parts.overflowScale * 10 + (digit - '0');
  }
  return parts;
}

FieldParts checkGrammar(std::string_view text, Shape shape, std::string_view detail) {
  const std::optional<FieldParts> parsed = parseField(text, shape.decimals);
  check(parsed.has_value(), "a field text is spaces, a sign, digits, a point, decimals, a scale",
        detail);
  const FieldParts& parts = *parsed;
  const std::string& digits = parts.integerDigits;
  check(digits.size() <= 1 || digits[0] != '0', "no leading zeros", detail);
  // Only a negative value in a one-position field has no place left for a "0" before the point.
  const int positions = parts.negative ? shape.integerWidth - 1 : shape.integerWidth;
  if (digits.empty()) check(positions <= 0, "an integer digit wherever there is room", detail);
  if (digits == "0") check(positions > 0, "no \"0\" where the sign took the only place", detail);
  const std::size_t integerText = digits.size() + (parts.negative ? 1 : 0);
  const auto width = static_cast<std::size_t>(shape.integerWidth);
  check(parts.padding == (integerText < width ? width - integerText : 0),
        "the integer text is padded on the left to the field width, and no more", detail);
  return parts;
}

// What the field says about the value, for a finite one.
void checkValue(float value, const FieldParts& parts, Shape shape, std::string_view detail) {
  const long double x = value;
  const long double magnitude = std::fabs(x);
  const long double shown = parts.shown();
  check(parts.negative == (value < 0), "a minus sign exactly for a negative value", detail);
  const int positions = parts.negative ? shape.integerWidth - 1 : shape.integerWidth;
  // The value is nudged before it is rounded, by 1e-7 at most below 1 and 1e-8 at most from
  // 1 upward (that is what carries exact halves over the threshold); the rest is the double
  // arithmetic.
  const long double nudge = magnitude < 1 ? 1e-7L : 1e-8L;
  const long double slack = nudge + magnitude * 1e-15L;
  if (parts.overflowScale > 0) {
    const long double digitsLow = std::pow(10.0L, parts.overflowScale + positions - 1);
    check(magnitude >= digitsLow * (1 - 1e-7L) && magnitude < digitsLow * 10 * (1 + 1e-7L),
          "the overflow scale is the number of digits that did not fit", detail);
    const long double step = std::pow(10.0L, parts.overflowScale);
    check(std::fabs(shown - x) <= 0.05L + 0.05L * step + slack,
          "a scaled field is within its rounding of the value", detail);
  } else if (magnitude < 0.1L - nudge) {
    check(shown == 0, "a value below the last decimal place shows as zero", detail);
  } else if (magnitude < 0.1L + nudge) {
    check(shown == 0 || std::fabs(shown - x) <= 0.05L + slack,
          "a value at the last decimal place shows as zero or as that place", detail);
  } else {
    check(magnitude < std::pow(10.0L, positions) * (1 + 1e-7L),
          "a value that fits its positions takes no overflow form", detail);
    check(std::fabs(shown - x) <= 0.05L + slack, "a field is within half a decimal of the value",
          detail);
  }
}

FieldParts checkField(float value, Shape shape) {
  const std::string text = formatField(value, shape.integerWidth, shape.decimals);
  const std::string detail = std::to_string(std::bit_cast<std::uint32_t>(value)) + " (" +
                             std::to_string(value) + ") gave " + visible(text);
  const FieldParts parts = checkGrammar(text, shape, detail);
  if (!std::isfinite(value) || value == 0) {
    // Infinities and NaN have no digits to show; they come out as an unsigned zero, and so
    // does negative zero.
    check(text == formatField(0.0f, shape.integerWidth, shape.decimals),
          "infinities, NaN and negative zero print as zero", detail);
  } else {
    checkValue(value, parts, shape, detail);
  }
  return parts;
}

void checkMonotonic(float value, Shape shape) {
  if (!std::isfinite(value)) return;
  const float next = std::nextafter(value, INFINITY);
  if (!std::isfinite(next)) return;
  const long double here = checkField(value, shape).shown();
  const long double above = checkField(next, shape).shown();
  check(here <= above, "a larger value never shows smaller",
        std::to_string(value) + " and the next single up");
}

// Records what a statement writes, each write as it came.
class RecordingSink final : public PictureSink {
 public:
  void writeText(std::string_view text) override { writes.emplace_back(text); }
  void endLine() override { writes.emplace_back("<LF>"); }
  std::vector<std::string> writes;
};

void checkReportLine(float start, float end, float increment) {
  PictureFormatter formatter;
  RecordingSink sink;
  formatter.start("SWL=####.# EWL=####.# INC=#.#");
  formatter.formatSingle(sink, start, 0);
  formatter.formatSingle(sink, end, 0);
  formatter.formatSingle(sink, increment, lastItem | endTheLine);
  const std::vector<std::string> expected = {
      "SWL=",  formatField(start, 4, 1),     " EWL=", formatField(end, 4, 1),
      " INC=", formatField(increment, 1, 1), "<LF>"};
  check(sink.writes == expected, "the report line is written piece by piece, then the LF");
  check(!formatter.inStatement(), "the last item ends the statement");
}

// A mask from fuzz bytes: mostly "#", ".", blanks, "=" and letters, a field at a time.
std::string maskFrom(std::string_view bytes) {
  static constexpr std::string_view alphabet = "###.  =SWLx";
  std::string mask;
  for (const char byte : bytes.substr(0, 48)) {
    mask += alphabet[static_cast<unsigned char>(byte) % alphabet.size()];
  }
  return mask;
}

// Every field of the mask gets one value; what is written besides the field texts is the mask
// with its fields taken out, and each field text has its field's shape.
void checkMaskWalk(std::string_view mask, const std::vector<float>& values) {
  std::vector<Shape> shapes;
  std::string literal;
  for (std::size_t at = 0; at < mask.size();) {
    if (mask[at] != '#') {
      literal += mask[at++];
      continue;
    }
    Shape shape{0, 0};
    bool afterPoint = false;
    for (; at < mask.size() && (mask[at] == '#' || mask[at] == '.'); ++at) {
      if (mask[at] == '.') {
        afterPoint = true;
      } else {
        ++(afterPoint ? shape.decimals : shape.integerWidth);
      }
    }
    shapes.push_back(shape);
  }
  if (shapes.empty()) return;

  PictureFormatter formatter;
  RecordingSink sink;
  formatter.start(mask);
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    const bool last = i + 1 == shapes.size();
    formatter.formatSingle(sink, values[i % values.size()], last ? lastItem : 0);
  }
  check(!formatter.inStatement(), "the last item ends the statement");

  // The writes alternate: literal (if any), field, literal (if any); the field texts are the
  // ones that start with a blank, a sign, a digit or a point and parse in their shape.
  std::string written;
  std::size_t field = 0;
  for (const std::string& text : sink.writes) {
    if (field < shapes.size() &&
        text == formatField(values[field % values.size()], shapes[field].integerWidth,
                            shapes[field].decimals)) {
      checkGrammar(text, shapes[field], visible(mask) + " wrote " + visible(text));
      ++field;
    } else {
      check(!text.empty(), "no empty write", visible(mask));
      written += text;
    }
  }
  check(field == shapes.size(), "every field is written", visible(mask));
  check(written == literal, "the literal text is written as the mask holds it",
        visible(mask) + " wrote " + visible(written));
}

}  // namespace
}  // namespace specrange::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace specrange::fuzz;
  FuzzInput input(data, size);
  std::vector<float> values;
  for (int i = 0; i < 3; ++i) values.push_back(std::bit_cast<float>(input.takeWord()));

  for (const float value : values) {
    checkField(value, wideField);
    checkField(value, narrowField);
  }
  checkMonotonic(values[0], wideField);
  checkMonotonic(values[0], narrowField);
  checkReportLine(values[0], values[1], values[2]);
  checkMaskWalk(maskFrom(input.rest()), values);
  return 0;
}
