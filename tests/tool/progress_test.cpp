/*
 * Tests the progress report twice over: the text of one line, computed from given counts and
 * seconds, and the bytes that reach a descriptor while a Progress object lives. For the second,
 * the object writes to one end of a pseudo-terminal or pipe and the test reads the other end. Each
 * Progress sits in an inner block, because the final checks concern what is left once it has been
 * destroyed.
 */
#include "tool/progress.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace specrange {
namespace {

using namespace std::chrono_literals;

TEST(Progress, LineSaysFilesBytesAndTheRate) {
  struct Case {
    std::int64_t filesDone, files, bytesDone, bytes;
    double seconds;
    const char* line;
  };
  // An MB is 10^6 bytes, and the rate is bytes done over seconds: 1.5 MB in 0.5 s gives 3.0 MB/s.
  // At 0 seconds the rate is left out.
  const Case cases[] = {
      {0, 3, 0, 2'000'000, 0, "0/3 files, 0.0 MB of 2.0 MB"},
      {2, 3, 1'500'000, 2'000'000, 0.5, "2/3 files, 1.5 MB of 2.0 MB, 3.0 MB/s"},
      {7, 7, 108'000'000'000, 108'000'000'000, 20,
       "7/7 files, 108000.0 MB of 108000.0 MB, 5400.0 MB/s"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Progress::line(c.filesDone, c.files, c.bytesDone, c.bytes, c.seconds), c.line);
  }
}

// A pseudo-terminal whose far side the test reads, as the user's screen would show it.
class Screen {
 public:
  Screen() {
    termios raw{};
    // Raw mode turns off output processing, so a newline would arrive as written and the bytes can
    // be compared exactly.
    cfmakeraw(&raw);
    opened_ = ::openpty(&master_, &terminal_, nullptr, &raw, nullptr) == 0;
  }
  ~Screen() {
    if (!opened_) return;
    ::close(master_);
    ::close(terminal_);
  }
  bool opened() const { return opened_; }
  int terminal() const { return terminal_; }

  // Reads until `done` holds for what was shown; false after 20 s without it (a hang).
  template <typename Done>
  bool readUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!done(shown_)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left <= 0ms) return false;
      pollfd ready{master_, POLLIN, 0};
      // A timeout or an interrupted poll goes back to the loop head, where the fixed deadline
      // decides.
      if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
      char bytes[4096];
      const ssize_t got = ::read(master_, bytes, sizeof bytes);
      if (got <= 0) return false;
      // Text accumulates over reads and calls, so a line split between two reads is still found.
      shown_.append(bytes, static_cast<std::size_t>(got));
    }
    return true;
  }
  bool nothingWaiting() const {
    pollfd ready{master_, POLLIN, 0};
    return ::poll(&ready, 1, 0) == 0;
  }
  const std::string& shown() const { return shown_; }

 private:
  bool opened_ = false;
  int master_ = -1;
  int terminal_ = -1;
  std::string shown_;
};

// The last thing on the line is blanks between two carriage returns: the line was wiped.
bool wiped(const std::string& shown) {
  if (shown.size() < 3 || shown.back() != '\r') return false;
  const std::size_t start = shown.rfind('\r', shown.size() - 2);
  // Two adjacent carriage returns hold no blanks; without this test all_of would accept the empty
  // range.
  if (start == std::string::npos || start + 1 == shown.size() - 1) return false;
  return std::all_of(shown.begin() + static_cast<std::ptrdiff_t>(start) + 1, shown.end() - 1,
                     [](char c) { return c == ' '; });
}

TEST(Progress, OnATerminalTheLineIsRedrawnInPlaceThenWiped) {
  Screen screen;
  ASSERT_TRUE(screen.opened());
  const std::string line = "1/2 files, 1.0 MB of 3.0 MB";
  {
    Progress progress(2, 3'000'000, {screen.terminal(), 0ms});
    progress.fileDone(1'000'000);
    ASSERT_TRUE(screen.readUntil([&](const std::string& shown) {
      return shown.find("\r" + line) != std::string::npos;
    })) << screen.shown();
  }
  ASSERT_TRUE(screen.readUntil(wiped)) << screen.shown();
  const std::string& shown = screen.shown();
  EXPECT_EQ(shown.find('\n'), std::string::npos) << "the report stays on one line";
  // The blanks cover at least the last line shown, which held the files and bytes done.
  const std::size_t blanks = shown.size() - 2 - shown.rfind('\r', shown.size() - 2);
  // A rate may have lengthened the last line, so 27 blanks, the length of the expected text, are
  // the minimum.
  EXPECT_GE(blanks, line.size());
}

TEST(Progress, ShortWorkAndARedirectedReportShowNothing) {
  Screen screen;
  ASSERT_TRUE(screen.opened());
  {
    Progress progress(1, 10, {screen.terminal(), std::chrono::hours(1)});
    progress.fileDone(10);
  }
  EXPECT_TRUE(screen.nothingWaiting());

  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  {
    Progress progress(1, 10, {pipe[1], 0ms});
    progress.fileDone(10);
  }
  ::close(pipe[1]);
  char byte;
  // With the write end closed, 0 means end of file: no byte was ever written. Were it still open,
  // this read would block.
  EXPECT_EQ(::read(pipe[0], &byte, 1), 0);
  ::close(pipe[0]);
}

}  // namespace
}  // namespace specrange
