#include "term/reply_scanner.h"

#include <climits>

namespace specrange {

bool ReplyScanner::feed(unsigned char byte, KeyBuffer& typed) {
  if (candidateLength_ == candidateCapacity) giveUp(typed);
  if (!accept(byte)) {
    const bool wasAttempt = candidateLength_ > 0;
    giveUp(typed);
    if (!wasAttempt) {
      typed.push(byte);
      return false;
    }
    return feed(byte, typed);  // it may start the reply itself
  }
  candidate_[candidateLength_++] = byte;
  return position_ == pattern_.size();
}

bool ReplyScanner::accept(unsigned char byte) {
  if (atNumber()) {
    if (byte >= '0' && byte <= '9') {
      const int digit = byte - '0';
      value_ = value_ > (INT_MAX - digit) / 10 ? INT_MAX : value_ * 10 + digit;
      ++digits_;
      return true;
    }
    if (digits_ == 0) return false;
    endNumber();
  }
  if (position_ < pattern_.size() && static_cast<unsigned char>(pattern_[position_]) == byte) {
    ++position_;
    return true;
  }
  return false;
}

void ReplyScanner::endNumber() {
  if (reply_.count < static_cast<int>(reply_.values.size())) {
    reply_.values[static_cast<std::size_t>(reply_.count)] = value_;
    ++reply_.count;
  }
  position_ += 2;
  digits_ = 0;
  value_ = 0;
}

void ReplyScanner::endOfInput() {
  if (atNumber() && digits_ > 0) endNumber();
}

void ReplyScanner::giveUp(KeyBuffer& typed) {
  for (std::size_t i = 0; i < candidateLength_; ++i) typed.push(candidate_[i]);
  candidateLength_ = 0;
  position_ = 0;
  digits_ = 0;
  value_ = 0;
  reply_ = {};
}

TextAreaSize textAreaSizeFrom(const TerminalReply& reply) {
  if (reply.count < 2 || reply.values[0] < 1 || reply.values[1] < 1) return {25, 80};
  return {reply.values[0], reply.values[1]};
}

}  // namespace specrange
