#include "term/reply_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace specrange {
namespace {

std::string drained(KeyBuffer& typed) {
  std::string bytes;
  for (int byte = typed.pop(); byte >= 0; byte = typed.pop()) {
    bytes += static_cast<char>(byte);
  }
  return bytes;
}

struct Scanned {
  std::vector<TerminalReply> replies;
  std::string typed;
};

Scanned scan(std::string_view bytes) {
  ReplyScanner scanner;
  KeyBuffer typed;
  Scanned scanned;
  for (const char byte : bytes) {
    if (scanner.feed(static_cast<unsigned char>(byte), typed)) {
      scanned.replies.push_back(scanner.reply());
    }
  }
  scanner.abandon(typed);
  scanned.typed = drained(typed);
  return scanned;
}

TEST(ReplyScanner, TellsTheThreeRepliesFromKeysTypedAroundThem) {
  struct Case {
    std::string_view bytes;
    ReplyKind kind;
    std::array<int, 2> values;
    std::string_view typed;  // what was not the reply, in order
  };
  const Case cases[] = {
      {"\x1b[12;40R", ReplyKind::position, {12, 40}, ""},
      {"ab\x1b[12;40Rxy", ReplyKind::position, {12, 40}, "abxy"},
      {"\x1b\x1b[12;40R", ReplyKind::position, {12, 40}, "\x1b"},          // Escape just before
      {"\x1bOA\x1b[12;40R", ReplyKind::position, {12, 40}, "\x1bOA"},      // an arrow key
      {"\x1b[15~\x1b[12;40R", ReplyKind::position, {12, 40}, "\x1b[15~"},  // F5
      {"\x1b[1;5A\x1b[12;40R", ReplyKind::position, {12, 40}, "\x1b[1;5A"},
      {"\x1b[;\x1b[12;40R", ReplyKind::position, {12, 40}, "\x1b[;"},
      {"\x1b[5R\x1b[12;40R", ReplyKind::position, {12, 40}, "\x1b[5R"},  // one number is no reply
      {"k\x1b[4;30;100t\x1b[8;30;100t", ReplyKind::size, {30, 100}, "k\x1b[4;30;100t"},
      {"\x1b[3n\x1b[0n", ReplyKind::status, {0, 0}, "\x1b[3n"},
      {"\x1b[99999999999;1R", ReplyKind::position, {2147483647, 1}, ""},  // saturates
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const Scanned scanned = scan(c.bytes);
    ASSERT_EQ(scanned.replies.size(), 1u);
    EXPECT_EQ(scanned.replies[0].kind, c.kind);
    EXPECT_EQ(scanned.replies[0].values, c.values);
    EXPECT_EQ(scanned.typed, c.typed);
  }
}

TEST(ReplyScanner, AnAttemptCutShortOrOverlongIsTyped) {
  const std::string digits(40, '7');
  const struct {
    std::string bytes;
    std::string typed;
    std::size_t replies;
  } cases[] = {
      {"\x1b[" + digits + "\x1b[2;3R", "\x1b[" + digits, 1},
      {"\x1b[7;9", "\x1b[7;9", 0},  // nothing more came
      {"\x1b[", "\x1b[", 0},
      {"\x1b[2;3R\x1b[4;5R", "", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const Scanned scanned = scan(c.bytes);
    EXPECT_EQ(scanned.replies.size(), c.replies);
    EXPECT_EQ(scanned.typed, c.typed);
  }
}

// What a wait for one query's reply sees: the numbers of the replies that came, in order.
struct Ledgered {
  std::vector<ReplyLedger::Number> answered;
  std::string typed;
};

Ledgered feed(ReplyLedger& ledger, std::string_view bytes) {
  KeyBuffer typed;
  Ledgered result;
  for (const char byte : bytes) {
    if (ledger.feed(static_cast<unsigned char>(byte), typed)) {
      result.answered.push_back(ledger.answer().number);
    }
  }
  result.typed = drained(typed);
  return result;
}

const std::string reply = "\x1b[3;7R";

TEST(ReplyLedger, EachReplyIsItsOwnQuerysInOrder) {
  ReplyLedger ledger;
  EXPECT_FALSE(ledger.everAnswered());
  const ReplyLedger::Number first = ledger.ask();
  const ReplyLedger::Number second = ledger.ask();
  // The first wait ended early; its reply comes after all, then the second's.
  const Ledgered late = feed(ledger, "a" + reply + "b" + reply);
  EXPECT_EQ(late.answered, (std::vector<ReplyLedger::Number>{first, second}));
  EXPECT_EQ(late.typed, "ab");
  EXPECT_TRUE(ledger.settled(second));
  EXPECT_FALSE(ledger.owed());
  EXPECT_TRUE(ledger.everAnswered());
}

TEST(ReplyLedger, WithNothingOwedEveryByteIsTyped) {
  ReplyLedger ledger;
  // Shift+F3 reads like a position reply; when none is owed it is a key.
  EXPECT_EQ(feed(ledger, "x\x1b[1;2R\x1b[0n").typed, "x\x1b[1;2R\x1b[0n");
  ledger.ask();
  EXPECT_EQ(feed(ledger, reply + "\x1b[1;2R").typed, "\x1b[1;2R");
}

TEST(ReplyLedger, AFenceSettlesRepliesThatWereThrownAway) {
  ReplyLedger ledger;
  const ReplyLedger::Number lost = ledger.ask();
  ledger.askFence();
  EXPECT_TRUE(ledger.fenceOwed());
  const ReplyLedger::Number after = ledger.ask();
  // The terminal's input was thrown away with the first reply: the fence's reply comes first.
  const Ledgered fenced = feed(ledger, "\x1b[0n" + reply);
  EXPECT_EQ(fenced.answered, (std::vector<ReplyLedger::Number>{after}));
  EXPECT_TRUE(ledger.settled(lost));
  EXPECT_FALSE(ledger.owed());
  EXPECT_FALSE(ledger.fenceOwed());
  EXPECT_EQ(fenced.typed, "");
}

TEST(ReplyLedger, AFenceAfterRepliesThatSurvivedDropsThem) {
  ReplyLedger ledger;
  ledger.ask();
  ledger.ask();
  ledger.askFence();
  const Ledgered fenced = feed(ledger, reply + "k" + reply + "\x1b[0n");
  EXPECT_EQ(fenced.answered.size(), 2u);  // counted, and no wait takes them any more
  EXPECT_EQ(fenced.typed, "k");
  EXPECT_FALSE(ledger.owed());
  EXPECT_FALSE(ledger.fenceOwed());
}

TEST(ReplyLedger, ForgottenRepliesAreFencedOffBeforeTheNextQuery) {
  ReplyLedger ledger;
  ledger.ask();
  KeyBuffer typed;
  feed(ledger, "\x1b[3;");  // part of a reply, then nothing more in time
  ledger.forgetOwed(typed);
  EXPECT_EQ(drained(typed), "\x1b[3;");
  EXPECT_TRUE(ledger.fenceNeeded());
  ledger.askFence();
  EXPECT_FALSE(ledger.fenceNeeded());
  const ReplyLedger::Number next = ledger.ask();
  // The forgotten reply does come, late, before the fence's and the next query's.
  const Ledgered later = feed(ledger, reply + "\x1b[0n" + "\x1b[9;9R");
  EXPECT_EQ(later.answered.back(), next);
  EXPECT_EQ(ledger.answer().reply.values, (std::array<int, 2>{9, 9}));
}

TEST(TextAreaSize, FromTheReplyOrTwentyFiveByEighty) {
  const TextAreaSize size = textAreaSizeFrom({ReplyKind::size, 2, {30, 100}});
  EXPECT_EQ(size.rows, 30);
  EXPECT_EQ(size.columns, 100);
  // No reply, or a terminal that knows no size of its own either and answers with zeros.
  for (const TerminalReply partial :
       {TerminalReply{}, TerminalReply{ReplyKind::size, 2, {0, 0}},
        TerminalReply{ReplyKind::size, 2, {30, 0}}, TerminalReply{ReplyKind::size, 2, {0, 100}}}) {
    const TextAreaSize fallback = textAreaSizeFrom(partial);
    EXPECT_EQ(fallback.rows, 25);
    EXPECT_EQ(fallback.columns, 80);
  }
}

}  // namespace
}  // namespace specrange
