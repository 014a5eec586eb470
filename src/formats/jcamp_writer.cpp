#include "formats/jcamp_writer.h"

#include <fast_float/fast_float.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "formats/jcamp_asdf.h"
#include "formats/units.h"

namespace specrange {
namespace {

constexpr std::size_t lineLimit = 80;
// Integer digits a plain value may take: a spectrum that spans more than this many powers of
// ten has its smallest values written with a point instead.
constexpr int integerDigitsLimit = 40;
// Compressed values keep this part of the largest magnitude or better.
constexpr double compressedResolution = 1e-7;

// A value's decimal digits, d1.d2d3... x 10^exponent.
struct Digits {
  char digit[24];
  int count = 0;
  int exponent = 0;
  bool negative = false;
  int lowest() const { return exponent - (count - 1); }  // the power of the last digit
};

// The shortest digits that read back as the value, or `significant` of them when given.
Digits digitsOf(float value, int significant = 0) {
  char text[48];
  const std::to_chars_result result =
      significant > 0
          ? std::to_chars(text, text + sizeof text, value, std::chars_format::scientific,
                          significant - 1)
          : std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
  Digits digits;
  const char* at = text;
  if (*at == '-') {
    digits.negative = true;
    ++at;
  }
  for (; at < result.ptr && *at != 'e'; ++at) {
    if (*at != '.') digits.digit[digits.count++] = *at;
  }
  // Trailing zeros of a fixed precision say nothing.
  while (digits.count > 1 && digits.digit[digits.count - 1] == '0') --digits.count;
  std::from_chars(at + (at[1] == '+' ? 2 : 1), result.ptr, digits.exponent);
  return digits;
}

// The digits scaled by 10^-scale, in fixed notation.
void appendScaled(std::string& out, const Digits& digits, int scale) {
  if (digits.negative) out += '-';
  const int last = digits.lowest() - scale;
  if (last >= 0) {
    out.append(digits.digit, static_cast<std::size_t>(digits.count));
    out.append(static_cast<std::size_t>(last), '0');
    return;
  }
  const int whole = digits.count + last;  // digits before the point
  if (whole <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-whole), '0');
    out.append(digits.digit, static_cast<std::size_t>(digits.count));
    return;
  }
  out.append(digits.digit, static_cast<std::size_t>(whole));
  out += '.';
  out.append(digits.digit + whole, static_cast<std::size_t>(digits.count - whole));
}

