// The built program under faults of its surroundings: standard streams that cannot be written
// or read, terminals that do not answer or cannot be driven, odd window sizes, window-size
// storms, keys typed faster than the editor takes them, every guarded signal at every wait, and
// the shell's job control (suspend, fg, bg, a start in the background).

#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "e2e/process_runner.h"
#include "e2e/pty_harness.h"
#include "e2e/terminal_bytes.h"

namespace specrange::test {
namespace {

// Plays the terminal until the editor waits for a key at the last prompt written: its start
// ends by showing the cursor.
bool waitForKeyCycle(PtySession& session, std::string_view prompt) {
  if (!session.waitForOutput(prompt)) return false;
  const std::string& output = session.output();
  const int shownBefore = occurrences(output.substr(0, output.rfind(prompt)), xtermShowCursor);
  return session.waitForOutput(xtermShowCursor, shownBefore + 1);
}

// Plays the terminal until the editor has taken that many bytes typed at the file-name prompt
// on the first row: it then places the cursor after them. Keys still unread when a signal key
// is typed are thrown away by the terminal.
bool waitUntilTaken(PtySession& session, std::size_t typedBytes) {
  const std::size_t column = fileNamePrompt.size() + 1 + typedBytes;
  return session.waitForOutput("\x1b[1;" + std::to_string(column) + "H");
}

// Plays the terminal until the program has written nothing for a tenth of a second: the
// editor is then between its checks for a key, with no query under way.
void settle(PtySession& session) {
  for (int tries = 0; tries < 100 && !session.staysQuiet(100); ++tries) {
  }
}

void expectTerminalAsBefore(const PtySession& session) {
  EXPECT_EQ(session.terminalSettings(), session.settingsBefore());
  EXPECT_EQ(session.statusFlags(), session.statusFlagsBefore());
}

void expectRestoredAtExit(const PtySession& session, const PtyExit& exit) {
  EXPECT_FALSE(exit.timedOut);
  EXPECT_EQ(exit.settingsAfter, session.settingsBefore());
  EXPECT_EQ(exit.statusFlagsAfter, session.statusFlagsBefore());
}

std::string contentsOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// ---- Standard streams that cannot be used -------------------------------------------------

struct StreamFault {
  const char* name;
  RunOptions options;
  int signalNumber;    // 0: the program exits with status 0
  std::string output;  // what a reader of standard output gets, when there is one
};

void PrintTo(const StreamFault& fault, std::ostream* out) { *out << fault.name; }

class BrokenStream : public ::testing::TestWithParam<StreamFault> {};

// Write errors are ignored and a missing input is an empty answer; only a pipe without a
// reader ends the program, by the platform's SIGPIPE. The file is read and never written, also
// when it takes over the number of the missing standard stream.
TEST_P(BrokenStream, EndsQuietlyAndLeavesTheFileAlone) {
  const StreamFault& fault = GetParam();
  ScratchDirectory directory;
  const std::string path = directory.write("spec.txt", twoSpectra);
  RunOptions options = fault.options;
  options.arguments = {"spec.txt"};
  options.workingDirectory = directory.root();
  const RunResult run = runSpecrange(options);

  if (fault.signalNumber == 0) {
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exitStatus, 0);
  } else {
    EXPECT_FALSE(run.exited);
    EXPECT_EQ(run.signalNumber, fault.signalNumber);
  }
  EXPECT_EQ(run.standardOutput, fault.output);
  EXPECT_EQ(run.standardError, "");
  EXPECT_EQ(contentsOf(path), twoSpectra);
}

INSTANTIATE_TEST_SUITE_P(
    Matrix, BrokenStream,
    ::testing::Values(
        StreamFault{"OutputClosed", {.closeStandardOutput = true}, 0, ""},
        StreamFault{"OutputToDevFull", {.standardOutputPath = "/dev/full"}, 0, ""},
        StreamFault{"OutputPipeWithoutReader", {.standardOutputReaderGone = true}, SIGPIPE, ""},
        // The final prompt finds no input and does not wait.
        StreamFault{
            "InputClosed", {.closeStandardInput = true}, 0, "spec.txt\n" + twoSpectraReport},
        StreamFault{
            "InputADirectory", {.standardInputPath = "."}, 0, "spec.txt\n" + twoSpectraReport}),
    [](const ::testing::TestParamInfo<StreamFault>& named) { return named.param.name; });

// ---- A terminal that stops answering -------------------------------------------------------

// The terminal has answered once, then answers no more (a link that stalls for good): each
// wait ends after its bound, a key typed meanwhile stays a key, and the run goes on. A
// terminal that never answers at all is handed back at once (slow_link_test.cpp).
TEST(StalledTerminal, WaitsEndAfterTheirBoundAndTheKeyTypedMeanwhileIsKept) {
  ScratchDirectory directory;
  // After a title in UTF-8 the cursor's cell is the terminal's to tell: the final prompt asks.
  const std::string path =
      directory.write("spec.txt", "2\n1 1\n0.5\n4000\n2.5\n\xc3\x85ngstr\xc3\xb6m\n");
  PtySession session({.arguments = {path}, .holdRepliesFromQuery = 2});
  ASSERT_TRUE(session.waitForOutput(positionQuery, 2));
  session.type("x");
  ASSERT_TRUE(waitForKeyCycle(session, finalPrompt)) << visibleBytes(session.output());
  // The key comes to the final prompt as its first typed byte: the editor hides the cursor and
  // writes it.
  EXPECT_TRUE(session.waitForOutput(std::string(xtermHideCursor) + "x"))
      << visibleBytes(session.output());
  session.type("\r");
  const PtyExit exit = session.finish();
  EXPECT_EQ(exit.exitStatus, 0);
  expectRestoredAtExit(session, exit);
}

// ---- Terminals that cannot be driven, or barely ------------------------------------------

struct TerminalType {
  const char* name;
  std::optional<std::string> term;
  bool takenOver;
};

void PrintTo(const TerminalType& type, std::ostream* out) { *out << type.name; }

class TerminalTypes : public ::testing::TestWithParam<TerminalType> {};

// Not taken over, the terminal edits the line in its own canonical mode and nothing is sent;
// "dumb" is taken over but has no capability beyond automatic margins, so only the queries go
// out. Either way both prompts take their lines and the settings come back unchanged.
TEST_P(TerminalTypes, BothPromptsWorkAndTheSettingsComeBack) {
  const TerminalType& type = GetParam();
  ScratchDirectory directory;
  const std::string path = directory.write("spec.txt", twoSpectra);
  PtySession session({.term = type.term});
  // Keys typed before the editor starts wait for it.
  ASSERT_TRUE(session.waitForOutput(fileNamePrompt));
  session.type(path + "\r");
  ASSERT_TRUE(session.waitForOutput(finalPrompt)) << visibleBytes(session.output());
  session.type("\r");
  const PtyExit exit = session.finish();
  const std::string& output = session.output();
  SCOPED_TRACE(visibleBytes(output));

  EXPECT_NE(output.find(path + "\r\n" + twoSpectraOnTerminal + std::string(finalPrompt)),
            std::string::npos);
  std::string controls = output;
  for (std::size_t at = controls.find(positionQuery); at != std::string::npos;
       at = controls.find(positionQuery)) {
    controls.erase(at, positionQuery.size());
  }
  EXPECT_EQ(controls.find('\x1b'), std::string::npos);
  EXPECT_EQ(controls.size() < output.size(), type.takenOver);
  EXPECT_TRUE(exit.exited);
  EXPECT_EQ(exit.exitStatus, 0);
  expectRestoredAtExit(session, exit);
}

INSTANTIATE_TEST_SUITE_P(Matrix, TerminalTypes,
                         ::testing::Values(TerminalType{"TermUnset", std::nullopt, false},
                                           TerminalType{"TermUnknown", "no-such-terminal", false},
                                           TerminalType{"TermDumb", "dumb", true},
                                           TerminalType{"WithoutAutomaticMargins", "vt52", false}),
                         [](const ::testing::TestParamInfo<TerminalType>& named) {
                           return named.param.name;
                         });

// ---- Windows of no room --------------------------------------------------------------------

struct Window {
  const char* name;
  unsigned short rows;
  unsigned short columns;
};

void PrintTo(const Window& window, std::ostream* out) { *out << window.name; }

class TinyWindow : public ::testing::TestWithParam<Window> {};

// The editor's position arithmetic with a single column, a single row, or a size of 0 x 0:
// a name typed with a mistake at its start, mended with Home and Delete, still names the file.
TEST_P(TinyWindow, EditedNameStillNamesTheFile) {
  const Window& window = GetParam();
  ScratchDirectory directory;
  const std::string path = directory.write("spec.txt", twoSpectra);
  PtySession session({.rows = window.rows, .columns = window.columns});
  ASSERT_TRUE(waitForKeyCycle(session, fileNamePrompt));
  session.type("#" + path + std::string(homeKey) + std::string(deleteKey) + "\r");
  ASSERT_TRUE(waitForKeyCycle(session, finalPrompt)) << visibleBytes(session.output());
  session.type("\r");
  const PtyExit exit = session.finish();
  SCOPED_TRACE(visibleBytes(session.output()));

  EXPECT_NE(session.output().find(path + "\r\n" + twoSpectraOnTerminal), std::string::npos);
  EXPECT_TRUE(exit.exited);
  EXPECT_EQ(exit.exitStatus, 0);
  expectRestoredAtExit(session, exit);
}

INSTANTIATE_TEST_SUITE_P(Matrix, TinyWindow,
                         ::testing::Values(Window{"OneColumn", 24, 1}, Window{"OneRow", 1, 80},
                                           Window{"NoSize", 0, 0}),
                         [](const ::testing::TestParamInfo<Window>& named) {
                           return named.param.name;
                         });

// ---- Window-size storms and key floods -----------------------------------------------------

TEST(WhileEditing, HundredWindowChangesInARowLoseNoKeyAndTheLastSizeCounts) {
  ScratchDirectory directory;
  const std::string path = directory.write("spec.txt", twoSpectra);
  PtySession session({});
  ASSERT_TRUE(waitForKeyCycle(session, fileNamePrompt));
  const std::size_t half = path.size() / 2;
  session.type(path.substr(0, half));
  ASSERT_TRUE(waitUntilTaken(session, half));  // the text rows are then fixed at 24
  for (int change = 0; change < 100; ++change) {
    if (change % 2 == 0) {
      session.resize(30, 100);
    } else {
      session.resize(24, 80);
    }
  }
  session.resize(40, 120);
  session.type(path.substr(half) + "x" + std::string(leftKey) + std::string(deleteKey) + "\r");
  ASSERT_TRUE(waitForKeyCycle(session, finalPrompt)) << visibleBytes(session.output());
  session.type("\r");
  const PtyExit exit = session.finish();
  const std::string& output = session.output();
  SCOPED_TRACE(visibleBytes(output));

  EXPECT_NE(output.find(path + "\r\n" + twoSpectraOnTerminal), std::string::npos);
  // The text rows were fixed at 24; the window ends 40 rows high, so the exit resets the scroll
  // region to the 40 rows, clears the screen and homes the cursor.
  EXPECT_TRUE(output.ends_with("\x1b[1;40r\x1b[H\x1b[2J\x1b[H" + std::string(xtermEnd)));
  EXPECT_EQ(exit.exitStatus, 0);
  expectRestoredAtExit(session, exit);
}

// Each key cycle reads one key into the key buffer when it asks whether a key waits and one
// more when it takes one, so keys typed ahead pile up in the buffer by one per cycle. Once it
// holds 255, every further key pushes the oldest out. Of 1,000 keys in one write the editor
// gets the first 254, then every second one up to the 746th (each cycle loses one), and the
// last 254 as the buffer drains, all in the order typed.
TEST(WhileEditing, ThousandKeysInOneWriteComeInOrderThroughTheKeyBuffer) {
  constexpr int typed = 1000;
  std::string keys;
  for (int key = 1; key < typed; ++key) keys += static_cast<char>('0' + key % 10);
  keys += '\r';
  std::string survivors;
  for (int key = 1; key < typed; ++key) {
    if (key <= 254 || key > typed - 254 || key % 2 == 0)
      survivors += keys[static_cast<std::size_t>(key - 1)];
  }

  PtySession session({});
  ASSERT_TRUE(waitForKeyCycle(session, fileNamePrompt)) << visibleBytes(session.output());
  session.type(keys);
  ASSERT_TRUE(waitForKeyCycle(session, finalPrompt)) << visibleBytes(session.output());
  session.type("\r");
  const PtyExit exit = session.finish();

  // The name is echoed on the line after the prompt; the missing file gives the zero report.
  EXPECT_NE(session.output().find("\r\n" + survivors + "\r\nSWL=   0.0 EWL=   0.0 INC=0.0"),
            std::string::npos)
      << visibleBytes(session.output());
  EXPECT_EQ(exit.exitStatus, 0);
  expectRestoredAtExit(session, exit);
}

// ---- Guarded signals at every wait ---------------------------------------------------------

enum class Moment { atTheFileNamePrompt, atTheFinalPrompt, whileReadingAFile };

struct GuardedSignal {
  const char* name;
  int signalNumber;
};

void PrintTo(const GuardedSignal& guarded, std::ostream* out) { *out << guarded.name; }
void PrintTo(Moment moment, std::ostream* out) { *out << static_cast<int>(moment); }

using SignalAndMoment = std::tuple<GuardedSignal, Moment>;

class SignalAtEachWait : public ::testing::TestWithParam<SignalAndMoment> {};

std::string caseName(const ::testing::TestParamInfo<SignalAndMoment>& named) {
  const char* moments[] = {"AtTheFileNamePrompt", "AtTheFinalPrompt", "WhileReadingAFile"};
  return std::string(std::get<0>(named.param).name) +
         moments[static_cast<int>(std::get<1>(named.param))];
}

// A spectrum file that takes seconds to read: two thousand million values claimed, and 4 GiB
// of NUL bytes to skip through, written as a hole so that it costs no disk space.
std::string writeLargeFile(const ScratchDirectory& directory) {
  const std::string path = directory.write("large.txt", "2 1 2000000000\n");
  std::filesystem::resize_file(path, std::uintmax_t{4} << 30);
  return path;
}

// True once the program has the file open and has read into it.
bool readingFile(pid_t pid, const std::string& path) {
  const std::filesystem::path process = "/proc/" + std::to_string(pid);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(process / "fd", error)) {
      if (std::filesystem::read_symlink(entry.path(), error) != path) continue;
      std::ifstream info(process / "fdinfo" / entry.path().filename());
      std::string label;
      long long position = 0;
      if (info >> label >> position && label == "pos:" && position > 0) return true;
    }
  }
  return false;
}

