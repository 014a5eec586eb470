// The terminal at the far end of a slow link: every reply to a query comes a fixed delay after
// the query, in order, as over ssh. Each scenario runs at 0, 50, 150 and 400 ms and must end as
// it does at 0 ms: the same screen, the same edited text, the same exit, the settings put back,
// nothing echoed after the end and nothing left in the terminal's input for the shell.
//
// Keys come at the speed of a person who looks at the screen: the next key goes out once the
// editor has shown the previous one (it shows the cursor again at the end of every key), so a
// loaded machine only makes a test slower, never different.

#include <gtest/gtest.h>
#include <signal.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/pty_harness.h"
#include "e2e/terminal_bytes.h"
#include "support/scratch_directory.h"

namespace specrange::test {
namespace {

// After a title in UTF-8 the cursor's cell is the terminal's to tell, so the final prompt's
// editor asks for it: the run's second position query.
const std::string utf8Title = "2\n1 1\n0.5\n4000\n2.5\n\xc3\x85ngstr\xc3\xb6m\n";

// "spec.txt" typed with mistakes and mended: Home, Delete, End, Backspace, Left and Right.
const std::vector<std::string> editedName = {"#",
                                             "s",
                                             "p",
                                             "e",
                                             "c",
                                             ".",
                                             "t",
                                             "x",
                                             "t",
                                             std::string(homeKey),
                                             std::string(deleteKey),
                                             std::string(endKey),
                                             "q",
                                             std::string(backspaceKey),
                                             std::string(leftKey),
                                             std::string(rightKey)};

// How often the cursor has been shown again since the prompt appeared: the editor's start shows
// it once, and every key once more.
int shownSince(const PtySession& session, std::string_view prompt) {
  const std::string& output = session.output();
  const std::size_t at = output.rfind(prompt);
  return at == std::string::npos ? 0 : occurrences(output.substr(at), xtermShowCursor);
}

bool waitForShown(PtySession& session, std::string_view prompt, int times) {
  if (!session.waitForOutput(prompt)) return false;
  while (shownSince(session, prompt) < times) {
    if (!session.waitForOutput(xtermShowCursor,
                               occurrences(session.output(), xtermShowCursor) + 1)) {
      return false;
    }
  }
  return true;
}

// Types the keys one by one, each once the editor has shown the one before.
bool typeAsAPerson(PtySession& session, std::string_view prompt,
                   const std::vector<std::string>& keys) {
  if (!waitForShown(session, prompt, 1)) return false;
  const std::size_t from = session.output().size();
  int typed = 0;
  for (const std::string& key : keys) {
    session.type(key);
    ++typed;
    while (occurrences(std::string_view(session.output()).substr(from), xtermShowCursor) < typed) {
      if (!session.waitForOutput(xtermShowCursor,
                                 occurrences(session.output(), xtermShowCursor) + 1)) {
        return false;
      }
    }
  }
  return true;
}

struct Outcome {
  PtyExit exit;
  std::vector<std::string> screen;
  std::string output;
  std::string shellReadWhileStopped;
};

std::string shown(const Outcome& outcome) {
  std::string text = "output: " + visibleBytes(outcome.output) + "\nscreen:\n";
  for (const std::string& row : outcome.screen) text += "|" + row + "|\n";
  return text;
}

Outcome outcomeOf(PtySession& session, std::string shellRead = {}) {
  Outcome outcome;
  outcome.exit = session.finish();
  outcome.screen = session.screen();
  outcome.output = session.output();
  outcome.shellReadWhileStopped = std::move(shellRead);
  return outcome;
}

class SlowLink : public ::testing::TestWithParam<int> {
 protected:
  PtyOptions options(std::vector<std::string> arguments, int delay) const {
    PtyOptions options;
    options.arguments = std::move(arguments);
    options.workingDirectory = directory_.root();
    options.replyDelay = delay;
    return options;
  }

