#pragma once

// The span count on top of a block classification, shared by every classification. Each
// translation unit that includes this builds its own copy (internal linkage), with the
// instruction set that unit is compiled for. For the same reason the bit counts below are
// compiler built-ins, not <bit>: a std template instantiated in a unit built for AVX2 could be
// the copy the linker keeps for callers built for less.

#include <bit>
#include <cstring>

#include "input/field_span.h"

namespace specrange {
namespace {

using Bits = std::uint64_t;

// The scanner cuts a field of more than 22 bytes into pieces; runs this long are left to it.
constexpr int longRunLength = 22;
constexpr int noProblem = 64;

// Without the instruction a popcount becomes a library call that costs more than the rest of a
// block's work.
inline int countBits(Bits bits) {
#if defined(__POPCNT__) && defined(__GNUC__)
  return __builtin_popcountll(bits);
#else
  bits -= (bits >> 1) & 0x5555555555555555u;
  bits = (bits & 0x3333333333333333u) + ((bits >> 2) & 0x3333333333333333u);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<int>((bits * 0x0101010101010101u) >> 56);
#endif
}

#if defined(__GNUC__)
inline int trailingZeros(Bits bits) { return bits == 0 ? 64 : __builtin_ctzll(bits); }
inline int leadingZeros(Bits bits) { return bits == 0 ? 64 : __builtin_clzll(bits); }
#else
inline int trailingZeros(Bits bits) { return std::countr_zero(bits); }
inline int leadingZeros(Bits bits) { return std::countl_zero(bits); }
#endif
inline int trailingOnes(Bits bits) { return trailingZeros(~bits); }
inline int leadingOnes(Bits bits) { return leadingZeros(~bits); }

// Bits 0 to position; every bit for a position of 63 or more.
inline Bits bitsUpTo(int position) {
  return position >= 63 ? ~Bits{0} : (Bits{2} << position) - 1;
}

// Bits below count.
inline Bits bitsBelow(std::size_t count) {
  return count >= blockSize ? ~Bits{0} : (Bits{1} << count) - 1;
}

// The position of the n-th set bit, counted from 1; bits has at least n of them.
inline int nthSetBit(Bits bits, std::int64_t n) {
  for (; n > 1; --n) bits &= bits - 1;
  return trailingZeros(bits);
}

// What one block hands to the next about its last bytes, each as bit 0 (or a length).
struct Carry {
  Bits fieldByte = 0;        // the last byte was a field byte
  Bits blankAfterField = 0;  // the last byte is in a blank run that follows a field byte
  Bits ending = 0;           // the last byte ended a field (comma, LF, or CR)
  Bits carriageReturn = 0;   // the last byte was a CR
  int fieldRun = 0;          // field bytes at the end of the block
};

struct BlockStarts {
  Bits starts = 0;                // bytes where the scanner begins a new field
  int firstProblem = noProblem;   // the first byte the masks cannot describe
};

// Where new fields begin in one block. A new field begins after a comma, an LF or a lone CR
// (a CR followed by an LF ends the field together with it), and at a field byte that follows a
// field byte across blanks only (blanks end a number, and the next number is a new field).
// Blanks before a field's first byte and blanks between a field and its delimiter belong to
// the field, so they begin nothing.
inline BlockStarts findStarts(const BlockMasks& masks, Carry& carry) {
  const Bits lineFeed = masks.lineFeed;
  const Bits carriageReturn = masks.carriageReturn;
  const Bits blank = masks.blank;
  const Bits delimiter = lineFeed | carriageReturn | masks.comma;
  const Bits field = ~(blank | delimiter | masks.quote);

  Bits ending = delimiter;
  Bits startAtFirst = carry.ending;
  if ((carriageReturn | carry.carriageReturn) != 0) {
    ending &= ~(carriageReturn & (lineFeed >> 1));
    startAtFirst &= ~(carry.carriageReturn & lineFeed);
  }
  Bits starts = (ending << 1) | (startAtFirst & 1);

  // Adding a 1 at the first blank of each blank run that follows a field byte carries through
  // the run onto the byte after it; where that byte is a field byte, a new field begins.
  const Bits runFirsts = ((field << 1) | carry.fieldByte) & blank;
  const Bits partial = blank + runFirsts;
  const Bits sum = partial + carry.blankAfterField;
  const Bits carryOut = (partial < blank ? 1 : 0) | (sum < partial ? 1 : 0);
  starts |= sum & field;

  // Bit i of longRun: bytes i to i + 21 are all field bytes.
  Bits longRun = field & (field >> 1);
  longRun &= longRun >> 2;
  longRun &= longRun >> 4;
  longRun &= longRun >> 8;
  longRun &= longRun >> (longRunLength - 16);
  BlockStarts found;
  found.starts = starts;
  // A run that began in an earlier block holds no field start after its first byte, so the
  // starts already counted stay right and this block can use none.
  if (carry.fieldRun + trailingOnes(field) >= longRunLength) {
    found.firstProblem = 0;
  } else if ((masks.quote | longRun) != 0) {
    const int quote = trailingZeros(masks.quote);
    const int run = trailingZeros(longRun);
    found.firstProblem = quote < run ? quote : run;
  }

  carry.fieldByte = field >> 63;
  carry.blankAfterField = carryOut;
  carry.ending = ending >> 63;
  carry.carriageReturn = carriageReturn >> 63;
  carry.fieldRun = field == ~Bits{0} ? carry.fieldRun + 64 : leadingOnes(field);
  return found;
}

// The count so far: `fields` whole fields, the last start at bit lastStarts' highest of the
// block at lastOffset.
struct SpanCount {
  std::int64_t most;
  std::int64_t fields = 0;
  std::size_t lastOffset = 0;
  Bits lastStarts = 0;

  FieldSpan result() const {
    FieldSpan span;
    span.fields = fields;
    if (lastStarts != 0) {
      span.length = lastOffset + static_cast<std::size_t>(63 - leadingZeros(lastStarts));
    }
    return span;
  }

  // Takes the starts of the block at offset; true when `most` fields are reached, and then the
  // result ends at the start that follows the last of them.
  bool take(Bits starts, std::size_t offset) {
    const int count = countBits(starts);
    if (count >= most - fields) {
      lastStarts = Bits{1} << nthSetBit(starts, most - fields);
      lastOffset = offset;
      fields = most;
      return true;
    }
    fields += count;
    if (starts != 0) {
      lastStarts = starts;
      lastOffset = offset;
    }
    return false;
  }
};

template <BlockMasks (*classify)(const unsigned char*)>
FieldSpan scanWith(const unsigned char* bytes, std::size_t size, std::int64_t most) {
  SpanCount count{most};
  if (most <= 0) return count.result();
  Carry carry;
  std::size_t offset = 0;
  for (; size - offset >= blockSize; offset += blockSize) {
    const BlockStarts found = findStarts(classify(bytes + offset), carry);
    if (found.firstProblem != noProblem) {
      count.take(found.starts & bitsUpTo(found.firstProblem), offset);
      return count.result();
    }
    if (count.take(found.starts, offset)) return count.result();
  }
  if (offset < size) {
    // The short last block is padded with line ends, which never make a long run; starts at
    // or beyond the padding are not used.
    const std::size_t available = size - offset;
    unsigned char padded[blockSize];
    std::memset(padded, '\n', blockSize);
    std::memcpy(padded, bytes + offset, available);
    const BlockStarts found = findStarts(classify(padded), carry);
    count.take(found.starts & bitsUpTo(found.firstProblem) & bitsBelow(available), offset);
  }
  return count.result();
}

}  // namespace
}  // namespace specrange
