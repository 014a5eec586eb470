#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <termios.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

#include "e2e/process_runner.h"
#include "e2e/pty_harness.h"
#include "e2e/terminal_bytes.h"

namespace specrange::test {
namespace {

constexpr std::string_view nameLine = "spec.txt\r\n";  // the pty shows LF as CR LF

// Descriptions that the system's database lacks, compiled once for the whole suite.
class Terminfo {
 public:
  static const std::string& directory() {
    static Terminfo instance;
    return instance.directory_.root();
  }

 private:
  Terminfo() {
    const std::string source = directory_.write("extra.src",
                                                "console|console named exactly,\n\tuse=linux,\n"
                                                "Linux|linux with a capital letter,\n\tuse=linux,\n"
                                                "noam|a terminal without automatic margins,\n"
                                                "\tcols#80, lines#24, cup=\\E[%i%p1%d;%p2%dH,\n"
                                                "\tsmkx=\\E[?1h\\E=, rmkx=\\E[?1l\\E>,\n");
    const std::string command = "tic -o '" + directory_.root() + "' '" + source + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "tic could not compile " << source;
  }
  ScratchDirectory directory_;
};

PtyOptions onTerminal(std::optional<std::string> term) {
  PtyOptions options;
  options.arguments = {"spec.txt"};
  options.term = std::move(term);
  options.environment = {"TERMINFO=" + Terminfo::directory()};
  return options;
}

// A name with an 8-bit byte: once it is echoed, where the cursor stands is the terminal's to
// tell (several such bytes may make one cell), so the final prompt's editor asks for it. That
// is the run's second position query, made while the background thread may wait for the lock.
PtyOptions withASecondQuery(PtyOptions options) {
  options.arguments = {
      "sp\xc3\xa9"
      "c.txt"};
  return options;
}

// The final prompt waits for Enter: typed ahead, it is there when the prompt reads keys.
PtyExit runThrough(PtySession& session, bool takenOver) {
  if (takenOver) {
    EXPECT_TRUE(session.waitForOutput(positionQuery));
  }
  session.type("\r");
  return session.finish();
}

void expectSettingsPutBack(const PtySession& session, const PtyExit& exit) {
  EXPECT_EQ(exit.settingsAfter, session.settingsBefore());
  EXPECT_EQ(exit.statusFlagsAfter, session.statusFlagsBefore());
}

struct Sequences {
  std::string term;
  std::string start;  // everything the takeover sends before the first console write
  std::string end;    // everything it sends at exit
};

void PrintTo(const Sequences& sequences, std::ostream* out) { *out << sequences.term; }

class StartAndEnd : public ::testing::TestWithParam<Sequences> {};

TEST_P(StartAndEnd, TakeoverSendsItsSequencesAndPutsEverythingBack) {
  const Sequences& expected = GetParam();
  PtySession session(onTerminal(expected.term));
  const PtyExit exit = runThrough(session, true);
  const std::string& output = session.output();
  SCOPED_TRACE(visibleBytes(output));

  // The console's first line needs no query of its own: the position learned at the start
  // still holds.
  const std::string beginning = expected.start + std::string(nameLine);
  EXPECT_TRUE(output.starts_with(beginning));
  EXPECT_GE(output.size(), beginning.size() + expected.end.size());
  EXPECT_TRUE(output.ends_with(expected.end));
  EXPECT_TRUE(exit.exited);
  EXPECT_EQ(exit.exitStatus, 0);
  expectSettingsPutBack(session, exit);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, StartAndEnd,
    ::testing::Values(Sequences{"xterm", std::string(xtermStart) + "\x1b[6n",
                                std::string(xtermEnd)},
                      // The Linux console kind switches the font character set in and out; the
                      // description has no "ks" or "ke".
                      Sequences{"linux", "\x1b(U\x1b[6n", "\x1b(B\x1b[m\x0f\x1b[?25h\x1b[?0c"},
                      Sequences{"console", "\x1b(U\x1b[6n", "\x1b(B\x1b[m\x0f\x1b[?25h\x1b[?0c"},
                      Sequences{"Linux", "\x1b[6n", "\x1b[m\x0f\x1b[?25h\x1b[?0c"},
                      // vt100's "me" asks for 2 ms of padding, which tputs sends as 8 pad bytes
                      // (NUL) at the pty's 38400 baud; it has no "ve".
                      Sequences{"vt100", "\x1b[?1h\x1b=\x1b[6n",
                                std::string("\x1b[0m") + std::string(8, '\0') + "\x1b[?1l\x1b>"},
                      // Automatic margins and nothing else: the queries are all it gets.
                      Sequences{"dumb", "\x1b[6n", ""}),
    [](const ::testing::TestParamInfo<Sequences>& named) { return named.param.term; });

struct Inactive {
  std::string name;
  PtyOptions options;
};

void PrintTo(const Inactive& inactive, std::ostream* out) { *out << inactive.name; }

class InactiveTakeover : public ::testing::TestWithParam<Inactive> {};

TEST_P(InactiveTakeover, SendsNothingAndChangesNothing) {
  ScratchDirectory directory;
  PtyOptions options = GetParam().options;
  if (options.standardInputPath == "empty") {
    options.standardInputPath = directory.write("empty.txt", "");
  }
  if (options.standardOutputPath == "file") options.standardOutputPath = directory.root() + "/out";
  PtySession session(options);
  const PtyExit exit = runThrough(session, false);
  std::string written = session.output();
  if (!options.standardOutputPath.empty()) {
    std::ifstream file(options.standardOutputPath, std::ios::binary);
    written = std::string(std::istreambuf_iterator<char>(file), {});
    EXPECT_TRUE(written.starts_with("spec.txt\n")) << visibleBytes(written);
  }
  SCOPED_TRACE(visibleBytes(written));

  EXPECT_NE(written.find("spec.txt"), std::string::npos);
  EXPECT_EQ(session.output().find('\x1b'), std::string::npos);
  EXPECT_EQ(written.find('\x1b'), std::string::npos);
  EXPECT_TRUE(exit.exited);
  EXPECT_EQ(exit.exitStatus, 0);
  expectSettingsPutBack(session, exit);
}

PtyOptions with(std::optional<std::string> term, void (*change)(PtyOptions&) = nullptr) {
  PtyOptions options = onTerminal(std::move(term));
  if (change != nullptr) change(options);
  return options;
}

INSTANTIATE_TEST_SUITE_P(
    FailureConditions, InactiveTakeover,
    ::testing::Values(Inactive{"TermUnset", with(std::nullopt)},
                      Inactive{"DescriptionNotFound", with("no-such-terminal")},
                      Inactive{"NoAutomaticMargins", with("noam")},
                      Inactive{"OutputNotTerminal",
                               with("xterm", [](PtyOptions& o) { o.standardOutputPath = "file"; })},
                      Inactive{"InputNotTerminal",
                               with("xterm", [](PtyOptions& o) { o.standardInputPath = "empty"; })},
                      Inactive{"NoControllingTerminal",
                               with("xterm", [](PtyOptions& o) { o.controllingTerminal = false; })},
                      Inactive{"Background",
                               with("xterm", [](PtyOptions& o) { o.foreground = false; })}),
    [](const ::testing::TestParamInfo<Inactive>& named) { return named.param.name; });

// The control bytes that a Linux console would act on reach it as UTF-8 private-use glyphs.
std::string glyph(unsigned char byte) {
  return std::string("\x1b%G\xef\x80") + static_cast<char>(byte + 0x80) + "\x1b%@";
}

TEST(ConsoleTranslation, ControlBytesOfAnEchoedLineBecomeGlyphs) {
  PtyOptions options = onTerminal("xterm");
  options.arguments = {
      "A\bB\fC\x0e"
      "D\x0f"
      "E\x1b"
      "F\x07\t\r\x80\xff"};
  PtySession session(options);
  const PtyExit exit = runThrough(session, true);

  const std::string echo = "A" + glyph(0x08) + "B" + glyph(0x0C) + "C" + glyph(0x0E) + "D" +
                           glyph(0x0F) + "E" + glyph(0x1B) + "F\x07\t\r\x80\xff\r\n";
  EXPECT_NE(session.output().find(echo), std::string::npos) << visibleBytes(session.output());
  EXPECT_EQ(exit.exitStatus, 0);
}

TEST(ConsoleTranslation, NulInATitleLineBecomesASpace) {
  ScratchDirectory directory;
  PtyOptions options = onTerminal("xterm");
  options.arguments = {
      directory.write("title.txt", std::string("2\n1 1\n0.5\n4000.0\n2.5\nT") + '\0' + "x\by\n")};
  PtySession session(options);
  const PtyExit exit = runThrough(session, true);
  ASSERT_NE(session.output().find("SWL=4000.0"), std::string::npos)
      << visibleBytes(session.output());
  EXPECT_NE(session.output().find("T x" + glyph(0x08) + "y\r\n"), std::string::npos)
      << visibleBytes(session.output());
  EXPECT_EQ(exit.exitStatus, 0);
}

termios fromSttyForm(const std::string& form) {
  termios settings{};
  unsigned long flags[4] = {};
  std::sscanf(form.c_str(), "%lx:%lx:%lx:%lx", &flags[0], &flags[1], &flags[2], &flags[3]);
  settings.c_iflag = static_cast<tcflag_t>(flags[0]);
  settings.c_oflag = static_cast<tcflag_t>(flags[1]);
  settings.c_cflag = static_cast<tcflag_t>(flags[2]);
  settings.c_lflag = static_cast<tcflag_t>(flags[3]);
  std::istringstream characters(form);
  std::string field;
  for (int i = 0; i < 4; ++i) std::getline(characters, field, ':');
  for (cc_t& character : settings.c_cc) {
    if (!std::getline(characters, field, ':')) break;
    character = static_cast<cc_t>(std::stoul(field, nullptr, 16));
  }
  return settings;
}

TEST(TakenOver, KeysComeOneByOneUnechoedAndStandardInputStillBlocks) {
  PtyOptions options = withASecondQuery(onTerminal("xterm"));
  options.holdRepliesFromQuery = 2;  // the second query is left waiting
  PtySession session(options);
  ASSERT_TRUE(session.waitForOutput(positionQuery, 2));

  const termios during = fromSttyForm(session.terminalSettings());
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_NE(during.c_lflag & ISIG, 0u);  // the interrupt character still interrupts
  EXPECT_NE(during.c_iflag & BRKINT, 0u);
  EXPECT_EQ(during.c_iflag & (IGNBRK | IXON | IXOFF), 0u);
  EXPECT_NE(during.c_oflag & OPOST, 0u);
  EXPECT_EQ(during.c_cc[VMIN], 1);
  EXPECT_EQ(during.c_cc[VTIME], 0);
  // Only the program's own opening of /dev/tty stops blocking, not the one it shares.
  EXPECT_EQ(session.statusFlags(), session.statusFlagsBefore());
  EXPECT_EQ(session.statusFlags() & O_NONBLOCK, 0);

  session.releaseHeldReplies();
  session.type("\r");
  const PtyExit exit = session.finish();
  EXPECT_EQ(exit.exitStatus, 0);
  expectSettingsPutBack(session, exit);
}

// True once the signal is no longer pending for the process: its handler has been entered.
bool signalTaken(pid_t pid, int signalNumber) {
  const unsigned long bit = 1UL << (signalNumber - 1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    unsigned long pending = 0;
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("SigPnd:") || line.starts_with("ShdPnd:")) {
        pending |= std::stoul(line.substr(7), nullptr, 16);
      }
    }
    if ((pending & bit) == 0) return true;
  }
  return false;
}

