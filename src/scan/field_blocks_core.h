#pragma once

// The block arithmetic of field_blocks.h, for the files that build a loop on it. Each
// translation unit that includes this builds its own copy (internal linkage), with the
// instruction set that unit is compiled for. For the same reason the bit counts below are
// compiler built-ins, not <bit>: a std template instantiated in a unit built for AVX2 could be
// the copy the linker keeps for callers built for less.

#include <bit>
#include <cstdint>

#include "scan/field_blocks.h"
#include "scan/field_scanner.h"
#if defined(__x86_64__)
#include <x86intrin.h>
#endif

namespace specrange {
namespace {

using Bits = std::uint64_t;

constexpr int wholeBlock = 64;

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

// With the instructions, a count over no set bit is 64 by itself, without a test.
#if defined(__BMI__) && defined(__GNUC__)
inline int trailingZeros(Bits bits) { return static_cast<int>(__builtin_ia32_tzcnt_u64(bits)); }
#elif defined(__GNUC__)
inline int trailingZeros(Bits bits) { return bits == 0 ? 64 : __builtin_ctzll(bits); }
#endif
#if defined(__LZCNT__) && defined(__GNUC__)
inline int leadingZeros(Bits bits) { return static_cast<int>(__builtin_ia32_lzcnt_u64(bits)); }
#elif defined(__GNUC__)
inline int leadingZeros(Bits bits) { return bits == 0 ? 64 : __builtin_clzll(bits); }
#endif
#if !defined(__GNUC__)
inline int trailingZeros(Bits bits) { return std::countr_zero(bits); }
inline int leadingZeros(Bits bits) { return std::countl_zero(bits); }
#endif
inline int trailingOnes(Bits bits) { return trailingZeros(~bits); }
inline int leadingOnes(Bits bits) { return leadingZeros(~bits); }

// Bits 0 to position; every bit for a position of 63 or more.
inline Bits bitsUpTo(int position) { return position >= 63 ? ~Bits{0} : (Bits{2} << position) - 1; }

// Bits below count.
inline Bits bitsBelow(std::size_t count) {
  return count >= blockSize ? ~Bits{0} : (Bits{1} << count) - 1;
}

// The position of the n-th set bit, counted from 1; bits has at least n of them.
inline int nthSetBit(Bits bits, std::int64_t n) {
  for (; n > 1; --n) bits &= bits - 1;
  return trailingZeros(bits);
}

// a + b + carryIn (0 or 1); carryOut becomes the bit that does not fit.
inline Bits addWithCarry(Bits a, Bits b, Bits carryIn, Bits& carryOut) {
#if defined(__x86_64__)
  // One add with carry in and out.
  unsigned long long sum = 0;
  carryOut = _addcarry_u64(static_cast<unsigned char>(carryIn), a, b, &sum);
  return sum;
#else
  Bits partial = 0;
  Bits sum = 0;
#if defined(__GNUC__)
  const bool first = __builtin_add_overflow(a, b, &partial);
  const bool second = __builtin_add_overflow(partial, carryIn, &sum);
#else
  partial = a + b;
  sum = partial + carryIn;
  const bool first = partial < a;
  const bool second = sum < partial;
#endif
  carryOut = (first || second) ? 1 : 0;
  return sum;
#endif
}

// Bit i: the parity of bits 0 to i. Over a quote mask: every bit from an opening quote up to,
// not including, its closing quote.
inline Bits prefixXor(Bits bits) {
#if defined(__PCLMUL__)
  // Carry-less multiplication by all ones sums (mod 2) every lower bit into each bit.
  const __m128i product =
      _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(bits)), _mm_set1_epi8(-1), 0);
  return static_cast<Bits>(_mm_cvtsi128_si64(product));
#else
  bits ^= bits << 1;
  bits ^= bits << 2;
  bits ^= bits << 4;
  bits ^= bits << 8;
  bits ^= bits << 16;
  bits ^= bits << 32;
  return bits;
#endif
}

// The eight bytes at word, byte k in bits 8k to 8k + 7 whatever the machine's byte order (the
// compiler makes this one load where the order already fits).
inline Bits loadWord(const unsigned char* word) {
  Bits bits = 0;
  for (int k = 0; k < 8; ++k) bits |= Bits{word[k]} << (8 * k);
  return bits;
}

