#pragma once

// The span count on top of a block classification, shared by every classification. Internal
// linkage, like the block arithmetic it is built on (field_blocks_core.h).

#include <cstddef>
#include <cstring>

#include "input/field_blocks_core.h"
#include "input/field_span.h"

namespace specrange {
namespace {

// The count so far: the fields still to count, and the starts of the last block that had one
// (the next field begins at the highest of them).
struct SpanCount {
  std::int64_t most;
  std::int64_t left = most;
  const unsigned char* lastBlock = nullptr;
  Bits lastStarts = 0;

  FieldSpan result(const unsigned char* bytes) const {
    FieldSpan span;
    span.fields = most - left;
    if (lastStarts != 0) {
      span.length = static_cast<std::size_t>(lastBlock - bytes) +
                    static_cast<std::size_t>(63 - leadingZeros(lastStarts));
    }
    return span;
  }

  // Takes the starts of a block; true when `most` fields are reached, and then the result ends
  // at the start that follows the last of them.
  [[gnu::always_inline]] bool take(Bits starts, const unsigned char* block) {
    const int count = countBits(starts);
    if (count >= left) [[unlikely]] {
      lastStarts = Bits{1} << nthSetBit(starts, left);
      lastBlock = block;
      left = 0;
      return true;
    }
    left -= count;
    if (starts != 0) {
      lastStarts = starts;
      lastBlock = block;
    }
    return false;
  }
};

// What the common blocks need of a classification: no CR and no quote, so that only blanks
// and the delimiters that always end a field matter. Cheaper to gather than BlockMasks.
struct QuickMasks {
  Bits blank = 0;      // space, tab
  Bits delimiter = 0;  // comma, LF
  bool other = false;  // a CR or a quote somewhere in the block
};

inline QuickMasks quickFromFull(const BlockMasks& masks) {
  return {masks.blank, masks.lineFeed | masks.comma, (masks.carriageReturn | masks.quote) != 0};
}

// What one common block hands to the next: its text, and two bits.
struct CommonCarry {
  Bits lastText = 0;
  Bits blankAfterText = 0;
  Bits ending = 0;

  BlockCarry whole() const {
    BlockCarry carry;
    carry.text = lastText >> 63;
    carry.blankAfterText = blankAfterText;
    carry.ending = ending;
    carry.run = leadingOnes(lastText);  // no common block is all text, so the run began in it
    return carry;
  }
};

// Counts the common blocks from block on: no CR, no quote, and not all text, the blocks of
// most files. Its own function, so that the few values it carries stay in
// registers. Returns the block where it stopped: the first that is not common, the first that
// does not fit before end, or the one where `most` was reached (count.left is then 0).
template <typename Blocks>
[[gnu::noinline]] const unsigned char* countCommonBlocks(const unsigned char* block,
                                                         const unsigned char* end,
                                                         SpanCount& spanCount,
                                                         CommonCarry& commonCarry) {
  SpanCount count = spanCount;
  CommonCarry carry = commonCarry;
  const unsigned char* const last = end - blockSize;  // the caller has at least one block
  for (; block <= last; block += blockSize) {
    const QuickMasks quick = Blocks::classifyQuick(block);
    const Bits text = ~(quick.blank | quick.delimiter);
    // A block of text only leaves a run whose length the next block could not tell.
    if (quick.other || text == ~Bits{0}) break;
    Bits starts = (quick.delimiter << 1) | carry.ending;
    const Bits runFirsts = ((text << 1) | (carry.lastText >> 63)) & quick.blank;
    starts |= addWithCarry(quick.blank, runFirsts, carry.blankAfterText, carry.blankAfterText) &
              text;
    const Bits longRuns = longRunsIn(text);
    const int runBefore = leadingOnes(carry.lastText);
    if (longRuns != 0 || runBefore + trailingOnes(text) > cutLength) [[unlikely]] {
      starts |= cutLongRuns(text, 0, longRuns, runBefore, false).cuts;
    }
    carry.ending = quick.delimiter >> 63;
    carry.lastText = text;
    if (count.take(starts, block)) break;
  }
  spanCount = count;
  commonCarry = carry;
  return block;
}

// Blocks is a classification: static BlockMasks classify(block) and static QuickMasks
// classifyQuick(block), both inlined here. The common blocks go through countCommonBlocks, the
// others through the whole block arithmetic, until a block of the common kind leaves a carry
// that the common loop can take on.
template <typename Blocks>
FieldSpan scanWith(const unsigned char* bytes, std::size_t size, std::int64_t most) {
  SpanCount count{most};
  if (most <= 0) return count.result(bytes);
  const unsigned char* const end = bytes + size;
  const unsigned char* block = bytes;
  CommonCarry common;
  BlockCarry carry;
  bool inCommon = true;
  while (end - block >= static_cast<std::ptrdiff_t>(blockSize)) {
    if (inCommon) {
      block = countCommonBlocks<Blocks>(block, end, count, common);
      if (count.left == 0) return count.result(bytes);
      if (end - block < static_cast<std::ptrdiff_t>(blockSize)) break;
      carry = common.whole();
      inCommon = false;
    }
    const BlockMasks masks = Blocks::classify(block);
    const BlockFields found = findFieldsIn(masks, carry);
    if (found.firstProblem != wholeBlock) {
      count.take(found.starts & bitsUpTo(found.firstProblem), block);
      return count.result(bytes);
    }
    if (count.take(found.starts, block)) return count.result(bytes);
    block += blockSize;
    if ((masks.quote | masks.carriageReturn | carry.inQuotes | carry.carriageReturn) == 0 &&
        !carry.runHasQuote && carry.run <= cutLength) {
      common.lastText = carry.run == 0 ? 0 : ~(~Bits{0} >> carry.run);
      common.blankAfterText = carry.blankAfterText;
      common.ending = carry.ending;
      inCommon = true;
    }
  }
  if (block < end) {
    if (inCommon) carry = common.whole();
    // The short last block is padded with line ends, which end any run and any quotes; starts
    // at or beyond the padding, and problems there, are not used.
    const auto available = static_cast<std::size_t>(end - block);
    unsigned char padded[blockSize];
    std::memset(padded, '\n', blockSize);
    std::memcpy(padded, block, available);
    const BlockFields found = findFieldsIn(Blocks::classify(padded), carry);
    count.take(found.starts & bitsUpTo(found.firstProblem) & bitsBelow(available), block);
  }
  return count.result(bytes);
}

}  // namespace
}  // namespace specrange
