// Two table lookups per 32 bytes mark the six bytes that matter and give each its class bits;
// every mask is then one movemask of those bits. Compiled for AVX2 (with POPCNT, BMI, LZCNT
// and PCLMUL, which every AVX2 processor has); called only where the processor reports them.
#include <immintrin.h>

#include "scan/field_blocks_core.h"
#include "scan/field_blocks_x86.h"
#include "scan/field_span_core.h"

namespace specrange::x86 {
namespace {

// The six bytes have six different low halves, so a lookup by the low half gives the one byte
// that each could be; a byte is one of the six exactly when it equals that. (Bytes from 0x80
// look up 0, which never equals them.) A second lookup gives the byte's class bits.
constexpr char none = static_cast<char>(0x80);
constexpr char blankBit = static_cast<char>(0x80);
constexpr char delimiterBit = 0x40;  // comma or LF
constexpr char carriageReturnBit = 0x20;
constexpr char quoteBit = 0x10;
constexpr char lineFeedBit = 0x08;
constexpr char commaBit = 0x04;

__m256i byLowHalf(char x0, char x2, char x9, char xA, char xC, char xD) {
  return _mm256_setr_epi8(x0, none, x2, none, none, none, none, none, none, x9, xA, none, xC, xD,
                          none, none, x0, none, x2, none, none, none, none, none, none, x9, xA,
                          none, xC, xD, none, none);
}

__m256i classesOf(__m256i bytes) {
  const __m256i candidates = byLowHalf(' ', '"', '\t', '\n', ',', '\r');
  const __m256i classes = byLowHalf(blankBit, quoteBit, blankBit, delimiterBit | lineFeedBit,
                                    delimiterBit | commaBit, carriageReturnBit);
  const __m256i special = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(candidates, bytes), bytes);
  return _mm256_and_si256(_mm256_shuffle_epi8(classes, bytes), special);
}

struct BlockClasses {
  __m256i low;
  __m256i high;
};

BlockClasses classesOfBlock(const unsigned char* block) {
  return {classesOf(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(block))),
          classesOf(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32)))};
}

// The mask of the class bit that a shift by `shift` moves to each byte's top bit.
template <int shift>
Bits maskOf(__m256i low, __m256i high) {
  const auto bits = [](__m256i classes) {
    const __m256i moved = _mm256_slli_epi16(classes, shift);
    return Bits{static_cast<std::uint32_t>(_mm256_movemask_epi8(moved))};
  };
  return bits(low) | (bits(high) << 32);
}

// Inlined into the span loop: a call per block, returning its masks through memory, would cost
// more than the classification.
struct Blocks {
  [[gnu::always_inline]] static BlockMasks classify(const unsigned char* block) {
    const auto [low, high] = classesOfBlock(block);
    BlockMasks masks;
    masks.blank = maskOf<0>(low, high);
    masks.carriageReturn = maskOf<2>(low, high);
    masks.quote = maskOf<3>(low, high);
    masks.lineFeed = maskOf<4>(low, high);
    masks.comma = maskOf<5>(low, high);
    return masks;
  }

  [[gnu::always_inline]] static QuickMasks classifyQuick(const unsigned char* block) {
    const auto [low, high] = classesOfBlock(block);
    QuickMasks quick;
    quick.blank = maskOf<0>(low, high);
    quick.delimiter = maskOf<1>(low, high);
    const auto words = [](__m256i classes) {
      const __m256i textOnly = _mm256_cmpeq_epi64(classes, _mm256_setzero_si256());
      return static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(textOnly)));
    };
    quick.textWords = words(low) | (words(high) << 4);
    quick.other = _mm256_testz_si256(_mm256_or_si256(low, high),
                                     _mm256_set1_epi8(carriageReturnBit | quoteBit)) == 0;
    if (quick.other) {
      quick.carriageReturn = maskOf<2>(low, high);
      quick.quote = maskOf<3>(low, high);
      quick.lineFeed = maskOf<4>(low, high);
    }
    return quick;
  }
};

}  // namespace

BlockMasks classifyAvx2(const unsigned char* block) { return Blocks::classify(block); }

FieldSpan scanAvx2(const unsigned char* bytes, std::size_t size, std::int64_t most) {
  return scanWith<Blocks>(bytes, size, most);
}

}  // namespace specrange::x86