  // The run at 0 ms, which the run at the test's delay must match.
  template <typename Scenario>
  void expectAsWithoutDelay(Scenario scenario) {
    const Outcome reference = scenario(0);
    const Outcome delayed = GetParam() == 0 ? reference : scenario(GetParam());
    SCOPED_TRACE("at 0 ms:\n" + shown(reference));
    SCOPED_TRACE("at " + std::to_string(GetParam()) + " ms:\n" + shown(delayed));
    EXPECT_FALSE(delayed.exit.timedOut);
    EXPECT_EQ(delayed.exit.exited, reference.exit.exited);
    EXPECT_EQ(delayed.exit.exitStatus, reference.exit.exitStatus);
    EXPECT_EQ(delayed.exit.signalNumber, reference.exit.signalNumber);
    EXPECT_EQ(delayed.exit.settingsAfter, settingsBefore_);
    EXPECT_EQ(visibleBytes(delayed.exit.leftInInput), "");
    EXPECT_EQ(visibleBytes(delayed.exit.echoedAfterExit), "");
    EXPECT_TRUE(delayed.output.ends_with(xtermEnd));
    EXPECT_EQ(visibleBytes(delayed.shellReadWhileStopped),
              visibleBytes(reference.shellReadWhileStopped));
    EXPECT_EQ(delayed.screen, reference.screen);
  }

  void remember(const PtySession& session) { settingsBefore_ = session.settingsBefore(); }

  ScratchDirectory directory_;
  std::string settingsBefore_;

