#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "input/field_scanner.h"
#include "property_check.h"

namespace specrange::fuzz {

// One field read as a target asks for it, and what came back.

struct FieldRequest {
  FieldKind kind = FieldKind::numeric;
  bool keepBlanks = false;
  int maximum() const {
    return kind == FieldKind::numeric ? numericFieldMaximum : stringFieldMaximum;
  }
};

struct CutField {
  std::string text;
  bool hasPoint = false;
  std::size_t positionAfter = 0;
};

// Runs cut on a buffer of exactly maximum + 1 bytes, so that the sanitizer sees any write past
// it, and checks the buffer's contract: at most the maximum, and a NUL right after the text.
template <typename Cut>
CutField cutInto(const FieldRequest& request, Cut cut) {
  const auto size = static_cast<std::size_t>(request.maximum()) + 1;
  const std::unique_ptr<char[]> buffer(new char[size]);
  std::memset(buffer.get(), 'x', size);
  const FieldResult result = cut(buffer.get());
  check(result.length >= 0 && result.length <= request.maximum(), "length within the maximum");
  check(buffer[static_cast<std::size_t>(result.length)] == '\0', "text ends with a NUL");
  return {std::string(buffer.get(), static_cast<std::size_t>(result.length)), result.hasPoint, 0};
}

}  // namespace specrange::fuzz
