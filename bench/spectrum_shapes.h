#pragma once

// The shapes of spectrum file that the benchmarks read, generated the same way every time:
// values with six decimals (nine bytes with their separator, like an instrument export), the
// start wavelength and increment, and one title line per spectrum. Every shape holds the same
// number of fields, so that the report reads them all.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace specrange::bench {

struct Shape {
  const char* name;
  const char* what;
  const char* lineEnd = "\n";
  const char* separator = " ";  // between the values of a line
  int valuesPerLine = 10;       // 0: every number on one line, separated like the values
  bool quoted = false;
  bool mixed = false;       // blanks, commas and ", " in turn, and every 16th field empty
  bool longFields = false;  // every 16th value in 25 bytes, which the 22-byte rule cuts in two
  bool byteOrderMark = false;
};

inline constexpr Shape shapes[] = {
    {"columns", "ten values per line, blank-separated"},
    {"short-lines", "one value per line", "\n", " ", 1},
    {"one-line", "every number on one comma-separated line", "\n", ",", 0},
    {"quoted", "quoted and comma-separated, CR LF line ends", "\r\n", ",", 10, true},
    {"cr-lines", "ten values per line, CR-only line ends", "\r"},
    {"comma-blank", "values separated by \", \"", "\n", ", "},
    {"mixed", "blanks and commas in turn, every 16th field empty", "\n", " ", 10, false, true},
    {"long-fields", "every 16th value in 25 bytes", "\n", " ", 10, false, false, true},
    {"byte-order-mark", "the first shape after a UTF-8 byte-order mark", "\n", " ", 10, false,
     false, false, true},
};

inline std::optional<Shape> shapeNamed(std::string_view name) {
  for (const Shape& shape : shapes) {
    if (name == shape.name) return shape;
  }
  return std::nullopt;
}

// Appends the whole file to text, flushing it through emit whenever it passes about 1 MiB (and
// at the end), so a 1 GB file never lives in memory.
template <typename Emit>
void generateSpectra(const Shape& shape, std::int32_t spectra, std::int32_t points, Emit emit) {
  std::string text;
  const auto flushIfLarge = [&](bool always) {
    if (always || text.size() >= (1u << 20)) {
      emit(std::string_view(text));
      text.clear();
    }
  };
  const bool oneLine = shape.valuesPerLine == 0;
  const std::string headerEnd = oneLine ? shape.separator : shape.lineEnd;
  if (shape.byteOrderMark) text += "\xEF\xBB\xBF";
  text += "2" + headerEnd + std::to_string(spectra) + shape.separator + std::to_string(points) +
          headerEnd;

  static constexpr const char* mixedSeparators[] = {" ", ",", ", "};
  const std::int64_t fields = std::int64_t{spectra} * points;
  std::uint32_t state = 12345;
  std::int64_t field = 0;
  bool afterBlank = false;  // the last field was followed by a blank alone
  while (field < fields) {
    // A smooth band with a little noise, kept in [0, 1).
    state = state * 1664525u + 1013904223u;
    const std::uint32_t noise = state >> 22;  // 0 to 1023
    const auto point = static_cast<std::uint32_t>(field % points);
    const auto spectrum = static_cast<std::uint32_t>(field / points);
    const std::uint32_t band = (point * 7919u + spectrum * 104729u) % 400000u;
    char value[32];
    const auto micro = static_cast<unsigned>((band * 2 + noise) % 1000000);
    std::snprintf(value, sizeof value, "0.%06u", micro);

    const bool special = field % 16 == 15;
    std::string_view separator = shape.separator;
    if (shape.mixed) separator = mixedSeparators[field % 3];
    if (shape.mixed && special) {
      // An empty field ends at the comma after it. After a value and a blank, the value would
      // take that comma as its own, so a comma ends the value first.
      if (afterBlank) text += ",";
      separator = ",";
    } else if (shape.longFields && special && field + 1 < fields) {
      text += value + std::string(17, '0');  // 25 bytes: two fields
      ++field;
    } else {
      if (shape.quoted) text += '"';
      text += value;
      if (shape.quoted) text += '"';
    }
    // Lines restart with each spectrum.
    const std::int64_t lastPoint = field % points;
    ++field;
    const bool lineFull = lastPoint % shape.valuesPerLine == shape.valuesPerLine - 1;
    const bool lastOfLine = !oneLine && (lineFull || lastPoint == points - 1);
    afterBlank = !lastOfLine && separator == " ";
    text += lastOfLine ? std::string_view(shape.lineEnd) : separator;
    flushIfLarge(false);
  }
  text += "4000.0" + (oneLine ? std::string(shape.separator) : std::string(shape.lineEnd));
  text += "2.5" + std::string(shape.lineEnd);
  for (std::int32_t spectrum = 1; spectrum <= spectra; ++spectrum) {
    text += "Spectrum " + std::to_string(spectrum) + shape.lineEnd;
    flushIfLarge(false);
  }
  flushIfLarge(true);
}

}  // namespace specrange::bench