double parsed(std::string_view text) {
  double value = 0;
  fast_float::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// As a reader takes a value: YFACTOR x value in double, rounded once to single precision.
bool readsBack(std::string_view token, double factor, float value) {
  const auto back = static_cast<float>(parsed(token) * factor);
  return std::bit_cast<std::uint32_t>(back) == std::bit_cast<std::uint32_t>(value);
}

void appendFloat(std::string& out, float value) {
  if (std::isnan(value) || std::isinf(value)) {
    out += '?';
    return;
  }
  char text[48];
  const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

void appendLabel(std::string& out, std::string_view label, std::string_view value) {
  out += "##";
  out += label;
  out += '=';
  out += value;
  out += '\n';
}

void appendTextLabel(std::string& out, std::string_view label, std::string_view value) {
  out += "##";
  out += label;
  out += '=';
  for (const char byte : value) {
    const auto code = static_cast<unsigned char>(byte);
    out += code < 0x20 || code == 0x7F ? ' ' : byte;
  }
  out += '\n';
}

void appendFloatLabel(std::string& out, std::string_view label, float value) {
  std::string text;
  appendFloat(text, value);
  appendLabel(out, label, text);
}

// The X that begins a line: the point's place on the grid, in the file's own units.
class LineX {
 public:
  LineX(const JcampBlockHeader& header) : first_(header.firstX), step_(header.increment) {}

  void append(std::string& out, std::size_t point) const {
    const auto x = static_cast<float>(static_cast<double>(first_) +
                                      static_cast<double>(point) * static_cast<double>(step_));
    char text[64];
    const std::to_chars_result result =
        std::to_chars(text, text + sizeof text, x, std::chars_format::fixed);
    out.append(text, result.ptr);
  }

 private:
  float first_;
  float step_;
};

std::string factorText(int exponent) {
  return exponent == 0 ? std::string("1") : "1E" + std::to_string(exponent);
}

// --- Plain: AFFN at a power-of-ten YFACTOR ---

// A value's shortest digits as one whole number, found once per value for both the choice of
// YFACTOR and the writing.
// Kept for every point of a spectrum in flight, so packed: a float's shortest digits are at most
// nine, and the power of its last one lies within -53 .. 38.
struct Shortest {
  std::uint32_t digits = 0;
  std::int8_t lowest = 0;  // the power of the last digit
  std::int8_t count = 0;
  bool negative = false;
};

Shortest shortestOf(float value) {
  const Digits digits = digitsOf(value);
  Shortest shortest;
  for (int i = 0; i < digits.count; ++i) {
    shortest.digits = shortest.digits * 10 + static_cast<std::uint32_t>(digits.digit[i] - '0');
  }
  shortest.lowest = static_cast<std::int8_t>(digits.lowest());
  shortest.count = static_cast<std::int8_t>(digits.count);
  shortest.negative = digits.negative;
  return shortest;
}

int plainScale(std::span<const float> values, std::vector<Shortest>& shortest) {
  int lowest = std::numeric_limits<int>::max();
  int highest = std::numeric_limits<int>::min();
  shortest.resize(values.size());
  for (std::size_t k = 0; k < values.size(); ++k) {
    const float value = values[k];
    if (!std::isfinite(value) || value == 0) continue;
    shortest[k] = shortestOf(value);
    lowest = std::min<int>(lowest, shortest[k].lowest);
    highest = std::max(highest, shortest[k].lowest + shortest[k].count - 1);
  }
  if (lowest == std::numeric_limits<int>::max()) return 0;
  return std::max(lowest, highest - (integerDigitsLimit - 1));
}

constexpr double powersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

void appendPlainValue(std::string& out, float value, const Shortest& shortest, int scale,
                      double factor) {
  if (!std::isfinite(value)) {
    out += '?';
    return;
  }
  if (value == 0) {
    out += std::signbit(value) ? "-0" : "0";
    return;
  }
  // The usual case: the digits and zeros make a whole number below 2^53, which a double holds
  // exactly, so that the reader's product can be formed here without reading the text back.
  const int zeros = shortest.lowest - scale;
  if (zeros >= 0 && shortest.count + zeros <= 15) {
    const double whole = static_cast<double>(shortest.digits) * powersOfTen[zeros];
    const auto back = static_cast<float>((shortest.negative ? -whole : whole) * factor);
    if (std::bit_cast<std::uint32_t>(back) == std::bit_cast<std::uint32_t>(value)) {
      if (shortest.negative) out += '-';
      char text[24];
      const std::to_chars_result result = std::to_chars(text, text + sizeof text, shortest.digits);
      out.append(text, result.ptr);
      out.append(static_cast<std::size_t>(zeros), '0');
      return;
    }
  }
  const std::size_t start = out.size();
  // The shortest digits nearly always come back; where the multiplication by YFACTOR pushes
  // them over a rounding boundary, nine digits sit well inside it.
  for (const int significant : {0, 9, 17}) {
    out.resize(start);
    appendScaled(out, digitsOf(value, significant), scale);
    if (readsBack(std::string_view(out).substr(start), factor, value)) return;
  }
}

void appendPlainTable(std::string& out, const JcampBlockHeader& header,
                      std::span<const float> values, const std::vector<Shortest>& shortest,
                      int scale, double factor) {
  const LineX lineX(header);
  std::size_t point = 0;
  // Each value is written where it goes and taken back when it makes the line too long.
  while (point < values.size()) {
    const std::size_t lineStart = out.size();
    lineX.append(out, point);
    bool first = true;
    while (point < values.size()) {
      const std::size_t mark = out.size();
      out += ' ';
      appendPlainValue(out, values[point], shortest[point], scale, factor);
      if (!first && out.size() - lineStart > lineLimit) {
        out.resize(mark);
        break;
      }
      first = false;
      ++point;
    }
    out += '\n';
  }
}

// --- Compressed: DIFDUP of whole numbers ---

int compressedScale(std::span<const float> values) {
  float largest = 0;
  for (const float value : values) {
    if (std::isfinite(value)) largest = std::max(largest, std::abs(value));
  }
  if (largest == 0) return 0;
  const double wanted = static_cast<double>(largest) * compressedResolution;
  auto exponent = static_cast<int>(std::floor(std::log10(wanted)));
  // log10 may land a hair off at an exact power of ten.
  while (parsed(factorText(exponent)) > wanted) --exponent;
  while (parsed(factorText(exponent + 1)) <= wanted) ++exponent;
  return exponent;
}

class CompressedTable {
 public:
  CompressedTable(const JcampBlockHeader& header, std::span<const float> values, double factor)
      : lineX_(header), values_(values) {
    whole_.resize(values.size());
    for (std::size_t k = 0; k < values.size(); ++k) {
      whole_[k] =
          std::isfinite(values[k]) ? std::llround(static_cast<double>(values[k]) / factor) : 0;
    }
  }

  void append(std::string& out) {
    const std::size_t count = values_.size();
    std::size_t start = 0;
    while (start < count) {
      line_.clear();
      lineX_.append(line_, start);
      if (present(start)) {
        appendSqueezed(line_, whole_[start]);
      } else {
        line_ += '?';
      }
      bool difference = false;  // the line ends in a difference
      std::size_t point = start + 1;
      while (point < count) {
        token_.clear();
        std::size_t run = 1;
        const bool takesDifference = present(point) && present(point - 1);
        if (!present(point)) {
          token_ += '?';
        } else if (!takesDifference) {
          appendSqueezed(token_, whole_[point]);
        } else {
          const std::int64_t step = whole_[point] - whole_[point - 1];
          while (point + run < count && present(point + run) &&
                 whole_[point + run] - whole_[point + run - 1] == step) {
            ++run;
          }
          appendDifference(token_, step);
          if (run > 1) appendDuplicateCount(token_, static_cast<std::int64_t>(run));
        }
        if (line_.size() + token_.size() > lineLimit) break;
        line_ += token_;
        difference = takesDifference;
        point += run;
      }
      out += line_;
      out += '\n';
      // After a line of differences the next begins again with its last value in full (the
      // Y check); after the last one, a line holds only that value.
      if (point >= count) {
        if (difference) {
          line_.clear();
          lineX_.append(line_, count - 1);
          appendSqueezed(line_, whole_.back());
          out += line_;
          out += '\n';
        }
        return;
      }
      start = difference ? point - 1 : point;
    }
  }

 private:
  bool present(std::size_t point) const { return std::isfinite(values_[point]); }

  LineX lineX_;
  std::span<const float> values_;
  std::vector<std::int64_t> whole_;
  std::string line_;
  std::string token_;
};

}  // namespace

void appendJcampLinkStart(std::string& out, std::string_view title, std::int64_t blocks) {
  appendTextLabel(out, "TITLE", title);
  appendLabel(out, "JCAMP-DX", "5.01");
  appendLabel(out, "DATA TYPE", "LINK");
  appendLabel(out, "BLOCKS", std::to_string(blocks));
}

void appendJcampLinkEnd(std::string& out) { appendLabel(out, "END", ""); }

void appendJcampBlock(std::string& out, const JcampBlockHeader& header,
                      std::span<const float> values, JcampForm form, const JcampLabels& labels) {
  appendTextLabel(out, "TITLE", header.title);
  appendLabel(out, "JCAMP-DX", "5.01");
  appendTextLabel(out, "DATA TYPE",
                  labels.dataType.empty() ? jcampDataType(labels.xUnits) : labels.dataType);
  if (header.blockId > 0) appendLabel(out, "BLOCK_ID", std::to_string(header.blockId));
  appendTextLabel(out, "XUNITS", jcampUnits(labels.xUnits, UnitAxis::x));
  appendTextLabel(out, "YUNITS", jcampUnits(labels.yUnits, UnitAxis::y));
  std::vector<Shortest> shortest;
  const int scale =
      form == JcampForm::plain ? plainScale(values, shortest) : compressedScale(values);
  const std::string factor = factorText(scale);
  appendLabel(out, "XFACTOR", "1");
  appendLabel(out, "YFACTOR", factor);
  appendFloatLabel(out, "FIRSTX", header.firstX);
  appendFloatLabel(out, "LASTX", header.lastX);
  appendFloatLabel(out, "DELTAX", header.increment);
  appendLabel(out, "NPOINTS", std::to_string(values.size()));
  if (!values.empty()) appendFloatLabel(out, "FIRSTY", values.front());
  appendLabel(out, "XYDATA", "(X++(Y..Y))");
  if (form == JcampForm::plain) {
    appendPlainTable(out, header, values, shortest, scale, parsed(factor));
  } else {
    CompressedTable(header, values, parsed(factor)).append(out);
  }
  appendLabel(out, "END", "");
}

}  // namespace specrange