  void SetUp() override {
    directory_.write("spec.txt", twoSpectra);
    directory_.write("utf8.txt", utf8Title);
  }
};

TEST_P(SlowLink, NameTypedWithEditsThenEnterAtOnceAtTheFinalPrompt) {
  expectAsWithoutDelay([this](int delay) {
    PtySession session(options({}, delay));
    remember(session);
    EXPECT_TRUE(typeAsAPerson(session, fileNamePrompt, editedName));
    session.type("\r");
    EXPECT_TRUE(session.waitForOutput(finalPrompt));
    session.type("\r");
    Outcome outcome = outcomeOf(session);
    EXPECT_NE(outcome.output.find("spec.txt\r\n" + twoSpectraOnTerminal), std::string::npos);
    return outcome;
  });
}

TEST_P(SlowLink, WholeNameTypedWhileTheFirstQueryWaits) {
  expectAsWithoutDelay([this](int delay) {
    PtySession session(options({}, delay));
    remember(session);
    EXPECT_TRUE(session.waitForOutput(positionQuery));
    session.type("spec.txt\r");
    EXPECT_TRUE(session.waitForOutput(finalPrompt));
    session.type("\r");
    Outcome outcome = outcomeOf(session);
    EXPECT_NE(outcome.output.find("spec.txt\r\n" + twoSpectraOnTerminal), std::string::npos);
    return outcome;
  });
}

TEST_P(SlowLink, EnterTypedWhileAQueryWaits) {
  expectAsWithoutDelay([this](int delay) {
    PtySession session(options({"utf8.txt"}, delay));
    remember(session);
    EXPECT_TRUE(session.waitForOutput(positionQuery, 2));
    session.type("\r");
    return outcomeOf(session);
  });
}

TEST_P(SlowLink, SuspendedWhileAQueryWaitsThenEditedOnAfterFg) {
  expectAsWithoutDelay([this](int delay) {
    PtyOptions suspended = options({}, delay);
    suspended.jobControl = true;
    // The reply to the takeover's first query is held until the suspend key is on its way, so
    // that the stop comes while the query waits at every delay, 0 ms included.
    suspended.holdRepliesFromQuery = 1;
    PtySession session(suspended);
    remember(session);
    EXPECT_TRUE(session.waitForOutput(positionQuery));
    session.type(suspendKey);
    session.releaseHeldReplies();
    EXPECT_EQ(session.waitUntilStopped(), SIGTSTP);
    const std::string shellRead = session.readInputAsTheShell();
    session.continueInForeground();
    EXPECT_TRUE(session.waitForOutput(std::string(xtermStart) + std::string(positionQuery), 2));
    EXPECT_TRUE(typeAsAPerson(session, fileNamePrompt, editedName));
    session.type("\r");
    EXPECT_TRUE(session.waitForOutput(finalPrompt));
    session.type("\r");
    return outcomeOf(session, shellRead);
  });
}

INSTANTIATE_TEST_SUITE_P(Delays, SlowLink, ::testing::Values(0, 50, 150, 400),
                         [](const ::testing::TestParamInfo<int>& delay) {
                           return std::to_string(delay.param) + "ms";
                         });

struct SignalAtDelay {
  const char* name;
  int signalNumber;
  int delay;
};

void PrintTo(const SignalAtDelay& signal, std::ostream* out) {
  *out << signal.name << " at " << signal.delay << " ms";
}

class SignalWhileAQueryWaits : public ::testing::TestWithParam<SignalAtDelay> {};

// The reply to the query under way is still coming when the signal ends the program: it must
// not reach the shell, neither on the screen nor in its input.
TEST_P(SignalWhileAQueryWaits, EndsByTheSignalAndLeavesNoReplyBehind) {
  const SignalAtDelay& signal = GetParam();
  ScratchDirectory directory;
  directory.write("utf8.txt", utf8Title);
  PtySession session({.arguments = {"utf8.txt"},
                      .replyDelay = signal.delay,
                      .workingDirectory = directory.root()});
  ASSERT_TRUE(session.waitForOutput(positionQuery, 2));
  session.sendSignal(signal.signalNumber);
  const PtyExit exit = session.finish();
  SCOPED_TRACE(visibleBytes(session.output()));

  EXPECT_FALSE(exit.timedOut);
  EXPECT_FALSE(exit.exited);
  EXPECT_EQ(exit.signalNumber, signal.signalNumber);
  EXPECT_EQ(exit.settingsAfter, session.settingsBefore());
  EXPECT_EQ(exit.statusFlagsAfter, session.statusFlagsBefore());
  EXPECT_TRUE(session.output().ends_with(xtermEnd));
  EXPECT_EQ(visibleBytes(exit.leftInInput), "");
  EXPECT_EQ(visibleBytes(exit.echoedAfterExit), "");
}

std::vector<SignalAtDelay> signalsAtEveryDelay() {
  const SignalAtDelay signals[] = {{"Abort", SIGABRT, 0},
                                   {"FloatingPointError", SIGFPE, 0},
                                   {"IllegalInstruction", SIGILL, 0},
                                   {"SegmentationFault", SIGSEGV, 0},
                                   {"Terminate", SIGTERM, 0},
                                   {"Interrupt", SIGINT, 0},
                                   {"Quit", SIGQUIT, 0}};
  std::vector<SignalAtDelay> all;
  for (const int delay : {0, 50, 150, 400}) {
    for (SignalAtDelay signal : signals) {
      signal.delay = delay;
      all.push_back(signal);
    }
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(Guarded, SignalWhileAQueryWaits,
                         ::testing::ValuesIn(signalsAtEveryDelay()),
                         [](const ::testing::TestParamInfo<SignalAtDelay>& named) {
                           return std::string(named.param.name) + "At" +
                                  std::to_string(named.param.delay) + "ms";
                         });

// A terminal with automatic margins that never answers the position query (a dumb terminal in
// an editor's buffer, some serial consoles): the takeover gives up after its first query has
// waited a second, gives the terminal back as at exit, and the run goes on as on a terminal
// that is not taken over. What was typed during that second belongs to the line.
TEST(NeverAnswered, FirstQueryGivesUpAndTheLineIsReadByTheTerminal) {
  ScratchDirectory directory;
  directory.write("spec.txt", twoSpectra);
  PtySession session({.answerQueries = false, .workingDirectory = directory.root()});
  ASSERT_TRUE(session.waitForOutput(positionQuery));
  session.type("spec");  // the start of spec.txt
  // Shown after the prompt, since the terminal did not echo them while it was taken over.
  ASSERT_TRUE(session.waitForOutput(std::string(fileNamePrompt) + "spec"))  // of spec.txt
      << visibleBytes(session.output());
  session.type(".txt\r");
  ASSERT_TRUE(session.waitForOutput(finalPrompt)) << visibleBytes(session.output());
  session.type("\r");
  const PtyExit exit = session.finish();
  const std::string& output = session.output();
  SCOPED_TRACE(visibleBytes(output));

  // The one query, the end sequence of the handover, then only plain text.
  const std::string handedBack =
      std::string(xtermStart) + std::string(positionQuery) + std::string(xtermEnd);
  EXPECT_TRUE(output.starts_with(handedBack));
  EXPECT_EQ(output.find('\x1b', handedBack.size()), std::string::npos);
  EXPECT_NE(output.find(std::string(fileNamePrompt)), std::string::npos);
  EXPECT_NE(output.find("spec.txt\r\n" + twoSpectraOnTerminal), std::string::npos);
  // The terminal's own line editing shows the keys typed during that second as the line's.
  EXPECT_TRUE(session.screen()[0].starts_with(std::string(fileNamePrompt) + "spec.txt"))
      << session.screen()[0];
  EXPECT_TRUE(exit.exited);
  EXPECT_EQ(exit.exitStatus, 0);
  EXPECT_EQ(exit.settingsAfter, session.settingsBefore());
  EXPECT_EQ(visibleBytes(exit.leftInInput), "");
}

}  // namespace
}  // namespace specrange::test
