/*
 * Two layers turn terminal bytes into replies. The scanner matches one byte at a time against the
 * reply grammar, holding the bytes until they form a reply or fail and go to the caller's key
 * buffer. The ledger runs the scanner only while a reply or fence is outstanding, and numbers each
 * finished reply by counting. The scanner's completed state lasts until its next byte, so the
 * reply must be read before then.
 */
#include "term/reply_scanner.h"

#include <climits>

#include <algorithm>

namespace specrange {
namespace {

constexpr unsigned char escape = 0x1B;

}  // namespace

bool ReplyScanner::feed(unsigned char byte, KeyBuffer& typed) {
  if (complete_) {
    complete_ = false;
    length_ = 0;
  }
  if (length_ == capacity) abandon(typed);
  if (!accept(byte)) {
    // After abandon the length is 0, so the repeated call cannot recurse again. With ESC ESC, the
    // first becomes typed and the second opens a new attempt.
    const bool wasAttempt = length_ > 0;
    abandon(typed);
    if (!wasAttempt) {
      typed.push(byte);
      return false;
    }
    return feed(byte, typed);  // it may start a reply itself
  }
  held_[length_++] = byte;
  return complete_;
}

// ESC, "[", then numbers separated by ";", then the final byte that tells the form.
bool ReplyScanner::accept(unsigned char byte) {
  if (length_ == 0) return byte == escape;
  if (length_ == 1) {
    if (byte != '[') return false;
    numberCount_ = 0;
    inNumber_ = false;
    return true;
  }
  if (byte >= '0' && byte <= '9') {
    if (!inNumber_) {
      if (numberCount_ == maximumNumbers) return false;
      numbers_[numberCount_++] = 0;
      inNumber_ = true;
    }
    int& number = numbers_[numberCount_ - 1];
    const int digit = byte - '0';
    // Saturates instead of overflowing: 214748364 followed by 7 still fits, followed by 8 it
    // becomes INT_MAX.
    number = number > (INT_MAX - digit) / 10 ? INT_MAX : number * 10 + digit;
    return true;
  }
  if (byte == ';') {
    if (!inNumber_) return false;
    inNumber_ = false;
    return true;
  }
  // A final byte must directly follow a digit, so an arrow key's ESC [ A fails here.
  if (!inNumber_) return false;
  return finish(byte);
}

bool ReplyScanner::finish(unsigned char finalByte) {
  if (finalByte == 'R' && numberCount_ == 2) {
    reply_ = {ReplyKind::position, 2, {numbers_[0], numbers_[1]}};
  } else if (finalByte == 't' && numberCount_ == 3 && numbers_[0] == 8) {
    // The leading 8 only selects the form: 8;24;80 yields 24 and 80.
    reply_ = {ReplyKind::size, 2, {numbers_[1], numbers_[2]}};
  } else if (finalByte == 'n' && numberCount_ == 1 && numbers_[0] == 0) {
    reply_ = {ReplyKind::status, 0, {}};
  } else {
    return false;
  }
  complete_ = true;
  return true;
}

void ReplyScanner::abandon(KeyBuffer& typed) {
  // A completed reply's bytes are discarded, not typed.
  if (!complete_) {
    for (std::size_t i = 0; i < length_; ++i) typed.push(held_[i]);
  }
  length_ = 0;
  complete_ = false;
}

ReplyLedger::Number ReplyLedger::ask() { return asked_++; }

void ReplyLedger::askFence() {
  fenceNeeded_ = false;
  if (fenceCount_ == fenceCapacity) {  // the oldest fence can only settle less than the newest
    std::move(fences_.begin() + 1, fences_.end(), fences_.begin());
    --fenceCount_;
  }
  // With three queries asked this stores 3, settling numbers 0 to 2.
  fences_[fenceCount_++] = asked_;
}

bool ReplyLedger::feed(unsigned char byte, KeyBuffer& typed) {
  if (!owed() && !fenceOwed()) {
    // Held bytes came earlier, so they go out before this one.
    scanner_.abandon(typed);
    typed.push(byte);
    return false;
  }
  if (!scanner_.feed(byte, typed)) return false;
  const TerminalReply& reply = scanner_.reply();
  everAnswered_ = true;
  if (reply.kind == ReplyKind::status) {
    if (fenceCount_ == 0) return false;
    // Every query asked before the fence has had its reply by now, or never will.
    answered_ = std::max(answered_, fences_[0]);
    std::move(fences_.begin() + 1, fences_.begin() + static_cast<std::ptrdiff_t>(fenceCount_),
              fences_.begin());
    --fenceCount_;
    return false;
  }
  if (!owed()) return false;  // a lost reply that still came, after a fence had settled it
  answer_ = {answered_++, reply};
  return true;
}

void ReplyLedger::forgetOwed(KeyBuffer& typed) {
  scanner_.abandon(typed);
  fenceNeeded_ = owed();
}

TextAreaSize textAreaSizeFrom(const TerminalReply& reply) {
  // A default-constructed reply has count 0 and takes this fallback.
  if (reply.count < 2 || reply.values[0] < 1 || reply.values[1] < 1) return {25, 80};
  return {reply.values[0], reply.values[1]};
}

}  // namespace specrange
