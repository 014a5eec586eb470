#include "input/field_span.h"

#include "input/field_span_core.h"
#if defined(SPECRANGE_X86_SCAN)
#include "input/field_span_x86.h"
#endif

namespace specrange {
namespace {

// The eight bytes at word, byte k in bits 8k to 8k + 7 whatever the machine's byte order (the
// compiler makes this one load where the order already fits).
Bits loadWord(const unsigned char* word) {
  Bits bits = 0;
  for (int k = 0; k < 8; ++k) bits |= Bits{word[k]} << (8 * k);
  return bits;
}

// One bit per byte of word that equals value: bit k for byte k. Exact for every byte value (the
// high bit of each byte of zeros is set only where the byte of the difference is zero), and the
// multiplication gathers the eight high bits into the top byte without carries.
Bits equalBytes(Bits word, unsigned char value) {
  constexpr Bits low7 = 0x7F7F7F7F7F7F7F7Fu;
  const Bits difference = word ^ (0x0101010101010101u * value);
  const Bits zeros = ~(((difference & low7) + low7) | difference | low7);
  return ((zeros >> 7) * 0x0102040810204080u) >> 56;
}

BlockMasks classifyPortable(const unsigned char* block) {
  BlockMasks masks;
  for (int part = 0; part < 8; ++part) {
    const Bits word = loadWord(block + 8 * part);
    const int shift = 8 * part;
    masks.blank |= (equalBytes(word, ' ') | equalBytes(word, '\t')) << shift;
    masks.lineFeed |= equalBytes(word, '\n') << shift;
    masks.carriageReturn |= equalBytes(word, '\r') << shift;
    masks.comma |= equalBytes(word, ',') << shift;
    masks.quote |= equalBytes(word, '"') << shift;
  }
  return masks;
}

FieldSpan scanPortable(const unsigned char* bytes, std::size_t size, std::int64_t most) {
  return scanWith<classifyPortable>(bytes, size, most);
}

struct ScannerTable {
  SpanScanner scanners[4];
  std::size_t count = 0;

  void add(SpanScanner scanner) { scanners[count++] = scanner; }
};

ScannerTable findScanners() {
  ScannerTable table;
  table.add({"portable", classifyPortable, scanPortable});
#if defined(SPECRANGE_X86_SCAN)
  table.add({"sse2", x86::classifySse2, x86::scanSse2});
  __builtin_cpu_init();
  const bool bitInstructions = __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi");
  if (bitInstructions && __builtin_cpu_supports("avx2")) {
    table.add({"avx2", x86::classifyAvx2, x86::scanAvx2});
  }
  if (bitInstructions && __builtin_cpu_supports("avx512f") &&
      __builtin_cpu_supports("avx512bw")) {
    table.add({"avx512", x86::classifyAvx512, x86::scanAvx512});
  }
#endif
  return table;
}

const ScannerTable& scannerTable() {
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
