#pragma once

// The span count on top of a block classification, shared by every classification. Internal
// linkage, like the block arithmetic it is built on (field_blocks_core.h).

#include <cstddef>
#include <cstring>

#include "scan/field_blocks_core.h"
#include "scan/field_span.h"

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

// What the common blocks need of a classification: blanks and the delimiters that always end
// a field, and only where the block has a CR or a quote, those and the LFs. Cheaper to gather
// than BlockMasks in the blocks of most files.
struct QuickMasks {
  Bits blank = 0;          // space, tab
  Bits delimiter = 0;      // comma, LF
  unsigned textWords = 0;  // bit k: bytes 8k to 8k + 7 are none of the six
  bool other = false;      // a CR or a quote somewhere in the block; then:
  Bits carriageReturn = 0;
  Bits lineFeed = 0;
  Bits quote = 0;
};

// Bit k: byte k of bits is all ones.
inline unsigned wordsOfOnes(Bits bits) {
  Bits some = ~bits;  // a bit of byte k set where byte k is not all ones
  some |= some >> 4;
  some |= some >> 2;
  some |= some >> 1;
  some &= 0x0101010101010101u;
  // The multiplication gathers bit 8k into bit 56 + k without carries.
  return ~static_cast<unsigned>((some * 0x0102040810204080u) >> 56) & 0xFFu;
}

inline QuickMasks quickFromFull(const BlockMasks& masks) {
  const Bits special =
      masks.blank | masks.lineFeed | masks.comma | masks.carriageReturn | masks.quote;
  return {masks.blank,
          masks.lineFeed | masks.comma,
          wordsOfOnes(~special),
          (masks.carriageReturn | masks.quote) != 0,
          masks.carriageReturn,
          masks.lineFeed,
          masks.quote};
}

// The top run bits of text: its text bytes at the end of the block.
inline Bits topRunOf(Bits text) { return ~(~Bits{0} >> leadingOnes(text)); }

// What one common block hands to the next: its text and quotes, and a few bits.
struct CommonCarry {
  Bits lastText = 0;
  unsigned lastWord = 0;  // 1: the last eight bytes of lastText are all text
  unsigned longEnd = 0;   // 1: lastText ends in 16 text bytes or more
  Bits lastQuote = 0;
  Bits blankAfterText = 0;
  Bits ending = 0;
  Bits inQuotes = 0;

  BlockCarry whole() const {
    BlockCarry carry;
    carry.text = lastText >> 63;
    carry.blankAfterText = blankAfterText;
    carry.ending = ending;
    carry.inQuotes = inQuotes;
    carry.run = leadingOnes(lastText);  // no common block is all text, so the run began in it
    carry.runHasQuote = (lastQuote & topRunOf(lastText)) != 0;
    return carry;
  }
};

// How a run of common blocks stopped.
enum class NextBlocks { done, plain, quoted, whole };

struct CommonRun {
  const unsigned char* block;  // where it stopped
  NextBlocks next;             // what the block there needs; done when `most` is reached
};

// The starts of fields that follow other fields across blanks. Adding a 1 at the first blank
// of each blank run that follows text carries through the run onto the byte after it; where
// that byte is text, a new field begins.
[[gnu::always_inline]] inline Bits blankStarts(Bits blank, Bits text, CommonCarry& carry) {
  const Bits runFirsts = ((text << 1) | (carry.lastText >> 63)) & blank;
  return addWithCarry(blank, runFirsts, carry.blankAfterText, carry.blankAfterText) & text;
}

