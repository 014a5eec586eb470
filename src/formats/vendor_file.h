#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "formats/spectrum_table.h"

namespace specrange {

// What the readers of instruments' binary files (Galactic SPC, Bruker OPUS) share: the whole
// file in memory as bytes, the request (which block to take), and what they hand back: the
// spectra taken, every block or subfile the file holds, and what the file says against itself.

struct VendorRequest {
  // Shown as the title where the file names its spectra nowhere else (no directory part).
  std::string fileName;
  // --block: "" for the default choice; a number K (1, 2, ... as the block list numbers
  // them) or, for OPUS, a block name (AB, ScSm, ...).
  std::string block;
  // Leave the table's values empty: VendorContent::stored says where they lie, for a caller
  // that decodes them a stretch at a time.
  bool valuesLater = false;
};

// How a spectrum's values are stored, and what each one is: float(double(stored) x scale).
enum class StoredForm { float32, int32, int16, int32SwappedWords };
struct StoredValues {
  std::uint64_t at = 0;  // the first value's offset in the file
  std::uint64_t count = 0;
  StoredForm form = StoredForm::float32;
  bool bigEndian = false;
  double scale = 1;
};

// Values [first, first + count) of a spectrum stored so, from `bytes`, which begin at the
// file's offset `bytesAt` and hold them.
void decodeStoredValues(std::string_view bytes, std::uint64_t bytesAt, const StoredValues& from,
                        std::uint64_t first, std::uint64_t count, float* into);

// The bytes a value takes.
std::uint64_t storedValueBytes(StoredForm form);

// One subfile or data block, as `info --blocks` lists it.
struct VendorBlock {
  std::int64_t number = 0;  // K, from 1
  std::string name;
  std::int64_t points = 0;
  double firstX = 0;
  double lastX = 0;
  std::string xUnits;
  // Why the block cannot be taken as a spectrum ("" where it can).
  std::string obstacle;
};

struct VendorContent {
  SpectrumTable table;
  std::vector<VendorBlock> blocks;
  // The numbers (from 1) of the blocks the table holds.
  std::vector<std::int64_t> taken;
  // Where the values of each spectrum taken lie, in order.
  std::vector<StoredValues> stored;
  std::vector<std::string> warnings;
  std::string problem;  // "" when the table was read

  bool failed() const { return !problem.empty(); }
};

// Fields of a byte buffer in either byte order; the caller has checked that they lie inside.
class FieldBytes {
 public:
  FieldBytes(std::string_view bytes, bool bigEndian) : bytes_(bytes), bigEndian_(bigEndian) {}

  std::uint8_t u8(std::uint64_t at) const { return static_cast<std::uint8_t>(bytes_[at]); }
  std::int8_t i8(std::uint64_t at) const { return static_cast<std::int8_t>(u8(at)); }
  std::uint16_t u16(std::uint64_t at) const { return static_cast<std::uint16_t>(raw(at, 2)); }
  std::int16_t i16(std::uint64_t at) const { return static_cast<std::int16_t>(u16(at)); }
  std::uint32_t u32(std::uint64_t at) const { return static_cast<std::uint32_t>(raw(at, 4)); }
  std::int32_t i32(std::uint64_t at) const { return static_cast<std::int32_t>(u32(at)); }
  float f32(std::uint64_t at) const { return std::bit_cast<float>(u32(at)); }
  double f64(std::uint64_t at) const { return std::bit_cast<double>(raw(at, 8)); }
  // A NUL-terminated text in a fixed field (the whole field where it holds no NUL).
  std::string_view text(std::uint64_t at, std::uint64_t size) const {
    const std::string_view field = bytes_.substr(at, size);
    return field.substr(0, field.find('\0'));
  }
  std::uint64_t size() const { return bytes_.size(); }
  std::string_view bytes() const { return bytes_; }

 private:
  std::uint64_t raw(std::uint64_t at, int count) const {
    std::uint64_t value = 0;
    for (int k = 0; k < count; ++k) {
      const std::uint64_t byte = u8(at + static_cast<std::uint64_t>(k));
      value |= bigEndian_ ? byte << (8 * (count - 1 - k)) : byte << (8 * k);
    }
    return value;
  }

  std::string_view bytes_;
  bool bigEndian_;
};

// Latin-1 text (instrument software writes it) as UTF-8.
std::string latin1AsUtf8(std::string_view text);

// The shortest text that reads back as the same single-precision value ("1500", "0.25", "1e-07").
std::string shortestText(float value);

// The block a --block text names: its number (from 1), or 0 where the text is not a number.
std::int64_t blockNumber(std::string_view text);

}  // namespace specrange
