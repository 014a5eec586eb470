#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace specrange {

// Counting whole numeric fields in a span of bytes without cutting them one by one: the bytes
// are classified 64 at a time into bit masks (bit i is byte i of the block), and the places
// where the field scanner would begin a new field are found with shifts, one addition and
// popcount. Pure: bytes in, a count and a length out.
//
// The masks only describe fields the simple way: blanks, commas and line ends between runs of
// other bytes. Wherever the scanner does something else (a quote, or a run of 22 or more field
// bytes that it could cut into pieces), the count stops at the last field start before it and
// the caller cuts the next field with the scanner itself.

inline constexpr std::size_t blockSize = 64;

// One block, classified. Every byte is exactly one of: blank (space, tab), line feed, carriage
// return, comma, quote, or a field byte (everything else, NUL and bytes 128 to 255 included).
struct BlockMasks {
  std::uint64_t blank = 0;
  std::uint64_t lineFeed = 0;
  std::uint64_t carriageReturn = 0;
  std::uint64_t comma = 0;
  std::uint64_t quote = 0;
};

// The front of a span that the field scanner would cut into whole fields.
struct FieldSpan {
  std::size_t length = 0;   // bytes that those fields take; the next field starts here
  std::int64_t fields = 0;  // how many fields end within them
};

// bytes[0, size) must begin where a field begins (nothing put back before it). Gives the longest
// front of it that holds at most `most` whole fields and that the masks describe exactly. A
// field counts only when the next one begins inside the span, so the one that may run on past
// its end is left alone. Cutting `fields` fields with the scanner from the span's start takes
// exactly its first `length` bytes (the scanner may have read the next one and put it back).
// Uses the fastest classification that this build has and this processor can run.
FieldSpan scanWholeFields(const unsigned char* bytes, std::size_t size, std::int64_t most);

using FieldSpanScanner = FieldSpan (*)(const unsigned char*, std::size_t, std::int64_t);

// One way of classifying blocks, and the span count built on it. All give the same results.
struct SpanScanner {
  const char* name;
  BlockMasks (*classify)(const unsigned char* block);
  FieldSpanScanner scan;
};

// Every way this build has and this processor can run: first the portable one (plain C++,
// correct on every platform), then those with vector instructions, slowest first. The build
// selects the vector ones for x86-64 only, and leaves them out with SPECRANGE_PORTABLE_SCAN.
std::span<const SpanScanner> spanScanners();

}  // namespace specrange
