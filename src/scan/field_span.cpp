/*
 * Instantiates the span count for the portable classification, pairs each count with its
 * classifier's name in a table built on first use, and sends default calls to the table's last
 * entry.
 */
#include "scan/field_span.h"

#include "scan/field_span_core.h"
#if defined(SPECRANGE_X86_SCAN)
#include "scan/field_blocks_x86.h"
#endif

namespace specrange {
namespace {

struct PortableBlocks {
  static BlockMasks classify(const unsigned char* block) { return classifyPortableBlock(block); }
  static QuickMasks classifyQuick(const unsigned char* block) {
    // The quick masks are derived from the full ones, so the two cannot disagree about a block.
    return quickFromFull(classifyPortableBlock(block));
  }
};

FieldSpan scanPortable(const unsigned char* bytes, std::size_t size, std::int64_t most) {
  return scanWith<PortableBlocks>(bytes, size, most);
}

struct ScannerTable {
  // Room for the portable count and the three x86 ones; a further entry in scans needs a larger
  // array.
  SpanScanner scanners[4];
  std::size_t count = 0;
};

// The count of each classification, in the order of blockClassifiers(), which leaves out the
// ones this processor cannot run.
ScannerTable findScanners() {
  constexpr FieldSpanScanner scans[] = {
    scanPortable,
#if defined(SPECRANGE_X86_SCAN)
    x86::scanSse2,
    x86::scanAvx2,
    x86::scanAvx512,
#endif
  };
  ScannerTable table;
  for (const BlockClassifier& classifier : blockClassifiers()) {
    // Pairing is by position, so classifiers may be missing only from the end of the list: one
    // left out in the middle would give later names the wrong count.
    table.scanners[table.count] = {classifier.name, scans[table.count]};
    ++table.count;
  }
  return table;
}

const ScannerTable& scannerTable() {
  // Static, so the spans handed out by spanScanners() stay valid after it returns.
  static const ScannerTable table = findScanners();
  return table;
}

}  // namespace

std::span<const SpanScanner> spanScanners() {
  const ScannerTable& table = scannerTable();
  return {table.scanners, table.count};
}

FieldSpan scanWholeFields(const unsigned char* bytes, std::size_t size, std::int64_t most) {
  static const FieldSpanScanner fastest = spanScanners().back().scan;
  return fastest(bytes, size, most);
}

}  // namespace specrange
