#pragma once

#include <fast_float/fast_float.h>

#include <string_view>
#include <system_error>

namespace specrange {

// Number texts of the tables that are imported: a whole field, blanks around it and a leading
// + allowed, rounded once to the type asked for.

inline std::string_view trimmedBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

template <typename Number>
bool parseWholeNumber(std::string_view text, Number& value) {
  text = trimmedBlanks(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const auto result = fast_float::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

}  // namespace specrange
