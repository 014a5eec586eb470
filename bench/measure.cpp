// Runs a command several times with its standard streams on /dev/null and prints the median
// wall time in seconds and the largest peak resident set in KiB:
//   measure RUNS COMMAND [ARGUMENT...]
// One run before the timed ones warms the page cache. The peak resident set comes from the
// kernel's account of the child (wait4), so it is the command's own, not this tool's.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Run {
  double seconds = 0;
  long peakKibibytes = 0;
  bool succeeded = false;
};

Run runOnce(char** command) {
  Run run;
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child < 0) return run;
  if (child == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execvp(command[0], command);
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (::wait4(child, &status, 0, &usage) != child) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakKibibytes = usage.ru_maxrss;
  run.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

}  // namespace

int main(int argumentCount, char** arguments) {
  if (argumentCount < 3) {
    std::fprintf(stderr, "usage: %s RUNS COMMAND [ARGUMENT...]\n", arguments[0]);
    return 2;
  }
  const int runs = std::max(1, std::atoi(arguments[1]));
  char** command = arguments + 2;
  if (!runOnce(command).succeeded) {
    std::fprintf(stderr, "%s failed\n", command[0]);
    return 1;
  }
  std::vector<double> seconds;
  long peak = 0;
  for (int i = 0; i < runs; ++i) {
    const Run run = runOnce(command);
    if (!run.succeeded) {
      std::fprintf(stderr, "%s failed\n", command[0]);
      return 1;
    }
    seconds.push_back(run.seconds);
    peak = std::max(peak, run.peakKibibytes);
  }
  std::sort(seconds.begin(), seconds.end());
  std::printf("%.6f %ld\n", seconds[seconds.size() / 2], peak);
  return 0;
}
