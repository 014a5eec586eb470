#include "data/block_values.h"

#include <fast_float/fast_float.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <system_error>

#include "scan/field_blocks.h"
#include "scan/field_scanner.h"
#include "scan/numeric_conversion.h"

namespace specrange {
namespace {

using Bits = std::uint64_t;

Bits bitsBelow(std::size_t count) { return count >= blockSize ? ~Bits{0} : (Bits{1} << count) - 1; }
Bits bitsFrom(std::size_t position) { return position >= blockSize ? 0 : ~Bits{0} << position; }

// The text of one field: where its kept bytes lie side by side (the common case, quotes around
// them included) a view into the block, otherwise a copy of them.
class FieldText {
 public:
  // The kept bytes of [from, to), which begins in the block at `offset` or the one before it
  // (whose kept bytes are `earlier`). False when they are more than a field holds, which the
  // blocks never give and which is then left to the scanner.
  bool take(const unsigned char* bytes, std::size_t offset, Bits earlier, Bits kept,
            std::size_t from, std::size_t to) {
    Bits low = 0;   // bit i: byte base + i is kept
    Bits high = 0;  // bit i: byte base + 64 + i
    std::size_t base = offset;
    if (from < offset) {
      base = offset - blockSize;
      low = earlier & bitsFrom(from - base);
      high = kept & bitsBelow(to - offset);
    } else {
      low = kept & bitsFrom(from - offset) & bitsBelow(to - offset);
    }
    if ((low | high) == 0) {
      length_ = 0;
      text_ = copy_;
      return true;
    }
    // Side by side in one block: the bits from the first one on are a run of ones.
    if (high == 0 || low == 0) {
      const Bits bits = low | high;
      const int first = std::countr_zero(bits);
      const Bits run = bits >> first;
      if ((run & (run + 1)) == 0) {
        length_ = static_cast<std::size_t>(std::countr_one(run));
        if (length_ > static_cast<std::size_t>(numericFieldMaximum)) return false;
        text_ = reinterpret_cast<const char*>(bytes + base + static_cast<std::size_t>(first)) +
                (low == 0 ? blockSize : 0);
        return true;
      }
    }
    length_ = static_cast<std::size_t>(std::popcount(low) + std::popcount(high));
    if (length_ > static_cast<std::size_t>(numericFieldMaximum)) return false;
    std::size_t at = 0;
    const auto gather = [&](Bits bits, std::size_t start) {
      for (; bits != 0; bits &= bits - 1) {
        const auto position = static_cast<std::size_t>(std::countr_zero(bits));
        copy_[at++] = static_cast<char>(bytes[start + position]);
      }
    };
    gather(low, base);
    gather(high, base + blockSize);
    text_ = copy_;
    return true;
  }

  const char* text() const { return text_; }
  std::size_t length() const { return length_; }

 private:
  const char* text_ = nullptr;
  std::size_t length_ = 0;
  char copy_[numericFieldMaximum];
};

}  // namespace

float convertFieldText(const char* text, std::size_t length) {
  // Most fields of a spectrum are short decimals.
  if (float value = 0; convertShortDecimal(text, length, value)) return value;
  bool hasPoint = false;
  for (std::size_t i = 0; i < length; ++i) hasPoint |= text[i] == '.';
  if (hasPoint) {
    // fast_float takes no leading '+', blanks or radix prefix and stops at a comma, a 'D'
    // exponent or a NUL; only a text it reads to the end is its to convert.
    float value = 0;
    const fast_float::from_chars_result read = fast_float::from_chars(text, text + length, value);
    if (read.ec == std::errc() && read.ptr == text + length) return value;
  }
  char field[numericFieldMaximum + 1];
  std::memcpy(field, text, length);
  field[length] = '\0';
  return convertSingle(field, static_cast<int>(length), hasPoint);
}

namespace {

// The whole fields of bytes[0, size) one by one, as the blocks find them: use(field, next)
// takes each field's text, next being where the following field begins, and false from it
// stops the run before that field.
template <typename Use>
ValueRun walkWholeFields(const unsigned char* bytes, std::size_t size, std::int64_t most,
                         Use&& use) {
  ValueRun run;
  if (most <= 0) return run;
  BlockCarry carry;
  Bits earlier = 0;
  FieldText field;
  for (std::size_t offset = 0; offset < size; offset += blockSize) {
    const std::size_t available = std::min(blockSize, size - offset);
    BlockFields found;
    if (available == blockSize) {
      found = findFields(classifyBlock(bytes + offset), carry);
    } else {
      // The short last block is padded with line ends, which end any run and any quotes;
      // starts in the padding are not used.
      unsigned char padded[blockSize];
      std::memset(padded, '\n', blockSize);
      std::memcpy(padded, bytes + offset, available);
      found = findFields(classifyBlock(padded), carry);
    }
    const std::size_t exact = static_cast<std::size_t>(found.firstProblem) + 1;
    for (Bits starts = found.starts & bitsBelow(std::min(available, exact)); starts != 0;
         starts &= starts - 1) {
      const std::size_t next = offset + static_cast<std::size_t>(std::countr_zero(starts));
      if (run.length + blockSize < offset) return run;  // began two blocks back or more
      if (!field.take(bytes, offset, earlier, found.kept, run.length, next)) return run;
      if (!use(field, next)) return run;
      ++run.values;
      run.length = next;
      if (run.values == most) return run;
    }
    if (found.firstProblem < static_cast<int>(available)) return run;
    earlier = found.kept;
  }
  return run;
}

// A number that every reading takes whole: an optional minus, digits with at most one point
// among them, and shorter than a field can be, so that it was not cut.
bool isPlainNumber(const char* text, std::size_t length) {
  if (length == 0 || length >= static_cast<std::size_t>(numericFieldMaximum)) return false;
  std::size_t at = text[0] == '-' ? 1 : 0;
  bool digit = false;
  bool point = false;
  for (; at < length; ++at) {
    const char byte = text[at];
    if (byte >= '0' && byte <= '9') {
      digit = true;
    } else if (byte == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

bool isDigitByte(unsigned char byte) { return byte >= '0' && byte <= '9'; }

}  // namespace

ValueRun convertWholeFields(const unsigned char* bytes, std::size_t size, float* values,
                            std::int64_t most) {
  return walkWholeFields(bytes, size, most, [&](const FieldText& field, std::size_t) {
    *values++ = convertFieldText(field.text(), field.length());
    return true;
  });
}

ValueRun findPlainFields(const unsigned char* bytes, std::size_t size, std::int64_t most,
                         bool& endedAtComma) {
  return walkWholeFields(bytes, size, most, [&](const FieldText& field, std::size_t next) {
    if (!isPlainNumber(field.text(), field.length())) return false;
    // The field's end is the byte before the next field; the next field begins inside bytes.
    const bool comma = bytes[next - 1] == ',';
    if (comma && !endedAtComma && next >= 2 && isDigitByte(bytes[next - 2]) &&
        isDigitByte(bytes[next])) {
      return false;
    }
    endedAtComma = comma;
    return true;
  });
}

}  // namespace specrange
