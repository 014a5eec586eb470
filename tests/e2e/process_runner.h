#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "support/scratch_directory.h"

namespace specrange::test {

// Runs the built specrange binary with its standard streams on pipes (or with standard input
// from /dev/null, a file or closed), and collects everything it writes. A run that has not ended
// by its timeout is taken for a hang: the program is killed and the test fails with what it had
// written by then.
struct RunOptions {
  std::vector<std::string> arguments;
  std::string standardInput;              // written to a pipe, then the pipe is closed
  std::string standardInputPath;          // when set: standard input opened from this path
  bool closeStandardInput = false;        // run with descriptor 0 closed
  std::string standardOutputPath;         // when set: standard output opened for writing here
  bool closeStandardOutput = false;       // run with descriptor 1 closed
  bool standardOutputReaderGone = false;  // standard output a pipe that nobody reads any more
  std::vector<std::string> environment;   // replaces the environment when not empty
  std::string workingDirectory;
  bool asUnprivilegedUser = false;  // when run as root: drop to uid/gid 65534 first,
                                    // running a copy of the binary others may run
  // Far beyond any real run, also under ThreadSanitizer with every core busy.
  std::chrono::milliseconds timeout = std::chrono::seconds(60);
};

struct RunResult {
  std::string standardOutput;
  std::string standardError;
  int exitStatus = -1;   // valid when exited
  int signalNumber = 0;  // nonzero when ended by a signal
  bool exited = false;
  bool timedOut = false;  // killed at the timeout; the test has been failed
};

RunResult runSpecrange(const RunOptions& options);

// Whether a run with asUnprivilegedUser can be made: as root, the binary is run from a copy in a
// folder everybody may enter, which a private TMPDIR rules out; a test skips with that reason.
bool unprivilegedRunsPossible();

}  // namespace specrange::test
