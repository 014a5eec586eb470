// The runner's bound on a run: a program that never ends is killed at the timeout, and the test
// that ran it fails with what the program had written, instead of hanging the suite.
#include "e2e/process_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest-spi.h>

#include <string>

#include "e2e/pty_harness.h"

namespace specrange::test {
namespace {

// Standard input is a FIFO whose writer, this test, never writes: the final prompt's read waits
// for ever once the report is out.
TEST(ProcessRunner, KillsARunStillGoingAtItsTimeoutAndFailsTheTestWithItsOutput) {
  ScratchDirectory directory;
  directory.write("spec.txt", "1 601 400.0 0.5\n");
  const std::string fifo = directory.path("input");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);

  ::testing::TestPartResultArray failures;
  RunResult run;
  {
    const ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    run = runSpecrange({.arguments = {"spec.txt"},
                        .standardInputPath = fifo,
                        .workingDirectory = directory.root(),
                        .timeout = std::chrono::milliseconds(500)});
  }
  close(writer);

  EXPECT_TRUE(run.timedOut);
  EXPECT_EQ(run.signalNumber, SIGKILL);
  // However far it got in the time, the output is the start of the report.
  const std::string report = "spec.txt\nSWL= 400.0 EWL= 700.0 INC=0.5\n";
  EXPECT_EQ(run.standardOutput, report.substr(0, run.standardOutput.size()));
  ASSERT_EQ(failures.size(), 1);
  EXPECT_EQ(failures.GetTestPartResult(0).type(), ::testing::TestPartResult::kNonFatalFailure);
  const std::string message = failures.GetTestPartResult(0).message();
  EXPECT_NE(message.find("specrange 'spec.txt' was still running after 500 ms"), std::string::npos)
      << message;
  EXPECT_NE(message.find('"' + visibleBytes(run.standardOutput) + '"'), std::string::npos)
      << message;
}

}  // namespace
}  // namespace specrange::test
