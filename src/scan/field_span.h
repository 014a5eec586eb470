#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace specrange {

// Counting whole numeric fields in a span of bytes without cutting them one by one, on top of
// the block classification (field_blocks.h). Pure: bytes in, a count and a length out. Where
// the blocks leave a case to the field scanner, the count stops at the last field start before
// it and the caller cuts the next field with the scanner itself.

// The front of a span that the field scanner would cut into whole fields.
struct FieldSpan {
  std::size_t length = 0;   // bytes that those fields take; the next field starts here
  std::int64_t fields = 0;  // how many fields end within them
};

// bytes[0, size) must begin where a field begins (nothing put back before it). Gives the longest
// front of it that holds at most `most` whole fields and that the blocks describe exactly. A
// field counts only when the next one begins inside the span, so the one that may run on past
// its end is left alone. Cutting `fields` fields with the scanner from the span's start takes
// exactly its first `length` bytes (the scanner may have read the next one and put it back).
// Uses the fastest classification that this build has and this processor can run.
FieldSpan scanWholeFields(const unsigned char* bytes, std::size_t size, std::int64_t most);

// When to try the span count again after it found nothing where a field begins (quoted fields,
// over-long ones): the scanner cuts one field before the next try, twice as many after each try
// in vain, up to 64.
class SpanTries {
 public:
  // True when the span count is due; otherwise one more field is the scanner's.
  bool due() {
    if (waiting_ == 0) return true;
    --waiting_;
    return false;
  }
  void found(std::int64_t fields) {
    if (fields > 0) {
      afterMiss_ = 1;
      return;
    }
    waiting_ = afterMiss_;
    afterMiss_ = afterMiss_ < maximumWait ? 2 * afterMiss_ : maximumWait;
  }

 private:
  static constexpr int maximumWait = 64;
  int waiting_ = 0;
  int afterMiss_ = 1;
};

using FieldSpanScanner = FieldSpan (*)(const unsigned char*, std::size_t, std::int64_t);

// The count built on each classification of blockClassifiers(), in the same order and under
// the same names; all give the same results.
struct SpanScanner {
  const char* name;
  FieldSpanScanner scan;
};
std::span<const SpanScanner> spanScanners();

}  // namespace specrange
