#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace specrange {

// A CGATS text helped along before LittleCMS parses it, line for line so that the parser's line
// numbers still point into the file, and what the parser would get wrong noted for the reader:
//  - NUMBER_OF_FIELDS and NUMBER_OF_SETS, which the parser needs and many writers leave out
//    (the sections end with END_DATA_FORMAT and END_DATA), counted and stated where missing;
//  - numbers with an exponent and no point (`9e-04`), which the parser reads as a word glued
//    to the text before it, given a point (`9.e-04`);
//  - empty strings, which the parser reads as the last non-empty string before them: their
//    places are kept here, and the reader takes them as empty.
class CgatsPreparse {
 public:
  explicit CgatsPreparse(std::string_view bytes) : bytes_(bytes) {}

  // The text for the parser.
  std::string run();

  // After run: a table states more cells than the file could hold.
  bool claimsTooMuch() const { return claimsTooMuch_; }
  // Whether the data cell `cell` (row x fields + column) of table `table` (both 0-based) is
  // an empty string in the file.
  bool emptyCell(int table, std::int64_t cell) const { return emptyCells_.contains({table, cell}); }
  // Whether the keyword's value in the header of table `table` is an empty string.
  bool emptyKeyword(int table, std::string_view name) const {
    return emptyKeywords_.contains({table, std::string(name)});
  }

 private:
  enum class Part { keywords, format, data };

  void look(std::string_view line, std::string& out);
  void pointExponent(std::string_view line, std::string_view word, std::string& out);
  void endData(std::string& out);
  void insert(std::string& out, std::size_t at, const std::string& text);

  std::string_view bytes_;
  Part part_ = Part::keywords;
  bool fieldsStated_ = false;
  bool setsStated_ = false;
  double statedFields_ = 0;
  double statedSets_ = 0;
  bool claimsTooMuch_ = false;
  std::size_t lineStart_ = 0;
  std::size_t lineShift_ = 0;  // bytes inserted into the current line so far
  std::size_t formatAt_ = 0;
  std::size_t dataAt_ = 0;
  std::int64_t fieldCount_ = 0;
  std::int64_t cellCount_ = 0;
  int table_ = 0;
  std::set<std::pair<int, std::int64_t>> emptyCells_;
  std::set<std::pair<int, std::string>> emptyKeywords_;
};

}  // namespace specrange
