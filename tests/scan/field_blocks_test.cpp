#include "scan/field_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "scan/field_scanner.h"
#include "scan/field_skip_harness.h"

namespace specrange {
namespace {

using test::printable;

// Blocks with every byte value at every position, and random ones: every classification gives
// the masks that the byte classes define.
TEST(BlockClassification, EveryClassificationMarksEachByteByItsClass) {
  std::mt19937 random(7);
  std::vector<std::string> blocks;
  for (int first = 0; first < 256; first += 5) {
    std::string block(blockSize, '\0');
    for (std::size_t i = 0; i < blockSize; ++i) {
      block[i] = static_cast<char>(static_cast<std::size_t>(first) + i * 3);
    }
    blocks.push_back(block);
  }
  // Few special bytes, many, and each alone, so that a classification that skips what a block
  // does not hold is caught skipping too much.
  for (const char* alphabet : {" \t\r\n,\"0.x", "0123456789.\r", "0.1\"", "00000000000000000,"}) {
    const std::string letters = alphabet;
    for (int i = 0; i < 100; ++i) {
      std::string block(blockSize, '\0');
      for (char& byte : block) byte = letters[random() % letters.size()];
      blocks.push_back(block);
    }
  }
  for (const std::string& block : blocks) {
    BlockMasks expected;
    for (std::size_t i = 0; i < blockSize; ++i) {
      const std::uint64_t bit = std::uint64_t{1} << i;
      if (block[i] == ' ' || block[i] == '\t') expected.blank |= bit;
      if (block[i] == '\n') expected.lineFeed |= bit;
      if (block[i] == '\r') expected.carriageReturn |= bit;
      if (block[i] == ',') expected.comma |= bit;
      if (block[i] == '"') expected.quote |= bit;
    }
    for (const BlockClassifier& classifier : blockClassifiers()) {
      const BlockMasks masks =
          classifier.classify(reinterpret_cast<const unsigned char*>(block.data()));
      SCOPED_TRACE(std::string(classifier.name) + " " + printable(block));
      EXPECT_EQ(masks.blank, expected.blank);
      EXPECT_EQ(masks.lineFeed, expected.lineFeed);
      EXPECT_EQ(masks.carriageReturn, expected.carriageReturn);
      EXPECT_EQ(masks.comma, expected.comma);
      EXPECT_EQ(masks.quote, expected.quote);
    }
  }
}

// Bits as marks under the text, for tables that line up with their bytes.
std::string marks(const std::vector<bool>& bits, std::size_t length, char mark) {
  std::string shown;
  for (std::size_t i = 0; i < length; ++i) shown += i < bits.size() && bits[i] ? mark : ' ';
  return shown;
}

// Where fields begin, and which bytes lie inside quotes, in the shapes the blocks describe, and
// where they leave a case to the scanner.
TEST(FieldBlocks, MarkFieldStartsQuotesAndProblems) {
  struct Case {
    std::string text;
    std::string starts;
    std::string inQuotes;
    std::size_t firstProblem;  // the text's length when there is none
  };
  const std::string run25(25, '7');
  const std::string run50(50, '7');
  const Case cases[] = {
      {"12 34,,5\n6", "   ^  ^^ ^", "          ", 10},
      {"  1   2  ,3", "      ^   ^", "           ", 11},
      {"1\r\n2\r3\r\r\n4", "   ^ ^ ^ ^", "          ", 10},
      {"\"1 2\",\"3\"4 5", "      ^    ^", "qqqq  qq    ", 12},
      {"\"\",\"\" \"x\"", "   ^  ^  ", "q  q  qq ", 9},
      {run25 + " 1", std::string(22, ' ') + "^   ^", std::string(27, ' '), 27},
      {run50, std::string(22, ' ') + "^" + std::string(21, ' ') + "^      ", std::string(50, ' '),
       50},
      {"1 2\"3\" 4", "  ^     ", "   qq   ", 3},      // a quote kept as a byte
      {"1 \"\"\"\" 4", "  ^     ", "  q q   ", 4},    // a quote right after a closing one
      {"1 \"2\n3\" 4", "  ^      ", "  qqqqq  ", 4},  // a line end inside quotes
      {"1 \"2\r\n3\"", "  ^     ", "  qqqqq ", 4},
      {"1 \"" + run25 + "\"", "  ^" + std::string(26, ' '), "  " + std::string(26, 'q') + " ",
       2},  // a quoted field longer than 22 bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(printable(c.text));
    const test::TextFields fields = test::fieldsOf(c.text);
    EXPECT_EQ(fields.firstProblem, c.firstProblem);
    const std::size_t exact = std::min(c.text.size(), fields.firstProblem + 1);
    EXPECT_EQ(marks(fields.starts, exact, '^'), c.starts.substr(0, exact));
    EXPECT_EQ(marks(fields.inQuotes, exact, 'q'), c.inQuotes.substr(0, exact));
  }
}

// Random texts of every field shape, through blocks of every classification: up to the first
// problem, the starts are exactly the places where the scanner stands after each field, and the
// kept bytes between two starts are the field's text. A text without quotes has no problem.
TEST(FieldBlocks, StartsAndKeptBytesAreTheScannersFields) {
  std::mt19937 random(11);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = test::randomFields(random, 1 + static_cast<unsigned>(random() % 40));
    SCOPED_TRACE(printable(text));
    const test::TextFields fields = test::fieldsOf(text);
    if (text.find('"') == std::string::npos) {
      EXPECT_EQ(fields.firstProblem, text.size());
    }

    const std::string difference = test::differenceFromScanner(text, fields);
    EXPECT_EQ(difference, "");
    if (HasFailure()) return;
  }
}

// The arithmetic of every classification gives the same fields: the portable prefix parity and
// the carry-less multiplication included.
TEST(FieldBlocks, EveryClassificationGivesTheSameFields) {
  std::mt19937 random(5);
  const std::string text = test::randomFields(random, 4000);
  for (const BlockClassifier& classifier : blockClassifiers()) {
    SCOPED_TRACE(classifier.name);
    BlockCarry carry;
    BlockCarry reference;
    for (std::size_t offset = 0; offset + blockSize <= text.size(); offset += blockSize) {
      const auto* block = reinterpret_cast<const unsigned char*>(text.data()) + offset;
      const BlockFields found = findFields(classifier.classify(block), carry);
      const BlockFields expected = findFields(blockClassifiers()[0].classify(block), reference);
      ASSERT_EQ(found.starts, expected.starts) << "at " << offset;
      ASSERT_EQ(found.firstProblem, expected.firstProblem) << "at " << offset;
      if (found.firstProblem != 64) carry = reference = BlockCarry{};
    }
  }
}

}  // namespace
}  // namespace specrange
