// Prompted entry and the line editor on a pseudo-terminal: the prompts, an edited answer, the
// report that follows from it, the final prompt, the interrupt key, the system calls of a wait, and
// a terminal that is not taken over.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/process_runner.h"
#include "e2e/pty_harness.h"
#include "e2e/terminal_bytes.h"

namespace specrange::test {
namespace {

std::string afterPrompt(const std::string& output, std::string_view prompt) {
  const std::size_t at = output.find(prompt);
  return at == std::string::npos ? std::string() : output.substr(at + prompt.size());
}

void expectRestoredAfter(const PtySession& session, const PtyExit& exit) {
  EXPECT_FALSE(exit.timedOut);
  EXPECT_EQ(exit.settingsAfter, session.settingsBefore());
  EXPECT_EQ(exit.statusFlagsAfter, session.statusFlagsBefore());
}

TEST(EditorOnTerminal, EditedNameGivesTheReportAndTheFinalPromptWaitsForEnter) {
  ScratchDirectory directory;
  const std::string path = directory.write("spec.txt", twoSpectra);
  PtySession session({});
  ASSERT_TRUE(session.waitForOutput(fileNamePrompt));

  // The name with its last byte mistyped and deleted, a stray byte removed with Delete after
  // Home, and the cursor walked back and forth over it.
  const std::string stem = path.substr(0, path.size() - 1);
  session.type("#" + stem + "x");
  session.type(backspaceKey);
  session.type(std::string(homeKey) + std::string(deleteKey));
  session.type(std::string(leftKey) + std::string(rightKey) + std::string(rightKey));
  session.type(std::string(endKey) + path.substr(path.size() - 1));
  session.type("\r");
  ASSERT_TRUE(session.waitForOutput(finalPrompt)) << session.output();
  EXPECT_NE(session.output().find(path + "\r\n" + twoSpectraOnTerminal + std::string(finalPrompt)),
            std::string::npos)
      << session.output();

  // A key other than Enter is edited into the answer, and the prompt goes on waiting.
  const int tildes = occurrences(session.output(), "~");
  session.type("~");
  EXPECT_TRUE(session.waitForOutput("~", tildes + 1));
  session.type("\r");
  const PtyExit exit = session.finish();
  EXPECT_TRUE(exit.exited);
  EXPECT_EQ(exit.exitStatus, 0);
  expectRestoredAfter(session, exit);
}

TEST(EditorOnTerminal, EmptyAnswerEndsAtOnceWithoutAnyReport) {
  PtySession session({});
  ASSERT_TRUE(session.waitForOutput(fileNamePrompt));
  session.type("\r");
  const PtyExit exit = session.finish();
  EXPECT_TRUE(exit.exited);
  EXPECT_EQ(exit.exitStatus, 0);
  const std::string after = afterPrompt(session.output(), fileNamePrompt);
  EXPECT_EQ(after.find("SWL="), std::string::npos) << after;
  EXPECT_EQ(after.find(finalPrompt), std::string::npos) << after;
  expectRestoredAfter(session, exit);
}

TEST(EditorOnTerminal, FieldsAfterAMissingFilesNameMakeTheHeader) {
  struct Case {
    std::string rest;
    std::string report;
  };
  const Case cases[] = {
      {",1,2", "SWL=   0.0 EWL=   0.0 INC=0.0\r\n"},  // flag 1, M 2, nothing more
      {",1,3,4000,2.5", "SWL=4000.0 EWL=4005.0 INC=2.5\r\n"},
  };
  ScratchDirectory directory;
  const std::string missing = directory.root() + "/spec.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rest);
    PtySession session({});
    ASSERT_TRUE(session.waitForOutput(fileNamePrompt));
    session.type(missing + c.rest + "\r");
    ASSERT_TRUE(session.waitForOutput(finalPrompt)) << session.output();
    // The short layout has no title lines: the final prompt follows the report at once.
    EXPECT_NE(session.output().find(missing + "\r\n" + c.report + std::string(finalPrompt)),
              std::string::npos)
        << session.output();
    session.type("\r");
    const PtyExit exit = session.finish();
    EXPECT_EQ(exit.exitStatus, 0);
  }
}

TEST(EditorOnTerminal, InterruptKeyAtEitherPromptEndsBySigintWithTheTerminalRestored) {
  ScratchDirectory directory;
  const std::string path = directory.write("spec.txt", twoSpectra);
  struct Case {
    std::vector<std::string> arguments;
    std::string_view prompt;
  };
  const Case cases[] = {{{}, fileNamePrompt}, {{path}, finalPrompt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prompt);
    PtySession session({.arguments = c.arguments});
    ASSERT_TRUE(session.waitForOutput(c.prompt));
    session.type("abc");
    session.type(interruptKey);
    const PtyExit exit = session.finish();
    EXPECT_FALSE(exit.exited);
    EXPECT_EQ(exit.signalNumber, SIGINT);
    expectRestoredAfter(session, exit);
  }
}

// The system calls a process makes while strace follows it for a fixed wait; `attached` false
// (with strace's words) where strace is missing or may not trace here. strace is stopped before
// the process goes on, so that nothing of it is left for the sanitizers' exit checks to meet.
struct TracedCalls {
  bool attached = false;
  std::string failure;
  int calls = 0;
};

TracedCalls traceSystemCalls(pid_t pid, std::chrono::milliseconds wait) {
  TracedCalls traced;
  ScratchDirectory directory;
  const std::string log = directory.path("calls.txt");
  int messages[2];
  if (pipe2(messages, O_CLOEXEC) != 0) return {false, "no pipe", 0};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, messages[1], STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const std::string target = std::to_string(pid);
  std::vector<std::string> words = {"strace", "-p", target, "-o", log};
  std::vector<char*> arguments;
  for (std::string& word : words) arguments.push_back(word.data());
  arguments.push_back(nullptr);
  pid_t tracer = -1;
  const int spawned = posix_spawnp(&tracer, "strace", &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(messages[1]);
  if (spawned != 0) {
    close(messages[0]);
    return {false, "strace is not installed", 0};
  }
  // strace says "attached" once the process is traced; it ends at once when it may not trace.
  std::string said;
  char buffer[256];
  pollfd readable{messages[0], POLLIN, 0};
  while (said.find("attached") == std::string::npos && poll(&readable, 1, 20000) > 0) {
    const ssize_t got = read(messages[0], buffer, sizeof buffer);
    if (got <= 0) break;
    said.append(buffer, static_cast<std::size_t>(got));
  }
  traced.attached = said.find("attached") != std::string::npos;
  if (traced.attached) std::this_thread::sleep_for(wait);
  kill(tracer, SIGINT);  // strace detaches and ends
  int status = 0;
  waitpid(tracer, &status, 0);
  close(messages[0]);
  if (!traced.attached) {
    traced.failure = said;
    return traced;
  }
  std::ifstream calls(log);
  for (std::string line; std::getline(calls, line);) ++traced.calls;
  return traced;
}

// The editor sleeps in poll between its looks at the terminal, one every 25 ms, and makes a few
// system calls per look: some 500 in the wait, whatever the machine's speed or load (slower only
// means fewer). A busy wait calls the kernel as fast as the machine lets it, which even with
// strace stopping it at every call and every core busy is tens of thousands in the wait. The
// bound leaves the idle wait four times its count, for a wait stretched by a loaded machine.
TEST(EditorOnTerminal, WaitingAtThePromptDoesNotBusyWait) {
  constexpr auto wait = std::chrono::seconds(2);
  PtySession session({});
  ASSERT_TRUE(session.waitForOutput(fileNamePrompt));
  // The harness answers queries only while it plays the terminal, so the editor has to be
  // waiting for a key before the count starts: its start ends by showing the cursor.
  ASSERT_TRUE(session.waitForOutput(std::string(fileNamePrompt) + "\x1b[1;34H\x1b[1;34H\x1b[?25l"
                                                                  "\x1b[1;34H\x1b[?12l\x1b[?25h"))
      << session.output();
  const TracedCalls traced = traceSystemCalls(session.pid(), wait);
  session.type("\r");
  const PtyExit exit = session.finish();
  ASSERT_TRUE(exit.exited);
  if (!traced.attached) GTEST_SKIP() << "strace cannot follow the program: " << traced.failure;
  std::cout << "System calls while waiting " << wait.count() << " s at the prompt: " << traced.calls
            << "\n";
  RecordProperty("systemCallsWhileWaiting", traced.calls);
  EXPECT_GT(traced.calls, 10) << "strace saw none of the editor's looks at the terminal";
  EXPECT_LT(traced.calls, 2000);
}

// Without TERM the terminal is not taken over: the prompt is still written, and the line is
// read as the terminal's canonical mode delivers it, with its own echo and erase key.
TEST(EditorWithoutTakeover, ReadsTheLineInTheTerminalsOwnLineEditing) {
  ScratchDirectory directory;
  const std::string path = directory.write("spec.txt", twoSpectra);
  PtySession session({.term = std::nullopt});
  ASSERT_TRUE(session.waitForOutput(fileNamePrompt));
  session.type(path + "x" + std::string(backspaceKey) + "\r");
  ASSERT_TRUE(session.waitForOutput(finalPrompt)) << session.output();
  EXPECT_NE(session.output().find(path + "\r\n" + twoSpectraOnTerminal + std::string(finalPrompt)),
            std::string::npos)
      << session.output();
  EXPECT_EQ(session.output().find("\x1b["), std::string::npos) << "a control sequence was sent";
  session.type("\r");
  const PtyExit exit = session.finish();
  EXPECT_EQ(exit.exitStatus, 0);
  expectRestoredAfter(session, exit);
}

TEST(EditorWithoutTakeover, EndOfInputOnAnEmptyLineIsAnEmptyAnswer) {
  PtySession session({.term = std::nullopt});
  ASSERT_TRUE(session.waitForOutput(fileNamePrompt));
  session.type(endOfInputKey);
  const PtyExit exit = session.finish();
  EXPECT_TRUE(exit.exited);
  EXPECT_EQ(exit.exitStatus, 0);
  EXPECT_EQ(afterPrompt(session.output(), fileNamePrompt), "\r\n");
}

// Standard output to a file: the prompts land in the file as they stand, and the answers are
// still typed on the terminal.
TEST(EditorWithoutTakeover, PromptsGoToRedirectedOutputWhileTheTerminalIsRead) {
  ScratchDirectory directory;
  const std::string path = directory.write("spec.txt", twoSpectra);
  const std::string outputPath = directory.root() + "/output.txt";
  PtySession session({.standardOutputPath = outputPath});
  session.type(path + "\r");
  session.type("\r");
  const PtyExit exit = session.finish();
  EXPECT_EQ(exit.exitStatus, 0);
  std::ifstream written(outputPath, std::ios::binary);
  std::stringstream contents;
  contents << written.rdbuf();
  EXPECT_EQ(contents.str(), std::string(fileNamePrompt) + "\n" + path +
                                "\nSWL=4000.0 EWL=4010.0 INC=2.5\nSample A\nSample B\n" +
                                std::string(finalPrompt) + "\n");
  expectRestoredAfter(session, exit);
}

}  // namespace
}  // namespace specrange::test
