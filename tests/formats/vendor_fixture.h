#pragma once

#include <bit>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace specrange::test {

// Bytes written field by field at given offsets, in either byte order: the SPC and OPUS
// fixtures are laid out by hand from the formats' tables with these.
class Fixture {
 public:
  explicit Fixture(std::size_t size = 0, bool bigEndian = false)
      : bytes_(size, '\0'), bigEndian_(bigEndian) {}

  Fixture& u8(std::size_t at, std::uint8_t value) { return put(at, value, 1); }
  Fixture& u16(std::size_t at, std::uint16_t value) { return put(at, value, 2); }
  Fixture& u32(std::size_t at, std::uint32_t value) { return put(at, value, 4); }
  Fixture& i32(std::size_t at, std::int32_t value) {
    return put(at, static_cast<std::uint32_t>(value), 4);
  }
  Fixture& f32(std::size_t at, float value) {
    return put(at, std::bit_cast<std::uint32_t>(value), 4);
  }
  Fixture& f64(std::size_t at, double value) {
    return put(at, std::bit_cast<std::uint64_t>(value), 8);
  }
  Fixture& text(std::size_t at, std::string_view value) {
    grow(at + value.size());
    bytes_.replace(at, value.size(), value);
    return *this;
  }
  std::size_t size() const { return bytes_.size(); }
  const std::string& bytes() const { return bytes_; }

 private:
  void grow(std::size_t size) {
    if (bytes_.size() < size) bytes_.resize(size, '\0');
  }
  Fixture& put(std::size_t at, std::uint64_t value, int count) {
    grow(at + static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
      const int shift = 8 * (bigEndian_ ? count - 1 - k : k);
      bytes_[at + static_cast<std::size_t>(k)] = static_cast<char>((value >> shift) & 0xFF);
    }
    return *this;
  }

  std::string bytes_;
  bool bigEndian_;
};

#ifdef SPECRANGE_VENDOR_SAMPLES
// A sample file of the shared test data beside the source tree (../shared/data/vendor), or
// nothing where that folder is not there.
inline std::optional<std::string> vendorSample(std::string_view name) {
  std::ifstream in(std::string(SPECRANGE_VENDOR_SAMPLES) + "/" + std::string(name),
                   std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

#endif

}  // namespace specrange::test
