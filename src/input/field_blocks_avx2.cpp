// Two 32-byte compares per byte class. CRs and quotes are rare in most files, so their masks
// are gathered only when the block has one. Compiled for AVX2 (with POPCNT, BMI and PCLMUL,
// which every AVX2 processor has); called only where the processor reports them.
#include <immintrin.h>

#include "input/field_blocks_core.h"
#include "input/field_blocks_x86.h"
#include "input/field_span_core.h"

namespace specrange::x86 {
namespace {

Bits maskBits(__m256i low, __m256i high) {
  return Bits{static_cast<std::uint32_t>(_mm256_movemask_epi8(low))} |
         (Bits{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32);
}

__m256i bytesEqual(__m256i bytes, char value) {
  return _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(value));
}

__m256i blanks(__m256i bytes) {
  return _mm256_or_si256(bytesEqual(bytes, ' '), bytesEqual(bytes, '\t'));
}

// Inlined into the span loop: a call per block, returning five masks through memory, would cost
// more than the classification.
[[gnu::always_inline]] inline BlockMasks classify(const unsigned char* block) {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32));
  BlockMasks masks;
  masks.blank = maskBits(blanks(low), blanks(high));
  masks.lineFeed = maskBits(bytesEqual(low, '\n'), bytesEqual(high, '\n'));
  masks.comma = maskBits(bytesEqual(low, ','), bytesEqual(high, ','));
  const __m256i carriageReturnLow = bytesEqual(low, '\r');
  const __m256i carriageReturnHigh = bytesEqual(high, '\r');
  const __m256i quoteLow = bytesEqual(low, '"');
  const __m256i quoteHigh = bytesEqual(high, '"');
  const __m256i rare = _mm256_or_si256(_mm256_or_si256(carriageReturnLow, carriageReturnHigh),
                                       _mm256_or_si256(quoteLow, quoteHigh));
  if (_mm256_testz_si256(rare, rare) == 0) {
    masks.carriageReturn = maskBits(carriageReturnLow, carriageReturnHigh);
    masks.quote = maskBits(quoteLow, quoteHigh);
  }
  return masks;
}

}  // namespace

BlockMasks classifyAvx2(const unsigned char* block) { return classify(block); }

FieldSpan scanAvx2(const unsigned char* bytes, std::size_t size, std::int64_t most) {
  return scanWith<classify>(bytes, size, most);
}

}  // namespace specrange::x86
