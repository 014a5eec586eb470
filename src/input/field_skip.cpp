#include "input/field_skip.h"

#include <algorithm>
#include <cstddef>

#include "files/file_table.h"
#include "files/slot_reader.h"
#include "input/field_scanner.h"

namespace specrange {
namespace {

constexpr int maximumScannerTurns = 64;

// Skips up to `most` whole fields of the source in bulk, where its next bytes lie in memory:
// the rest of the typed line, or the slot's read window. Returns how many were skipped; the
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
  ReadWindow& window = source.slot->window;
  if (window.bytes == nullptr) return 0;
  // The byte that the last field put back is the one just before the window's start; reading
  // it from the window again delivers the same bytes in the same order.
  if (store.count == 1 && window.start > 0 && window.bytes[window.start - 1] == store.bytes[0]) {
    store.count = 0;
    --window.start;
  }
  if (store.count != 0 || window.start >= window.end) return 0;
  const FieldSpan span =
      scanner(window.bytes.get() + window.start, window.end - window.start, most);
  window.start += span.length;
  return span.fields;
}

bool sourceExhausted(const InputSource& source) {
  if (source.slot == nullptr) return source.index >= static_cast<int>(source.text.size());
  return slotExhausted(*source.slot);
}

}  // namespace

std::int64_t skipNumericFields(std::int64_t count) {
  return skipNumericFields(count, scanWholeFields);
}

std::int64_t skipNumericFields(std::int64_t count, FieldSpanScanner scanner) {
  InputSource& source = inputSource();
  char field[numericFieldMaximum + 1];
  std::int64_t taken = 0;
  // Where the bulk count finds nothing (quoted fields, over-long ones), the scanner cuts that
  // many fields before the next try, twice as many after each try in vain.
  int scannerTurns = 0;
  int turnsAfterMiss = 1;
  for (std::int64_t left = count; left > 0; --left) {
    // The bulk count never takes the last field, so the scanner cuts it and leaves the put-back
    // store as it always does.
    if (scannerTurns > 0) {
      --scannerTurns;
    } else if (left > 1) {
      const std::int64_t skipped = skipInPlace(source, left - 1, scanner);
      left -= skipped;
      taken += skipped;
      if (skipped > 0) {
        turnsAfterMiss = 1;
      } else {
        scannerTurns = turnsAfterMiss;
        turnsAfterMiss = std::min(2 * turnsAfterMiss, maximumScannerTurns);
      }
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
