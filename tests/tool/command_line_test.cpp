#include "tool/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace specrange {
namespace {

TEST(CommandLine, NearestNameIsSuggestedOnlyWhenClose) {
  const std::vector<std::string> commands = {"info", "export", "import", "check", "plot"};
  const std::vector<std::string> options = {"--help", "--format", "--long", "--output",
                                            "--allow-short"};
  struct Case {
    std::string given;
    const std::vector<std::string>* candidates;
    std::string nearest;
  };
  const Case cases[] = {
      {"expor", &commands, "export"},   // a letter short, and the only one it begins
      {"exprot", &commands, "export"},  // two neighbours swapped
      {"chek", &commands, "check"},
      {"Plot", &commands, "plot"},
      {"imp", &commands, "import"},  // the only one it begins
      {"i", &commands, ""},          // begins two
      {"NAME", &commands, ""},
      {"xyz", &commands, ""},
      {"inport", &commands, "import"},
      {"--form", &options, "--format"},
      {"--fromat", &options, "--format"},
      {"--allow", &options, "--allow-short"},
      {"--", &options, ""},  // begins every one, and is no name
      {"--frob", &options, ""},
      {"", &commands, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(nearestName(c.given, *c.candidates), c.nearest);
  }
}

}  // namespace
}  // namespace specrange
