#include "scan/layout_walker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace specrange {
namespace {

// Numbers and title lines handed out in turn, and every call of the walk written down.
class ScriptedLayout final : public LayoutSource, public LayoutEvents {
 public:
  ScriptedLayout(std::vector<std::string> numbers, std::vector<std::string> titles)
      : numbers_(std::move(numbers)), titles_(std::move(titles)) {}

  void cutNumber(LayoutField, CutNumber& number) override {
    const std::string text = next_ < numbers_.size() ? numbers_[next_++] : "";
    std::memcpy(number.text, text.c_str(), text.size() + 1);
    number.field = {static_cast<int>(text.size()), text.find('.') != std::string::npos};
  }
  void passValues(std::int64_t count) override { log += "values " + std::to_string(count) + ";"; }
  bool readTitle(std::string& line) override {
    if (nextTitle_ == titles_.size()) return false;
    line = titles_[nextTitle_++];
    return true;
  }
  void number(LayoutField which, const CutNumber& number, const SpectrumHeader&) override {
    static const char* const names[] = {"flag", "N", "M", "SWL", "INC"};
    log += std::string(names[static_cast<int>(which)]) + " " + number.text + ";";
  }
  void headerRead(const SpectrumHeader& header) override {
    log += "EWL " + std::to_string(header.endWavelength) + ";";
  }
  void title(std::string_view line) override { log += "title " + std::string(line) + ";"; }
  void emptyTitles(std::int64_t count) override { log += "empty " + std::to_string(count) + ";"; }

  std::string log;

 private:
  std::vector<std::string> numbers_;
  std::vector<std::string> titles_;
  std::size_t next_ = 0;
  std::size_t nextTitle_ = 0;
};

TEST(LayoutWalker, MeetsTheLayoutInTheOrderOfTheFile) {
  struct Case {
    std::vector<std::string> numbers;
    std::vector<std::string> titles;
    std::string log;
  };
  const Case cases[] = {
      {{"2", "2", "3", "400", "10"},
       {"A", "B"},
       "flag 2;N 2;M 3;values 6;SWL 400;INC 10;EWL 420.000000;title A;title B;"},
      // Without the full layout: no N, no values, no titles.
      {{"1", "3", "400", "10"}, {"A"}, "flag 1;M 3;SWL 400;INC 10;EWL 420.000000;"},
      // A count below 1 passes no values; the titles are still N.
      {{"2", "2", "0", "400", "10"},
       {"A", "B"},
       "flag 2;N 2;M 0;SWL 400;INC 10;EWL 390.000000;title A;title B;"},
      {{"2", "-1", "3", "400", "10"}, {"A"}, "flag 2;N -1;M 3;SWL 400;INC 10;EWL 420.000000;"},
      // The source runs dry: the rest of the titles are empty, told once.
      {{"2", "3", "1", "400", "10"},
       {"A"},
       "flag 2;N 3;M 1;values 3;SWL 400;INC 10;EWL 400.000000;title A;empty 2;"},
      // The counts take the integer conversion, the rest the single one.
      {{"2.0", "&H2.0", "1.5", "4.0e2", "1"},
       {"A", "B"},
       "flag 2.0;N &H2.0;M 1.5;values 4;SWL 4.0e2;INC 1;EWL 401.000000;title A;title B;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    ScriptedLayout layout(c.numbers, c.titles);
    walkLayout(layout, layout);
    EXPECT_EQ(layout.log, c.log);
  }
}

}  // namespace
}  // namespace specrange
