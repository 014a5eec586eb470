#include "e2e/process_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "e2e/pty_harness.h"

extern char** environ;

namespace specrange::test {
namespace {

using Clock = std::chrono::steady_clock;

void drainInto(int descriptor, std::string& target, bool& open) {
  char buffer[65536];
  const ssize_t count = read(descriptor, buffer, sizeof buffer);
  if (count > 0) {
    target.append(buffer, static_cast<std::size_t>(count));
  } else if (count == 0 || errno != EINTR) {
    open = false;
  }
}

// What is left of the run's time, for poll: at least 0, at most what an int holds.
int millisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<decltype(left)>(left, 0, 1 << 30));
}

// Waits for the child to end, until the deadline; false when it is still running then. The
// child has usually ended already, since its output pipes have closed, but it may close them
// and go on.
bool reapBy(pid_t child, Clock::time_point deadline, int& status) {
  for (;;) {
    const pid_t reaped = waitpid(child, &status, WNOHANG);
    if (reaped == child) return true;
    if (reaped < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
    if (Clock::now() >= deadline) return false;
    poll(nullptr, 0, 5);
  }
}

// An output as a failure message shows it: its size and its last bytes.
std::string described(const char* stream, const std::string& output) {
  constexpr std::size_t shown = 2000;
  std::string text = std::string("Its ") + stream + ", " + std::to_string(output.size()) + " bytes";
  if (output.size() > shown) text += ", ends in";
  const std::string tail = output.substr(output.size() - std::min(output.size(), shown));
  return text + ": \"" + visibleBytes(tail) + "\"";
}

void failAsHung(const RunOptions& options, const RunResult& result) {
  std::string command = "specrange";
  for (const std::string& argument : options.arguments) command += " '" + argument + "'";
  ADD_FAILURE() << command << " was still running after " << options.timeout.count()
                << " ms and has been killed.\n"
                << described("standard output", result.standardOutput) << "\n"
                << described("standard error", result.standardError);
}

// Every folder on the way to `path` searchable by others, so that a process of another user
// reaches it.
bool reachableByOthers(const std::filesystem::path& path) {
  for (std::filesystem::path folder = path.parent_path(); !folder.empty();
       folder = folder.parent_path()) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0 || (status.st_mode & S_IXOTH) == 0) return false;
    if (folder == folder.root_path()) break;
  }
  return true;
}

// The binary as an unprivileged user can run it. The build folder may sit in a checkout that
// only its owner may enter (a home folder of mode 0700, a mktemp -d folder), so the binary is
// copied once into a scratch folder of its own that everybody may enter; "" when even that
// folder is out of reach (a private TMPDIR).
const std::string& unprivilegedBinary() {
  static ScratchDirectory folder;
  static const std::string copy = [] {
    const std::filesystem::path target = folder.path("program");
    std::error_code error;
    if (folder.root().empty() || ::chmod(folder.root().c_str(), 0755) != 0) return std::string();
    std::filesystem::copy_file(SPECRANGE_BINARY, target, error);
    if (error || ::chmod(target.c_str(), 0755) != 0 || !reachableByOthers(target)) {
      return std::string();
    }
    return target.string();
  }();
  return copy;
}

}  // namespace

bool unprivilegedRunsPossible() { return geteuid() != 0 || !unprivilegedBinary().empty(); }

