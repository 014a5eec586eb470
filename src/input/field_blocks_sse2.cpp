// Four 16-byte compares per byte class, each turned into 16 mask bits at once. CRs and quotes
// are rare in most files, so their masks are gathered only when the block has one.
#include <emmintrin.h>

#include "input/field_blocks_core.h"
#include "input/field_blocks_x86.h"
#include "input/field_span_core.h"

namespace specrange::x86 {
namespace {

Bits maskBits(__m128i matches, int part) {
  return Bits{static_cast<std::uint32_t>(_mm_movemask_epi8(matches))} << (16 * part);
}

__m128i bytesEqual(__m128i bytes, char value) {
  return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(value));
}

// Inlined into the span loop: a call per block, returning five masks through memory, would cost
// more than the classification.
[[gnu::always_inline]] inline BlockMasks classify(const unsigned char* block) {
  __m128i bytes[4];
  __m128i carriageReturns[4];
  __m128i quotes[4];
  __m128i rare = _mm_setzero_si128();
  BlockMasks masks;
  for (int part = 0; part < 4; ++part) {
    bytes[part] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
    const __m128i bytesHere = bytes[part];
    masks.blank |=
        maskBits(_mm_or_si128(bytesEqual(bytesHere, ' '), bytesEqual(bytesHere, '\t')), part);
    masks.lineFeed |= maskBits(bytesEqual(bytesHere, '\n'), part);
    masks.comma |= maskBits(bytesEqual(bytesHere, ','), part);
    carriageReturns[part] = bytesEqual(bytesHere, '\r');
    quotes[part] = bytesEqual(bytesHere, '"');
    rare = _mm_or_si128(rare, _mm_or_si128(carriageReturns[part], quotes[part]));
  }
  if (_mm_movemask_epi8(rare) != 0) {
    for (int part = 0; part < 4; ++part) {
      masks.carriageReturn |= maskBits(carriageReturns[part], part);
      masks.quote |= maskBits(quotes[part], part);
    }
  }
  return masks;
}

}  // namespace

BlockMasks classifySse2(const unsigned char* block) { return classify(block); }

FieldSpan scanSse2(const unsigned char* bytes, std::size_t size, std::int64_t most) {
  return scanWith<classify>(bytes, size, most);
}

}  // namespace specrange::x86
