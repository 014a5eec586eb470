#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "scan/field_scanner.h"

namespace specrange::test {

// A byte string as a field source that holds its user to the promise every real source relies
// on: only the byte just read is put back, at most once, and never the end of input. Real
// sources step back a position instead of storing the byte, so a breach would go unseen there
// and read other bytes; here it ends the process with the breach named, which fails the test
// or the fuzz run that caused it. The string must outlive the source.
class StrictByteSource final : public ByteSource {
 public:
  explicit StrictByteSource(std::string_view bytes) : bytes_(bytes) {}

  int nextByte() override {
    last_ =
        position_ < bytes_.size() ? static_cast<unsigned char>(bytes_[position_++]) : endOfInput;
    mayPutBack_ = last_ != endOfInput;
    return last_;
  }
  void putBack(int byte) override {
    if (byte == endOfInput) breach("the end of input was put back");
    if (!mayPutBack_) breach("a byte was put back twice, or before any was read");
    if (byte != last_) breach("a byte other than the one just read was put back");
    --position_;
    mayPutBack_ = false;
  }

  std::size_t position() const { return position_; }
  // Moves to another position, as a bulk reader that took bytes by itself does; nothing may be
  // put back until the next read.
  void seek(std::size_t position) {
    position_ = position < bytes_.size() ? position : bytes_.size();
    mayPutBack_ = false;
  }

 private:
  [[noreturn]] static void breach(const char* what) {
    std::fprintf(stderr, "byte source misused: %s\n", what);
    std::abort();
  }

  std::string_view bytes_;
  std::size_t position_ = 0;
  int last_ = endOfInput;
  bool mayPutBack_ = false;
};

}  // namespace specrange::test
