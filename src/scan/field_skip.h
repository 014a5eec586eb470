#pragma once

#include <cstdint>

#include "files/positioned_file.h"
#include "scan/field_chunks.h"
#include "scan/field_span.h"

namespace specrange {

// Skipping numeric fields of the current InputSource without converting them: the spectrum
// values that the report reads and throws away. The source is left exactly as cutting the same
// fields one by one with readField would leave it (the same bytes consumed, the same byte in
// the put-back store, the same position in the file), so the reads and whole lines that follow
// see the same bytes. Runs of plain fields in the window of a slot's cursor or in a typed
// line are counted in bulk (field_span.h); a long stretch of a disk file is counted on several
// threads (field_chunks.h) and the slot then placed after it; every other field, and always the
// last one, is cut by the field scanner itself.

// When the skip counts on several threads.
struct ParallelSkip {
  // The slot's file read at any offset; null: the slot's own disk file, where it is one.
  const PositionedFile* file = nullptr;
  std::int64_t minimumBytes = chunkedCountMinimumBytes;    // left in the file, for threads at all
  std::int64_t minimumFields = chunkedCountMinimumFields;  // left to skip, likewise
  // Zero threads: as many as the processors and the bytes left make worth while (eight at
  // most), in chunks of a size that keeps their number bounded.
  ChunkedCountOptions chunks{0, 0};
};

// Cuts and discards count fields (none when count is below 1). Returns how many of them took
// at least one byte from the source; the others met the end of input at once and are empty.
// Once a field has met the end of a source that can deliver nothing more (a typed line read to
// its end, a slot at the end of its file), the rest are answered without reading.
std::int64_t skipNumericFields(std::int64_t count);
// The same with a chosen span scanner, so that the portable classification is tested and
// measured in every build, and chosen threads.
std::int64_t skipNumericFields(std::int64_t count, FieldSpanScanner scanner,
                               const ParallelSkip& parallel = {});

}  // namespace specrange