TEST_P(SignalAtEachWait, RestoresTheTerminalAndEndsByTheSignal) {
  const auto& [guarded, moment] = GetParam();
  ScratchDirectory directory;
  const std::string path = moment == Moment::whileReadingAFile
                               ? writeLargeFile(directory)
                               : directory.write("spec.txt", twoSpectra);
  PtyOptions options;
  if (moment != Moment::atTheFileNamePrompt) options.arguments = {path};
  PtySession session(options);
  if (moment == Moment::whileReadingAFile) {
    ASSERT_TRUE(session.waitForOutput(path + "\r\n"));
    ASSERT_TRUE(readingFile(session.pid(), path));
  } else {
    ASSERT_TRUE(waitForKeyCycle(
        session, moment == Moment::atTheFileNamePrompt ? fileNamePrompt : finalPrompt));
  }
  const std::size_t signalledAt = session.output().size();
  session.sendSignal(guarded.signalNumber);
  const PtyExit exit = session.finish();

  EXPECT_FALSE(exit.exited);
  EXPECT_EQ(exit.signalNumber, guarded.signalNumber);
  // Nothing of the flow follows: no report line from the file that was being read.
  EXPECT_EQ(visibleBytes(session.output().substr(signalledAt)), visibleBytes(xtermEnd));
  expectRestoredAtExit(session, exit);
}

