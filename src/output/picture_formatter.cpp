#include "output/picture_formatter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "output/console_writer.h"

namespace specrange {
namespace {

// 10^0 to 10^22 are exact doubles; every other power of ten is stood in for by its nearest.
constexpr int largestExactPower = 22;

double powerOfTen(int k) {
  if (k >= 0 && k <= largestExactPower) {
    double power = 1.0;
    for (int i = 0; i < k; ++i) power *= 10.0;  // exact at every step
    return power;
  }
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "1e%d", k);
  return std::strtod(text.data(), nullptr);  // correctly rounded
}

// No double has more than 767 significant decimal digits, so with this many after the first,
// "%e" rounds nothing: the digits are the value's own and the exponent is its decade.
constexpr int exactPrecision = 766;

std::string exactScientific(double a) {
  std::string text(exactPrecision + 16, '\0');
  const int length = std::snprintf(text.data(), text.size(), "%.*e", exactPrecision, a);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

std::size_t exponentMark(const std::string& scientific) { return scientific.rfind('e'); }

int exponentOf(const std::string& scientific) {
  return std::atoi(scientific.c_str() + exponentMark(scientific) + 1);
}

// a >= 10^k on the exact values, for a positive a. No double lies strictly between 10^k and
// the double nearest to it, so comparing with that double decides every case but one: a being
// that very double, where it matters which way 10^k was rounded.
bool atLeastPowerOfTen(double a, int k) {
  const double power = powerOfTen(k);
  if (a != power) return a > power;
  if (k >= 0 && k <= largestExactPower) return true;
  return exponentOf(exactScientific(a)) >= k;
}

// The integer e with 10^e <= a < 10^(e+1), for a positive finite a. The logarithm is only a
// guess, which can be one off next to a power of ten; the exact comparisons settle it.
int decimalExponent(double a) {
  int e = static_cast<int>(std::floor(std::log10(a)));
  while (!atLeastPowerOfTen(a, e)) --e;
  while (atLeastPowerOfTen(a, e + 1)) ++e;
  return e;
}

// The double nearest to a / 10^k, k >= 0. Past 10^22 the divisor would itself be rounded, so
// the quotient is read back from a's exact decimal form with its exponent lowered by k.
double divideByPowerOfTen(double a, int k) {
  if (k <= largestExactPower) return a / powerOfTen(k);
  std::string text = exactScientific(a);
  const int exponent = exponentOf(text) - k;
  text.resize(exponentMark(text) + 1);
  text += std::to_string(exponent);
  return std::strtod(text.c_str(), nullptr);
}

// The value widened and nudged by an increment tied to its decade: 10^-(e+8) from 1 upward,
// 10^(e-6) below 1. It carries a positive single that lies exactly on a half of the last place
// over the rounding threshold, and moves a negative one toward zero.
double adjust(float value) {
  const double x = value;
  if (x == 0) return x;  // zero keeps its sign
  const int e = decimalExponent(std::fabs(x));
  return x + powerOfTen(e >= 0 ? -(e + 8) : e - 6);
}

// Whether the remainder left below the last decimal place lifts that place: when the integer
// part of remainder * 10^(15 - decimals) exceeds 5 * 10^(14 - decimals). The product is taken
// exactly (its rounding error recovered by fma), so the threshold is never crossed by a
// rounding of the product itself.
bool liftsLastPlace(double remainder, int decimals) {
  const int scale = 15 - decimals;
  if (scale <= 0) return false;  // the integer part is 0, never above the (positive) threshold
  const double factor = powerOfTen(scale);                  // exact
  const double needed = 5.0 * powerOfTen(scale - 1) + 1.0;  // an exact integer below 2^53
  const double product = remainder * factor;
  const double error = std::fma(remainder, factor, -product);
  return product > needed || (product == needed && error >= 0);
}

// The magnitude rounded to the field's decimals. An exact half is dropped, and so is anything
// above a half by less than the threshold.
double roundToDecimals(double magnitude, int decimals) {
  const double whole = std::trunc(magnitude);
  const double fraction = magnitude - whole;  // exact
  if (fraction == 0) return magnitude;
  const double scale = powerOfTen(decimals);
  const double scaled = fraction * scale;
  double lastPlaces = std::trunc(scaled);
  if (liftsLastPlace(scaled - lastPlaces, decimals)) lastPlaces += 1;
  // A single with a fraction is below 2^23, so the numerator is exact and the quotient is the
  // one rounding of whole + lastPlaces / scale.
  return (whole * scale + lastPlaces) / scale;
}

struct FieldShape {
  bool negative;
  int positions;  // digit positions left beside the sign
  int integerWidth;
  int decimals;
  int overflowScale;
};

std::string renderField(double magnitude, const FieldShape& shape) {
  // "%f" rounds the exact double to nearest, ties to even, and carries into the integer digits.
  // No finite double has more than 309 integer digits.
  std::string rendered(312 + static_cast<std::size_t>(shape.decimals), '\0');
  const int length =
      std::snprintf(rendered.data(), rendered.size(), "%.*f", shape.decimals, magnitude);
  rendered.resize(static_cast<std::size_t>(length));

  // The digits before the point, whatever character the locale uses for it, and the last ones.
  std::string integerText = rendered.substr(0, rendered.find_first_not_of("0123456789"));
  const std::string_view decimalDigits =
      std::string_view(rendered).substr(rendered.size() - static_cast<std::size_t>(shape.decimals));
  if (integerText == "0" && shape.positions == 0) integerText.clear();  // "-.5", not "-0.5"
  if (shape.negative) integerText.insert(0, 1, '-');

  const std::size_t width = static_cast<std::size_t>(shape.integerWidth);
  std::string field(width > integerText.size() ? width - integerText.size() : 0, ' ');
  field += integerText;
  field += '.';
  field += decimalDigits;
  if (shape.overflowScale > 0) field += "%e+" + std::to_string(shape.overflowScale);
  return field;
}

class ConsoleSink final : public PictureSink {
 public:
  explicit ConsoleSink(int fileNumber) : fileNumber_(fileNumber) {}
  void writeText(std::string_view text) override { specrange::writeText(fileNumber_, text); }
  void endLine() override { specrange::endLine(fileNumber_); }

 private:
  int fileNumber_;
};

PictureFormatter& threadFormatter() {
  thread_local PictureFormatter formatter;
  return formatter;
}

}  // namespace

std::string formatField(float value, int integerWidth, int decimals) {
  FieldShape shape{};
  shape.integerWidth = std::max(integerWidth, 0);
  shape.decimals = std::max(decimals, 0);

  // Infinities and NaN have no digit count; they come out as an unsigned zero.
  const double adjusted = std::isfinite(value) ? adjust(value) : 0.0;
  shape.negative = adjusted < 0;  // negative zero is not negative
  double magnitude = std::fabs(adjusted);
  shape.positions = shape.negative ? std::max(shape.integerWidth - 1, 0) : shape.integerWidth;

  int digits = magnitude == 0 ? 0 : decimalExponent(magnitude) + 1;
  if (digits <= -shape.decimals) {
    magnitude = 0;  // below the last decimal place: shown as zero, the sign kept
    digits = 0;
  }
  digits = std::max(digits, 0);

  magnitude = roundToDecimals(magnitude, shape.decimals);
  // The digit count before rounding decides the overflow form: a value that reaches one more
  // digit only by rounding widens the field instead.
  if (digits > shape.positions) {
    shape.overflowScale = digits - shape.positions;
    magnitude = divideByPowerOfTen(magnitude, shape.overflowScale);
  }
  return renderField(magnitude, shape);
}

void PictureFormatter::start(std::string_view mask) {
  mask_.assign(mask);
  position_ = 0;
}

std::string_view PictureFormatter::takeLiteral() {
  const std::size_t end = std::min(mask_.find('#', position_), mask_.size());
  const std::string_view run = std::string_view(mask_).substr(position_, end - position_);
  position_ = end;
  return run;
}

void PictureFormatter::formatSingle(PictureSink& sink, float value, std::uint32_t itemFlags) {
  if (position_ >= mask_.size()) position_ = 0;  // more values than fields: the mask restarts

  const std::string_view before = takeLiteral();
  if (!before.empty()) sink.writeText(before);

  int integerWidth = 0;
  int decimals = 0;
  bool afterPoint = false;
  for (; position_ < mask_.size() && (mask_[position_] == '#' || mask_[position_] == '.');
       ++position_) {
    if (mask_[position_] == '.') {
      afterPoint = true;
    } else {
      ++(afterPoint ? decimals : integerWidth);
    }
  }
  sink.writeText(formatField(value, integerWidth, decimals));

  const std::string_view after = takeLiteral();
  if (!after.empty()) sink.writeText(after);

  if ((itemFlags & lastItem) != 0) {
    if ((itemFlags & endTheLine) != 0) sink.endLine();
    std::string().swap(mask_);  // the copy is released, not just emptied
    position_ = 0;
  }
}

void startPicture(std::string_view mask) { threadFormatter().start(mask); }

void formatSingle(int fileNumber, float value, std::uint32_t itemFlags) {
  ConsoleSink sink(fileNumber);
  threadFormatter().formatSingle(sink, value, itemFlags);
}

}  // namespace specrange
