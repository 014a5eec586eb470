#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "term/key_buffer.h"

namespace specrange {

// Picks a terminal's reply to a query out of the bytes that arrive while it is awaited. Keys
// typed meanwhile come through the same channel; every byte that turns out not to belong to the
// reply is handed on as a typed byte, in order, so that the key decoder still sees it.

inline constexpr std::string_view cursorReplyPattern = "\x1b[%d;%dR";  // row, column
inline constexpr std::string_view sizeReplyPattern = "\x1b[8;%d;%dt";  // rows, columns

struct TerminalReply {
  int count = 0;  // how many numbers were read
  std::array<int, 2> values{};
};

class ReplyScanner {
 public:
  // Literal bytes and "%d" for a decimal number; the first byte (ESC) occurs only there.
  explicit ReplyScanner(std::string_view pattern) : pattern_(pattern) {}

  // True once the whole reply has been read. An attempt that a byte does not fit is given up:
  // its bytes were a key's (an arrow key's ESC O A, say), and the byte is looked at afresh.
  bool feed(unsigned char byte, KeyBuffer& typed);
  // The input ended before a whole reply arrived: the numbers of the last attempt stand.
  void endOfInput();
  // Nothing more has come for now: the bytes of an attempt were typed after all.
  void abandon(KeyBuffer& typed) { giveUp(typed); }
  // Bytes that may still turn out to be a reply are held back.
  bool attempting() const { return candidateLength_ > 0; }
  const TerminalReply& reply() const { return reply_; }

 private:
  // Longer than any reply a terminal sends; a run this long is given up as typed bytes.
  static constexpr std::size_t candidateCapacity = 32;

  bool atNumber() const { return pattern_.substr(position_, 2) == "%d"; }
  bool accept(unsigned char byte);
  void endNumber();
  void giveUp(KeyBuffer& typed);

  std::string_view pattern_;
  std::size_t position_ = 0;
  std::array<unsigned char, candidateCapacity> candidate_{};
  std::size_t candidateLength_ = 0;
  int digits_ = 0;
  int value_ = 0;
  TerminalReply reply_;
};

struct TextAreaSize {
  int rows = 0;
  int columns = 0;
};
// The size a reply to the size query gives; 25 rows and 80 columns unless it gave two numbers
// of at least 1.
TextAreaSize textAreaSizeFrom(const TerminalReply& reply);

}  // namespace specrange
