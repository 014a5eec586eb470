/*
 * Rewrites the text in one pass, copying each line to the output and then editing the copy in
 * place. run() cuts the input into lines, look() walks a line's words with part_ telling keywords,
 * format section and data apart, and endData() closes a table. lineStart_, formatAt_ and dataAt_
 * are offsets into the output, so an insertion has to move those still in use. run() does not
 * reset this state at its start, so an object serves for one run.
 */
#include "formats/cgats_preparse.h"

#include <vector>

#include "formats/number_text.h"

namespace specrange {
namespace {

std::string_view unquoted(std::string_view word) {
  if (word.size() >= 2 && (word.front() == '"' || word.front() == '\'')) {
    return word.substr(1, word.size() - 2);
  }
  return word;
}

bool isEmptyString(std::string_view word) { return word == "\"\"" || word == "''"; }

bool isDigit(char byte) { return byte >= '0' && byte <= '9'; }

// Where `digits[eE][+-]digits` would take its point: after the leading digits; 0 for any other
// word.
std::size_t exponentWithoutPoint(std::string_view word) {
  std::size_t at = 0;
  while (at < word.size() && isDigit(word[at])) ++at;
  // For `9e-04` digits is 1, the sign is skipped, the exponent runs to the end of the word, and
  // the result is 1. `9.e-04` stops at the point and `12e` has no exponent digits, so both give 0.
  const std::size_t digits = at;
  if (digits == 0 || at == word.size() || (word[at] != 'e' && word[at] != 'E')) return 0;
  ++at;
  if (at < word.size() && (word[at] == '+' || word[at] == '-')) ++at;
  const std::size_t exponentStart = at;
  while (at < word.size() && isDigit(word[at])) ++at;
  return at == word.size() && at > exponentStart ? digits : 0;
}

// Blank-parted words and "quoted strings", up to a # comment.
std::vector<std::string_view> wordsOf(std::string_view line) {
  // The words are views into line, not copies; pointExponent relies on that to find a word's
  // offset.
  std::vector<std::string_view> found;
  std::size_t i = 0;
  while (i < line.size()) {
    const char byte = line[i];
    if (byte == ' ' || byte == '\t') {
      ++i;
    } else if (byte == '#') {
      break;
    } else if (byte == '"' || byte == '\'') {
      const std::size_t close = line.find(byte, i + 1);
      // An unclosed quote takes the rest of the line as one word.
      const std::size_t stop = close == std::string_view::npos ? line.size() : close + 1;
      found.push_back(line.substr(i, stop - i));
      i = stop;
    } else {
      std::size_t stop = line.find_first_of(" \t", i);
      if (stop == std::string_view::npos) stop = line.size();
      found.push_back(line.substr(i, stop - i));
      i = stop;
    }
  }
  return found;
}

}  // namespace

std::string CgatsPreparse::run() {
  std::string out;
  out.reserve(bytes_.size() + 64);
  std::size_t at = 0;
  while (at < bytes_.size()) {
    std::size_t end = bytes_.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = bytes_.size();
    const std::string_view line = bytes_.substr(at, end - at);
    // Taken before the append, while the output's size is still where this line will begin.
    lineStart_ = out.size();
    lineShift_ = 0;
    out.append(line);
    look(line, out);
    // The line end as it was: LF, CR LF or CR.
    if (end < bytes_.size()) {
      const std::size_t next =
          bytes_[end] == '\r' && end + 1 < bytes_.size() && bytes_[end + 1] == '\n' ? end + 2
                                                                                    : end + 1;
      out.append(bytes_.substr(end, next - end));
      end = next;
    }
    at = end;
  }
  if (part_ == Part::data) endData(out);  // a file that ends without END_DATA
  return out;
}

void CgatsPreparse::look(std::string_view line, std::string& out) {
  const std::vector<std::string_view> found = wordsOf(line);
  for (std::size_t w = 0; w < found.size(); ++w) {
    const std::string_view word = found[w];
    switch (part_) {
      case Part::keywords:
        // The keyword counts as stated even when no number follows, and then no count is added.
        // The product is taken in double, where large claims cannot overflow an integer: 1000
        // fields by 1000 sets in a file of 5000 bytes claims too much.
        if (word == "NUMBER_OF_FIELDS" || word == "NUMBER_OF_SETS") {
          const bool fields = word == "NUMBER_OF_FIELDS";
          (fields ? fieldsStated_ : setsStated_) = true;
          double stated = 0;
          if (w + 1 < found.size() && parseWholeNumber(unquoted(found[w + 1]), stated)) {
            (fields ? statedFields_ : statedSets_) = stated;
          }
          // Every cell takes at least a byte and a separator: a table that claims more than
          // the file holds would have the parser allocate for the claim.
          if (statedFields_ * statedSets_ > static_cast<double>(bytes_.size()))
            claimsTooMuch_ = true;
        }
        if (word == "BEGIN_DATA_FORMAT") {
          part_ = Part::format;
          formatAt_ = lineStart_;
          fieldCount_ = 0;
        } else if (word == "BEGIN_DATA") {
          part_ = Part::data;
          // The start of the line, not of the word: a missing count goes in front of the whole
          // line and adds no line of its own.
          dataAt_ = lineStart_;
          cellCount_ = 0;
        } else if (w == 1 && isEmptyString(word)) {
          emptyKeywords_.insert({table_, std::string(found[0])});
        } else {
          pointExponent(line, word, out);
        }
        break;
      case Part::format:
        if (word == "END_DATA_FORMAT") {
          part_ = Part::keywords;
          if (!fieldsStated_)
            insert(out, formatAt_, "NUMBER_OF_FIELDS " + std::to_string(fieldCount_) + " ");
          fieldsStated_ = true;
        } else {
          ++fieldCount_;
        }
        break;
      case Part::data:
        if (word == "END_DATA") {
          endData(out);
        } else {
          // Noted before cellCount_ goes up, so the first cell is 0, as emptyCell expects.
          if (isEmptyString(word)) emptyCells_.insert({table_, cellCount_});
          pointExponent(line, word, out);
          ++cellCount_;
        }
        break;
    }
  }
}

void CgatsPreparse::pointExponent(std::string_view line, std::string_view word, std::string& out) {
  const std::size_t digits = exponentWithoutPoint(word);
  if (digits == 0) return;
  // lineShift_ makes up for points already put into this line. In `A 9e-04 1e-05` the first point
  // goes in at 2 + 1 = 3; the second word began at 8, so its point goes in at 1 + 8 + 1 = 10.
  const auto offset = static_cast<std::size_t>(word.data() - line.data());
  out.insert(lineStart_ + lineShift_ + offset + digits, 1, '.');
  ++lineShift_;
}

void CgatsPreparse::endData(std::string& out) {
  // Rounds up, so an incomplete last row counts as a set: 10 cells of 4 fields give (10 + 3) / 4 =
  // 3. The test for fields also prevents a division by zero.
  if (!setsStated_ && fieldCount_ > 0) {
    insert(out, dataAt_,
           "NUMBER_OF_SETS " + std::to_string((cellCount_ + fieldCount_ - 1) / fieldCount_) + " ");
  }
  // The next table states its own counts, or has them counted.
  part_ = Part::keywords;
  fieldsStated_ = false;
  setsStated_ = false;
  statedFields_ = 0;
  statedSets_ = 0;
  ++table_;
}

void CgatsPreparse::insert(std::string& out, std::size_t at, const std::string& text) {
  out.insert(at, text);
  // Text put in exactly at lineStart_ pushes the line along, so equality counts here. formatAt_
  // needs no move, since BEGIN_DATA_FORMAT sets it afresh before its next use.
  if (at <= lineStart_) lineStart_ += text.size();
  if (at < dataAt_) dataAt_ += text.size();
}

}  // namespace specrange
