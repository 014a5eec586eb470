#include "scan/field_skip.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "files/disk_file.h"
#include "files/file_table.h"
#include "files/slot_reader.h"
#include "scan/field_scanner.h"
#include "scan/field_skip_harness.h"
#include "scan/field_span.h"
#include "support/scratch_directory.h"
#include "support/status_printer.h"

namespace specrange {
namespace {

using test::printable;
using test::randomFields;
using test::SkipOutcome;
using test::SkipSource;

constexpr std::int64_t hugeCount = std::int64_t{2147483647} * 2147483647;

// Every span scanner this build has and this processor can run: the portable one is tested in
// every build, the vector ones wherever they can run.
std::span<const SpanScanner> scanners() { return spanScanners(); }

// Where a skip left the source, against where the scanner left it (in brackets).
std::string whereEach(const SkipOutcome& actual, const SkipOutcome& expected) {
  std::ostringstream text;
  text << "taken " << actual.taken << " (" << expected.taken << "), at " << actual.position << " ("
       << expected.position << "), " << (actual.ended ? "ended" : "not ended") << " ("
       << (expected.ended ? "ended" : "not ended") << "), put back \"" << printable(actual.putBack)
       << "\" (\"" << printable(expected.putBack) << "\"), next field \""
       << printable(actual.fields[0]) << "\" (\"" << printable(expected.fields[0]) << "\")";
  return text.str();
}

// The skip against the scanner cutting field after field, for one input and count, through
// each source and span scanner; the case is shown when they differ.
void expectSameAsScanner(std::string_view bytes, std::int64_t count, std::size_t windowSize) {
  for (const SkipSource kind : {SkipSource::memorySlot, SkipSource::typedLine}) {
    if (kind == SkipSource::typedLine && windowSize != 8192) continue;  // no window there
    const test::SkipSetup setup{kind, windowSize};
    const SkipOutcome expected = test::skipAndLook(bytes, setup, count, nullptr);
    for (const SpanScanner& scanner : scanners()) {
      const SkipOutcome actual = test::skipAndLook(bytes, setup, count, scanner.scan);
      if (actual == expected) continue;
      ADD_FAILURE() << scanner.name << " scanner, "
                    << (kind == SkipSource::typedLine ? "typed line" : "slot") << ", window "
                    << windowSize << ", skip " << count << " of \"" << printable(bytes) << "\"\n"
                    << whereEach(actual, expected);
      return;
    }
  }
}

// What the bulk count takes: whole fields whose successor begins inside the span, up to the
// last field start before a case it leaves to the scanner.
TEST(FieldSpan, CountsWholeFieldsUpToWhatOnlyTheScannerKnows) {
  struct Case {
    std::string bytes;
    std::int64_t most;
    std::size_t length;
    std::int64_t fields;
  };
  const std::string blanks(200, ' ');
  std::string ones;
  for (int i = 0; i < 100; ++i) ones += "1 ";
  const Case cases[] = {
      {"", 5, 0, 0},
      {"12 34 56\n", 10, 6, 2},  // "56" and its LF: the field after it would begin at the end
      {"12 34 56\n7", 10, 9, 3},
      {"1 2 3 4", 2, 4, 2},
      {"1,,2\r\n3\r4 5", 10, 10, 5},
      {"  1   2  ,3", 10, 10, 2},  // blanks before a field and before its comma are its own
      {"\"1\",\"2\"\r\n\"3 4\" 5", 10, 15, 3},
      {"1 1234567890123456789012 5", 10, 25, 2},
      {"1 12345678901234567890123 5", 10, 26, 3},     // the 23rd byte begins a field
      {"1 2\"3\" 4", 10, 2, 1},                       // a quote kept as a byte
      {"1 \"2\n3\" 4", 10, 2, 1},                     // a line end inside quotes
      {"1 \"12345678901234567890123\" 4", 10, 2, 1},  // a long quoted field
      {ones, hugeCount, 198, 99},
      {ones, 50, 100, 50},
      {blanks + "1", 10, 0, 0},
  };
  for (const Case& c : cases) {
    for (const SpanScanner& scanner : scanners()) {
      SCOPED_TRACE(std::string(scanner.name) + " \"" + printable(c.bytes) + "\"");
      const FieldSpan span = scanner.scan(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                          c.bytes.size(), c.most);
      EXPECT_EQ(span.length, c.length);
      EXPECT_EQ(span.fields, c.fields);
    }
  }
}

// Random inputs, counts and read windows: the skip leaves everything as the scanner does.
TEST(FieldSkip, MatchesTheScannerOnRandomInputs) {
  std::mt19937 random(2024);
  const std::size_t windows[] = {1, 2, 7, 63, 64, 65, 100, 128, 129, 8192};
  for (int round = 0; round < 1500; ++round) {
    const unsigned fields = 1 + static_cast<unsigned>(random() % 120);
    const std::string bytes = randomFields(random, fields);
    const std::int64_t counts[] = {static_cast<std::int64_t>(random() % (fields + 4u)),
                                   static_cast<std::int64_t>(random() % 4), hugeCount};
    for (const std::int64_t count : counts) {
      expectSameAsScanner(bytes, count, windows[random() % std::size(windows)]);
      expectSameAsScanner(bytes, count, 8192);
    }
    if (HasFailure()) return;
  }
}

// A file that fills the disk read window several times over.
TEST(FieldSkip, MatchesTheScannerAcrossDiskWindows) {
  std::mt19937 random(99);
  const std::string bytes = randomFields(random, 25000);
  ASSERT_GT(bytes.size(), 3 * diskWindowSize);
  for (const std::int64_t count : {std::int64_t{6000}, std::int64_t{24990}, hugeCount}) {
    expectSameAsScanner(bytes, count, diskWindowSize);
  }
}

// Each awkward byte sequence at each place around the 64-byte blocks and the ends of small
// read windows, with skips that end just before, in and after it.
TEST(FieldSkip, MatchesTheScannerAroundBlockAndWindowEdges) {
  const std::string awkward[] = {"\r\n",
                                 "\r",
                                 "\r\r\n",
                                 ",",
                                 ",\n",
                                 "\n",
                                 "\"",
                                 "\"1 2\"",
                                 "12\"34\"",
                                 "  \t ",
                                 "\"1,2\",\"\"",
                                 "\"12\n",
                                 "\"12\r3",
                                 "\"1\"2 \"3\"\"",
                                 ", ,, ",
                                 "123456789012345678901",
                                 "1234567890123456789012",
                                 "12345678901234567890123",
                                 "123456789012345678901234",
                                 "1234567890123456789012345678901234567890123456",
                                 std::string(64, '7'),
                                 std::string(130, '7'),
                                 "\"" + std::string(70, '7') + "\""};
  const std::size_t windows[] = {64, 100, 128, 8192};
  for (const std::string& piece : awkward) {
    for (std::size_t offset = 50; offset < 140; ++offset) {
      std::string bytes;
      while (bytes.size() < offset) bytes += (bytes.size() % 7 == 3) ? "1\n" : "1 ";
      bytes.resize(offset);
      bytes += piece + " 5 6,7\n8 9\nline\n";
      const auto around = static_cast<std::int64_t>(offset / 2);
      for (const std::int64_t count : {around - 2, around, around + 1, around + 3}) {
        for (const std::size_t window : windows) expectSameAsScanner(bytes, count, window);
      }
    }
    if (HasFailure()) return;
  }
}

// The count hands blocks from one way of counting to another: after quotes, after a long run,
// and after many plain blocks following quotes. Runs of text that cross a block's end there
// must still be cut where the scanner cuts them.
TEST(FieldSkip, MatchesTheScannerWhereTheWaysOfCountingHandOver) {
  const std::string openings[] = {"\"1\" ", "12345678901234567890123456789 ", "1\r", ""};
  for (const std::string& opening : openings) {
    for (std::size_t blocks = 14; blocks <= 18; ++blocks) {
      for (std::size_t before = 14; before <= 24; ++before) {
        std::string bytes = opening;
        while (bytes.size() < blocks * blockSize - before) bytes += "1 ";
        bytes.resize(blocks * blockSize - before);
        bytes.back() = ' ';
        bytes += std::string(before + 3, '7');
        for (int i = 0; i < 100; ++i) bytes += " 5";
        bytes += "\nline\n";
        const auto fields = static_cast<std::int64_t>(bytes.size() / 2);
        for (const std::int64_t count : {fields - 4, fields, hugeCount}) {
          expectSameAsScanner(bytes, count, 8192);
        }
      }
    }
    if (HasFailure()) return;
  }
}

// The skip in chunks against the scanner cutting field after field, through a memory slot whose
// file is read at any offset (failing where its stream fails, or where `file`, when given,
// fails), with each span scanner.
void expectChunksAsScanner(std::string_view bytes, std::int64_t count, const test::SkipSetup& setup,
                           ChunkedCountOptions chunks, const PositionedFile* file = nullptr) {
  const ParallelSkip parallel{file, 0, 0, chunks};
  const SkipOutcome expected = test::skipAndLook(bytes, setup, count, nullptr);
  for (const SpanScanner& scanner : scanners()) {
    const SkipOutcome actual = test::skipAndLook(bytes, setup, count, scanner.scan, &parallel);
    if (actual == expected) continue;
    ADD_FAILURE() << scanner.name << " scanner, " << chunks.threads << " threads, chunks of "
                  << chunks.chunkSize << ", thread window " << chunks.windowSize << ", window "
                  << setup.windowSize << ", failing at " << static_cast<std::int64_t>(setup.failAt)
                  << ", skip " << count << " of \"" << printable(bytes) << "\"\n"
                  << whereEach(actual, expected);
    return;
  }
}

// Random inputs cut into chunks of every size, down to a byte, on one and several threads.
TEST(FieldSkipInChunks, MatchesTheScannerOnRandomInputs) {
  std::mt19937 random(11);
  const std::int64_t chunkSizes[] = {1, 2, 3, 7, 16, 40, 64, 100, 1000};
  const std::size_t threadWindows[] = {1, 2, 5, 16, 64, 100, 8192};
  const std::size_t windows[] = {1, 7, 64, 100, 8192};
  for (int round = 0; round < 400; ++round) {
    const unsigned fields = 1 + static_cast<unsigned>(random() % 150);
    const std::string bytes = randomFields(random, fields);
    const ChunkedCountOptions chunks{1 + static_cast<int>(random() % 4),
                                     chunkSizes[random() % std::size(chunkSizes)],
                                     threadWindows[random() % std::size(threadWindows)]};
    const test::SkipSetup setup{SkipSource::memorySlot, windows[random() % std::size(windows)]};
    for (const std::int64_t count :
         {static_cast<std::int64_t>(random() % (fields + 4u)), hugeCount}) {
      expectChunksAsScanner(bytes, count, setup, chunks);
    }
    if (HasFailure()) return;
  }
}

// Shapes whose chunks are cut at every place, well or badly: after commas and blanks inside
// quotes, in long runs and long blank runs, in lines without an end, between a CR and its LF
// (which no cut may split), and skips that end at every field, the one that ends a chunk
// included, and past the end.
TEST(FieldSkipInChunks, MatchesTheScannerWhereverChunksAreCut) {
  const std::string pieces[] = {
      "1.5,",                               // one comma-separated line
      "\"1,5\",",                           // commas inside quotes
      "\"1 2\" ",                           // blanks inside quotes
      "1.5, ",                              // ", " on one line
      "\"1\",\"2\"\r\n",                    // a spreadsheet export
      "1 2\r",                              // CR-only line ends
      "1,2\r\r\n",                          // a CR before a CR LF
      "1234567890123456789012345 ",         // cut by the 22-byte rule
      ",,1,,",                              // empty fields
      std::string(70, ' ') + "7",           // blank runs longer than a thread's read
      "1\"2 ",                              // a quote kept as a byte
      "\"12\n",                             // unclosed at the line end
      "\"" + std::string(30, '3') + "\" ",  // a long quoted run
  };
  const std::int64_t chunkSizes[] = {5, 9, 16, 23, 40, 64};
  for (const std::string& piece : pieces) {
    std::string bytes;
    while (bytes.size() < 400) bytes += piece;
    bytes += "\nline\n";
    const auto fields =
        static_cast<std::int64_t>(test::skipAndLook(bytes, {}, hugeCount, nullptr).taken);
    for (const std::int64_t chunkSize : chunkSizes) {
      for (std::int64_t count = 1; count <= fields + 2; ++count) {
        // One thread: the cuts and the order of the counts are the same on any number.
        expectChunksAsScanner(bytes, count, {SkipSource::memorySlot, 32}, {1, chunkSize, 16});
      }
    }
    if (HasFailure()) return;
  }
}

// A read error ends the file where the stream meets it: a chunk whose reads fail is never
// taken, and the stream reads on in order from its start. Where only the reads at an offset fail
// and the stream does not, the skip reads the stream's bytes.
TEST(FieldSkipInChunks, ReadErrorsEndTheFileWhereTheStreamMeetsThem) {
  std::string bytes;
  for (int i = 0; i < 200; ++i) bytes += std::to_string(i) + (i % 5 == 4 ? "\n" : " ");
  bytes += "4000.0\n2.5\ntitle\n";
  for (const std::size_t failAt :
       {std::size_t{0}, std::size_t{1}, std::size_t{31}, std::size_t{32}, std::size_t{100},
        std::size_t{333}, std::size_t{600}, bytes.size() - 3}) {
    for (const std::int64_t count : {std::int64_t{150}, std::int64_t{199}, hugeCount}) {
      const test::MemoryFile failingFile(bytes, failAt);
      for (const int threads : {1, 3}) {
        expectChunksAsScanner(bytes, count, {SkipSource::memorySlot, 32, failAt},
                              {threads, 50, 16});
        expectChunksAsScanner(bytes, count, {SkipSource::memorySlot, 32}, {threads, 50, 16},
                              &failingFile);
      }
    }
  }
}

// Both programs count long stretches with these threads and chunks: never fewer than one thread
// or more than the processors, eight or the 2 MiB shares of the stretch allow, and chunks
// bounded in number however long the file.
TEST(FieldSkipInChunks, ThreadsAndChunksFitTheStretch) {
  constexpr std::int64_t mebibyte = std::int64_t{1} << 20;
  struct Case {
    std::int64_t bytes;
    std::int64_t processors;
    int threads;
    std::int64_t chunkSize;
  };
  const Case cases[] = {
      {4 * mebibyte, 15, 2, mebibyte},               // one thread per 2 MiB
      {108'000'000, 15, 8, mebibyte},                // eight at most
      {108'000'000, 3, 3, mebibyte},                 // no more than the processors
      {108'000'000, 0, 1, mebibyte},                 // and at least one
      {mebibyte, 15, 1, mebibyte},                   // a short stretch counts on the caller alone
      {1'080'000'000, 15, 8, 1'080'000'000 / 1024},  // at most 1024 chunks
  };
  for (const Case& c : cases) {
    const ChunkedCountOptions options = chunkedCountOptionsFor(c.bytes, c.processors);
    EXPECT_EQ(options.threads, c.threads) << c.bytes << " bytes, " << c.processors;
    EXPECT_EQ(options.chunkSize, c.chunkSize) << c.bytes << " bytes, " << c.processors;
  }
}

// The threads of the skip take no signal sent to the process, so that the terminal's handlers
// run on the main thread, but do take their own faults; they have all ended when it returns,
// and the main thread's signal mask is as before.
TEST(FieldSkipInChunks, ThreadsTakeNoSignalAndEndWithTheSkip) {
  const test::Watchdog watchdog(60);
  // The calling thread's reads wait until another thread has read, so that others take part.
  class WatchingFile final : public PositionedFile {
   public:
    explicit WatchingFile(std::string_view bytes) : memory_(bytes) {}
    std::int64_t size() const override { return memory_.size(); }
    std::int64_t readAt(std::int64_t offset, unsigned char* buffer,
                        std::size_t count) const override {
      std::unique_lock<std::mutex> lock(mutex_);
      if (pthread_equal(pthread_self(), caller_) != 0) {
        otherRead_.wait(lock, [this] { return othersReads > 0; });
      } else {
        sigset_t mask;
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH,
                                 SIGALRM, SIGCHLD, SIGPIPE, SIGUSR1}) {
          if (sigismember(&mask, signal) == 0) ++signalsOpen;
        }
        // A fault must reach the handler on the thread that caused it.
        for (const int fault : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) {
          if (sigismember(&mask, fault) != 0) ++faultsBlocked;
        }
        ++othersReads;
        otherRead_.notify_all();
      }
      return memory_.readAt(offset, buffer, count);
    }
    mutable int othersReads = 0;
    mutable int signalsOpen = 0;
    mutable int faultsBlocked = 0;

