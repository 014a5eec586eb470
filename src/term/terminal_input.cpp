#include "term/terminal_input.h"

#include <poll.h>
#include <signal.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <optional>
#include <string_view>

#include "term/key_buffer.h"
#include "term/reply_scanner.h"
#include "term/terminal_signals.h"
#include "term/terminal_takeover.h"

namespace specrange {
namespace {

// Bytes read from the terminal that were no reply: keys typed ahead of a query or while it
// waited. The terminal itself holds at most 4095 bytes of input, so this is room for all it
// can have sent and for what the queries keep besides; it is only filled while it has that
// room, so nothing typed is lost on the way to the key decoder.
class TypedBytes {
 public:
  static constexpr std::size_t capacity = 8192;
  static constexpr std::size_t roomToKeep = 128;  // more than one query can hand on

  bool hasRoom() const { return capacity - count_ >= roomToKeep; }
  void keep(unsigned char byte) {
    if (count_ < capacity) bytes_[(first_ + count_++) % capacity] = byte;
  }
  // What a reply scanner handed on as typed.
  void keep(KeyBuffer& scanned) {
    for (int byte = scanned.front(true); byte >= 0; byte = scanned.front(true)) {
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

std::FILE* keyStream = nullptr;
TypedBytes typed;

// Everything the terminal has sent so far, without waiting. A position reply among it came
// after a key had ended its query's wait; it is dropped here, so that the key decoder does not
// take it for an unknown sequence and throw away the keys behind it. The rest is kept in order.
void takeWaitingBytes() {
  if (keyStream == nullptr) return;
  ReplyScanner lateReply(cursorReplyPattern);
  KeyBuffer scanned;
  while (typed.hasRoom()) {
    const int byte = std::fgetc(keyStream);
    if (byte == EOF) {
      std::clearerr(keyStream);  // "nothing waiting" is not the end of the terminal
      break;
    }
    if (lateReply.feed(static_cast<unsigned char>(byte), scanned)) {
      lateReply = ReplyScanner(cursorReplyPattern);
    }
    typed.keep(scanned);
  }
  lateReply.abandon(scanned);
  typed.keep(scanned);
}

// One query and the wait for its reply, or nothing when a stop cut the wait short: the
// suspend key throws away the input not yet read, a reply under way with it, so the question
// is asked again once the terminal is taken again, and what had come of the old reply is
// dropped. A stop can only come during the wait itself, which it always cuts short.
std::optional<TerminalReply> askUntilAStop(ControlString query, std::string_view pattern) {
  const SignalsBlocked stopsOnlyWhileWaiting({SIGTSTP, SIGCONT});
  const unsigned askedAtContinue = continuedCount();
  takeWaitingBytes();  // keys typed ahead stay keys, and no late reply is taken for this one's
  sendControlString(query);
  ReplyScanner scanner(pattern);
  KeyBuffer scanned;
  // Byte by byte from the descriptor, so that nothing after the reply is taken from the
  // terminal; the line editor reads those bytes as keys.
  while (true) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (ppoll(&input, 1, nullptr, &stopsOnlyWhileWaiting.previous()) < 0) {
      if (errno != EINTR) break;
      if (continuedCount() != askedAtContinue) return std::nullopt;
      continue;
    }
    unsigned char byte = 0;
    const ssize_t count = read(STDIN_FILENO, &byte, 1);
    if (count < 0 && errno == EINTR) continue;
    if (count != 1) break;
    const bool answered = scanner.feed(byte, scanned);
    const bool typedByte = !scanned.empty();
    typed.keep(scanned);
    if (answered) return scanner.reply();
    // A terminal that does not answer leaves the wait to the user: the first key that cannot
    // be part of the reply ends it, and stays a key.
    if (typedByte && !scanner.attempting()) return scanner.reply();
  }
  scanner.endOfInput();
  return scanner.reply();
}

}  // namespace

void startTerminalInput(std::FILE* stream) { keyStream = stream; }

int readTerminalByte() {
  if (keyStream == nullptr || !takeoverActive()) return -1;
  if (typed.empty()) takeWaitingBytes();
  return typed.take();
}

TerminalReply askTerminal(ControlString query) {
  const std::string_view pattern =
      query == ControlString::textAreaSizeQuery ? sizeReplyPattern : cursorReplyPattern;
  std::optional<TerminalReply> reply;
  while (!reply) {
    waitForTheForeground();
    reply = askUntilAStop(query, pattern);
  }
  return *reply;
}

void dropBufferedInput() { __fpurge(stdin); }

}  // namespace specrange
