#pragma once

#include <cstdint>

#include "input/field_span.h"

namespace specrange {

// Skipping numeric fields of the current InputSource without converting them: the spectrum
// values that the report reads and throws away. The source is left exactly as cutting the same
// fields one by one with readField would leave it (the same bytes consumed, the same byte in
// the put-back store), so the reads and whole lines that follow see the same bytes. Runs of
// plain fields in a slot's read window or in a typed line are counted in bulk (field_span.h);
// every other field, and always the last one, is cut by the field scanner itself.

// Cuts and discards count fields (none when count is below 1). Returns how many of them took
// at least one byte from the source; the others met the end of input at once and are empty.
// Once a field has met the end of a source that can deliver nothing more (a typed line read to
// its end, a slot at the end of its file), the rest are answered without reading.
std::int64_t skipNumericFields(std::int64_t count);
// The same with a chosen span scanner, so that the portable classification is tested and
// measured in every build.
std::int64_t skipNumericFields(std::int64_t count, FieldSpanScanner scanner);

}  // namespace specrange
