#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>

namespace specrange::fuzz {

// A property a fuzz target checks. A broken one ends the run like a crash, so that libFuzzer
// keeps the input that broke it; the message says which property and for what.

[[noreturn]] inline void propertyBroken(std::string_view property, std::string_view detail) {
  std::fprintf(stderr, "property broken: %.*s\n  %.*s\n", static_cast<int>(property.size()),
               property.data(), static_cast<int>(detail.size()), detail.data());
  std::abort();
}

inline void check(bool holds, std::string_view property, std::string_view detail = {}) {
  if (!holds) propertyBroken(property, detail);
}

// The same with a detail that is only made when the property is broken: for messages that show
// long inputs, which would otherwise cost more than the check.
template <typename MakeDetail>
requires std::is_invocable_r_v<std::string, MakeDetail>
void check(bool holds, std::string_view property, const MakeDetail& makeDetail) {
  if (!holds) propertyBroken(property, makeDetail());
}

// Bytes as C escapes, for the messages.
inline std::string visible(std::string_view bytes) {
  std::string text = "\"";
  for (const char raw : bytes) {
    const auto byte = static_cast<unsigned char>(raw);
    if (byte >= 32 && byte < 127 && byte != '"' && byte != '\\') {
      text += static_cast<char>(byte);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      text += escaped;
    }
  }
  return text + "\"";
}

}  // namespace specrange::fuzz
