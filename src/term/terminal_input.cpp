#include "term/terminal_input.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "term/key_buffer.h"
#include "term/terminal_signals.h"
#include "term/terminal_takeover.h"

namespace specrange {
namespace {

constexpr char fenceQuery[] = "\x1b[5n";
constexpr int drainMilliseconds = 1000;

// Bytes read from the terminal that were no reply: keys typed ahead of a query or while it
// waited. The terminal itself holds at most 4095 bytes of input, so this is room for all it
// can have sent and for what the queries keep besides; it is only filled while it has that
// room, so nothing typed is lost on the way to the key decoder.
class TypedBytes {
 public:
  static constexpr std::size_t capacity = 8192;
  static constexpr std::size_t roomToKeep = 128;  // more than one reading can hand on

  bool hasRoom() const { return capacity - count_ >= roomToKeep; }
  void keep(unsigned char byte) {
    if (count_ < capacity) bytes_[(first_ + count_++) % capacity] = byte;
  }
  // What the ledger handed on as typed.
  void keep(KeyBuffer& scanned) {
    for (int byte = scanned.pop(); byte >= 0; byte = scanned.pop()) {
      keep(static_cast<unsigned char>(byte));
    }
  }
  // The oldest byte, or -1.
  int take() {
    if (count_ == 0) return -1;
    const int byte = bytes_[first_];
    first_ = (first_ + 1) % capacity;
    --count_;
    return byte;
  }
  bool empty() const { return count_ == 0; }

