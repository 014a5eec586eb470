#include <gtest/gtest.h>

#include "e2e/process_runner.h"

namespace specrange::testing {
namespace {

TEST(RedirectedReport, MissingFileNamedOnCommandLine) {
  TemporaryDirectory directory;
  const RunResult run = runSpecrange({.arguments = {directory.path() + "/missing.txt"}});
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.standardOutput,
            directory.path() + "/missing.txt\nSWL=   0.0 EWL=   0.0 INC=0.0\n");
}

}  // namespace
}  // namespace specrange::testing
