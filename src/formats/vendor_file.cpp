/*
 * Turns raw pieces of instrument files into plain values: stored numbers into floats, Latin-1 into
 * UTF-8, and a block argument into its number. The functions share no state, and range checks are
 * left to the caller of decodeStoredValues.
 */
#include "formats/vendor_file.h"

#include <charconv>
#include <system_error>

namespace specrange {

std::string latin1AsUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char byte : text) {
    const auto code = static_cast<unsigned char>(byte);
    if (code < 0x80) {
      out += byte;
    } else {
      // Two bytes suffice up to 0xFF: 0xE9 becomes 0xC3 0xA9.
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

std::string shortestText(float value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::uint64_t storedValueBytes(StoredForm form) { return form == StoredForm::int16 ? 2 : 4; }

void decodeStoredValues(std::string_view bytes, std::uint64_t bytesAt, const StoredValues& from,
                        std::uint64_t first, std::uint64_t count, float* into) {
  const FieldBytes fields(bytes, from.bigEndian);
  const std::uint64_t size = storedValueBytes(from.form);
  // From file offset to buffer offset: at 512, first 100, int16 and bytesAt 600 give 512 + 200 -
  // 600 = 112. The unsigned result wraps if bytesAt lies beyond the first value.
  std::uint64_t at = from.at + first * size - bytesAt;
  for (std::uint64_t k = 0; k < count; ++k, at += size) {
    double stored = 0;
    switch (from.form) {
      case StoredForm::float32: stored = double{fields.f32(at)}; break;
      case StoredForm::int32: stored = static_cast<double>(fields.i32(at)); break;
      case StoredForm::int16: stored = static_cast<double>(fields.i16(at)); break;
      case StoredForm::int32SwappedWords: {
        // The high 16-bit word first, each word in the file's order.
        const auto high = static_cast<std::uint32_t>(fields.u16(at));
        const auto low = static_cast<std::uint32_t>(fields.u16(at + 2));
        // Words 0x0001 and 0x0002 give 65538; the signed cast restores negative values.
        stored = static_cast<double>(static_cast<std::int32_t>((high << 16) | low));
        break;
      }
    }
    // Scaled in double and narrowed once, as a float cannot hold every 32-bit integer.
    into[k] = static_cast<float>(stored * from.scale);
  }
}

std::int64_t blockNumber(std::string_view text) {
  std::int64_t number = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole text must be a number: "2x", "0" and an overflowing value all give 0.
  if (result.ec != std::errc() || result.ptr != text.data() + text.size() || number < 1) return 0;
  return number;
}

}  // namespace specrange