// One common block of blanks, delimiters and other text (quotes count as text): its starts,
// and the carry for the next; false, with nothing changed, for a block the common loops leave
// to the whole arithmetic (all text, or a long run with a quote in it).
[[gnu::always_inline]] inline bool commonBlock(Bits blank, Bits delimiter, Bits quote,
                                               Bits inQuotes, CommonCarry& carry, Bits& starts) {
  const Bits text = ~(blank | delimiter);
  // A block of text only leaves a run whose length the next block could not tell.
  if (text == ~Bits{0}) return false;
  starts = (delimiter << 1) | carry.ending;
  const Bits longRuns = longRunsIn(text);
  const int runBefore = leadingOnes(carry.lastText);
  if (longRuns != 0 || runBefore + trailingOnes(text) > numericFieldMaximum) [[unlikely]] {
    const bool quoteBefore = (carry.lastQuote & topRunOf(carry.lastText)) != 0;
    const LongRuns runs = cutLongRuns(text, quote, longRuns, runBefore, quoteBefore);
    if (runs.problems != 0) return false;
    starts |= runs.cuts;
  }
  starts |= blankStarts(blank, text, carry);
  carry.ending = delimiter >> 63;
  carry.lastText = text;
  carry.lastWord = (text >> 56) == 0xFF ? 1 : 0;
  carry.longEnd = (text >> 48) == 0xFFFF ? 1 : 0;
  carry.lastQuote = quote;
  carry.inQuotes = Bits{0} - (inQuotes >> 63);
  return true;
}

// Counts common blocks from block on while kind.step(quick, carry, starts, next) takes them
// (false, with next set to what the block needs, for one of another kind); returns where it
// stopped and what the block there needs (done when `most` was reached). Each kind of common
// block has a loop and a function of its own, so that the few values it carries stay in
// registers.
template <typename Blocks, typename Kind>
[[gnu::noinline]] CommonRun countCommonBlocks(const unsigned char* block, const unsigned char* end,
                                              SpanCount& spanCount, CommonCarry& commonCarry,
                                              Kind kind) {
  SpanCount count = spanCount;
  CommonCarry carry = commonCarry;
  NextBlocks next = Kind::name;
  const unsigned char* const last = end - blockSize;  // the caller has at least one block
  for (; block <= last; block += blockSize) {
    Bits starts = 0;
    if (!kind.step(Blocks::classifyQuick(block), carry, starts, next)) break;
    if (count.take(starts, block)) {
      next = NextBlocks::done;
      break;
    }
  }
  spanCount = count;
  commonCarry = carry;
  return {block, next};
}

// Blocks without a quote, after such a block: the blocks of most files. A CR followed by an LF
// ends a field as a blank before that LF would; a CR alone ends it as an LF would; a CR at the
// end of the block, whose LF would be the next block's, is left to the whole arithmetic. A run
// of 23 text bytes that begins less than 16 bytes before the block holds two neighbouring
// words of eight text bytes (the last word of the block before counts), so only blocks with
// such a pair, or after a block that ends in 16 text bytes or more, need the run arithmetic.
struct PlainKind {
  static constexpr NextBlocks name = NextBlocks::plain;

  [[gnu::always_inline]] bool step(const QuickMasks& quick, CommonCarry& carry, Bits& starts,
                                   NextBlocks& next) const {
    Bits blank = quick.blank;
    Bits delimiter = quick.delimiter;
    if (quick.other) {
      const Bits carriageReturn = quick.carriageReturn;
      if (quick.quote != 0 || (carriageReturn >> 63) != 0) {
        next = quick.quote != 0 ? NextBlocks::quoted : NextBlocks::whole;
        return false;
      }
      const Bits paired = carriageReturn & (quick.lineFeed >> 1);
      blank |= paired;
      delimiter |= carriageReturn & ~paired;
    }
    const unsigned words = quick.textWords;
    if (((words & ((words << 1) | carry.lastWord)) | carry.longEnd) != 0) [[unlikely]] {
      if (!commonBlock(blank, delimiter, 0, 0, carry, starts)) {
        next = NextBlocks::whole;
        return false;
      }
      return true;
    }
    const Bits text = ~(blank | delimiter);
    starts = (delimiter << 1) | carry.ending;
    starts |= blankStarts(blank, text, carry);
    carry.ending = delimiter >> 63;
    carry.lastText = text;
    carry.lastWord = words >> 7;
    carry.lastQuote = 0;
    return true;
  }
};

// Blocks whose CRs can be told from the block itself and whose quotes hold field text only (no
// blank, comma or line end inside), without a case left to the scanner: the blocks of
// spreadsheet exports. A CR followed by an LF ends a field as a blank before that LF would; a
// CR alone ends it as an LF would; quotes are text, the parity only shows that nothing else
// lies between them.
struct QuotedKind {
  static constexpr NextBlocks name = NextBlocks::quoted;
  // Blocks without a quote take this loop too, until enough of them in a row show that the
  // rest of the file is more of the same.
  static constexpr int plainBlocksToLeave = 16;
  int plainBlocks = 0;