TEST(TakenOver, WindowChangeDuringAQueryIsOnlyNoted) {
  PtyOptions options = withASecondQuery(onTerminal("xterm"));
  options.holdRepliesFromQuery = 2;
  PtySession session(options);
  ASSERT_TRUE(session.waitForOutput(positionQuery, 2));
  const std::size_t blockedAt = session.output().size();

  session.resize(30, 100);
  ASSERT_TRUE(signalTaken(session.pid(), SIGWINCH));
  session.releaseHeldReplies();
  session.type("\r");
  const PtyExit exit = session.finish();

  // Measuring would have sent a size or position query of its own inside the handler, while
  // the second query waited for its answer; the answer is used first (a placement there).
  const std::string after = session.output().substr(blockedAt);
  EXPECT_FALSE(after.starts_with(positionQuery)) << visibleBytes(session.output());
  EXPECT_FALSE(after.starts_with("\x1b[18t")) << visibleBytes(session.output());
  EXPECT_TRUE(after.starts_with("\x1b[")) << visibleBytes(session.output());
  EXPECT_EQ(exit.exitStatus, 0);
  expectSettingsPutBack(session, exit);
}

// A window of 0 rows or 0 columns is a size that nobody knows (a serial line, a bare pty): the
// terminal is asked, and without an answer of its own the screen counts as 25 x 80. Either way
// the text rows match the height, so the exit leaves the screen as it is.
TEST(TakenOver, WindowOfNoSizeIsAskedForAndTheScreenIsLeftAloneAtExit) {
  struct Case {
    const char* name;
    unsigned short rows;
    unsigned short columns;
    bool windowSizeUnknown;  // the terminal itself knows rows x columns
  };
  const Case cases[] = {
      {"no size anywhere", 0, 0, false},
      {"the terminal knows it", 30, 100, true},
      {"no rows", 0, 80, false},
      {"no columns", 24, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyOptions options = onTerminal("xterm");
    options.rows = c.rows;
    options.columns = c.columns;
    options.windowSizeUnknown = c.windowSizeUnknown;
    PtySession session(options);
    const PtyExit exit = runThrough(session, true);
    const std::string& output = session.output();
    SCOPED_TRACE(visibleBytes(output));

    EXPECT_TRUE(output.starts_with(std::string(xtermStart) + "\x1b[18t\x1b[6n"));
    EXPECT_EQ(output.find("\x1b[2J"), std::string::npos);
    EXPECT_TRUE(output.ends_with("\r\n" + std::string(xtermEnd)));
    EXPECT_TRUE(exit.exited);
    EXPECT_EQ(exit.exitStatus, 0);
    expectSettingsPutBack(session, exit);
  }
}

// The settings are changed and the process is told to end before it does anything else: the
// signal must still find them recorded and put them back.
TEST(TakenOver, TerminatingSignalRightAfterTheSettingsChangeStillRestoresThem) {
  PtyOptions options = onTerminal("xterm");
  options.environment.push_back("LD_PRELOAD=" SETTINGS_HOLD_SHIM);
  options.environment.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  PtySession session(options);
  ASSERT_TRUE(session.waitForOutput("[held]"));
  session.sendSignal(SIGTERM);
  const PtyExit exit = session.finish();
  SCOPED_TRACE(visibleBytes(session.output()));

  EXPECT_FALSE(exit.timedOut);
  EXPECT_FALSE(exit.exited);
  EXPECT_EQ(exit.signalNumber, SIGTERM);
  expectSettingsPutBack(session, exit);
}

struct Interruption {
  std::string name;
  int signalNumber;
  std::string typed;  // sent as keys instead of a signal when not empty
  int stalledQuery;   // 2: the final prompt's query, which holds the takeover lock
};

void PrintTo(const Interruption& interruption, std::ostream* out) { *out << interruption.name; }

// True once one of the program's threads waits for a lock (in the futex system call); false
// when none does before the safety timeout.
bool someThreadWaitsForALock(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
      std::ifstream call(task.path() / "syscall");
      long number = -1;
      if (call >> number && number == SYS_futex) return true;
    }
  }
  return false;
}

