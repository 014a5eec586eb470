// Four 16-byte compares per byte class, each turned into 16 mask bits at once.
#include <emmintrin.h>

#include "scan/field_blocks_core.h"
#include "scan/field_blocks_x86.h"
#include "scan/field_span_core.h"

namespace specrange::x86 {
namespace {

// Bit k of the 16 comes from byte k of the part, so byte 5 of part 2 lands in bit 16 * 2 + 5 = 37.
// The widening to 64 bits comes before the shift, which reaches 48 for the last part.
Bits maskBits(__m128i matches, int part) {
  return Bits{static_cast<std::uint32_t>(_mm_movemask_epi8(matches))} << (16 * part);
}

// A matching byte becomes 0xFF and any other 0, which gives movemask the top bit it collects.
__m128i bytesEqual(__m128i bytes, char value) {
  return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(value));
}

// Inlined into the span loop: a call per block, returning its masks through memory, would cost
// more than the classification.
struct Blocks {
  [[gnu::always_inline]] static BlockMasks classify(const unsigned char* block) {
    BlockMasks masks;
    for (int part = 0; part < 4; ++part) {
      // Needs no alignment, but all 64 bytes from block on must be readable.
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
      masks.blank |= maskBits(_mm_or_si128(bytesEqual(bytes, ' '), bytesEqual(bytes, '\t')), part);
      masks.lineFeed |= maskBits(bytesEqual(bytes, '\n'), part);
      masks.carriageReturn |= maskBits(bytesEqual(bytes, '\r'), part);
      masks.comma |= maskBits(bytesEqual(bytes, ','), part);
      masks.quote |= maskBits(bytesEqual(bytes, '"'), part);
    }
    return masks;
  }

  [[gnu::always_inline]] static QuickMasks classifyQuick(const unsigned char* block) {
    QuickMasks quick;
    __m128i other = _mm_setzero_si128();
    for (int part = 0; part < 4; ++part) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
      quick.blank |= maskBits(_mm_or_si128(bytesEqual(bytes, ' '), bytesEqual(bytes, '\t')), part);
      quick.delimiter |=
          maskBits(_mm_or_si128(bytesEqual(bytes, '\n'), bytesEqual(bytes, ',')), part);
      // Keeps only whether a CR or quote occurs, not where, so one movemask after the loop serves
      // the whole block.
      other = _mm_or_si128(other, _mm_or_si128(bytesEqual(bytes, '\r'), bytesEqual(bytes, '"')));
    }
    quick.other = _mm_movemask_epi8(other) != 0;
    Bits special = quick.blank | quick.delimiter;
    // The separate LF mask is filled only here; without a CR or quote, LFs show only in the
    // delimiter mask.
    if (quick.other) {
      for (int part = 0; part < 4; ++part) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
        quick.carriageReturn |= maskBits(bytesEqual(bytes, '\r'), part);
        quick.lineFeed |= maskBits(bytesEqual(bytes, '\n'), part);
        quick.quote |= maskBits(bytesEqual(bytes, '"'), part);
      }
      // LFs are already in special through the delimiter mask.
      special |= quick.carriageReturn | quick.quote;
    }
    // Must follow the branch: a word holding a CR or quote would otherwise pass as plain text.
    quick.textWords = wordsOfOnes(~special);
    return quick;
  }
};

}  // namespace

BlockMasks classifySse2(const unsigned char* block) { return Blocks::classify(block); }

FieldSpan scanSse2(const unsigned char* bytes, std::size_t size, std::int64_t most) {
  return scanWith<Blocks>(bytes, size, most);
}

}  // namespace specrange::x86