   private:
    test::MemoryFile memory_;
    pthread_t caller_ = pthread_self();
    mutable std::mutex mutex_;
    mutable std::condition_variable otherRead_;
  };
  // The process's threads by id. A joined thread can still be listed for a moment while the
  // kernel ends it, so the check waits (within the watchdog) for the unexpected ones to leave;
  // a thread the skip left running never does.
  const auto threadIds = [] {
    std::set<std::string> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
      ids.insert(entry.path().filename().string());
    }
    return ids;
  };
  const auto onlyThreads = [&](const std::set<std::string>& expected) {
    for (;;) {
      const std::set<std::string> now = threadIds();
      if (std::includes(expected.begin(), expected.end(), now.begin(), now.end())) return now;
      std::this_thread::yield();
    }
  };

  std::string bytes;
  for (int i = 0; i < 3000; ++i) bytes += std::to_string(i % 97) + (i % 9 == 8 ? "\n" : " ");
  const WatchingFile file(bytes);
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR2);
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &blocked, &before);
  // A runtime may start a helper thread of its own at the first thread start (ThreadSanitizer
  // does); one thread started and joined beforehand lets the count see only the skip's.
  pid_t started = 0;
  std::thread([&started] { started = gettid(); }).join();
  std::set<std::string> threadsBefore = threadIds();
  threadsBefore.erase(std::to_string(started));

  const ParallelSkip parallel{&file, 0, 0, {4, 100, 64}};
  const SkipOutcome actual = test::skipAndLook(bytes, {}, 2990, scanWholeFields, &parallel);
  EXPECT_EQ(onlyThreads(threadsBefore), threadsBefore);
  sigset_t after;
  pthread_sigmask(SIG_SETMASK, &before, &after);
  EXPECT_EQ(sigismember(&after, SIGUSR2), 1);
  EXPECT_EQ(sigismember(&after, SIGINT), sigismember(&before, SIGINT));
  EXPECT_GT(file.othersReads, 0);
  EXPECT_EQ(file.signalsOpen, 0);
  EXPECT_EQ(file.faultsBlocked, 0);
  EXPECT_EQ(actual, test::skipAndLook(bytes, {}, 2990, nullptr));
}

