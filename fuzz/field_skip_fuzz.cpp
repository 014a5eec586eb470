// The bulk skip and the field blocks against the field scanner on arbitrary bytes. The first
// bytes of the input choose the read window, the span scanner (and the block classification
// of the same rank) and the number of fields to skip, and with them the chunks, the threads'
// reads and a failing byte for the skip on threads; the rest is the source, given as a slot
// and as a typed line, and as a slot counted in chunks. Up to the blocks' first problem, their
// field starts and kept bytes must be the scanner's fields, and bytes without a quote must have
// no problem. Any difference aborts.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "property_check.h"
#include "scan/field_skip_harness.h"

namespace {

using specrange::fuzz::check;
using specrange::fuzz::visible;
using specrange::test::SkipOutcome;
using specrange::test::SkipSource;

constexpr std::size_t windows[] = {1, 2, 3, 7, 16, 63, 64, 65, 100, 128, 129, 8192};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::size_t window = windows[(data[0] & 0x0F) % std::size(windows)];
  const auto scanners = specrange::spanScanners();
  const specrange::FieldSpanScanner scanner = scanners[(data[0] >> 4) % scanners.size()].scan;
  // Counts up to 65535, and past the end of any input when the top bits ask for it.
  std::int64_t count = data[1] | (data[2] << 8);
  if ((data[2] & 0xC0) == 0xC0) count = std::int64_t{2147483647} * 2147483647;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 3, size - 3);

  for (const SkipSource kind : {SkipSource::memorySlot, SkipSource::typedLine}) {
    const specrange::test::SkipSetup setup{kind, window};
    const SkipOutcome expected = specrange::test::skipAndLook(bytes, setup, count, nullptr);
    const SkipOutcome actual = specrange::test::skipAndLook(bytes, setup, count, scanner);
    check(actual == expected, "the skip leaves the source as the scanner does",
          [&] { return visible(bytes); });
  }

  // Chunks of 1 to 32 bytes, reads of 1 to 8192 bytes on one or two threads, and where the
  // second byte asks for it, reads that fail from a byte of the input on.
  const int threads = 1 + ((data[2] >> 5) & 1);
  const std::size_t threadWindow =
      windows[static_cast<std::size_t>(data[1] >> 4) % std::size(windows)];
  const specrange::ParallelSkip parallel{
      nullptr, 0, 0, {threads, 1 + (data[1] & 0x1F), threadWindow}};
  const std::size_t failAt =
      (data[1] & 0x20) != 0 ? bytes.size() * data[2] / 64 : specrange::test::neverFails;
  const specrange::test::SkipSetup setup{SkipSource::memorySlot, window, failAt};
  const SkipOutcome expected = specrange::test::skipAndLook(bytes, setup, count, nullptr);
  const SkipOutcome actual = specrange::test::skipAndLook(bytes, setup, count, scanner, &parallel);
  check(actual == expected, "the skip in chunks leaves the slot as the scanner does",
        [&] { return visible(bytes); });

  const auto classifiers = specrange::blockClassifiers();
  const auto classify = classifiers[(data[0] >> 4) % classifiers.size()].classify;
  const specrange::test::TextFields fields = specrange::test::fieldsOf(bytes, classify);
  check(bytes.find('"') != std::string_view::npos || fields.firstProblem == bytes.size(),
        "only quotes leave cases to the scanner", [&] { return visible(bytes); });
  const std::string difference = specrange::test::differenceFromScanner(bytes, fields);
  check(difference.empty(), "the blocks' fields are the scanner's",
        [&] { return difference + " of " + visible(bytes); });
  return 0;
}
