// `spectra ... -o FILE` end to end: the built program writing through links, next to files it may
// not replace, over its own inputs, and ended by a signal while the output is open.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/process_runner.h"
#include "support/folder_inspection.h"
#include "support/scratch_directory.h"

namespace specrange::test {
namespace {

namespace fs = std::filesystem;

const std::string spectrumFile =
    "2\n2 5\n0.10 0.20 0.30 0.40 0.50\n0.15 0.25 0.35 0.45 0.55\n4000.0\n2.5\nSample A\nSample B\n";
const std::string jcampFile =
    "##TITLE=t\n##JCAMP-DX=5.01\n##DATA TYPE=UV/VIS SPECTRUM\n##XUNITS=NANOMETERS\n"
    "##YUNITS=ARBITRARY UNITS\n##XFACTOR=1\n##YFACTOR=1\n##FIRSTX=400\n##LASTX=402\n"
    "##NPOINTS=3\n##FIRSTY=1\n##XYDATA=(X++(Y..Y))\n400 1 2 3\n##END=\n";
const std::string exported =
    "wavelength,Sample A,Sample B\n4000,0.1,0.15\n4002.5,0.2,0.25\n4005,0.3,0.35\n"
    "4007.5,0.4,0.45\n4010,0.5,0.55\n";

RunResult spectra(std::vector<std::string> arguments, const ScratchDirectory& scratch,
                  RunOptions options = {}) {
  options.arguments = std::move(arguments);
  options.workingDirectory = scratch.root();
  return runSpecrange(options);
}

// A name that leads to standard output is written there, and stays the link it was. (The
// system's own /dev/stdout is such a link too, but a test must not risk replacing it.)
TEST(SpectraOutputFile, ALinkToStandardOutputIsWrittenThrough) {
  ScratchDirectory scratch;
  scratch.write("spec.txt", spectrumFile);
  fs::create_symlink("/proc/self/fd/1", scratch.path("so"));
  const std::string captured = scratch.write("out.txt", "");
  const RunResult run =
      spectra({"export", "-o", "so", "spec.txt"}, scratch, {.standardOutputPath = captured});
  EXPECT_EQ(run.standardError, "");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(contentsOf(captured), exported);
  EXPECT_TRUE(fs::is_symlink(scratch.path("so")));
}

TEST(SpectraOutputFile, ALinkToAFileInAnotherFolderReplacesThatFile) {
  ScratchDirectory scratch;
  scratch.write("spec.txt", spectrumFile);
  fs::create_directory(scratch.path("data"));
  scratch.write("data/table.csv", "old");
  fs::create_symlink("data/table.csv", scratch.path("table.csv"));
  const RunResult run = spectra({"export", "-o", "table.csv", "spec.txt"}, scratch);
  EXPECT_EQ(run.standardError, "");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(fs::is_symlink(scratch.path("table.csv")));
  EXPECT_EQ(contentsOf(scratch.path("data/table.csv")), exported);
}

// Every subcommand that writes a file refuses to write it over what it reads, by any name.
TEST(SpectraOutputFile, AnInputIsNeverTheOutput) {
  struct Case {
    std::vector<std::string> arguments;
    std::string shown;
    bool inputOnStandardInput;
  };
  const Case cases[] = {
      {{"export", "-o", "spec.txt", "spec.txt"}, "spec.txt", false},
      {{"export", "-o", "hard.txt", "spec.txt"}, "hard.txt", false},
      {{"export", "-o", "soft.txt", "spec.txt"}, "soft.txt", false},
      {{"export", "-o", "./spec.txt", "-"}, "./spec.txt", true},
      {{"import", "-o", "t.csv", "t.csv"}, "t.csv", false},
      {{"plot", "--format", "svg", "-o", "spec.txt", "spec.txt"}, "spec.txt", false},
      {{"plot", "-o", "chart.svg", "soft.svg"}, "chart.svg", false},
      {{"import", "-o", "t.jdx", "t.jdx"}, "t.jdx", false},
      {{"smooth", "--window", "3", "--order", "1", "-o", "hard.txt", "spec.txt"},
       "hard.txt",
       false},
      {{"resample", "--step", "5", "-o", "soft.txt", "spec.txt"}, "soft.txt", false},
      {{"baseline", "--lambda", "10", "--p", "0.1", "-o", "spec.txt", "spec.txt"},
       "spec.txt",
       false},
      {{"normalize", "--max", "-o", "spec.txt", "spec.txt"}, "spec.txt", false},
      {{"peaks", "-o", "spec.txt", "spec.txt"}, "spec.txt", false},
      {{"mean", "-o", "spec.txt", "-"}, "spec.txt", true},
      // The operand is an input too.
      {{"arith", "subtract", "spec.txt", "-o", "hard.txt", "copy.txt"}, "hard.txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    ScratchDirectory scratch;
    const std::string input = scratch.write("spec.txt", spectrumFile);
    scratch.write("t.csv", exported);
    scratch.write("chart.svg", spectrumFile);
    scratch.write("copy.txt", spectrumFile);
    scratch.write("t.jdx", jcampFile);
    fs::create_hard_link(input, scratch.path("hard.txt"));
    fs::create_symlink("spec.txt", scratch.path("soft.txt"));
    fs::create_symlink("chart.svg", scratch.path("soft.svg"));
    RunOptions options;
    if (c.inputOnStandardInput) options.standardInputPath = input;
    const RunResult run = spectra(c.arguments, scratch, options);
    EXPECT_EQ(run.standardError,
              "spectra: " + c.shown + ": the output is one of the input files\n");
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(contentsOf(input), spectrumFile);
    EXPECT_EQ(contentsOf(scratch.path("t.csv")), exported);
    EXPECT_EQ(contentsOf(scratch.path("chart.svg")), spectrumFile);
    EXPECT_EQ(contentsOf(scratch.path("t.jdx")), jcampFile);
    EXPECT_TRUE(hiddenNames(scratch.root()).empty());
  }
}

// A shell redirection can make a file of 250 bytes' name; -o can too, without a temporary file
// whose longer name the folder cannot hold.
TEST(SpectraOutputFile, ALongNameIsWrittenDirectly) {
  ScratchDirectory scratch;
  scratch.write("spec.txt", spectrumFile);
  const std::string name(250, 'n');
  const RunResult run = spectra({"export", "-o", name, "spec.txt"}, scratch);
  EXPECT_EQ(run.standardError, "");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(contentsOf(scratch.path(name)), exported);
  EXPECT_TRUE(hiddenNames(scratch.root()).empty());
}

// ---- Runs as another user, and runs that are signalled ---------------------------------------

// The built program started with its standard input from `input` (-1: /dev/null) and its
// output and errors into files of the scratch folder; as uid and gid 65534 when `unprivileged`
// and the tests run as root.
struct StartOptions {
  std::string binary = SPECRANGE_BINARY;
  std::vector<std::string> arguments;
  std::string workingDirectory;
  std::string inputFifo;  // opened for reading by the child, before the program starts
  bool unprivileged = false;
  std::vector<std::string> environment;  // added to the few variables every run has
};

pid_t start(const StartOptions& options, const ScratchDirectory& logs) {
  const std::string errors = logs.path("stderr.txt");
  const pid_t child = fork();
  if (child != 0) return child;
  const int input = options.inputFifo.empty() ? ::open("/dev/null", O_RDONLY)
                                              : ::open(options.inputFifo.c_str(), O_RDONLY);
  const int error = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (input < 0 || error < 0) _exit(126);
  dup2(input, 0);
  dup2(error, 2);
  const int output = ::open("/dev/null", O_WRONLY);
  dup2(output, 1);
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(signalNumber, SIG_DFL);
  if (options.unprivileged && geteuid() == 0 &&
      (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
    _exit(126);
  }
  if (chdir(options.workingDirectory.c_str()) != 0) _exit(126);
  std::vector<std::string> arguments = options.arguments;
  std::string binary = options.binary;
  std::vector<char*> argv = {binary.data()};
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8",
                                        "TMPDIR=" + logs.root()};
  // A sanitized build's settings reach the program, with a case's own added to them.
  const auto sanitizerSetting = [](const std::string& variable) {
    return variable.starts_with("ASAN_OPTIONS=") || variable.starts_with("UBSAN_OPTIONS=") ||
           variable.starts_with("TSAN_OPTIONS=");
  };
  for (const std::string name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
    std::string value = std::getenv(name.c_str()) != nullptr ? std::getenv(name.c_str()) : "";
    for (const std::string& more : options.environment) {
      if (!more.starts_with(name + "=")) continue;
      if (!value.empty()) value += ':';
      value += more.substr(name.size() + 1);
    }
    if (!value.empty()) variables.push_back(name + "=" + value);
  }
  for (const std::string& more : options.environment) {
    if (!sanitizerSetting(more)) variables.push_back(more);
  }
  std::vector<char*> environment;
  for (std::string& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);
  execve(binary.c_str(), argv.data(), environment.data());
  _exit(127);
}

// The wait status; a child that has not ended after a minute is taken for a hang and killed.
int waitForEnd(pid_t child) {
  const int process = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  if (process >= 0) {
    pollfd ended = {process, POLLIN, 0};
    const int ready = ::poll(&ended, 1, 60000);
    ::close(process);
    if (ready == 0) {
      ADD_FAILURE() << "the program did not end";
      ::kill(child, SIGKILL);
    }
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Waits (at most a minute) until a name beginning with `prefix` is made in the watched folder.
bool waitForCreation(int watch, const std::string& prefix) {
  alignas(inotify_event) char events[4096];
  for (;;) {
    pollfd ready = {watch, POLLIN, 0};
    if (::poll(&ready, 1, 60000) <= 0) return false;
    const ssize_t got = ::read(watch, events, sizeof events);
    if (got <= 0) return false;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      if (event->len > 0 && std::string(event->name).starts_with(prefix)) return true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

// The program, still reading its input from a FIFO, has the output's temporary file open; the
// signal must remove it and end the program by the same signal, leaving the old file as it was.
TEST(SpectraOutputFile, AnEndingSignalWhileReadingLeavesNoTemporaryFile) {
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    for (const bool exists : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << strsignal(signalNumber) << (exists ? ", over a file" : ""));
      ScratchDirectory scratch;
      ScratchDirectory logs;
      if (exists) scratch.write("c.png", "old");
      const std::string fifo = logs.path("input");
      ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
      const int watch = ::inotify_init1(IN_CLOEXEC);
      ASSERT_GE(watch, 0);
      ASSERT_GE(::inotify_add_watch(watch, scratch.root().c_str(), IN_CREATE), 0);
      const pid_t child = start({.arguments = {"plot", "-o", "c.png", "-"},
                                 .workingDirectory = scratch.root(),
                                 .inputFifo = fifo},
                                logs);
      ASSERT_GT(child, 0);
      const int writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);  // once the child reads
      ASSERT_GE(writer, 0);
      const std::string start = spectrumFile.substr(0, 12);
      ASSERT_EQ(::write(writer, start.data(), start.size()), static_cast<ssize_t>(start.size()));
      const bool created = waitForCreation(watch, ".c.png.");
      ::close(watch);
      EXPECT_TRUE(created) << contentsOf(logs.path("stderr.txt"));
      ::kill(child, signalNumber);
      const int status = waitForEnd(child);
      ::close(writer);
      EXPECT_TRUE(WIFSIGNALED(status)) << "status " << status;
      EXPECT_EQ(WTERMSIG(status), signalNumber);
      EXPECT_TRUE(hiddenNames(scratch.root()).empty());
      EXPECT_EQ(fs::exists(scratch.path("c.png")), exists);
      if (exists) {
        EXPECT_EQ(contentsOf(scratch.path("c.png")), "old");
      }
    }
  }
}

// The whole table is in the temporary file, synced, and about to be renamed when the signal
// comes (the preloaded shim holds the program in that fsync): the old file must stay as it was.
TEST(SpectraOutputFile, AnEndingSignalBeforeTheRenameLeavesTheOldFile) {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer runs a handler only at the program's next intercepted call, which may come
  // after the rename the shim's fsync holds back (seen once in a CI run).
  GTEST_SKIP() << "the thread checker defers the signal's handler past the held fsync";
#endif
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signalNumber));
    ScratchDirectory scratch;
    ScratchDirectory logs;
    scratch.write("spec.txt", spectrumFile);
    scratch.write("table.csv", "old");
    int held[2];
    ASSERT_EQ(::pipe2(held, O_CLOEXEC), 0);
    const int announce = ::fcntl(held[1], F_DUPFD, 10);  // inherited by the program
    ::close(held[1]);
    const pid_t child = start(
        {.arguments = {"export", "--long", "-o", "table.csv", "spec.txt"},
         .workingDirectory = scratch.root(),
         .environment = {"LD_PRELOAD=" FSYNC_HOLD_SHIM, "ASAN_OPTIONS=verify_asan_link_order=0",
                         "SPECTRA_HOLD_FD=" + std::to_string(announce)}},
        logs);
    ::close(announce);
    pollfd ready = {held[0], POLLIN, 0};
    EXPECT_EQ(::poll(&ready, 1, 60000), 1) << contentsOf(logs.path("stderr.txt"));
    EXPECT_EQ(hiddenNames(scratch.root()).size(), 1u);
    ::kill(child, signalNumber);
    const int status = waitForEnd(child);
    ::close(held[0]);
    EXPECT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), signalNumber);
    EXPECT_TRUE(hiddenNames(scratch.root()).empty());
    EXPECT_EQ(contentsOf(scratch.path("table.csv")), "old");
  }
}

