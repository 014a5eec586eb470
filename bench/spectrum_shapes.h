#pragma once

// The shapes of spectrum file that the benchmarks read, generated the same way every time:
// values with six decimals (nine bytes with their separator, like an instrument export), the
// start wavelength and increment, and one title line per spectrum.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace specrange::bench {

enum class Shape {
  columns,     // ten values per line, blank-separated: the hyperspectral and time-series export
  shortLines,  // one value per line
  oneLine,     // every number on one comma-separated line
  quoted,      // ten quoted values per line, comma-separated, CR LF line ends
};

inline std::optional<Shape> shapeNamed(std::string_view name) {
  if (name == "columns") return Shape::columns;
  if (name == "short-lines") return Shape::shortLines;
  if (name == "one-line") return Shape::oneLine;
  if (name == "quoted") return Shape::quoted;
  return std::nullopt;
}

// Appends the whole file to text, flushing it through emit whenever it passes about 1 MiB (and
// at the end), so a 1 GB file never lives in memory.
template <typename Emit>
void generateSpectra(Shape shape, std::int32_t spectra, std::int32_t points, Emit emit) {
  std::string text;
  const auto flushIfLarge = [&](bool always) {
    if (always || text.size() >= (1u << 20)) {
      emit(std::string_view(text));
      text.clear();
    }
  };
  const char* lineEnd = shape == Shape::quoted ? "\r\n" : "\n";
  const bool commas = shape == Shape::oneLine || shape == Shape::quoted;
  text += "2";
  text += shape == Shape::oneLine ? "," : lineEnd;
  text += std::to_string(spectra) + (commas ? "," : " ") + std::to_string(points);
  text += shape == Shape::oneLine ? "," : lineEnd;

  std::uint32_t state = 12345;
  for (std::int32_t spectrum = 0; spectrum < spectra; ++spectrum) {
    for (std::int32_t point = 0; point < points; ++point) {
      // A smooth band with a little noise, kept in [0, 1).
      state = state * 1664525u + 1013904223u;
      const std::uint32_t noise = state >> 22;  // 0 to 1023
      const std::uint32_t band = (static_cast<std::uint32_t>(point) * 7919u +
                                  static_cast<std::uint32_t>(spectrum) * 104729u) % 400000u;
      const std::uint32_t micro = (band * 2 + noise) % 1000000;
      char value[16];
      std::snprintf(value, sizeof value, "0.%06u", static_cast<unsigned>(micro));
      if (shape == Shape::quoted) text += '"';
      text += value;
      if (shape == Shape::quoted) text += '"';
      const bool lastOfLine = shape == Shape::shortLines ||
                              (shape != Shape::oneLine && (point % 10 == 9 || point == points - 1));
      if (shape == Shape::oneLine) {
        text += ',';
      } else if (lastOfLine) {
        text += lineEnd;
      } else {
        text += commas ? "," : " ";
      }
      flushIfLarge(false);
    }
  }
  text += "4000.0";
  text += shape == Shape::oneLine ? "," : lineEnd;
  text += "2.5";
  text += lineEnd;
  for (std::int32_t spectrum = 1; spectrum <= spectra; ++spectrum) {
    text += "Spectrum " + std::to_string(spectrum) + lineEnd;
    flushIfLarge(false);
  }
  flushIfLarge(true);
}

}  // namespace specrange::bench
