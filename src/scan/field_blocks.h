#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace specrange {

// Where numeric fields begin, 64 bytes at a time, without cutting them one by one. A block is
// classified into bit masks (bit i stands for byte i of the block); the bytes inside quotes,
// the bytes a field keeps and the places where the field scanner would begin a new field then
// follow from shifts, additions and a few bits carried from one block to the next. The counts
// of the bulk skip (field_span.h) are built on this, and so can be any reader of field
// boundaries that cuts the kept bytes out between two starts.
//
// The masks describe what the scanner does with numeric fields (22 bytes at most, blanks end
// them) in every common shape: blanks, commas and LF, CR LF or CR line ends in any mix, empty
// fields, fields that open with a quote and close it on the same line, and fields longer than
// 22 bytes, which are cut into pieces. The rare cases are left to the scanner: a quote that
// would be kept as a byte (one inside a field, or right after a closing quote), a line end
// inside quotes, and a field with a quote that runs to 23 bytes or more. firstProblem names the
// first byte of such a case.

inline constexpr std::size_t blockSize = 64;

// One block, classified. Every byte is exactly one of: blank (space, tab), line feed, carriage
// return, comma, quote, or none of these (NUL and bytes 128 to 255 included).
struct BlockMasks {
  std::uint64_t blank = 0;
  std::uint64_t lineFeed = 0;
  std::uint64_t carriageReturn = 0;
  std::uint64_t comma = 0;
  std::uint64_t quote = 0;
};

// What one block hands to the next. A fresh carry stands for the start of a field, and the
// first block must begin exactly where a field begins (nothing put back before it).
struct BlockCarry {
  std::uint64_t text = 0;            // bit 0: the last byte was field text (quotes count)
  std::uint64_t blankAfterText = 0;  // bit 0: the last byte ends blanks that follow text
  std::uint64_t ending = 0;          // bit 0: the last byte ended a field
  std::uint64_t carriageReturn = 0;  // bit 0: the last byte was a CR
  std::uint64_t inQuotes = 0;        // every bit: the last byte was inside quotes
  int run = 0;                       // text bytes at the end of the block, earlier ones too
  bool runHasQuote = false;          // a quote among them
};

// The fields of one block. Bits after firstProblem mean nothing; starts at or before it are
// exact. A field runs from one start to the next and keeps its kept bytes in that range.
struct BlockFields {
  std::uint64_t starts = 0;    // bytes where the scanner begins the next field
  std::uint64_t kept = 0;      // bytes stored in a field's text: no blank, delimiter or quote
  std::uint64_t inQuotes = 0;  // opening quotes and the bytes after them, to the closing one
  int firstProblem = 64;       // 64 when the whole block is described
};

BlockFields findFields(const BlockMasks& masks, BlockCarry& carry);

// One way of classifying a block; all give the same masks.
struct BlockClassifier {
  const char* name;
  BlockMasks (*classify)(const unsigned char* block);
};

// Every way this build has and this processor can run: first the portable one (plain C++,
// correct on every platform), then those with vector instructions, slowest first. The build
// selects the vector ones for x86-64 only, and leaves them out with SPECRANGE_PORTABLE_SCAN.
std::span<const BlockClassifier> blockClassifiers();

// With the fastest of them.
BlockMasks classifyBlock(const unsigned char* block);

}  // namespace specrange
