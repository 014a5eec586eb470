#pragma once

#include <array>
#include <cstdint>

namespace specrange {

// A ring of 256 slots for key codes (or terminal bytes waiting to become keys). Empty when the
// read and write indexes meet, so it holds at most 255 entries; one more pushes the oldest out.
// Fixed storage: nothing is allocated however often keys come and go.
class KeyBuffer {
 public:
  static constexpr int slots = 256;

  void push(int code) {
    codes_[write_] = code;
    write_ = static_cast<std::uint8_t>(write_ + 1);
    if (write_ == read_) read_ = static_cast<std::uint8_t>(read_ + 1);
  }
  bool empty() const { return read_ == write_; }
  // The oldest entry, or -1 when empty: left in place, or taken out.
  int peek() const { return empty() ? -1 : codes_[read_]; }
  int pop() {
    if (empty()) return -1;
    const int code = codes_[read_];
    read_ = static_cast<std::uint8_t>(read_ + 1);
    return code;
  }

 private:
  std::array<int, slots> codes_{};
  std::uint8_t read_ = 0;  // both indexes wrap modulo 256 by their type
  std::uint8_t write_ = 0;
};

}  // namespace specrange
