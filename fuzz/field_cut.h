#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "property_check.h"
#include "scan/field_scanner.h"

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

// A field buffer of exactly maximum + 1 bytes, so that the sanitizer sees any write past it;
// one per maximum, kept from call to call, with the bytes the last field used overwritten.
class FieldBuffer {
 public:
  explicit FieldBuffer(int maximum)
      : size_(static_cast<std::size_t>(maximum) + 1), bytes_(new char[size_]) {
    std::memset(bytes_.get(), 'x', size_);
  }
  char* fresh() {
    std::memset(bytes_.get(), 'x', used_);
    return bytes_.get();
  }
  void used(std::size_t length) { used_ = length + 1; }

 private:
  std::size_t size_;
  std::unique_ptr<char[]> bytes_;
  std::size_t used_ = 0;
};

// Runs cut on the request's field buffer and checks the buffer's contract: at most the
// maximum, and a NUL right after the text.
template <typename Cut>
CutField cutInto(const FieldRequest& request, Cut cut) {
  static FieldBuffer numericBuffer(numericFieldMaximum);
  static FieldBuffer stringBuffer(stringFieldMaximum);
  FieldBuffer& buffer = request.kind == FieldKind::numeric ? numericBuffer : stringBuffer;
  char* bytes = buffer.fresh();
  const FieldResult result = cut(bytes);
  check(result.length >= 0 && result.length <= request.maximum(), "length within the maximum");
  const auto length = static_cast<std::size_t>(result.length);
  buffer.used(length);
  check(bytes[length] == '\0', "text ends with a NUL");
  return {std::string(bytes, length), result.hasPoint, 0};
}

}  // namespace specrange::fuzz
