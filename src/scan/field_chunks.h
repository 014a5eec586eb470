#pragma once

#include <cstddef>
#include <cstdint>

#include "files/positioned_file.h"
#include "scan/field_span.h"

namespace specrange {

// Counting the whole numeric fields of a long stretch of a file on several threads. The stretch
// is cut into chunks, each at a place where a field most likely begins (after a line end, else
// after a comma, else where blanks give way to text); each thread counts whole chunks with the
// span count and the field scanner, through a read window of its own. The counts are then added
// in the file's order, and a chunk is taken only where the count before it stopped exactly at
// its first byte; where it did not (a guess inside quotes, say), the chunk is counted again from
// where the count before it stopped. A chunk that meets the end of the file or a read error is
// never taken: the count stops before it, and the caller reads on in order from there.

struct ChunkedCountOptions {
  int threads = 1;                   // counting threads, the calling one included
  std::int64_t chunkSize = 1 << 20;  // bytes per chunk, before the cut is moved to a start
  std::size_t windowSize = 65536;    // bytes each thread reads at a time
};

// A stretch is worth counting on threads when at least this many bytes and fields are left.
constexpr std::int64_t chunkedCountMinimumBytes = std::int64_t{4} << 20;
constexpr std::int64_t chunkedCountMinimumFields = 65536;

// The threads and chunks for a stretch of `bytes` bytes, with `processors` free to count on.
// One thread per 2 MiB, so that a smaller stretch starts fewer, and eight at most: with more,
// the copy out of the page cache gains little, and the machine may be shared. Chunks of at
// least 1 MiB, so that a thread's turn costs far more than taking it, and at most 1024 of
// them, so that their counts take little memory for a file of any size.
ChunkedCountOptions chunkedCountOptionsFor(std::int64_t bytes, std::int64_t processors);

struct ChunkedCount {
  std::int64_t fields = 0;  // whole fields counted
  std::int64_t end = 0;     // where the next field begins, with nothing put back
};

// file's bytes from start on, which must be where a field begins (nothing put back before it):
// the fields that cutting one after another from there would cut, at most `most` of them,
// up to the end of a chunk. Every thread it starts has ended when it returns, and has no signal
// delivered to it.
ChunkedCount countFieldsInChunks(const PositionedFile& file, std::int64_t start, std::int64_t most,
                                 const ChunkedCountOptions& options, FieldSpanScanner scanner);

}  // namespace specrange
