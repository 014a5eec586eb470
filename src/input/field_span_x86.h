#pragma once

// The block classifications for x86-64, each in its own file compiled for its instruction set:
// SSE2, which every x86-64 processor has, AVX2 and AVX-512BW, which field_span.cpp uses only
// where the processor reports them. Each gives the same masks as the portable classification.

#include "input/field_span.h"

namespace specrange::x86 {

BlockMasks classifySse2(const unsigned char* block);
FieldSpan scanSse2(const unsigned char* bytes, std::size_t size, std::int64_t most);

BlockMasks classifyAvx2(const unsigned char* block);
FieldSpan scanAvx2(const unsigned char* bytes, std::size_t size, std::int64_t most);

BlockMasks classifyAvx512(const unsigned char* block);
FieldSpan scanAvx512(const unsigned char* bytes, std::size_t size, std::int64_t most);

}  // namespace specrange::x86
