/*
 * Checks how a terminal's name is sorted into a kind, and what the terminal calls return in a
 * process that has not taken its terminal over.
 */
#include "term/terminal_takeover.h"

#include <gtest/gtest.h>

#include <string>

#include "term/cursor_control.h"
#include "term/key_decoder.h"

namespace specrange {
namespace {

// Case matters. "linux" also matches with a suffix, as in "linux-16color", while "console" has to
// be the whole name, so "consolex" is another terminal.
TEST(TerminalKind, FromTheTerminalName) {
  const struct {
    std::string_view name;
    TerminalKind kind;
  } cases[] = {
      {"console", TerminalKind::linuxConsole},
      {"linux", TerminalKind::linuxConsole},
      {"linux-16color", TerminalKind::linuxConsole},
      {"consolex", TerminalKind::otherTerminal},
      {"Linux", TerminalKind::otherTerminal},
      {"Console", TerminalKind::otherTerminal},
      {"linu", TerminalKind::otherTerminal},
      {"xterm", TerminalKind::otherTerminal},
      {"", TerminalKind::otherTerminal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    EXPECT_EQ(terminalKindFor(c.name), c.kind);
  }
}

// The test process never takes its terminal over.
TEST(WithoutTakeover, NothingIsSentAndNoKeyComes) {
  // The results below hold only while this is false, so it is checked first.
  EXPECT_FALSE(takeoverActive());
  EXPECT_EQ(sendCapability(Capability::keypadTransmit, 0, 0), -1);
  EXPECT_EQ(sendControlString(ControlString::cursorPositionQuery), -1);
  EXPECT_EQ(readTerminalByte(), -1);
  EXPECT_EQ(takeKeyString(), "");
  EXPECT_EQ(placeCursor(1, 1, CursorVisibility::show), CursorPlacement{});
  // With no terminal to measure, the size is 80 by 24.
  EXPECT_EQ(screenSize().width, 80);
  EXPECT_EQ(screenSize().height, 24);
}

}  // namespace
}  // namespace specrange