INSTANTIATE_TEST_SUITE_P(
    Matrix, SignalAtEachWait,
    ::testing::Combine(::testing::Values(GuardedSignal{"Abort", SIGABRT},
                                         GuardedSignal{"FloatingPointError", SIGFPE},
                                         GuardedSignal{"IllegalInstruction", SIGILL},
                                         GuardedSignal{"SegmentationFault", SIGSEGV},
                                         GuardedSignal{"Terminate", SIGTERM},
                                         GuardedSignal{"Interrupt", SIGINT},
                                         GuardedSignal{"Quit", SIGQUIT}),
                       ::testing::Values(Moment::atTheFileNamePrompt, Moment::atTheFinalPrompt,
                                         Moment::whileReadingAFile)),
    caseName);

// ---- Signals the parent chose to ignore ----------------------------------------------------

struct Ignored {
  const char* name;
  int signalNumber;
  std::string_view key;  // typed at the prompt; empty: the signal is sent
};

void PrintTo(const Ignored& ignored, std::ostream* out) { *out << ignored.name; }

class InheritedIgnore : public ::testing::TestWithParam<Ignored> {};

// Started the way nohup or a shell without job control starts a program: the signal stays
// ignored, the prompt goes on waiting for Enter, and nothing spins meanwhile.
TEST_P(InheritedIgnore, SignalChangesNothingAndEnterStillEnds) {
  const Ignored& ignored = GetParam();
  ScratchDirectory directory;
  const std::string path = directory.write("spec.txt", twoSpectra);
  const double cpuBefore = reapedChildrenCpuSeconds();
  PtySession session({.arguments = {path}, .ignoredSignals = {ignored.signalNumber}});
  ASSERT_TRUE(waitForKeyCycle(session, finalPrompt));
  if (ignored.key.empty()) {
    session.sendSignal(ignored.signalNumber);
  } else {
    session.type(ignored.key);
  }
  session.type("x\r");
  const PtyExit exit = session.finish();
  SCOPED_TRACE(visibleBytes(session.output()));

  EXPECT_TRUE(exit.exited);
  EXPECT_EQ(exit.exitStatus, 0);
  const std::string& output = session.output();
  EXPECT_NE(output.find('x', output.rfind(finalPrompt)), std::string::npos);  // the key edited
  expectRestoredAtExit(session, exit);
  // A spinning editor would burn a core until the harness gave up on it.
  EXPECT_LT(reapedChildrenCpuSeconds() - cpuBefore, 2.0);
}

