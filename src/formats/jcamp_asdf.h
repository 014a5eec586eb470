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

// A long repeat kept as a run rather than as its values, so that a count of millions in a few
// bytes costs no memory until the values are wanted: it stands before y[at].
struct AsdfRepeat {
  std::size_t at = 0;
  double from = 0;        // the value before the run
  double difference = 0;  // added once per value where the run repeats a difference
  bool accumulates = false;
  std::int64_t count = 0;
};

struct AsdfLine {
  double x = 0;
  std::vector<double> y;  // as decoded (before YFACTOR); NaN where '?'; long repeats apart
  std::vector<AsdfRepeat> repeats;
  std::int64_t count = 0;    // the values y and the repeats hold together
  std::int64_t reached = 0;  // on "more values than the table can": the count it came to
  AsdfForm endForm = AsdfForm::none;

  double front() const {
    if (!repeats.empty() && repeats.front().at == 0) {
      const AsdfRepeat& run = repeats.front();
      return run.accumulates ? run.from + run.difference : run.from;
    }
    return y.front();
  }

  // The values from `skip` on, in order, handed to chunk(const double*, std::size_t) a bounded
  // stretch at a time.
  template <class Chunk>
  void expand(std::int64_t skip, Chunk&& chunk) const {
    if (repeats.empty()) {
      if (skip < count) chunk(y.data() + skip, static_cast<std::size_t>(count - skip));
      return;
    }
    constexpr std::size_t stretch = 4096;
    double buffer[stretch];
    std::size_t filled = 0;
    auto put = [&](double value) {
      if (skip > 0) {
        --skip;
        return;
      }
      buffer[filled++] = value;
      if (filled == stretch) {
        chunk(static_cast<const double*>(buffer), filled);
        filled = 0;
      }
    };
    std::size_t next = 0;
    for (const AsdfRepeat& run : repeats) {
      for (; next < run.at; ++next) put(y[next]);
      double value = run.from;
      for (std::int64_t k = 0; k < run.count; ++k) {
        if (run.accumulates) value = value + run.difference;
        put(value);
      }
    }
    for (; next < y.size(); ++next) put(y[next]);
    if (filled > 0) chunk(static_cast<const double*>(buffer), filled);
  }
  // The same values appended to `out`.
  void appendTo(std::vector<double>& out, std::int64_t skip) const {
    expand(skip, [&](const double* values, std::size_t size) {
      out.insert(out.end(), values, values + size);
    });
  }
};

// What a decoded line must hold: every Y value, or only as many of them, with the values that
// carry to the next line and the first one (for the Y check) right, and the rest placeholders.
enum class AsdfValues { all, countOnly };

// One line of an (X++(Y..Y)) table: the leading X and the Y values after it. Empty on success,
// else what is wrong. At most maxValues Y values: a DUP count past that is a problem, found
// before any of its values is made.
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
