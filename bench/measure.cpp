// Runs commands several times with their standard streams on /dev/null and prints, one line per
// command, the median wall time in seconds, the largest peak resident set in KiB and the median
// processor time (user and system, all threads) in seconds:
//   measure RUNS COMMAND [ARGUMENT...] [-- COMMAND [ARGUMENT...]]...
// The commands take turns, so that a change in the machine's load falls on all of them alike;
// one round before the timed ones warms the page cache. The peak resident set comes from the
// kernel's account of each child (wait4), so it is the command's own, not this tool's.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Run {
  double seconds = 0;
  double processorSeconds = 0;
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
  const auto secondsOf = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
  };
  run.processorSeconds = secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
  run.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

}  // namespace

int main(int argumentCount, char** arguments) {
  if (argumentCount < 3) {
    std::fprintf(stderr, "usage: %s RUNS COMMAND [ARGUMENT...] [-- COMMAND...]...\n", arguments[0]);
    return 2;
  }
  const int runs = std::max(1, std::atoi(arguments[1]));
  // Each "--" ends a command; execvp gets each one's arguments up to its null pointer.
  std::vector<char**> commands{arguments + 2};
  for (int i = 2; i < argumentCount; ++i) {
    if (std::strcmp(arguments[i], "--") == 0) {
      arguments[i] = nullptr;
      commands.push_back(arguments + i + 1);
    }
  }
  std::vector<std::vector<double>> seconds(commands.size());
  std::vector<std::vector<double>> processorSeconds(commands.size());
  std::vector<long> peaks(commands.size(), 0);
  for (int round = 0; round <= runs; ++round) {
    for (std::size_t c = 0; c < commands.size(); ++c) {
      const Run run = runOnce(commands[c]);
      if (!run.succeeded) {
        std::fprintf(stderr, "%s failed\n", commands[c][0]);
        return 1;
      }
      if (round == 0) continue;  // the warm-up round
      seconds[c].push_back(run.seconds);
      processorSeconds[c].push_back(run.processorSeconds);
      peaks[c] = std::max(peaks[c], run.peakKibibytes);
    }
  }
  const auto median = [](std::vector<double>& values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  for (std::size_t c = 0; c < commands.size(); ++c) {
    std::printf("%.6f %ld %.6f\n", median(seconds[c]), peaks[c], median(processorSeconds[c]));
  }
  return 0;
}