INSTANTIATE_TEST_SUITE_P(Matrix, InheritedIgnore,
                         ::testing::Values(Ignored{"InterruptKey", SIGINT, "\x03"},
                                           Ignored{"QuitKey", SIGQUIT, "\x1c"},
                                           Ignored{"Terminate", SIGTERM, ""}),
                         [](const ::testing::TestParamInfo<Ignored>& named) {
                           return named.param.name;
                         });

// ---- Job control -----------------------------------------------------------------------------

struct SuspendedPrompt {
  const char* name;
  bool atFinalPrompt;
};

void PrintTo(const SuspendedPrompt& prompt, std::ostream* out) { *out << prompt.name; }

class Suspension : public ::testing::TestWithParam<SuspendedPrompt> {};

// Ctrl+Z stops the program with the terminal given back as at exit, so the shell has its
// normal terminal; fg takes the terminal over again and the editor goes on key by key.
TEST_P(Suspension, SuspendKeyGivesTheTerminalBackAndFgTakesItAgain) {
  const SuspendedPrompt& prompt = GetParam();
  ScratchDirectory directory;
  const std::string path = directory.write("spec.txt", twoSpectra);
  PtyOptions options{.jobControl = true};
  if (prompt.atFinalPrompt) options.arguments = {path};
  PtySession session(options);
  ASSERT_TRUE(waitForKeyCycle(session, prompt.atFinalPrompt ? finalPrompt : fileNamePrompt));
  const std::size_t half = path.size() / 2;
  if (!prompt.atFinalPrompt) {
    session.type(path.substr(0, half) + "x");
    ASSERT_TRUE(waitUntilTaken(session, half + 1));
  }
  settle(session);

  session.type(suspendKey);
  ASSERT_EQ(session.waitUntilStopped(), SIGTSTP);
  SCOPED_TRACE(visibleBytes(session.output()));
  EXPECT_TRUE(session.output().ends_with(xtermEnd));
  expectTerminalAsBefore(session);

  // Taken over again as at the start: keypad transmit, then the screen measured again and the
  // cursor asked for.
  session.continueInForeground();
  ASSERT_TRUE(session.waitForOutput(std::string(xtermStart) + std::string(positionQuery), 2));
  const termios during = session.terminalModes();
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_NE(during.c_lflag & ISIG, 0u);
  if (!prompt.atFinalPrompt) {
    // The stray x goes with Backspace, which canonical input would not hand over as a key.
    session.type(std::string("\x7f") + path.substr(half) + "\r");
    ASSERT_TRUE(waitForKeyCycle(session, finalPrompt));
    EXPECT_NE(session.output().find(path + "\r\n" + twoSpectraOnTerminal), std::string::npos);
  }
  session.type("\r");
  const PtyExit exit = session.finish();
  EXPECT_TRUE(exit.exited);
  EXPECT_EQ(exit.exitStatus, 0);
  expectRestoredAtExit(session, exit);
}

