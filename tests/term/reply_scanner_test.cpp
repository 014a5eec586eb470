#include "term/reply_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace specrange {
namespace {

struct Scanned {
  bool complete = false;
  std::size_t used = 0;  // bytes taken up to the end of the reply
  TerminalReply reply;
  std::string typed;
};

Scanned scan(std::string_view pattern, std::string_view bytes, bool endOfInput = false) {
  ReplyScanner scanner(pattern);
  KeyBuffer typed;
  Scanned scanned;
  while (scanned.used < bytes.size() && !scanned.complete) {
    scanned.complete = scanner.feed(static_cast<unsigned char>(bytes[scanned.used++]), typed);
  }
  if (endOfInput && !scanned.complete) scanner.endOfInput();
  scanned.reply = scanner.reply();
  for (int byte = typed.front(true); byte >= 0; byte = typed.front(true)) {
    scanned.typed += static_cast<char>(byte);
  }
  return scanned;
}

struct Case {
  std::string_view bytes;
  std::string_view typed;  // what was not the reply, in order
};

TEST(ReplyScanner, KeysTypedAroundTheCursorReplyAreKept) {
  const Case cases[] = {
      {"\x1b[12;40R", ""},
      {"ab\x1b[12;40R", "ab"},
      {"\x1b\x1b[12;40R", "\x1b"},            // Escape typed just before
      {"\x1bOA\x1b[12;40R", "\x1bOA"},        // an arrow key
      {"\x1b[15~\x1b[12;40R", "\x1b[15~"},    // F5 looks like a reply up to its last byte
      {"\x1b[1;5A\x1b[12;40R", "\x1b[1;5A"},  // so does a modified arrow key
      {"\x1b[;\x1b[12;40R", "\x1b[;"},
      {"\x1b[12;40Rxyz", ""},  // what follows is not taken
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const Scanned scanned = scan(cursorReplyPattern, c.bytes);
    EXPECT_TRUE(scanned.complete);
    EXPECT_EQ(scanned.used, c.bytes.find('R') + 1);
    EXPECT_EQ(scanned.reply.count, 2);
    EXPECT_EQ(scanned.reply.values[0], 12);
    EXPECT_EQ(scanned.reply.values[1], 40);
    EXPECT_EQ(scanned.typed, c.typed);
  }
}

TEST(ReplyScanner, OverlongAttemptIsGivenUpAsTypedBytes) {
  const std::string digits(40, '7');
  const Scanned scanned = scan(cursorReplyPattern, "\x1b[" + digits + "\x1b[2;3R");
  EXPECT_TRUE(scanned.complete);
  EXPECT_EQ(scanned.typed, "\x1b[" + digits);
  EXPECT_EQ(scanned.reply.values[0], 2);
}

TEST(ReplyScanner, HugeNumberSaturates) {
  const Scanned scanned = scan(cursorReplyPattern, "\x1b[99999999999;1R");
  EXPECT_TRUE(scanned.complete);
  EXPECT_EQ(scanned.reply.values[0], 2147483647);
}

TEST(ReplyScanner, EndOfInputKeepsTheNumbersOfTheLastAttempt) {
  const struct {
    std::string_view bytes;
    std::vector<int> numbers;
  } cases[] = {{"", {}}, {"\x1b[", {}}, {"\x1b[7", {7}}, {"\x1b[7;", {7}}, {"\x1b[7;9", {7, 9}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const Scanned scanned = scan(cursorReplyPattern, c.bytes, true);
    EXPECT_FALSE(scanned.complete);
    const std::vector<int> numbers(scanned.reply.values.begin(),
                                   scanned.reply.values.begin() + scanned.reply.count);
    EXPECT_EQ(numbers, c.numbers);
  }
}

TEST(ReplyScanner, SizeReplyAndItsFallback) {
  const Scanned answered = scan(sizeReplyPattern, "k\x1b[4;30;100t\x1b[8;30;100t");
  EXPECT_TRUE(answered.complete);
  EXPECT_EQ(answered.typed, "k\x1b[4;30;100t");  // another report's form is not the answer
  const TextAreaSize size = textAreaSizeFrom(answered.reply);
  EXPECT_EQ(size.rows, 30);
  EXPECT_EQ(size.columns, 100);

  // A terminal that knows no size of its own either answers with zeros.
  for (const TerminalReply partial : {TerminalReply{}, TerminalReply{1, {30, 0}},
                                      TerminalReply{2, {0, 0}}, TerminalReply{2, {30, 0}},
                                      TerminalReply{2, {0, 100}}}) {
    const TextAreaSize fallback = textAreaSizeFrom(partial);
    EXPECT_EQ(fallback.rows, 25);
    EXPECT_EQ(fallback.columns, 80);
  }
}

}  // namespace
}  // namespace specrange
