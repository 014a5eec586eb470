#pragma once

#include <cstddef>
#include <string_view>

#include "scan/field_scanner.h"
#include "property_check.h"

namespace specrange::fuzz {

// A byte string as a field source, watching how the scanner uses it: only the byte just read
// may be put back, never the end of input, and never two bytes in a row.
class WatchedSource final : public ByteSource {
 public:
  explicit WatchedSource(std::string_view bytes) : bytes_(bytes) {}

  int nextByte() override {
    justPutBack_ = false;
    last_ = position_ < bytes_.size() ? static_cast<unsigned char>(bytes_[position_++])
                                      : endOfInput;
    return last_;
  }
  void putBack(int byte) override {
    check(byte != endOfInput, "the end of input is never put back");
    check(!justPutBack_, "at most one byte is put back at a time");
    check(byte == last_, "the byte put back is the one just read");
    --position_;
    justPutBack_ = true;
  }
  std::size_t position() const { return position_; }

 private:
  std::string_view bytes_;
  std::size_t position_ = 0;
  int last_ = endOfInput;
  bool justPutBack_ = false;
};

}  // namespace specrange::fuzz
