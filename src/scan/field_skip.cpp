#include "scan/field_skip.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>

#include "files/disk_file.h"
#include "files/file_table.h"
#include "files/slot_reader.h"
#include "scan/field_scanner.h"

namespace specrange {
namespace {

// Skips up to `most` whole fields of the source in bulk, where its next bytes lie in memory:
// the rest of the typed line, or the slot cursor's window. Returns how many were skipped; the
// source is left where the next field begins.
std::int64_t skipInPlace(InputSource& source, std::int64_t most, FieldSpanScanner scanner) {
  if (source.slot == nullptr) {
    const auto from = static_cast<std::size_t>(source.index);
    if (from >= source.text.size()) return 0;
    const auto* text = reinterpret_cast<const unsigned char*>(source.text.data());
    const FieldSpan span = scanner(text + from, source.text.size() - from, most);
    source.index += static_cast<int>(span.length);
    return span.fields;
  }
  PutBackStore& store = source.slot->putBack;
  FileCursor& reader = source.slot->reader;
  // The byte that the last field put back is the one just before the cursor's position; reading
  // it from the window again delivers the same bytes in the same order.
  if (store.count == 1 && reader.heldByte(reader.offset() - 1) == store.bytes[0]) {
    store.count = 0;
    reader.seek(reader.offset() - 1);
  }
  std::size_t held = 0;
  const unsigned char* bytes = reader.held(held);
  if (store.count != 0 || held == 0) return 0;
  const FieldSpan span = scanner(bytes, held, most);
  reader.advance(span.length);
  return span.fields;
}

// The processors this process may run on (a CPU set given by taskset or a container counts).
std::int64_t usableProcessors() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  return ::sysconf(_SC_NPROCESSORS_ONLN);
}

// The threads and chunks for `bytes` bytes, where the caller left them to the skip.
ChunkedCountOptions chunkOptions(std::int64_t bytes, ChunkedCountOptions chosen) {
  if (chosen.threads > 0 && chosen.chunkSize > 0) return chosen;
  const ChunkedCountOptions fitting = chunkedCountOptionsFor(bytes, usableProcessors());
  if (chosen.threads <= 0) chosen.threads = fitting.threads;
  if (chosen.chunkSize <= 0) chosen.chunkSize = fitting.chunkSize;
  return chosen;
}

// Skips up to `most` whole fields of a slot's file on several threads, where the file is long
// enough and the slot stands where a field begins with nothing put back; the slot is then
// placed after them, as reading them in order would have left it. Returns how many were
// skipped.
std::int64_t skipInChunks(FileSlot& slot, std::int64_t most, FieldSpanScanner scanner,
                          const ParallelSkip& parallel) {
  if (most < parallel.minimumFields) return 0;
  const PositionedFile* file = parallel.file != nullptr ? parallel.file : diskFile(slot);
  if (file == nullptr) return 0;
  const std::int64_t start = nextByteOffset(slot);
  if (start < 0) return 0;
  const std::int64_t bytes = file->size() - start;
  if (bytes < parallel.minimumBytes) return 0;
  const ChunkedCount count =
      countFieldsInChunks(*file, start, most, chunkOptions(bytes, parallel.chunks), scanner);
  if (count.fields == 0 || placeSlotAt(slot, count.end) != Status::ok) return 0;
  return count.fields;
}

bool sourceExhausted(const InputSource& source) {
  if (source.slot == nullptr) return source.index >= static_cast<int>(source.text.size());
  return slotExhausted(*source.slot);
}

}  // namespace

std::int64_t skipNumericFields(std::int64_t count) {
  return skipNumericFields(count, scanWholeFields);
}

std::int64_t skipNumericFields(std::int64_t count, FieldSpanScanner scanner,
                               const ParallelSkip& parallel) {
  InputSource& source = inputSource();
  char field[numericFieldMaximum + 1];
  std::int64_t taken = 0;
  SpanTries tries;
  bool chunksTried = false;
  for (std::int64_t left = count; left > 0; --left) {
    // The bulk counts never take the last field, so the scanner cuts it and leaves the put-back
    // store as it always does.
    if (tries.due() && left > 1) {
      std::int64_t skipped = skipInPlace(source, left - 1, scanner);
      // What the first window leaves, where it is a long stretch of a disk file, is counted on
      // threads, once; the slot then stands in a new window.
      if (!chunksTried && source.slot != nullptr && source.slot->putBack.count == 0) {
        chunksTried = true;
        skipped += skipInChunks(*source.slot, left - 1 - skipped, scanner, parallel);
        skipped += skipInPlace(source, left - 1 - skipped, scanner);
      }
      left -= skipped;
      taken += skipped;
      tries.found(skipped);
    }
    // One field by the scanner. Its first byte is looked at first: at the end of input the
    // field is empty, and reading that one byte is all the scanner would have done.
    const int first = source.nextByte();
    if (first == endOfInput) {
      if (sourceExhausted(source)) break;  // every further field would be empty in the same way
      continue;
    }
    source.putBack(first);
    readField(field, numericFieldMaximum, FieldKind::numeric, false);
    ++taken;
  }
  return taken;
}

}  // namespace specrange