class FieldSkipSources : public ::testing::Test {
 protected:
  void TearDown() override {
    inputSource().slot = nullptr;
    closeAllFiles();
    startTypedInput("");
  }

  static std::string nextField() {
    char buffer[numericFieldMaximum + 1];
    const FieldResult field = readField(buffer, numericFieldMaximum, FieldKind::numeric, false);
    return std::string(buffer, static_cast<std::size_t>(field.length));
  }

  test::ScratchDirectory scratch;
};

// A short source that claims 2147483647 x 2147483647 values: the skip takes its few fields and
// answers the rest at once, from a file, from a stream such as standard input, and from a
// typed line; what follows reads as empty.
TEST_F(FieldSkipSources, HugeCountsEndAtTheEndOfEachSource) {
  const test::Watchdog watchdog;
  const std::string bytes = "1 2,3\n4.5 ";

  ASSERT_EQ(openFile("I", 2, scratch.write("short.txt", bytes), 0, "", ""), Status::ok);
  ASSERT_EQ(startFileInput(2), Status::ok);
  EXPECT_EQ(skipNumericFields(hugeCount), 4);
  EXPECT_EQ(nextField(), "");
  std::string line = "unchanged";
  readSlotLine(*slotForNumber(2), line);
  EXPECT_EQ(line, "");

  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(ends[1]);
  std::FILE* const pipe = ::fdopen(ends[0], "r");
  FileSlot pipeSlot;
  pipeSlot.file = std::make_unique<InOrderStream>(pipe);
  pipeSlot.window.reset(new unsigned char[1]);
  // As standard input is read: a byte at a time.
  pipeSlot.reader = FileCursor(*pipeSlot.file, 0, pipeSlot.window.get(), 1);
  inputSource().slot = &pipeSlot;
  EXPECT_EQ(skipNumericFields(hugeCount), 4);
  EXPECT_EQ(nextField(), "");
  inputSource().slot = nullptr;
  std::fclose(pipe);

  startTypedInput(bytes);
  EXPECT_EQ(skipNumericFields(hugeCount), 4);
  EXPECT_EQ(nextField(), "");
}

