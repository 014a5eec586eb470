#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "term/key_buffer.h"

namespace specrange {

// Picks the terminal's replies to the takeover's queries out of the bytes that come from the
// terminal, and matches each to its own query. Keys typed meanwhile come through the same
// channel; every byte that turns out not to belong to a reply is handed on as a typed byte, in
// order, so that the key decoder still sees it.

enum class ReplyKind {
  position,  // "\e[%d;%dR": row, column
  size,      // "\e[8;%d;%dt": rows, columns
  status,    // "\e[0n": the terminal is ready; asked only as a fence
};

struct TerminalReply {
  ReplyKind kind = ReplyKind::position;
  int count = 0;  // how many numbers were read: 2 for a position or a size, 0 otherwise
  std::array<int, 2> values{};
};

// One reply at a time, in any of the three forms.
class ReplyScanner {
 public:
  // True once a whole reply has been read. An attempt that a byte does not fit is given up:
  // its bytes were a key's (an arrow key's ESC O A, a function key's ESC [ 1 5 ~), and the
  // byte is looked at afresh.
  bool feed(unsigned char byte, KeyBuffer& typed);
  // Nothing more is coming: the bytes of an attempt were typed after all.
  void abandon(KeyBuffer& typed);
  // Bytes that may still turn out to be a reply are held back.
  bool attempting() const { return length_ > 0; }
  const TerminalReply& reply() const { return reply_; }

 private:
  // Longer than any reply a terminal sends; a run this long is given up as typed bytes.
  static constexpr std::size_t capacity = 32;
  static constexpr std::size_t maximumNumbers = 3;

  bool accept(unsigned char byte);
  bool finish(unsigned char finalByte);

  std::array<unsigned char, capacity> held_{};
  std::size_t length_ = 0;
  std::array<int, maximumNumbers> numbers_{};
  std::size_t numberCount_ = 0;
  bool inNumber_ = false;
  bool complete_ = false;
  TerminalReply reply_;
};

// Queries and their replies, counted. Terminals answer in the order they are asked, so the
// n-th reply that comes is the n-th query's, whether or not anyone still waits for it: a reply
// that comes after its wait has ended is known for a late one and dropped, never taken for a
// later query's answer. Where some replies may have been lost (a stop or an interrupt throws
// away the terminal's unread input), a fence settles the count: a status query, whose reply is
// told apart from the others and comes after all of theirs.
class ReplyLedger {
 public:
  using Number = std::uint64_t;

  // A query is going out; the number its reply will have.
  Number ask();
  // A fence is going out.
  void askFence();
  bool owed() const { return answered_ < asked_; }
  bool fenceOwed() const { return fenceCount_ > 0; }
  // Whether any reply has ever come.
  bool everAnswered() const { return everAnswered_; }

  struct Answer {
    Number number;
    TerminalReply reply;
  };
  // One byte from the terminal. True when it completes the reply to a query; answer() then
  // gives it. A fence's reply completes no answer. While no reply is owed, every byte is typed.
  bool feed(unsigned char byte, KeyBuffer& typed);
  const Answer& answer() const { return answer_; }
  // Whether the reply to that query has come (or can no longer come).
  bool settled(Number number) const { return number < answered_; }
  // Nothing more is expected now: bytes held as a possible reply were typed.
  void abandon(KeyBuffer& typed) { scanner_.abandon(typed); }
  // The replies still owed will never be looked for: whatever of them comes later is taken as
  // typed, and the next query is asked after a fence.
  void forgetOwed(KeyBuffer& typed);
  bool fenceNeeded() const { return fenceNeeded_; }

 private:
  static constexpr std::size_t fenceCapacity = 4;

  ReplyScanner scanner_;
  Number asked_ = 0;
  Number answered_ = 0;
  std::array<Number, fenceCapacity> fences_{};  // the query numbers the fences stand at
  std::size_t fenceCount_ = 0;
  bool everAnswered_ = false;
  bool fenceNeeded_ = false;
  Answer answer_;
};

struct TextAreaSize {
  int rows = 0;
  int columns = 0;
};
// The size a reply to the size query gives; 25 rows and 80 columns unless it gave two numbers
// of at least 1.
TextAreaSize textAreaSizeFrom(const TerminalReply& reply);

}  // namespace specrange
