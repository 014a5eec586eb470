#pragma once

// The block classifications for x86-64, each in its own file compiled for its instruction set:
// SSE2, which every x86-64 processor has, AVX2 and AVX-512BW, which are used only where the
// processor reports them. Each gives the same masks as the portable classification. Each file
// also builds the span count (field_span.h) on its own classification, so that the loop over
// the blocks inlines it.

#include "scan/field_blocks.h"
#include "scan/field_span.h"

namespace specrange::x86 {

// The widest classification this processor can run.
enum class VectorLevel { sse2, avx2, avx512 };
VectorLevel processorLevel();

BlockMasks classifySse2(const unsigned char* block);
FieldSpan scanSse2(const unsigned char* bytes, std::size_t size, std::int64_t most);

BlockMasks classifyAvx2(const unsigned char* block);
FieldSpan scanAvx2(const unsigned char* bytes, std::size_t size, std::int64_t most);

BlockMasks classifyAvx512(const unsigned char* block);
FieldSpan scanAvx512(const unsigned char* bytes, std::size_t size, std::int64_t most);

}  // namespace specrange::x86
