// One 64-byte compare per byte class, straight into a 64-bit mask. Compiled for AVX-512BW (with
// POPCNT, BMI and PCLMUL); called only where the processor reports them.
#include <immintrin.h>

#include "scan/field_blocks_core.h"
#include "scan/field_blocks_x86.h"
#include "scan/field_span_core.h"

namespace specrange::x86 {
namespace {

Bits bytesEqual(__m512i bytes, char value) {
  return _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(value));
}

// Inlined into the span loop: a call per block, returning its masks through memory, would cost
// more than the classification.
struct Blocks {
  [[gnu::always_inline]] static BlockMasks classify(const unsigned char* block) {
    const __m512i bytes = _mm512_loadu_si512(block);
    BlockMasks masks;
    masks.blank = bytesEqual(bytes, ' ') | bytesEqual(bytes, '\t');
    masks.lineFeed = bytesEqual(bytes, '\n');
    masks.carriageReturn = bytesEqual(bytes, '\r');
    masks.comma = bytesEqual(bytes, ',');
    masks.quote = bytesEqual(bytes, '"');
    return masks;
  }

  [[gnu::always_inline]] static QuickMasks classifyQuick(const unsigned char* block) {
    return quickFromFull(classify(block));
  }
};

}  // namespace

BlockMasks classifyAvx512(const unsigned char* block) { return Blocks::classify(block); }

FieldSpan scanAvx512(const unsigned char* bytes, std::size_t size, std::int64_t most) {
  return scanWith<Blocks>(bytes, size, most);
}

}  // namespace specrange::x86
