/*
 * Checks the command line's helper functions and its help text. Name suggestions and option kinds
 * are tested by calling nearestName and optionKind directly, and the kinds also by walking the
 * options each registered command describes. The grouping of commands is tested end to end: stub
 * commands go through runCommandLine with --help, its standard output is captured, and the listing
 * is boiled down to one line for comparison.
 */
#include "tool/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tool/commands.h"

namespace specrange {
namespace {

TEST(CommandLine, NearestNameIsSuggestedOnlyWhenClose) {
  const std::vector<std::string> commands = {"info", "export", "import", "check", "plot"};
  const std::vector<std::string> options = {"--help", "--format", "--long", "--output",
                                            "--allow-short"};
  struct Case {
    std::string given;
    const std::vector<std::string>* candidates;
    // Empty when nothing is close enough to suggest.
    std::string nearest;
  };
  // A unique beginning counts however much is missing: "--allow" is six characters short of
  // "--allow-short" and still finds it. "--frob" shares "--f" with "--format" but neither begins
  // it nor comes near enough.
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
      // An option with a null text pointer is passed over, so it needs no kind.
      if (option.text == nullptr) continue;
      SCOPED_TRACE(command->name() + " " + option.names);
      // A kind the option declares itself wins; otherwise it is derived from the names and from
      // whether the option lists choices.
      const std::string kind =
          option.kind.empty() ? optionKind(option.names, !option.choices.empty()) : option.kind;
      EXPECT_FALSE(kind.empty());
    }
  }
}

// A command that only says where it belongs (nothing: where a command that says nothing goes).
class GroupedCommand final : public Command {
 public:
  GroupedCommand(std::string name, std::optional<CommandGroup> group)
      : name_(std::move(name)), group_(group) {}
  std::string name() const override { return name_; }
  std::string summary() const override { return "Does " + name_; }
  // The qualified call runs the base class's version; an unqualified one would call this override
  // again without end.
  CommandGroup group() const override { return group_.value_or(Command::group()); }
  void describe(CommandDescription& /*description*/) override {}
  int run() override { return exitClean; }

 private:
  std::string name_;
  std::optional<CommandGroup> group_;
};

// The headings after the program's own options, each with its commands: "Heading: a b; ...".
std::string groupsIn(const std::string& help) {
  // Starts at the first blank line after "Options:", so the usage text and the program's own
  // options are left out.
  std::istringstream lines(help.substr(help.find("\n\n", help.find("Options:"))));
  std::string groups;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    if (line.back() == ':') {
      groups += (groups.empty() ? "" : "; ") + line;
    } else {
      // A command line is indented by two, so the name runs from column 2 to the next space: "
      // info  Does info" adds " info".
      groups += " " + line.substr(2, line.find(' ', 2) - 2);
    }
  }
  return groups;
}

TEST(CommandLine, HelpListsTheCommandsByGroupInTheRegistrysOrder) {
  std::vector<std::unique_ptr<Command>> commands;
  commands.push_back(std::make_unique<GroupedCommand>("smooth", CommandGroup::process));
  commands.push_back(std::make_unique<GroupedCommand>("plot", CommandGroup::draw));
  commands.push_back(std::make_unique<GroupedCommand>("info", CommandGroup::inspect));
  // With no group of its own, this one is expected under "Process spectra", after "smooth", which
  // was registered earlier.
  commands.push_back(std::make_unique<GroupedCommand>("fit", std::nullopt));
  commands.push_back(std::make_unique<GroupedCommand>("export", CommandGroup::exchange));
  commands.push_back(std::make_unique<GroupedCommand>("check", CommandGroup::inspect));
  std::string program = "spectra";
  std::string help = "--help";
  // Laid out like main's argv: writable strings and a closing null that the count of 2 leaves out.
  char* arguments[] = {program.data(), help.data(), nullptr};
  testing::internal::CaptureStdout();
  const int status = runCommandLine(2, arguments, std::move(commands));
  const std::string shown = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, exitClean);
  EXPECT_EQ(groupsIn(shown),
            "Inspect files: info check; Exchange formats: export; Process spectra: smooth fit; "
            "Draw charts: plot")
      << shown;
}

TEST(CommandLine, KindsFollowTheLastName) {
  EXPECT_EQ(optionKind("-o,--output", false), "FILE");
  EXPECT_EQ(optionKind("--from", false), "X");
  EXPECT_EQ(optionKind("--from", true), "NAME");
  // An unknown name gives an empty kind, which is what EveryOptionValueHasAKind looks for.
  EXPECT_EQ(optionKind("--frobnicate", false), "");
}

}  // namespace
}  // namespace specrange