// A stream whose reads fail after its first bytes, as on a disk, NFS or FUSE failure: the error
// is the end of the values and of the title lines, and the stream is not asked again, so a
// header of 65536 x 65536 values over it finishes at once.
TEST_F(FieldSkipSources, StreamInErrorIsTheEnd) {
  const test::Watchdog watchdog;
  static int readsAfterError;
  static bool failing;
  readsAfterError = 0;
  failing = false;
  cookie_io_functions_t functions{};
  functions.read = [](void*, char* buffer, std::size_t size) -> ssize_t {
    if (failing) {
      ++readsAfterError;
      errno = EIO;
      return -1;
    }
    failing = true;
    const std::string_view bytes = "1 2 3 4";
    return static_cast<ssize_t>(bytes.copy(buffer, std::min(size, bytes.size())));
  };
  std::FILE* const stream = ::fopencookie(nullptr, "r", functions);
  ASSERT_NE(stream, nullptr);
  FileSlot failingSlot;
  failingSlot.file = std::make_unique<InOrderStream>(stream);
  failingSlot.window.reset(new unsigned char[4096]);
  failingSlot.reader = FileCursor(*failingSlot.file, 0, failingSlot.window.get(), 4096);
  inputSource().slot = &failingSlot;

  EXPECT_EQ(skipNumericFields(std::int64_t{65536} * 65536), 4);
  EXPECT_EQ(nextField(), "");
  for (int i = 0; i < 1000; ++i) {
    std::string line = "unchanged";
    readSlotLine(failingSlot, line);
    ASSERT_EQ(line, "");
  }
  EXPECT_EQ(readsAfterError, 1);  // the read that found the error itself
  EXPECT_TRUE(slotExhausted(failingSlot));
  inputSource().slot = nullptr;
  std::fclose(stream);
}