// One bit per byte of word that equals value: bit k for byte k. Exact for every byte value (the
// high bit of each byte of zeros is set only where the byte of the difference is zero), and the
// multiplication gathers the eight high bits into the top byte without carries.
inline Bits equalBytes(Bits word, unsigned char value) {
  constexpr Bits low7 = 0x7F7F7F7F7F7F7F7Fu;
  const Bits difference = word ^ (0x0101010101010101u * value);
  const Bits zeros = ~(((difference & low7) + low7) | difference | low7);
  return ((zeros >> 7) * 0x0102040810204080u) >> 56;
}

[[gnu::always_inline]] inline BlockMasks classifyPortableBlock(const unsigned char* block) {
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

struct LongRuns {
  Bits cuts = 0;      // where the scanner begins a new field inside a run
  Bits problems = 0;  // the first byte of each run left to the scanner
};

// Bit i: bytes i to i + 22 are all text, a run of 23 or more bytes from there.
[[gnu::always_inline]] inline Bits longRunsIn(Bits text) {
  Bits longRun = text & (text >> 1);
  longRun &= longRun >> 2;
  longRun &= longRun >> 4;
  longRun &= longRun >> 8;
  return longRun & (longRun >> (numericFieldMaximum + 1 - 16));
}

// A run of length text bytes from position on, runBefore of them in earlier blocks: without a
// quote, the scanner begins a new field at its 23rd byte, its 45th, and so on; with one, the
// quotes it does not keep would move those places, so such a run is left to it.
inline void cutRun(int position, int length, int runBefore, bool quoted, LongRuns& runs) {
  if (quoted) {
    runs.problems |= Bits{1} << position;
    return;
  }
  // The first multiple of 22 in this block's part of the run, 22 at least.
  int offset = runBefore <= numericFieldMaximum ? numericFieldMaximum
                                                : (runBefore + numericFieldMaximum - 1) /
                                                      numericFieldMaximum * numericFieldMaximum;
  for (; offset < runBefore + length; offset += numericFieldMaximum) {
    runs.cuts |= Bits{1} << (position + offset - runBefore);
  }
}

// The runs of more than 22 text bytes in a block: the one that goes on from earlier blocks
// (runBefore bytes there), and each one that longRuns marks. Rare, so kept out of the loop
// that every block runs.
[[gnu::noinline]] LongRuns cutLongRuns(Bits text, Bits quote, Bits longRuns, int runBefore,
                                       bool quoteBefore) {
  LongRuns runs;
  if (runBefore > 0 && (text & 1) != 0) {
    const int length = trailingOnes(text);
    if (runBefore + length > numericFieldMaximum) {
      cutRun(0, length, runBefore, quoteBefore || (quote & bitsBelow(std::size_t(length))) != 0,
             runs);
    }
    longRuns &= ~bitsBelow(static_cast<std::size_t>(length));
  }
  while (longRuns != 0) {
    const int position = trailingZeros(longRuns);
    const int length = trailingOnes(text >> position);
    const Bits run = bitsBelow(static_cast<std::size_t>(length)) << position;
    cutRun(position, length, 0, (quote & run) != 0, runs);
    longRuns &= ~run;
  }
  return runs;
}

// What both kinds of block share once blanks, delimiters and text are known: field starts by
// the blank rule and by long runs, the problems of long quoted runs, and the carry.
[[gnu::always_inline]] inline void finishBlock(Bits blank, Bits text, Bits quote, bool quotes,
                                               Bits& starts, Bits& problems, BlockCarry& carry) {
  // Adding a 1 at the first blank of each blank run that follows text carries through the run
  // onto the byte after it; where that byte is text, a new field begins.
  const Bits runFirsts = ((text << 1) | carry.text) & blank;
  starts |= addWithCarry(blank, runFirsts, carry.blankAfterText, carry.blankAfterText) & text;

  const Bits longRuns = longRunsIn(text);
  if (longRuns != 0 || carry.run + trailingOnes(text) > numericFieldMaximum) [[unlikely]] {
    const LongRuns runs = cutLongRuns(text, quote, longRuns, carry.run, carry.runHasQuote);
    starts |= runs.cuts;
    problems |= runs.problems;
  }

  carry.text = text >> 63;
  const int topRun = leadingOnes(text);
  if (topRun == wholeBlock) [[unlikely]] {
    // Only the run's length past a multiple of 22 places the next cut, so the count stays small
    // however long the run.
    carry.run += wholeBlock;
    if (carry.run >= 2 * numericFieldMaximum)
      carry.run = numericFieldMaximum + carry.run % numericFieldMaximum;
    carry.runHasQuote = carry.runHasQuote || quote != 0;
  } else {
    carry.run = topRun;
    carry.runHasQuote = quotes && (quote & ~(~Bits{0} >> topRun)) != 0;
  }
}

// Blocks of blanks, commas, LFs and other text only, after such a block: the common case,
// which needs neither the quote parity nor the CR rules. No such block has a problem.
[[gnu::always_inline]] inline bool isPlainBlock(const BlockMasks& masks, const BlockCarry& carry) {
  return (masks.quote | masks.carriageReturn | carry.inQuotes | carry.carriageReturn) == 0 &&
         !carry.runHasQuote;
}

[[gnu::always_inline]] inline Bits plainBlockStarts(const BlockMasks& masks, BlockCarry& carry) {
  const Bits delimiter = masks.lineFeed | masks.comma;
  const Bits text = ~(masks.blank | delimiter);
  Bits starts = (delimiter << 1) | carry.ending;
  carry.ending = delimiter >> 63;
  Bits problems = 0;
  finishBlock(masks.blank, text, 0, false, starts, problems, carry);
  return starts;
}

// Any block. A quote that opens a field makes blanks and commas text up to the closing quote,
// which is text too: the field goes on after it.
[[gnu::always_inline]] inline BlockFields anyBlockFields(const BlockMasks& masks,
                                                         BlockCarry& carry) {
  const Bits quote = masks.quote;
  const Bits lineFeed = masks.lineFeed;
  const Bits carriageReturn = masks.carriageReturn;
  const Bits lineEnd = lineFeed | carriageReturn;
  Bits blank = masks.blank;
  Bits comma = masks.comma;
  Bits inQuotes = 0;
  Bits problems = 0;
  const bool quotes = (quote | carry.inQuotes) != 0;
  if (quotes) {
    inQuotes = prefixXor(quote) ^ carry.inQuotes;
    blank &= ~inQuotes;
    comma &= ~inQuotes;
    // A line end inside quotes ends the field and the quotes, which the parity cannot know.
    problems |= lineEnd & inQuotes;
  }
  const Bits delimiter = lineEnd | comma;
  const Bits text = ~(blank | delimiter);
  if (quotes) {
    // A quote opens a field only where its text begins; after text (a closing quote included)
    // the scanner keeps it as a byte, and the parity is wrong from there on.
    problems |= quote & inQuotes & ((text << 1) | carry.text);
    carry.inQuotes = Bits{0} - (inQuotes >> 63);
  }

  // A CR followed by an LF ends the field together with it: the next one begins after the LF.
  const Bits ending = delimiter & ~(carriageReturn & (lineFeed >> 1));
  const Bits startAtFirst = carry.ending & ~(carry.carriageReturn & lineFeed);
  Bits starts = (ending << 1) | (startAtFirst & 1);
  carry.ending = ending >> 63;
  carry.carriageReturn = carriageReturn >> 63;
  finishBlock(blank, text, quote, quotes, starts, problems, carry);

  BlockFields fields;
  fields.starts = starts;
  fields.kept = text & ~quote;
  fields.inQuotes = inQuotes;
  fields.firstProblem = trailingZeros(problems);
  return fields;
}

// Where new fields begin in one block, as the scanner cuts numeric fields:
// - after a comma, an LF or a lone CR outside quotes (a CR followed by an LF ends the field
//   together with it);
// - at text that follows text across blanks only (blanks end a number, and the next one is a
//   new field); blanks before a field's first byte and between a field and its delimiter
//   belong to that field and begin nothing;
// - at the 23rd byte of a long run of text, the 45th, and so on.
inline BlockFields findFieldsIn(const BlockMasks& masks, BlockCarry& carry) {
  if (!isPlainBlock(masks, carry)) return anyBlockFields(masks, carry);
  BlockFields fields;
  fields.kept = ~(masks.blank | masks.lineFeed | masks.comma);
  fields.starts = plainBlockStarts(masks, carry);
  return fields;
}

}  // namespace
}  // namespace specrange
