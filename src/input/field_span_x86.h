#pragma once

// The block classification with SSE2, which every x86-64 processor has: four 16-byte compares
// per byte class, each turned into 16 mask bits at once. Included only where the build selected
// it (field_span.cpp); the portable classification gives the same masks.

#include <emmintrin.h>

#include <cstdint>

#include "input/field_span.h"

namespace specrange::x86 {

inline std::uint64_t maskBits(__m128i matches, int part) {
  const auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(matches));
  return static_cast<std::uint64_t>(bits) << (16 * part);
}

inline __m128i bytesEqual(__m128i bytes, char value) {
  return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(value));
}

inline BlockMasks classifyBlock(const unsigned char* block) {
  BlockMasks masks;
  for (int part = 0; part < 4; ++part) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
    masks.blank |= maskBits(_mm_or_si128(bytesEqual(bytes, ' '), bytesEqual(bytes, '\t')), part);
    masks.lineFeed |= maskBits(bytesEqual(bytes, '\n'), part);
    masks.carriageReturn |= maskBits(bytesEqual(bytes, '\r'), part);
    masks.comma |= maskBits(bytesEqual(bytes, ','), part);
    masks.quote |= maskBits(bytesEqual(bytes, '"'), part);
  }
  return masks;
}

}  // namespace specrange::x86