// A disk file of many read windows, counted on threads that read it at any offset: the slot
// ends as the skip without threads (the one compared with the scanner above) leaves it.
TEST_F(FieldSkipSources, DiskFileCountedInChunksEndsAsReadInOrder) {
  std::mt19937 random(5);
  const std::string bytes = randomFields(random, 50000) + "\ntitle\n";
  ASSERT_GT(bytes.size(), 5 * diskWindowSize);
  const std::string name = scratch.write("values.txt", bytes);
  const ParallelSkip inChunks{nullptr, 0, 0, {4, 40000, 4096}};
  const ParallelSkip inOrder{nullptr, hugeCount};
  for (const std::int64_t count : {std::int64_t{5000}, std::int64_t{49990}, hugeCount}) {
    SCOPED_TRACE(count);
    const auto skipAndLook = [&](const ParallelSkip& parallel) {
      EXPECT_EQ(openFile("I", 2, name, 0, "", ""), Status::ok);
      EXPECT_EQ(startFileInput(2), Status::ok);
      const SkipOutcome outcome =
          test::lookAfterSkip(skipNumericFields(count, scanWholeFields, parallel));
      inputSource().slot = nullptr;
      closeFile(2);
      return outcome;
    };
    const SkipOutcome expected = skipAndLook(inOrder);
    const SkipOutcome actual = skipAndLook(inChunks);
    EXPECT_EQ(actual, expected) << whereEach(actual, expected);
  }
}

// A missing file: every start fails and the fields come from the typed line that named it.
TEST_F(FieldSkipSources, FailedStartLeavesTheTypedLineAsTheSource) {
  startTypedInput("missing.txt,7 8 9 10");
  std::string name;
  readStringField(name, true);
  EXPECT_EQ(startFileInput(2), Status::invalidCall);
  EXPECT_EQ(skipNumericFields(2), 2);
  EXPECT_EQ(nextField(), "9");
}

TEST_F(FieldSkipSources, CountsBelowOneReadNothing) {
  for (const std::int64_t count : {std::int64_t{0}, std::int64_t{-1}, -hugeCount}) {
    startTypedInput("1 2");
    EXPECT_EQ(skipNumericFields(count), 0);
    EXPECT_EQ(inputSource().index, 0);
  }
}

}  // namespace
}  // namespace specrange
