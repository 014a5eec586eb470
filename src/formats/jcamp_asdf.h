#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace specrange {

// The character forms of JCAMP-DX table lines. AFFN: numbers parted by blanks or commas, with
// signs, points and, where a separator parts the number from what follows, an exponent. ASDF:
// one character stands for the sign and first digit of a value (SQZ: @ A-I a-i), of a
// difference from the value before (DIF: % J-R j-r), or for a count that repeats the token
// before (DUP: S-Z s), so that E and e inside a compressed line are digits, not exponents.

enum class AsdfForm { none, absolute, difference, missing };

// What carries from one line of a table to the next.
struct AsdfState {
  bool haveValue = false;
  double value = 0;                // the last value decoded
  AsdfForm last = AsdfForm::none;  // the form of the last token
  double difference = 0;           // the last difference, which DUP repeats
};

struct AsdfLine {
  double x = 0;
  std::vector<double> y;  // as decoded (before YFACTOR); NaN where '?'
  AsdfForm endForm = AsdfForm::none;
};

// What a decoded line must hold: every Y value, or only as many of them, with the values that
// carry to the next line and the first one (for the Y check) right, and the rest placeholders.
enum class AsdfValues { all, countOnly };

// One line of an (X++(Y..Y)) table: the leading X and the Y values after it. Empty on success,
// else what is wrong. At most maxValues Y values: a DUP count past that is a problem.
std::string decodeAsdfLine(std::string_view line, AsdfState& state, AsdfLine& out,
                           std::size_t maxValues, AsdfValues wanted = AsdfValues::all);

// The numbers of an (XY..XY) line (blanks, commas and semicolons part them; '?' is NaN).
std::string decodeAffnNumbers(std::string_view line, std::vector<double>& out);

// A whole AFFN number of a label's value ("+1.5E3", " 400 "); false when it is not one.
bool parseAffnNumber(std::string_view text, double& value);

// Encoding: SQZ and DIF forms of a whole number, and a DUP count (at least 2).
void appendSqueezed(std::string& out, std::int64_t value);
void appendDifference(std::string& out, std::int64_t difference);
void appendDuplicateCount(std::string& out, std::int64_t count);

}  // namespace specrange
