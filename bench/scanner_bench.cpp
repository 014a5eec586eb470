// Bytes per second of the field scanner and of the bulk skip, on the benchmark shapes. In memory
// (a typed line, so no read is timed): the scanner cutting every field, and the skip with each
// classification this processor can run. From a file in the page cache: the skip as the
// report runs it, reads included.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "files/disk_file.h"
#include "files/file_table.h"
#include "scan/field_scanner.h"
#include "scan/field_skip.h"
#include "scan/field_span.h"
#include "spectrum_shapes.h"

namespace {

using namespace specrange;

constexpr std::int64_t everyField = std::int64_t{2147483647} * 2147483647;

std::string spectrumText(const bench::Shape& shape, std::int32_t spectra) {
  std::string text;
  bench::generateSpectra(shape, spectra, 120000,
                         [&](std::string_view piece) { text.append(piece); });
  return text;
}

void scanEveryField(benchmark::State& state, const bench::Shape& shape) {
  startTypedInput(spectrumText(shape, 1));
  InputSource& source = inputSource();
  const auto size = static_cast<int>(source.text.size());
  char field[numericFieldMaximum + 1];
  for (auto _ : state) {
    source.index = 0;
    while (source.index < size) readField(field, numericFieldMaximum, FieldKind::numeric, false);
    benchmark::DoNotOptimize(field);
  }
  state.SetBytesProcessed(state.iterations() * size);
}

void skipInMemory(benchmark::State& state, const bench::Shape& shape, FieldSpanScanner scanner) {
  startTypedInput(spectrumText(shape, 1));
  InputSource& source = inputSource();
  for (auto _ : state) {
    source.index = 0;
    benchmark::DoNotOptimize(skipNumericFields(everyField, scanner));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(source.text.size()));
}

// The count alone over one read window's worth of bytes, which stays in the cache as a window
// does: the speed of the blocks themselves.
void countInWindow(benchmark::State& state, const bench::Shape& shape, FieldSpanScanner scanner) {
  const std::string text = spectrumText(shape, 1).substr(0, diskWindowSize);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (auto _ : state) {
    benchmark::DoNotOptimize(scanner(bytes, text.size(), everyField));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void skipFromFile(benchmark::State& state, const bench::Shape& shape) {
  char path[] = "/tmp/specrange-bench-XXXXXX";
  const int descriptor = ::mkstemp(path);
  const std::string text = spectrumText(shape, 20);
  if (descriptor < 0 ||
      ::write(descriptor, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    state.SkipWithError("cannot write the benchmark file");
    return;
  }
  ::close(descriptor);
  for (auto _ : state) {
    openFile("I", 2, path, 0, "", "");
    startFileInput(2);
    benchmark::DoNotOptimize(skipNumericFields(everyField));
    closeFile(2);
  }
  ::unlink(path);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

}  // namespace

int main(int argumentCount, char** arguments) {
  for (const bench::Shape& shape : bench::shapes) {
    const std::string name = shape.name;
    benchmark::RegisterBenchmark(("scanner/" + name).c_str(), scanEveryField, shape);
    for (const SpanScanner& scanner : spanScanners()) {
      benchmark::RegisterBenchmark(("skip/" + std::string(scanner.name) + "/" + name).c_str(),
                                   skipInMemory, shape, scanner.scan);
      benchmark::RegisterBenchmark(("window/" + std::string(scanner.name) + "/" + name).c_str(),
                                   countInWindow, shape, scanner.scan);
    }
    benchmark::RegisterBenchmark(("skip/file/" + name).c_str(), skipFromFile, shape);
  }
  benchmark::Initialize(&argumentCount, arguments);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
