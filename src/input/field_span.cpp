#include "input/field_span.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if !defined(SPECRANGE_PORTABLE_SCAN) && defined(__SSE2__)
#define SPECRANGE_X86_SCAN 1
#include "input/field_span_x86.h"
#endif

namespace specrange {
namespace {

using Bits = std::uint64_t;

// The scanner cuts a field of more than 22 bytes into pieces; runs this long are left to it.
constexpr int longRunLength = 22;

// popcount without relying on the processor having the instruction (x86-64 does not promise
// it, and the library call that std::popcount becomes there costs more than a block's scan).
int countBits(Bits bits) {
#if defined(__POPCNT__)
  return std::popcount(bits);
#else
  bits -= (bits >> 1) & 0x5555555555555555u;
  bits = (bits & 0x3333333333333333u) + ((bits >> 2) & 0x3333333333333333u);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<int>((bits * 0x0101010101010101u) >> 56);
#endif
}

// Bits 0 to position; every bit for a position of 63 or more.
Bits bitsUpTo(int position) {
  return position >= 63 ? ~Bits{0} : (Bits{2} << position) - 1;
}

// Bits below count.
Bits bitsBelow(std::size_t count) {
  return count >= blockSize ? ~Bits{0} : (Bits{1} << count) - 1;
}

// The position of the n-th set bit, counted from 1; bits has at least n of them.
int nthSetBit(Bits bits, std::int64_t n) {
  for (; n > 1; --n) bits &= bits - 1;
  return std::countr_zero(bits);
}

// The eight bytes at word, byte k in bits 8k to 8k + 7 whatever the machine's byte order (the
// compiler makes this one load where the order already fits).
Bits loadWord(const unsigned char* word) {
  Bits bits = 0;
  for (int k = 0; k < 8; ++k) bits |= Bits{word[k]} << (8 * k);
  return bits;
}

// One bit per byte of word that equals value: bit k for byte k. Exact for every byte value (the
// high bit of each byte of zeros is set only where the byte of the difference is zero).
Bits equalBytes(Bits word, unsigned char value) {
  constexpr Bits low7 = 0x7F7F7F7F7F7F7F7Fu;
  const Bits difference = word ^ (0x0101010101010101u * value);
  const Bits zeros = ~(((difference & low7) + low7) | difference | low7);
  return ((zeros >> 7) * 0x0102040810204080u) >> 56;
}

BlockMasks classifyPortable(const unsigned char* block) {
  BlockMasks masks;
  for (int part = 0; part < 8; ++part) {
    const Bits word = loadWord(block + 8 * part);
    const int shift = 8 * part;
    masks.blank |= (equalBytes(word, ' ') | equalBytes(word, '\t')) << shift;
    masks.lineFeed |= equalBytes(word, '\n') << shift;
    masks.carriageReturn |= equalBytes(word, '\r') << shift;
    masks.comma |= equalBytes(word, ',') << shift;
    masks.quote |= equalBytes(word, '"') << shift;
  }
  return masks;
}

// What one block hands to the next about its last bytes, each as 0 or 1 (or a length).
struct Carry {
  Bits fieldByte = 0;       // the last byte was a field byte
  Bits blankAfterField = 0; // the last byte is in a blank run that follows a field byte
  Bits ending = 0;          // the last byte ended a field (comma, LF, or CR)
  Bits carriageReturn = 0;  // the last byte was a CR
  int fieldRun = 0;         // field bytes at the end of the block
};

struct BlockStarts {
  Bits starts = 0;         // bytes where the scanner begins a new field
  int firstProblem = 64;   // the first byte the masks cannot describe; 64 for none
};

// Where new fields begin in one block. A new field begins after a comma, an LF or a lone CR
// (a CR followed by an LF ends the field together with it), and at a field byte that follows a
// field byte across blanks only (blanks end a number, and the next number is a new field).
// Blanks before a field's first byte and blanks between a field and its delimiter belong to
// the field, so they begin nothing.
BlockStarts findStarts(const BlockMasks& masks, Carry& carry) {
  const Bits lineFeed = masks.lineFeed;
  const Bits carriageReturn = masks.carriageReturn;
  const Bits blank = masks.blank;
  const Bits delimiter = lineFeed | carriageReturn | masks.comma;
  const Bits field = ~(blank | delimiter | masks.quote);

  const Bits ending = delimiter & ~(carriageReturn & (lineFeed >> 1));
  Bits starts = ending << 1;
  if ((carry.ending & ~(carry.carriageReturn & lineFeed)) & 1) starts |= 1;

  // Adding a 1 at the first blank of each blank run that follows a field byte carries through
  // the run onto the byte after it; where that byte is a field byte, a new field begins.
  const Bits runFirsts = ((field << 1) | carry.fieldByte) & blank;
  const Bits partial = blank + runFirsts;
  const Bits sum = partial + carry.blankAfterField;
  const Bits carryOut = (partial < blank || sum < partial) ? 1 : 0;
  starts |= sum & ~blank & field;

  // Bit i of longRun: bytes i to i + 21 are all field bytes.
  Bits longRun = field & (field >> 1);
  longRun &= longRun >> 2;
  longRun &= longRun >> 4;
  longRun &= longRun >> 8;
  longRun &= longRun >> (longRunLength - 16);
  BlockStarts found;
  found.starts = starts;
  found.firstProblem = std::min(std::countr_zero(masks.quote), std::countr_zero(longRun));
  // A run that began in an earlier block holds no field start after its first byte, so the
  // starts already counted stay right.
  if (carry.fieldRun + std::countr_one(field) >= longRunLength) found.firstProblem = 0;

  carry.fieldByte = field >> 63;
  carry.blankAfterField = carryOut;
  carry.ending = ending >> 63;
  carry.carriageReturn = carriageReturn >> 63;
  carry.fieldRun = field == ~Bits{0} ? carry.fieldRun + 64 : std::countl_one(field);
  return found;
}

template <BlockMasks (*classify)(const unsigned char*)>
FieldSpan scanWith(const unsigned char* bytes, std::size_t size, std::int64_t most) {
  FieldSpan span;
  if (most <= 0) return span;
  Carry carry;
  for (std::size_t offset = 0; offset < size; offset += blockSize) {
    const std::size_t available = std::min(blockSize, size - offset);
    BlockMasks masks;
    if (available == blockSize) {
      masks = classify(bytes + offset);
    } else {
      // The short last block is padded with line ends, which never look like a long run;
      // starts at or beyond the padding are not used.
      unsigned char padded[blockSize];
      std::memset(padded, '\n', blockSize);
      std::memcpy(padded, bytes + offset, available);
      masks = classify(padded);
    }
    const BlockStarts found = findStarts(masks, carry);
    const Bits usable = found.starts & bitsUpTo(found.firstProblem) & bitsBelow(available);
    const int count = countBits(usable);
    const std::int64_t wanted = most - span.fields;
    if (count >= wanted) {
      span.length = offset + static_cast<std::size_t>(nthSetBit(usable, wanted));
      span.fields = most;
      return span;
    }
    if (usable != 0) {
      span.fields += count;
      span.length = offset + static_cast<std::size_t>(63 - std::countl_zero(usable));
    }
    if (found.firstProblem < static_cast<int>(blockSize) || available < blockSize) break;
  }
  return span;
}

}  // namespace

BlockMasks classifyBlockPortable(const unsigned char* block) { return classifyPortable(block); }

FieldSpan scanWholeFieldsPortable(const unsigned char* bytes, std::size_t size,
                                  std::int64_t most) {
  return scanWith<classifyPortable>(bytes, size, most);
}

#if defined(SPECRANGE_X86_SCAN)
BlockMasks classifyBlock(const unsigned char* block) { return x86::classifyBlock(block); }
bool vectorClassification() { return true; }
FieldSpan scanWholeFields(const unsigned char* bytes, std::size_t size, std::int64_t most) {
  return scanWith<x86::classifyBlock>(bytes, size, most);
}
#else
BlockMasks classifyBlock(const unsigned char* block) { return classifyPortable(block); }
bool vectorClassification() { return false; }
FieldSpan scanWholeFields(const unsigned char* bytes, std::size_t size, std::int64_t most) {
  return scanWith<classifyPortable>(bytes, size, most);
}
#endif

}  // namespace specrange
