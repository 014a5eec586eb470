#pragma once

// The span count on top of a block classification, shared by every classification. Internal
// linkage, like the block arithmetic it is built on (field_blocks_core.h).

#include <cstring>

#include "input/field_blocks_core.h"
#include "input/field_span.h"

namespace specrange {
namespace {

// The count so far: the fields still to count, and where the next field begins after the last
// one counted (0 before any: no field ends before the span's first byte).
struct SpanCount {
  std::int64_t most;
  std::int64_t left = most;
  std::size_t nextStart = 0;

  FieldSpan result() const { return {nextStart, most - left}; }

  // Takes the starts of the block at offset; true when `most` fields are reached, and then the
  // result ends at the start that follows the last of them.
  [[gnu::always_inline]] bool take(Bits starts, std::size_t offset) {
    const int count = countBits(starts);
    if (count >= left) [[unlikely]] {
      nextStart = offset + static_cast<std::size_t>(nthSetBit(starts, left));
      left = 0;
      return true;
    }
    left -= count;
    if (starts != 0) nextStart = offset + static_cast<std::size_t>(63 - leadingZeros(starts));
    return false;
  }
};

template <BlockMasks (*classify)(const unsigned char*)>
FieldSpan scanWith(const unsigned char* bytes, std::size_t size, std::int64_t most) {
  SpanCount count{most};
  if (most <= 0) return count.result();
  BlockCarry carry;
  std::size_t offset = 0;
  while (size - offset >= blockSize) {
    BlockMasks masks = classify(bytes + offset);
    // The common blocks in a loop of their own, which keeps its few carried bits in registers.
    while (isPlainBlock(masks, carry)) {
      if (count.take(plainBlockStarts(masks, carry), offset)) return count.result();
      offset += blockSize;
      if (size - offset < blockSize) break;
      masks = classify(bytes + offset);
    }
    if (size - offset < blockSize) break;
    const BlockFields found = anyBlockFields(masks, carry);
    if (found.firstProblem != wholeBlock) {
      count.take(found.starts & bitsUpTo(found.firstProblem), offset);
      return count.result();
    }
    if (count.take(found.starts, offset)) return count.result();
    offset += blockSize;
  }
  if (offset < size) {
    // The short last block is padded with line ends, which end any run and any quotes; starts
    // at or beyond the padding, and problems there, are not used.
    const std::size_t available = size - offset;
    unsigned char padded[blockSize];
    std::memset(padded, '\n', blockSize);
    std::memcpy(padded, bytes + offset, available);
    const BlockFields found = findFieldsIn(classify(padded), carry);
    count.take(found.starts & bitsUpTo(found.firstProblem) & bitsBelow(available), offset);
  }
  return count.result();
}

}  // namespace
}  // namespace specrange
