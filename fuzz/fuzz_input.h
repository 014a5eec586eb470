#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace specrange::fuzz {

// A fuzz input read from the front: a few header bytes that steer the target, then the bytes
// it works on. Header fields past the end read as 0, so every input is a valid one, and a seed
// is its header followed by readable text.
class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size)
      : bytes_(reinterpret_cast<const char*>(data), size) {}

  std::uint8_t takeByte() {
    if (bytes_.empty()) return 0;
    const auto byte = static_cast<std::uint8_t>(bytes_.front());
    bytes_.remove_prefix(1);
    return byte;
  }
  // Little-endian, so that a seed can spell it out byte by byte.
  std::uint32_t takeWord() {
    std::uint32_t word = 0;
    for (int i = 0; i < 4; ++i) word |= static_cast<std::uint32_t>(takeByte()) << (8 * i);
    return word;
  }
  std::string_view takeBytes(std::size_t count) {
    const std::string_view taken = bytes_.substr(0, count);
    bytes_.remove_prefix(taken.size());
    return taken;
  }
  std::string_view rest() const { return bytes_; }
  bool empty() const { return bytes_.empty(); }

 private:
  std::string_view bytes_;
};

}  // namespace specrange::fuzz
