// Two 32-byte compares per byte class. Compiled for AVX2 (with POPCNT and BMI, which
// every AVX2 processor has); called only where the processor reports them.
#include <immintrin.h>

#include "input/field_span_core.h"
#include "input/field_span_x86.h"

namespace specrange::x86 {
namespace {

Bits maskBits(__m256i matches, int part) {
  return Bits{static_cast<std::uint32_t>(_mm256_movemask_epi8(matches))} << (32 * part);
}

__m256i bytesEqual(__m256i bytes, char value) {
  return _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(value));
}

BlockMasks classify(const unsigned char* block) {
  BlockMasks masks;
  for (int part = 0; part < 2; ++part) {
    const __m256i bytes =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32 * part));
    masks.blank |=
        maskBits(_mm256_or_si256(bytesEqual(bytes, ' '), bytesEqual(bytes, '\t')), part);
    masks.lineFeed |= maskBits(bytesEqual(bytes, '\n'), part);
    masks.carriageReturn |= maskBits(bytesEqual(bytes, '\r'), part);
    masks.comma |= maskBits(bytesEqual(bytes, ','), part);
    masks.quote |= maskBits(bytesEqual(bytes, '"'), part);
  }
  return masks;
}

}  // namespace

BlockMasks classifyAvx2(const unsigned char* block) { return classify(block); }

FieldSpan scanAvx2(const unsigned char* bytes, std::size_t size, std::int64_t most) {
  return scanWith<classify>(bytes, size, most);
}

}  // namespace specrange::x86
