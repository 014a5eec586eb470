/*
 * Checks when a chart in the terminal is coloured and with which escapes. chooseColours gets the
 * user's choice, whether the output is a terminal, the NO_COLOR state and a terminal description;
 * the tests pass it a fake description whose escapes spell out the colour asked for. The last test
 * loads real descriptions, with TERM changed for the length of a scope.
 */
#include "plot/terminal_colours.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace specrange::plot {
namespace {

// A description held in memory: so many colours, and escapes that show what was asked.
class FakeDescription final : public TerminalDescription {
 public:
  // hasReset set to false gives a terminal that can start a colour but not end it, a case in which
  // no colour may be used.
  explicit FakeDescription(int colours, bool hasReset = true)
      : colours_(colours), hasReset_(hasReset) {}
  int colours() const override { return colours_; }
  std::string foreground(int colour) const override {
    return colours_ > 0 ? "<fg " + std::to_string(colour) + ">" : "";
  }
  std::string colourReset() const override { return hasReset_ ? "<op>" : ""; }

 private:
  int colours_;
  bool hasReset_;
};

TEST(TerminalColours, ColourOnlyWhereItIsWantedAndCanBeShown) {
  const FakeDescription colours256(256), colours8(8), monochrome(2), noReset(256, false);
  // The numbers are the expected colours in series order, for 256 and for 8 colours. The fixed
  // escapes below follow the 8-colour order: 34 is 30 + 4, 31 is 30 + 1.
  const std::vector<std::string> cycle256 = {"<fg 25>",  "<fg 166>", "<fg 36>",
                                             "<fg 175>", "<fg 214>", "<fg 74>"};
  const std::vector<std::string> cycle8 = {"<fg 4>", "<fg 1>", "<fg 2>",
                                           "<fg 5>", "<fg 3>", "<fg 6>"};
  const std::vector<std::string> ansi = {"\x1b[34m", "\x1b[31m", "\x1b[32m",
                                         "\x1b[35m", "\x1b[33m", "\x1b[36m"};
  const std::vector<std::string> none;
  struct Case {
    const char* name;
    ColourChoice choice;
    bool terminal;
    bool noColour;
    const TerminalDescription* description;
    // A reference to one of the vectors above, which therefore have to be declared before the
    // cases and outlive them.
    const std::vector<std::string>& starts;
    std::string end;
  };
  // Automatic needs every condition at once: a terminal, no NO_COLOR, a description with enough
  // colours, and a way to reset. Always overrides the redirection and NO_COLOR, and without a
  // description falls back to the standard ANSI escapes, ending with 39, the default foreground.
  const Case cases[] = {
      {"a 256-colour terminal", ColourChoice::automatic, true, false, &colours256, cycle256,
       "<op>"},
      {"an 8-colour terminal", ColourChoice::automatic, true, false, &colours8, cycle8, "<op>"},
      {"redirected", ColourChoice::automatic, false, false, &colours256, none, ""},
      {"NO_COLOR", ColourChoice::automatic, true, true, &colours256, none, ""},
      {"no description", ColourChoice::automatic, true, false, nullptr, none, ""},
      {"a monochrome description", ColourChoice::automatic, true, false, &monochrome, none, ""},
      {"no way to reset", ColourChoice::automatic, true, false, &noReset, none, ""},
      {"always, redirected, NO_COLOR", ColourChoice::always, false, true, &colours256, cycle256,
       "<op>"},
      {"always, without a description", ColourChoice::always, false, false, nullptr, ansi,
       "\x1b[39m"},
      {"never", ColourChoice::never, true, false, &colours256, none, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ColourEscapes escapes = chooseColours(c.choice, c.terminal, c.noColour, c.description);
    EXPECT_EQ(escapes.starts, c.starts);
    EXPECT_EQ(escapes.end, c.end);
  }
}

TEST(TerminalColours, SeriesCycleThroughTheColours) {
  const FakeDescription colours8(8);
  const ColourEscapes escapes = chooseColours(ColourChoice::always, true, false, &colours8);
  EXPECT_EQ(escapes.start(0), "<fg 4>");
  // Six colours are in the cycle, so series 6 is back at the first and series 7 at the second.
  EXPECT_EQ(escapes.start(6), "<fg 4>");
  EXPECT_EQ(escapes.start(7), "<fg 1>");
}

// Sets TERM, or removes it for a null value, and puts the former state back when the scope ends.
// The environment belongs to the whole process, so two of these have to be nested or follow one
// another.
class TermVariable {
 public:
  explicit TermVariable(const char* value) {
    // Copied into a string before the change, because setenv may invalidate the pointer from
    // getenv.
    if (const char* old = std::getenv("TERM")) saved_ = old;
    if (value != nullptr) {
      ::setenv("TERM", value, 1);
    } else {
      ::unsetenv("TERM");
    }
  }
  ~TermVariable() {
    // An empty saved_ means TERM was not set before, which is different from set to an empty text,
    // so it is removed again.
    if (saved_) {
      ::setenv("TERM", saved_->c_str(), 1);
    } else {
      ::unsetenv("TERM");
    }
  }

 private:
  std::optional<std::string> saved_;
};

TEST(TerminalColours, DescriptionsComeFromTheTerminalDatabase) {
  {
    // Depends on the system's terminal database having this entry. Colour 1 uses the short form
    // 31, while 166 needs the indexed form 38;5.
    const TermVariable term("xterm-256color");
    const auto description = loadTerminalDescription();
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->colours(), 256);
    EXPECT_EQ(description->foreground(1), "\x1b[31m");
    EXPECT_EQ(description->foreground(166), "\x1b[38;5;166m");
    EXPECT_EQ(description->colourReset(), "\x1b[39;49m");
  }
  {
    const TermVariable term("dumb");
    const auto description = loadTerminalDescription();
    ASSERT_NE(description, nullptr);
    // The database marks a missing number with a negative value, so the test accepts that as well
    // as 0.
    EXPECT_LE(description->colours(), 0);
    EXPECT_FALSE(chooseColours(ColourChoice::automatic, true, false, description.get()).active());
  }
  // The cast gives both list elements the type const char*; with a bare nullptr the list's type
  // could not be deduced.
  for (const char* term : {static_cast<const char*>(nullptr), "no-such-terminal"}) {
    const TermVariable variable(term);
    EXPECT_EQ(loadTerminalDescription(), nullptr) << (term ? term : "TERM unset");
  }
}

}  // namespace
}  // namespace specrange::plot