INSTANTIATE_TEST_SUITE_P(Matrix, Suspension,
                         ::testing::Values(SuspendedPrompt{"AtTheFileNamePrompt", false},
                                           SuspendedPrompt{"AtTheFinalPrompt", true}),
                         [](const ::testing::TestParamInfo<SuspendedPrompt>& named) {
                           return named.param.name;
                         });

// While the job is stopped the shell writes its job line, runs a command and reads "fg". After
// fg the line being edited is drawn again below all that, prompt and text, and the editing,
// the report and the final prompt go on there, never over the shell's lines.
TEST(JobControl, AfterFgTheLineIsDrawnAgainBelowWhatTheShellWrote) {
  ScratchDirectory directory;
  directory.write("spec.txt", twoSpectra);
  PtySession session({.workingDirectory = directory.root(), .jobControl = true});
  ASSERT_TRUE(waitForKeyCycle(session, fileNamePrompt));
  session.type("spec");  // the start of spec.txt
  ASSERT_TRUE(waitUntilTaken(session, 4));
  session.type(suspendKey);
  ASSERT_EQ(session.waitUntilStopped(), SIGTSTP);
  session.writeAsAnotherProgram("\n[1]+  Stopped  specrange\n$ ls\nspec.txt\n$ fg\n");
  session.continueInForeground();
  ASSERT_TRUE(session.waitForOutput(std::string(fileNamePrompt) + "spec"))  // of spec.txt
      << visibleBytes(session.output());
  session.type(".txq\x7ft\r");
  ASSERT_TRUE(session.waitForOutput(finalPrompt)) << visibleBytes(session.output());
  session.type("\r");
  const PtyExit exit = session.finish();
  SCOPED_TRACE(visibleBytes(session.output()));

  std::vector<std::string> rows;
  for (const std::string& row : session.screen()) {
    rows.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
  }
  const std::vector<std::string> expected = {
      std::string(fileNamePrompt) + "spec",  // the start of spec.txt
      "[1]+  Stopped  specrange",
      "$ ls",
      "spec.txt",
      "$ fg",
      std::string(fileNamePrompt) + "spec.txt",
      "spec.txt",
      "SWL=4000.0 EWL=4010.0 INC=2.5",
      "Sample A",
      "Sample B",
      "ok?",
  };
  rows.resize(expected.size());
  EXPECT_EQ(rows, expected);
  EXPECT_TRUE(exit.exited);
  EXPECT_EQ(exit.exitStatus, 0);
  expectRestoredAtExit(session, exit);
}