 private:
  std::array<unsigned char, capacity> bytes_{};
  std::size_t first_ = 0;
  std::size_t count_ = 0;
};

// Everything the terminal's input holds between the takeover's start and its end, in one
// place: the descriptor read, keys typed while a reply was awaited, the count of replies owed,
// and the keys to put back into the terminal's input at the end.
struct TerminalInputState {
  int descriptor = -1;
  TypedBytes typed;
  ReplyLedger ledger;
  ReturnedKeys returned;
  // The first query got no reply in its time: a terminal that does not answer is not waited
  // for again, not even for the replies it owes.
  bool mute = false;
};
TerminalInputState input;

void writeQuery(const char* query) {
  const std::size_t length = std::strlen(query);
  std::size_t written = 0;
  while (written < length) {
    const ssize_t count = write(STDOUT_FILENO, query + written, length - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    written += static_cast<std::size_t>(count);
  }
}

// One byte from the terminal into the ledger; what was no reply goes where typed bytes go.
// True when it completed the reply to a query.
template <typename Typed>
bool takeByte(unsigned char byte, Typed&& keepTyped) {
  KeyBuffer scanned;
  const bool answered = input.ledger.feed(byte, scanned);
  keepTyped(scanned);
  return answered;
}

// A read from a background group would stop the process, perhaps with the takeover's signals
// held back, where nothing would let it go on.
bool inForeground() { return tcgetpgrp(input.descriptor) == getpgrp(); }

// Looked at first, so that a read never blocks: while the process has given the terminal back,
// its descriptor blocks again.
int readByte() {
  if (!inForeground()) return -1;
  pollfd waiting{input.descriptor, POLLIN, 0};
  if (poll(&waiting, 1, 0) <= 0) return -1;
  unsigned char byte = 0;
  for (;;) {
    const ssize_t count = read(input.descriptor, &byte, 1);
    if (count == 1) return byte;
    if (count < 0 && errno == EINTR) continue;
    return -1;  // nothing waiting, or the terminal is gone
  }
}

// Everything the terminal has sent so far, without waiting. A late reply among it is dropped
// here, so that the key decoder does not take it for an unknown sequence and throw away the
// keys behind it. Bytes that may be the start of a reply still owed are held until it is whole.
void takeWaitingBytes() {
  if (input.descriptor < 0) return;
  while (input.typed.hasRoom()) {
    const int byte = readByte();
    if (byte < 0) break;
    takeByte(static_cast<unsigned char>(byte),
             [](KeyBuffer& scanned) { input.typed.keep(scanned); });
  }
}

timespec monotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

long millisecondsBetween(const timespec& from, const timespec& to) {
  return (to.tv_sec - from.tv_sec) * 1000L + (to.tv_nsec - from.tv_nsec) / 1000000L;
}

timespec inMilliseconds(long milliseconds) {
  return {static_cast<time_t>(milliseconds / 1000), (milliseconds % 1000) * 1000000L};
}

struct Asked {
  enum Outcome { answered, timedOut, stopped, lost } outcome;
  TerminalReply reply;
};

// A reply that does not come within this long may have been thrown away with the terminal's
// input (an interrupt or quit key whose signal is ignored does that too): a fence then tells
// whether it is still coming.
constexpr long fenceAfterMilliseconds = 1000;

Asked askUntilAStop(const char* query, int waitMilliseconds) {
  const SignalsBlocked noHandlerMeanwhile(takeoverSignals());
  const unsigned askedAtContinue = continuedCount();
  takeWaitingBytes();   // keys typed ahead stay keys, and late replies go before this one's
  std::fflush(stdout);  // what was written before reaches the terminal before the query
  if (input.ledger.fenceNeeded()) {
    input.ledger.askFence();
    writeQuery(fenceQuery);
  }
  const ReplyLedger::Number mine = input.ledger.ask();
  writeQuery(query);
  const timespec start = monotonicNow();
  bool fenced = false;
  while (!input.ledger.settled(mine)) {
    const long waited = millisecondsBetween(start, monotonicNow());
    if (waitMilliseconds >= 0 && waited >= waitMilliseconds) return {Asked::timedOut, {}};
    if (!fenced && waited >= fenceAfterMilliseconds) {
      input.ledger.askFence();
      writeQuery(fenceQuery);
      fenced = true;
    }
    long left = waitMilliseconds >= 0 ? waitMilliseconds - waited : -1;
    if (!fenced)
      left = left < 0 ? fenceAfterMilliseconds - waited
                      : std::min(left, fenceAfterMilliseconds - waited);
    const timespec remaining = inMilliseconds(left);
    pollfd waiting{input.descriptor, POLLIN, 0};
    const int ready =
        ppoll(&waiting, 1, left >= 0 ? &remaining : nullptr, &noHandlerMeanwhile.previous());
    if (ready < 0) {
      if (errno != EINTR) return {Asked::timedOut, {}};
      if (continuedCount() != askedAtContinue) return {Asked::stopped, {}};
      continue;
    }
    for (int byte = readByte(); byte >= 0; byte = readByte()) {
      const bool answered = takeByte(static_cast<unsigned char>(byte),
                                     [](KeyBuffer& scanned) { input.typed.keep(scanned); });
      if (answered && input.ledger.answer().number == mine) {
        return {Asked::answered, input.ledger.answer().reply};
      }
      if (input.ledger.settled(mine)) break;
    }
    // Continued in the background: the terminal is read again once it is the foreground's.
    if (!inForeground()) return {Asked::stopped, {}};
  }
  return {Asked::lost, {}};  // the fence came first: the reply was thrown away
}

bool returnByte(unsigned char byte) {
  char pushed = static_cast<char>(byte);
  return ioctl(input.descriptor, TIOCSTI, &pushed) == 0;
}

}  // namespace

void startTerminalInput(int terminalDescriptor) { input.descriptor = terminalDescriptor; }

int readTerminalByte() {
  if (input.descriptor < 0 || !takeoverActive()) return -1;
  const SignalsBlocked noHandlerMeanwhile(takeoverSignals());
  if (input.typed.empty()) takeWaitingBytes();
  return input.typed.take();
}

std::optional<TerminalReply> askQuery(const char* query, int waitMilliseconds) {
  constexpr int losses = 3;  // a terminal that answers the fence but never the query
  for (int lost = 0; lost < losses;) {
    waitForTheForeground();
    const Asked asked = askUntilAStop(query, waitMilliseconds);
    if (asked.outcome == Asked::answered) return asked.reply;
    if (asked.outcome == Asked::timedOut) {
      input.mute = input.mute || !input.ledger.everAnswered();
      return std::nullopt;
    }
    if (asked.outcome == Asked::lost) ++lost;
  }
  return std::nullopt;
}

void waitForTerminalInput(int milliseconds) {
  pollfd waiting{input.descriptor, POLLIN, 0};
  poll(&waiting, input.descriptor < 0 ? 0 : 1, milliseconds);
}

bool terminalHasAnswered() { return input.ledger.everAnswered(); }

void drainReplies(DrainedKeys keys) {
  if (input.descriptor < 0) return;
  // Handler-safe storage for typed bytes that cannot go back into the terminal at once.
  const auto keepTyped = [keys](KeyBuffer& scanned) {
    if (keys == DrainedKeys::kept) {
      input.typed.keep(scanned);
      return;
    }
    for (int byte = scanned.pop(); byte >= 0; byte = scanned.pop()) {
      returnByte(static_cast<unsigned char>(byte));
    }
  };
  // From a background group the replies are the foreground's business.
  if (inForeground() && !input.mute && (input.ledger.owed() || input.ledger.fenceOwed())) {
    input.ledger.askFence();
    writeQuery(fenceQuery);
    const timespec start = monotonicNow();
    while (input.ledger.owed() || input.ledger.fenceOwed()) {
      const long left = drainMilliseconds - millisecondsBetween(start, monotonicNow());
      if (left <= 0) break;
      pollfd waiting{input.descriptor, POLLIN, 0};
      if (poll(&waiting, 1, static_cast<int>(left)) < 0 && errno != EINTR) break;
      for (int byte = readByte(); byte >= 0 && (input.ledger.owed() || input.ledger.fenceOwed());
           byte = readByte()) {
        takeByte(static_cast<unsigned char>(byte), keepTyped);
      }
    }
  }
  KeyBuffer held;
  input.ledger.forgetOwed(held);
  keepTyped(held);
  if (keys == DrainedKeys::returned) {
    for (int byte = input.typed.take(); byte >= 0; byte = input.typed.take()) {
      returnByte(static_cast<unsigned char>(byte));
    }
  }
}

void returnKeptKeys() {
  if (input.descriptor < 0) return;
  takeWaitingBytes();
  bool taken = true;
  for (int byte = input.typed.take(); byte >= 0; byte = input.typed.take()) {
    // Once the platform refuses one, the rest must not overtake it: all stay with the caller.
    taken = taken && returnByte(static_cast<unsigned char>(byte));
    (taken ? input.returned.returned : input.returned.notTaken) += static_cast<char>(byte);
  }
}

ReturnedKeys takeReturnedKeys() { return std::exchange(input.returned, {}); }

}  // namespace specrange
