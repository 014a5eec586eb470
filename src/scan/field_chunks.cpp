#include "scan/field_chunks.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "files/file_cursor.h"
#include "scan/field_scanner.h"

namespace specrange {
namespace {

constexpr int maximumThreads = 16;
constexpr int mostChosenThreads = 8;
constexpr std::int64_t bytesPerThread = std::int64_t{2} << 20;
constexpr std::int64_t smallestChunk = std::int64_t{1} << 20;
constexpr std::int64_t mostChunks = 1024;
// Bytes looked at for a chunk's cut: lines are rarely longer.
constexpr std::size_t cutSearch = 4096;
constexpr std::int64_t noLimit = std::numeric_limits<std::int64_t>::max();

bool isBlank(unsigned char byte) { return byte == ' ' || byte == '\t'; }

// Counts whole fields in the bytes the cursor's window holds before stop, from a field's first
// byte, and moves past them.
std::int64_t countInPlace(FileCursor& reader, std::int64_t stop, FieldSpanScanner scanner) {
  std::size_t held = 0;
  const unsigned char* bytes = reader.held(held);
  const std::int64_t before = std::min(static_cast<std::int64_t>(held), stop - reader.offset());
  if (before <= 0) return 0;
  const FieldSpan span = scanner(bytes, static_cast<std::size_t>(before), noLimit);
  reader.advance(span.length);
  return span.fields;
}

struct ChunkResult {
  std::int64_t start = 0;   // where the count began
  std::int64_t stop = 0;    // where the next chunk begins
  std::int64_t fields = 0;  // fields cut from start until the scanner stood at stop or past it
  std::int64_t end = 0;     // where it stood then
  bool whole = false;       // no read found the end of the file or failed
  bool counted = false;
};

// Cuts fields one after another from start, which is where a field begins, until the next one
// would begin at stop or after it: by the span count where it can, by the scanner otherwise.
ChunkResult countChunk(FileCursor& reader, std::int64_t start, std::int64_t stop,
                       FieldSpanScanner scanner) {
  ChunkResult result{start, stop, 0, start, true, true};
  // The thread's window also serves to find the cuts between chunks.
  reader.restart(start);
  SpanTries tries;
  char field[numericFieldMaximum + 1];
  while (reader.offset() < stop) {
    if (tries.due()) {
      const std::int64_t found = countInPlace(reader, stop, scanner);
      result.fields += found;
      tries.found(found);
    }
    const int first = reader.nextByte();
    if (first == endOfInput) break;
    reader.putBack(first);
    cutField(reader, field, numericFieldMaximum, FieldKind::numeric, false);
    ++result.fields;
  }
  result.end = reader.offset();
  result.whole = !reader.ended();
  return result;
}

// Where a chunk meant to begin at offset begins: just after the first line end from byte
// offset - 1 on (a line always begins a field, and a CR LF is never split), else just after the
// first comma, else at the first text after blanks, among the next few KiB; those two begin a
// field unless they are inside quotes. offset itself when there is none of them.
std::int64_t chunkCut(const PositionedFile& file, std::int64_t offset, unsigned char* buffer,
                      std::size_t size) {
  const std::int64_t got = file.readAt(offset - 1, buffer, std::min(size, cutSearch));
  if (got <= 1) return offset;
  const auto count = static_cast<std::size_t>(got);
  const auto cutAt = [&](std::size_t index) {
    return offset - 1 + static_cast<std::int64_t>(index);
  };
  std::size_t afterComma = 0;
  std::size_t afterBlanks = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char byte = buffer[i];
    if (byte == '\n') return cutAt(i + 1);
    if (byte == '\r') {
      if (i + 1 < count && buffer[i + 1] != '\n') return cutAt(i + 1);
    } else if (byte == ',') {
      if (afterComma == 0) afterComma = i + 1;
    } else if (afterBlanks == 0 && i > 0 && isBlank(buffer[i - 1]) && !isBlank(byte) &&
               byte != '"') {
      afterBlanks = i;
    }
  }
  if (afterComma != 0) return cutAt(afterComma);
  if (afterBlanks != 0) return cutAt(afterBlanks);
  return offset;
}

// What the counting threads share. The chunks are handed out in the file's order; once the
// chunks counted so far from the first on hold more than `most` fields, or one of them met the
// end of the file, no chunk after the next one can be taken, and none is handed out.
struct SharedCount {
  const PositionedFile& file;
  std::int64_t start;
  std::int64_t chunkSize;
  std::size_t windowSize;
  std::int64_t most;
  FieldSpanScanner scanner;
  std::vector<ChunkResult> results;
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> limit{results.size()};
  std::mutex mutex{};
  std::size_t countedInOrder = 0;
  std::int64_t fieldsInOrder = 0;
};

void countChunks(SharedCount& shared, unsigned char* window) {
  FileCursor reader(shared.file, 0, window, shared.windowSize);
  for (;;) {
    const std::size_t chunk = shared.next.fetch_add(1, std::memory_order_relaxed);
    if (chunk >= shared.limit.load(std::memory_order_relaxed)) return;
    const std::int64_t offset = shared.start + static_cast<std::int64_t>(chunk) * shared.chunkSize;
    const std::int64_t start =
        chunk == 0 ? shared.start : chunkCut(shared.file, offset, window, shared.windowSize);
    const std::int64_t stop =
        chunkCut(shared.file, offset + shared.chunkSize, window, shared.windowSize);
    const ChunkResult result = stop <= start ? ChunkResult{start, stop, 0, start, true, true}
                                             : countChunk(reader, start, stop, shared.scanner);

    const std::lock_guard<std::mutex> lock(shared.mutex);
    shared.results[chunk] = result;
    while (shared.countedInOrder < shared.results.size() &&
           shared.results[shared.countedInOrder].counted) {
      const ChunkResult& counted = shared.results[shared.countedInOrder++];
      shared.fieldsInOrder += counted.fields;
      if (!counted.whole || shared.fieldsInOrder > shared.most) {
        const std::size_t last = shared.countedInOrder + (counted.whole ? 1 : 0);
        if (last < shared.limit.load(std::memory_order_relaxed)) {
          shared.limit.store(last, std::memory_order_relaxed);
        }
        break;
      }
    }
  }
}

struct ThreadStart {
  SharedCount* shared;
  unsigned char* window;
};

sigset_t faultSignals() {
  sigset_t faults;
  sigemptyset(&faults);
  for (const int fault : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) sigaddset(&faults, fault);
  return faults;
}

// A fault belongs to the thread that caused it, and blocked there it would end the process at
// once, with the terminal left as the takeover set it; so the faults are open while the thread
// counts. Only then: a thread that is still starting or already ending is no place for a
// handler (a sanitizer's runtime, for one, cannot run it there).
void* runCounting(void* argument) {
  const ThreadStart& start = *static_cast<const ThreadStart*>(argument);
  const sigset_t faults = faultSignals();
  pthread_sigmask(SIG_UNBLOCK, &faults, nullptr);
  countChunks(*start.shared, start.window);
  pthread_sigmask(SIG_BLOCK, &faults, nullptr);
  return nullptr;
}

// The threads that count beside the calling one; joined when it ends. They begin with every
// signal blocked, so that the terminal's handlers run on the main thread.
class CountingThreads {
 public:
  CountingThreads(SharedCount& shared, unsigned char* windows, int count) {
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    for (int i = 0; i < count; ++i) {
      starts_[i] = {&shared, windows + static_cast<std::size_t>(i) * shared.windowSize};
      // Where the system has no thread to give, the threads started so far do the work.
      if (pthread_create(&threads_[started_], nullptr, runCounting, &starts_[i]) != 0) break;
      ++started_;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
  ~CountingThreads() {
    for (int i = 0; i < started_; ++i) pthread_join(threads_[i], nullptr);
  }
  CountingThreads(const CountingThreads&) = delete;
  CountingThreads& operator=(const CountingThreads&) = delete;

 private:
  pthread_t threads_[maximumThreads] = {};
  ThreadStart starts_[maximumThreads] = {};
  int started_ = 0;
};

}  // namespace

ChunkedCountOptions chunkedCountOptionsFor(std::int64_t bytes, std::int64_t processors) {
  ChunkedCountOptions options;
  options.threads = static_cast<int>(
      std::clamp<std::int64_t>(std::min(processors, bytes / bytesPerThread), 1, mostChosenThreads));
  options.chunkSize = std::max(smallestChunk, bytes / mostChunks);
  return options;
}

ChunkedCount countFieldsInChunks(const PositionedFile& file, std::int64_t start, std::int64_t most,
                                 const ChunkedCountOptions& options, FieldSpanScanner scanner) {
  ChunkedCount count{0, start};
  const std::int64_t size = file.size();
  if (most <= 0 || options.chunkSize <= 0 || options.windowSize == 0 || size - start <= 0) {
    return count;
  }
  // The bytes after the last chunk are the caller's, read in order.
  const auto chunks = static_cast<std::size_t>((size - start) / options.chunkSize);
  if (chunks == 0) return count;
  const int threads = std::clamp(options.threads, 1, maximumThreads);
  std::unique_ptr<unsigned char[]> windows(
      new (std::nothrow) unsigned char[static_cast<std::size_t>(threads) * options.windowSize]);
  if (windows == nullptr) return count;

  SharedCount shared{file,
                     start,
                     options.chunkSize,
                     options.windowSize,
                     most,
                     scanner,
                     std::vector<ChunkResult>(chunks)};
  unsigned char* const ownWindow = windows.get();
  {
    const CountingThreads helpers(shared, ownWindow + options.windowSize, threads - 1);
    countChunks(shared, ownWindow);
  }

  // The counts in the file's order. A chunk's count holds only where the count before it
  // stopped exactly at its first byte; elsewhere the chunk is counted again from there.
  FileCursor reader(file, 0, ownWindow, options.windowSize);
  for (ChunkResult result : shared.results) {
    if (!result.counted) break;
    if (result.start != count.end) {
      result = count.end >= result.stop
                   ? ChunkResult{count.end, result.stop, 0, count.end, true, true}
                   : countChunk(reader, count.end, result.stop, scanner);
    }
    if (!result.whole || result.fields > most - count.fields) break;
    count.fields += result.fields;
    count.end = result.end;
  }
  return count;
}

}  // namespace specrange