// After Ctrl+Z and bg the job runs on in the background and does not take the terminal: its
// next read of the terminal stops it by SIGTTIN, as any background job's would, with the
// terminal still as the shell has it. fg then gives the editor the terminal again.
TEST(JobControl, SuspendedThenContinuedInTheBackgroundStopsAtItsNextRead) {
  ScratchDirectory directory;
  const std::string path = directory.write("spec.txt", twoSpectra);
  PtySession session({.jobControl = true});
  ASSERT_TRUE(waitForKeyCycle(session, fileNamePrompt));
  session.type(path.substr(0, 3));
  ASSERT_TRUE(waitUntilTaken(session, 3));
  settle(session);
  session.type(suspendKey);
  ASSERT_EQ(session.waitUntilStopped(), SIGTSTP);
  const std::size_t stoppedAt = session.output().size();

  session.continueInBackground();
  EXPECT_EQ(session.waitUntilStopped(), SIGTTIN);
  EXPECT_EQ(visibleBytes(session.output().substr(stoppedAt)), "");
  expectTerminalAsBefore(session);

  session.continueInForeground();
  ASSERT_TRUE(session.waitForOutput(std::string(xtermStart) + std::string(positionQuery), 2));
  session.type(path.substr(3) + "\r");
  ASSERT_TRUE(waitForKeyCycle(session, finalPrompt)) << visibleBytes(session.output());
  EXPECT_NE(session.output().find(path + "\r\n" + twoSpectraOnTerminal), std::string::npos);
  session.type("\r");
  const PtyExit exit = session.finish();
  EXPECT_EQ(exit.exitStatus, 0);
  expectRestoredAtExit(session, exit);
}