RunResult runSpecrange(const RunOptions& options) {
  const bool dropPrivileges = options.asUnprivilegedUser && geteuid() == 0;
  const std::string binary = dropPrivileges ? unprivilegedBinary() : SPECRANGE_BINARY;
  if (binary.empty())
    throw std::runtime_error("no copy of the binary an unprivileged user can run");
  int inputPipe[2];
  int outputPipe[2];
  int errorPipe[2];
  if (pipe(inputPipe) != 0 || pipe(outputPipe) != 0 || pipe(errorPipe) != 0) {
    throw std::runtime_error("pipe failed");
  }
  if (options.standardOutputReaderGone) {
    close(outputPipe[0]);  // before the child exists, so its first write finds no reader
    outputPipe[0] = -1;
  }
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // New session: the child has no controlling terminal, as when run from a script.
    setsid();
    if (options.closeStandardInput) {
      close(0);
    } else if (!options.standardInputPath.empty()) {
      const int input = open(options.standardInputPath.c_str(), O_RDONLY);
      if (input < 0) _exit(126);
      dup2(input, 0);
      close(input);
    } else {
      dup2(inputPipe[0], 0);
    }
    if (options.closeStandardOutput) {
      close(1);
    } else if (!options.standardOutputPath.empty()) {
      const int output = open(options.standardOutputPath.c_str(), O_WRONLY);
      if (output < 0) _exit(126);
      dup2(output, 1);
      close(output);
    } else {
      dup2(outputPipe[1], 1);
    }
    dup2(errorPipe[1], 2);
    for (int descriptor :
         {inputPipe[0], inputPipe[1], outputPipe[0], outputPipe[1], errorPipe[0], errorPipe[1]}) {
      if (descriptor >= 0) close(descriptor);
    }
    signal(SIGPIPE, SIG_DFL);  // what a shell gives a program, whatever the tests inherited
    if (dropPrivileges &&
        (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
      _exit(126);
    }
    if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) {
      _exit(126);
    }
    std::vector<char*> argv;
    std::string program = binary;
    argv.push_back(program.data());
    std::vector<std::string> arguments = options.arguments;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = options.environment;
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    execve(program.c_str(), argv.data(), environment.empty() ? environ : envp.data());
    _exit(127);
  }
  close(inputPipe[0]);
  close(outputPipe[1]);
  close(errorPipe[1]);
  bool outputOpen = outputPipe[0] >= 0;

  const Clock::time_point deadline = Clock::now() + options.timeout;
  RunResult result;
  std::size_t written = 0;
  bool inputOpen = true;
  if (options.standardInput.empty()) {
    close(inputPipe[1]);
    inputOpen = false;
  } else {
    fcntl(inputPipe[1], F_SETFL, O_NONBLOCK);
  }
  bool errorOpen = true;
  while ((outputOpen || errorOpen) && Clock::now() < deadline) {
    pollfd watched[3] = {{outputOpen ? outputPipe[0] : -1, POLLIN, 0},
                         {errorOpen ? errorPipe[0] : -1, POLLIN, 0},
                         {inputOpen ? inputPipe[1] : -1, POLLOUT, 0}};
    if (poll(watched, 3, millisecondsUntil(deadline)) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (outputOpen && (watched[0].revents & (POLLIN | POLLHUP)) != 0) {
      drainInto(outputPipe[0], result.standardOutput, outputOpen);
    }
    if (errorOpen && (watched[1].revents & (POLLIN | POLLHUP)) != 0) {
      drainInto(errorPipe[0], result.standardError, errorOpen);
    }
    if (inputOpen && (watched[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      const ssize_t count = write(inputPipe[1], options.standardInput.data() + written,
                                  options.standardInput.size() - written);
      if (count > 0) written += static_cast<std::size_t>(count);
      if (count < 0 || written == options.standardInput.size()) {
        close(inputPipe[1]);
        inputOpen = false;
      }
    }
  }
  int status = 0;
  const bool ended = !outputOpen && !errorOpen && reapBy(child, deadline, status);
  if (!ended) {
    // The child leads its own process group (setsid above): whatever it started goes too.
    if (kill(-child, SIGKILL) != 0) kill(child, SIGKILL);
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.timedOut = true;
    failAsHung(options, result);
  }
  if (inputOpen) close(inputPipe[1]);
  if (outputPipe[0] >= 0) close(outputPipe[0]);
  close(errorPipe[0]);
  if (WIFEXITED(status)) {
    result.exited = true;
    result.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signalNumber = WTERMSIG(status);
  }
  return result;
}

}  // namespace specrange::test