  [[gnu::always_inline]] bool step(const QuickMasks& quick, CommonCarry& carry, Bits& starts,
                                   NextBlocks& next) {
    plainBlocks = quick.quote == 0 && carry.inQuotes == 0 ? plainBlocks + 1 : 0;
    if (plainBlocks == plainBlocksToLeave) {
      next = NextBlocks::plain;
      return false;
    }
    // A CR at the end of the block: whether an LF follows it is the next block's.
    const Bits carriageReturn = quick.carriageReturn;
    const Bits paired = carriageReturn & (quick.lineFeed >> 1);
    const Bits blank = quick.blank | paired;
    const Bits delimiter = quick.delimiter | (carriageReturn & ~paired);
    const Bits inQuotes = prefixXor(quick.quote) ^ carry.inQuotes;
    const Bits opening = quick.quote & inQuotes;
    const Bits text = ~(blank | delimiter);
    if ((carriageReturn >> 63) != 0 || ((blank | delimiter) & inQuotes) != 0 ||
        (opening & ((text << 1) | (carry.lastText >> 63))) != 0 ||
        !commonBlock(blank, delimiter, quick.quote, inQuotes, carry, starts)) {
      next = NextBlocks::whole;
      return false;
    }
    return true;
  }
};

// Blocks is a classification: static BlockMasks classify(block) and static QuickMasks
// classifyQuick(block), both inlined here. The common blocks go through the two loops above,
// the others through the whole block arithmetic, one at a time.
template <typename Blocks>
FieldSpan scanWith(const unsigned char* bytes, std::size_t size, std::int64_t most) {
  SpanCount count{most};
  if (most <= 0) return count.result(bytes);
  const unsigned char* const end = bytes + size;
  const unsigned char* block = bytes;
  CommonCarry common;
  BlockCarry carry;
  NextBlocks next = NextBlocks::plain;
  while (end - block >= static_cast<std::ptrdiff_t>(blockSize)) {
    if (next == NextBlocks::plain || next == NextBlocks::quoted) {
      const CommonRun run =
          next == NextBlocks::plain
              ? countCommonBlocks<Blocks>(block, end, count, common, PlainKind{})
              : countCommonBlocks<Blocks>(block, end, count, common, QuotedKind{});
      block = run.block;
      next = run.next;
      if (next == NextBlocks::done) return count.result(bytes);
      if (next != NextBlocks::whole) continue;
      carry = common.whole();
      if (end - block < static_cast<std::ptrdiff_t>(blockSize)) break;
    }
    const BlockMasks masks = Blocks::classify(block);
    const BlockFields found = findFieldsIn(masks, carry);
    if (found.firstProblem != wholeBlock) {
      count.take(found.starts & bitsUpTo(found.firstProblem), block);
      return count.result(bytes);
    }
    if (count.take(found.starts, block)) return count.result(bytes);
    block += blockSize;
    // The common loops can take over once the carry says all they need: no CR waiting for its
    // LF, and the last run's whole length.
    const bool commonCarry = carry.carriageReturn == 0 && carry.run <= numericFieldMaximum;
    if (commonCarry) {
      common.lastText = carry.run == 0 ? 0 : ~(~Bits{0} >> carry.run);
      common.lastWord = carry.run >= 8 ? 1 : 0;
      common.longEnd = carry.run >= 16 ? 1 : 0;
      common.lastQuote = carry.runHasQuote ? common.lastText : 0;
      common.blankAfterText = carry.blankAfterText;
      common.ending = carry.ending;
      common.inQuotes = carry.inQuotes;
    }
    next = !commonCarry                                               ? NextBlocks::whole
           : (masks.quote | carry.inQuotes) != 0 || carry.runHasQuote ? NextBlocks::quoted
                                                                      : NextBlocks::plain;
  }
  if (block < end) {
    if (next != NextBlocks::whole) carry = common.whole();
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
