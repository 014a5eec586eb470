#pragma once

#include <cstddef>
#include <cstdint>

namespace specrange {

// Converting runs of numeric fields straight from the bytes, 64 at a time. The block stage
// (scan/field_blocks.h) tells where each field begins and which of its bytes the field keeps;
// a field whose text is a plain decimal number with a point is converted by fast_float, which
// rounds it correctly as the report's conversion does, and every other text (no point, a sign
// other than '-', a radix prefix, trailing letters, a NUL) by the report's own conversion of
// the same text. Pure: bytes in, values out.

struct ValueRun {
  std::size_t length = 0;   // bytes the converted fields take; the next field starts here
  std::int64_t values = 0;  // how many fields were converted
};

// bytes[0, size) must begin where a field begins (nothing put back before it). Converts up to
// `most` whole fields into values, each exactly as cutting it with the field scanner and
// converting it would. Stops early where the blocks leave a case to the scanner, at a field
// that spreads over more than two blocks (long runs of blanks), and before the last field that
// begins in the span, which may run on past its end. Cutting `values` fields with the scanner
// from bytes takes exactly the first `length` bytes.
ValueRun convertWholeFields(const unsigned char* bytes, std::size_t size, float* values,
                            std::int64_t most);

// The same walk without converting: the longest front of up to `most` whole fields whose
// texts are plain numbers (an optional '-', digits, at most one point, shorter than 22 bytes),
// which convert whole whatever the reading. It also stops before a field that ends at a comma
// set between two digits unless the field before it ended at a comma too (endedAtComma: that
// of the field before bytes, then of the last field taken), where a number may have been split.
ValueRun findPlainFields(const unsigned char* bytes, std::size_t size, std::int64_t most,
                         bool& endedAtComma);

// A numeric field's text (length bytes, no more than a field holds) as the report converts it.
float convertFieldText(const char* text, std::size_t length);

}  // namespace specrange
