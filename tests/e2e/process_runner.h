#pragma once

#include <string>
#include <vector>

namespace specrange::test {

// Runs the built specrange binary with its standard streams on pipes (or with standard input
// from /dev/null, a file or closed), and collects everything it writes.
struct RunOptions {
  std::vector<std::string> arguments;
  std::string standardInput;                // written to a pipe, then the pipe is closed
  std::string standardInputPath;            // when set: standard input opened from this path
  bool closeStandardInput = false;          // run with descriptor 0 closed
  std::vector<std::string> environment;     // replaces the environment when not empty
  std::string workingDirectory;
};

struct RunResult {
  std::string standardOutput;
  std::string standardError;
  int exitStatus = -1;   // valid when exited
  int signalNumber = 0;  // nonzero when ended by a signal
  bool exited = false;
};

RunResult runSpecrange(const RunOptions& options);

// A fresh directory for a test's fixture files, removed at destruction.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::string& path() const { return path_; }
  // Writes bytes to a file in the directory and gives its full path.
  std::string write(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_;
};

}  // namespace specrange::test