// specrange file &: the takeover stays inactive, the report is written from the background,
// and the final prompt's read stops the job by SIGTTIN; after fg the line is read in the
// terminal's own canonical mode. The settings are never touched and nothing is sent.
TEST(JobControl, StartedInTheBackgroundLeavesTheTerminalAloneAndStopsAtItsRead) {
  ScratchDirectory directory;
  const std::string path = directory.write("spec.txt", twoSpectra);
  PtySession session({.arguments = {path}, .foreground = false, .jobControl = true});
  EXPECT_EQ(session.waitUntilStopped(), SIGTTIN);
  EXPECT_EQ(session.output(), path + "\r\n" + twoSpectraOnTerminal + std::string(finalPrompt));
  expectTerminalAsBefore(session);

  session.continueInForeground();
  session.type("\r");
  const PtyExit exit = session.finish();
  EXPECT_EQ(exit.exitStatus, 0);
  EXPECT_EQ(session.output().find('\x1b'), std::string::npos) << visibleBytes(session.output());
  expectRestoredAtExit(session, exit);
}

// A job stopped by SIGSTOP keeps the terminal as the takeover set it, and the shell has taken
// the terminal back. A shell's kill of the stopped job sends SIGTERM and then SIGCONT: the
// handler then runs in a background process group, where a plain change of the settings would
// be stopped by SIGTTOU. The settings must still be put back and the job end by SIGTERM.
TEST(JobControl, TerminatingSignalToAStoppedJobStillRestoresFromTheBackground) {
  ScratchDirectory directory;
  const std::string path = directory.write("spec.txt", twoSpectra);
  PtySession session({.arguments = {path}, .jobControl = true});
  ASSERT_TRUE(waitForKeyCycle(session, finalPrompt));
  session.sendSignal(SIGSTOP);
  ASSERT_EQ(session.waitUntilStopped(), SIGSTOP);

  session.sendSignal(SIGTERM);
  session.continueInBackground();
  const PtyExit exit = session.finish();
  EXPECT_FALSE(exit.exited);
  EXPECT_EQ(exit.signalNumber, SIGTERM);
  expectRestoredAtExit(session, exit);
}

}  // namespace
}  // namespace specrange::test