// A user who may write a file but not its folder, or not give the file away, still writes it,
// in place; a file the user may not write is refused; a folder the user may write but not list
// still takes the temporary file. The program is a copy in the scratch
// folder, so that the other user can reach it wherever the build is.
TEST(SpectraOutputFile, FilesTheUserMayWriteButNotReplaceAreWrittenInPlace) {
  struct Case {
    const char* what;
    mode_t folderMode;
    mode_t fileMode;
    bool giveAway;  // the file belongs to another user (possible when the tests run as root)
    std::string error;
    bool replaced;  // by a new file, renamed over it
  };
  const Case cases[] = {
      {"folder the user cannot write", 0555, 0666, false, "", false},
      {"file of another user", 0777, 0666, true, "", false},
      {"read-only file", 0777, 0444, false, "spectra: out.csv: Permission denied\n", false},
      {"folder the user cannot list", 0333, 0666, false, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory scratch;
    ScratchDirectory logs;
    ASSERT_EQ(::chmod(logs.root().c_str(), 0777), 0);
    const std::string binary = scratch.path("spectra");
    fs::copy_file(SPECRANGE_BINARY, binary);
    const std::string folder = scratch.path("work");
    fs::create_directory(folder);
    const std::string input = scratch.write("work/spec.txt", spectrumFile);
    const std::string output = scratch.write("work/out.csv", "old");
    ASSERT_EQ(::chmod(scratch.root().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(binary.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(input.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(output.c_str(), c.fileMode), 0);
    if (c.giveAway && geteuid() != 0) GTEST_SKIP() << "only root can give a file away";
    const uid_t owner = c.giveAway ? 0 : (geteuid() == 0 ? 65534 : geteuid());
    ASSERT_EQ(::chown(output.c_str(), owner, owner), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
    const ino_t before = statusOf(output).st_ino;
    const pid_t child = start({.binary = binary,
                               .arguments = {"export", "-o", "out.csv", "spec.txt"},
                               .workingDirectory = folder,
                               .unprivileged = true},
                              logs);
    const int status = waitForEnd(child);
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(contentsOf(logs.path("stderr.txt")), c.error);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.error.empty() ? 0 : 2);
    EXPECT_EQ(contentsOf(output), c.error.empty() ? exported : "old");
    EXPECT_EQ(statusOf(output).st_ino != before, c.replaced);
    EXPECT_EQ(statusOf(output).st_uid, owner);
    EXPECT_EQ(statusOf(output).st_mode & 07777, c.fileMode);
    EXPECT_TRUE(hiddenNames(folder).empty());
  }
}

}  // namespace
}  // namespace specrange::test
