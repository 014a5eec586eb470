#pragma once

// The float writer's oracle: the shortest conversion of <charconv> and the layout the writer had
// on top of it, against which the faster writer is checked bit pattern by bit pattern.

#include <bit>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "tool/text_fields.h"

namespace specrange::oracle {

inline std::string number(float value) {
  char text[32];
  const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

inline std::string pointedNumber(float value) {
  std::string written = number(value);
  if (written.find('.') != std::string::npos) return written;
  const std::size_t exponent = written.find('e');
  if (exponent == std::string::npos) return written + '.';
  return written.insert(exponent, 1, '.');
}

// The first bit pattern from `first` (stepping by `step`, `count` of them) where either writer
// differs from the oracle; `count` when none does.
inline std::uint64_t firstDifference(std::uint32_t first, std::uint32_t step, std::uint64_t count) {
  std::string text;
  for (std::uint64_t i = 0; i < count; ++i) {
    const auto value = std::bit_cast<float>(static_cast<std::uint32_t>(first + i * step));
    char expected[32];
    const std::to_chars_result result = std::to_chars(expected, expected + sizeof expected, value);
    const std::string_view plain(expected, static_cast<std::size_t>(result.ptr - expected));
    text.clear();
    appendNumber(text, value);
    if (text != plain) return i;
    text.clear();
    appendPointedNumber(text, value);
    if (text != pointedNumber(value)) return i;
  }
  return count;
}

}  // namespace specrange::oracle
