#include "tool/command_line.h"

#include "tool/commands.h"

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

// --help says what kind of value every option takes: a new option whose name has no kind yet
// would show as VALUE.
TEST(CommandLine, EveryOptionValueHasAKind) {
  for (const std::unique_ptr<Command>& command : allCommands()) {
    CommandDescription description;
    command->describe(description);
    for (const CommandDescription::Option& option : description.options) {
      if (option.text == nullptr) continue;
      SCOPED_TRACE(command->name() + " " + option.names);
      const std::string kind = option.kind.empty()
                                   ? optionKind(option.names, !option.choices.empty())
                                   : option.kind;
      EXPECT_FALSE(kind.empty());
    }
  }
}

TEST(CommandLine, KindsFollowTheLastName) {
  EXPECT_EQ(optionKind("-o,--output", false), "FILE");
  EXPECT_EQ(optionKind("--from", false), "X");
  EXPECT_EQ(optionKind("--from", true), "NAME");
  EXPECT_EQ(optionKind("--frobnicate", false), "");
}

}  // namespace
}  // namespace specrange