class TerminatingSignal : public ::testing::TestWithParam<Interruption> {};

TEST_P(TerminatingSignal, RestoresTheTerminalAndEndsByTheSignal) {
  const Interruption& interruption = GetParam();
  PtyOptions options = withASecondQuery(onTerminal("xterm"));
  options.holdRepliesFromQuery = interruption.stalledQuery;
  PtySession session(options);
  ASSERT_TRUE(session.waitForOutput(positionQuery, interruption.stalledQuery));
  // The worst moment: the background thread is stuck on the lock that the query holds.
  if (interruption.stalledQuery == 2) {
    ASSERT_TRUE(someThreadWaitsForALock(session.pid()));
  }
  const std::size_t blockedAt = session.output().size();
  SCOPED_TRACE(visibleBytes(session.output()));

  if (interruption.typed.empty()) {
    session.sendSignal(interruption.signalNumber);
  } else {
    session.type(interruption.typed);
  }
  // The reply comes once the signal is there: either the query takes it before the signal's
  // handler runs, or the handler reads it (a fence first) before it gives the terminal back.
  session.releaseHeldReplies();
  const PtyExit exit = session.finish();

  EXPECT_FALSE(exit.timedOut);
  EXPECT_FALSE(exit.exited);
  EXPECT_EQ(exit.signalNumber, interruption.signalNumber);
  // Fences: the query's own, when its reply has not come within a second, and the handler's.
  std::string after = session.output().substr(blockedAt);
  while (after.starts_with("\x1b[5n")) after.erase(0, 4);
  EXPECT_EQ(visibleBytes(after), visibleBytes(xtermEnd));
  EXPECT_EQ(visibleBytes(exit.leftInInput), "");
  EXPECT_EQ(visibleBytes(exit.echoedAfterExit), "");
  expectSettingsPutBack(session, exit);
}

INSTANTIATE_TEST_SUITE_P(
    Guarded, TerminatingSignal,
    ::testing::Values(Interruption{"Interrupt", SIGINT, "", 2},
                      Interruption{"Terminate", SIGTERM, "", 2},
                      Interruption{"Quit", SIGQUIT, "", 2}, Interruption{"Abort", SIGABRT, "", 2},
                      Interruption{"SegmentationFault", SIGSEGV, "", 2},
                      Interruption{"FloatingPointError", SIGFPE, "", 2},
                      Interruption{"IllegalInstruction", SIGILL, "", 2},
                      Interruption{"InterruptCharacterTyped", SIGINT, "\x03", 2},
                      Interruption{"TerminateDuringTheFirstQuery", SIGTERM, "", 1}),
    [](const ::testing::TestParamInfo<Interruption>& named) { return named.param.name; });

}  // namespace
}  // namespace specrange::test
