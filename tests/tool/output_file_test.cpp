#include "tool/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/folder_inspection.h"
#include "support/scratch_directory.h"

namespace specrange {
namespace {

namespace fs = std::filesystem;
using test::contentsOf;
using test::hiddenNames;
using test::ScratchDirectory;
using test::statusOf;

class Umask {
 public:
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;

 private:
  mode_t old_;
};

// The ways a named output is written: through a temporary file, or straight to the file where
// its name is too long for one; each new or existing.
struct FileTarget {
  const char* what;
  std::string name;
  bool exists;
};
std::vector<FileTarget> fileTargets() {
  const std::string longName(250, 'n');
  return {
      {"new name", "new.csv", false},
      {"existing file", "old.csv", true},
      {"new name too long for a temporary one", longName, false},
      {"existing file too long for a temporary one", longName, true},
  };
}

TEST(OutputFile, ReplacesTheNameOnlyWhenFinished) {
  ScratchDirectory scratch;
  const std::string path = scratch.write("out.csv", "old");
  {
    OutputFile out;
    ASSERT_EQ(out.open(path), 0);
    out.write(std::string(300 << 10, 'x'));  // past the buffer, so some of it is on disk
    EXPECT_EQ(contentsOf(path), "old");
    ASSERT_EQ(hiddenNames(scratch.root()).size(), 1u);
    EXPECT_TRUE(hiddenNames(scratch.root()).front().starts_with(".out.csv."));
    out.write("end");
    EXPECT_EQ(out.finish(), 0);
  }
  EXPECT_EQ(contentsOf(path), std::string(300 << 10, 'x') + "end");
  EXPECT_TRUE(hiddenNames(scratch.root()).empty());
}

// A run that fails (the output is dropped without finish) leaves the folder as it was, whether
// the output went through a temporary file or, for a name too long for one, straight to the
// file.
TEST(OutputFile, AnUnfinishedOutputLeavesNothing) {
  for (const FileTarget& c : fileTargets()) {
    SCOPED_TRACE(c.what);
    ScratchDirectory scratch;
    const std::string path = scratch.path(c.name);
    if (c.exists) scratch.write(c.name, "old");
    {
      OutputFile out;
      ASSERT_EQ(out.open(path), 0);
      out.write("partial");
    }
    EXPECT_EQ(fs::exists(path), c.exists);
    if (c.exists) {
      EXPECT_EQ(contentsOf(path), "old");
    }
    EXPECT_TRUE(hiddenNames(scratch.root()).empty());
  }
}

TEST(OutputFile, ANameTooLongForATemporaryFileIsWrittenDirectly) {
  for (const bool exists : {false, true}) {
    SCOPED_TRACE(exists ? "existing" : "new");
    ScratchDirectory scratch;
    const std::string path = scratch.path(std::string(250, 'n'));
    if (exists) scratch.write(std::string(250, 'n'), "an older and longer text");
    OutputFile out;
    ASSERT_EQ(out.open(path), 0);
    out.write("new");
    EXPECT_EQ(out.finish(), 0);
    EXPECT_EQ(contentsOf(path), "new");
    EXPECT_TRUE(hiddenNames(scratch.root()).empty());
  }
}

// A command that finds it must write its output again takes back what it wrote, on disk or
// still buffered, wherever a file is written; a stream cannot take bytes back.
TEST(OutputFile, AFileCanBeStartedOverAStreamCannot) {
  for (const FileTarget& c : fileTargets()) {
    for (const std::size_t before : {std::size_t{0}, std::size_t{5}, std::size_t{300} << 10}) {
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(before) + " bytes before");
      ScratchDirectory scratch;
      const std::string path = scratch.path(c.name);
      if (c.exists) scratch.write(c.name, "an older and longer text");
      OutputFile out;
      ASSERT_EQ(out.open(path), 0);
      ASSERT_TRUE(out.canStartOver());
      out.write(std::string(before, 'x'));
      EXPECT_EQ(out.startOver(), 0);
      out.write("again");
      EXPECT_EQ(out.finish(), 0);
      EXPECT_EQ(contentsOf(path), "again");
      EXPECT_TRUE(hiddenNames(scratch.root()).empty());
    }
  }
  for (const char* stream : {"", "/dev/null"}) {
    OutputFile out;
    ASSERT_EQ(out.open(stream), 0);
    EXPECT_FALSE(out.canStartOver());
    EXPECT_NE(out.startOver(), 0);
  }
}

// The link stays a link, and the temporary file is made beside the file it leads to, which is
// where a rename can reach.
TEST(OutputFile, SymbolicLinksAreFollowed) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // name, what it points at
    std::string target;                                      // relative to the scratch folder
    bool targetExists;
  };
  const Case cases[] = {
      {"absolute link to another folder", {{"out.csv", "@/data/real.csv"}}, "data/real.csv", true},
      {"relative link into another folder", {{"out.csv", "data/real.csv"}}, "data/real.csv", true},
      {"chain of links", {{"out.csv", "hop"}, {"hop", "data/real.csv"}}, "data/real.csv", true},
      {"dangling link", {{"out.csv", "data/made.csv"}}, "data/made.csv", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory scratch;
    fs::create_directory(scratch.path("data"));
    if (c.targetExists) scratch.write(c.target, "old");
    for (const auto& [name, pointee] : c.links) {
      const std::string resolved =
          pointee.starts_with('@') ? scratch.root() + pointee.substr(1) : pointee;
      fs::create_symlink(resolved, scratch.path(name));
    }
    OutputFile out;
    ASSERT_EQ(out.open(scratch.path("out.csv")), 0);
    out.write("new");
    EXPECT_TRUE(hiddenNames(scratch.root()).empty());
    EXPECT_EQ(hiddenNames(scratch.path("data")).size(), 1u);
    EXPECT_EQ(out.finish(), 0);
    EXPECT_TRUE(fs::is_symlink(scratch.path("out.csv")));
    EXPECT_EQ(contentsOf(scratch.path(c.target)), "new");
    EXPECT_TRUE(hiddenNames(scratch.path("data")).empty());
  }
}

// A descriptor's name writes to that descriptor as it is open, appending where it appends,
// rather than replacing the file it happens to be open on.
TEST(OutputFile, ADescriptorsNameWritesToTheDescriptor) {
  ScratchDirectory scratch;
  const std::string log = scratch.write("log.txt", "log\n");
  const int descriptor = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(descriptor, 0);
  const std::string number = std::to_string(descriptor);
  fs::create_symlink("/proc/self/fd/" + number, scratch.path("proc-link"));
  fs::create_symlink("/dev/fd/" + number, scratch.path("dev-link"));
  const std::string names[] = {"/dev/fd/" + number, "/proc/self/fd/" + number,
                               scratch.path("proc-link"), scratch.path("dev-link")};
  std::string expected = "log\n";
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    OutputFile out;
    ASSERT_EQ(out.open(name), 0);
    out.write(name + "\n");
    EXPECT_EQ(out.finish(), 0);
    expected += name + "\n";
    EXPECT_EQ(contentsOf(log), expected);
  }
  EXPECT_TRUE(fs::is_symlink(scratch.path("proc-link")));
  EXPECT_TRUE(hiddenNames(scratch.root()).empty());
  OutputFile over;
  EXPECT_EQ(over.open("/dev/fd/" + number, std::vector<std::string>{log}), OutputFile::isAnInput);
  ::close(descriptor);
}

// The result has the old file's mode, and the temporary file never has a permission the result
// will not have, not even for a moment before anything is written.
TEST(OutputFile, AnExistingFileKeepsItsModeAndANewOneFollowsTheUmask) {
  struct Case {
    mode_t oldMode;  // 0: no file yet
    mode_t umask;
    mode_t result;
  };
  const Case cases[] = {
      {0600, 022, 0600}, {0640, 022, 0640}, {0604, 022, 0604}, {0755, 077, 0755},
      {0, 022, 0644},    {0, 077, 0600},    {0, 002, 0664},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << "old " << c.oldMode << " umask " << c.umask);
    ScratchDirectory scratch;
    const std::string path = scratch.path("out.csv");
    if (c.oldMode != 0) {
      scratch.write("out.csv", "old");
      ASSERT_EQ(::chmod(path.c_str(), c.oldMode), 0);
    }
    const Umask mask(c.umask);
    OutputFile out;
    ASSERT_EQ(out.open(path), 0);
    const std::vector<std::string> temporary = hiddenNames(scratch.root());
    ASSERT_EQ(temporary.size(), 1u);
    const mode_t early = statusOf(scratch.path(temporary.front())).st_mode & 07777;
    EXPECT_EQ(early & ~c.result, 0u) << std::oct << early;
    out.write("new");
    EXPECT_EQ(out.finish(), 0);
    EXPECT_EQ(statusOf(path).st_mode & 07777, c.result) << std::oct << statusOf(path).st_mode;
  }
}

// Only a process that may give files away (root here) can keep another user's ownership.
TEST(OutputFile, AnExistingFileKeepsItsOwnerWhereTheProcessMay) {
  ScratchDirectory scratch;
  const std::string path = scratch.write("out.csv", "old");
  if (::chown(path.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "cannot give a file away here";
  OutputFile out;
  ASSERT_EQ(out.open(path), 0);
  out.write("new");
  EXPECT_EQ(out.finish(), 0);
  EXPECT_EQ(statusOf(path).st_uid, 65534u);
  EXPECT_EQ(statusOf(path).st_gid, 65534u);
  EXPECT_EQ(contentsOf(path), "new");
}

// An atomic replacement is a new file: other hard links keep the old contents.
TEST(OutputFile, AHardLinkKeepsTheOldContents) {
  ScratchDirectory scratch;
  const std::string path = scratch.write("out.csv", "old");
  fs::create_hard_link(path, scratch.path("other.csv"));
  OutputFile out;
  ASSERT_EQ(out.open(path), 0);
  out.write("new");
  EXPECT_EQ(out.finish(), 0);
  EXPECT_EQ(contentsOf(path), "new");
  EXPECT_EQ(contentsOf(scratch.path("other.csv")), "old");
}

TEST(OutputFile, AnInputIsRefusedThroughAnyName) {
  ScratchDirectory scratch;
  const std::string input = scratch.write("spec.txt", "2 1 1 5 400 1\nA\n");
  const std::string other = scratch.write("other.txt", "2 1 1 5 400 1\nB\n");
  fs::create_hard_link(input, scratch.path("hard.txt"));
  fs::create_symlink("spec.txt", scratch.path("soft.txt"));
  fs::create_directory(scratch.path("sub"));
  struct Case {
    std::string output;
    std::vector<std::string> inputs;
    int status;
  };
  const Case cases[] = {
      {input, {input}, OutputFile::isAnInput},
      {input, {other, input}, OutputFile::isAnInput},
      {scratch.path("hard.txt"), {input}, OutputFile::isAnInput},
      {scratch.path("soft.txt"), {input}, OutputFile::isAnInput},
      {scratch.path("sub/../spec.txt"), {input}, OutputFile::isAnInput},
      {input, {scratch.path("sub\\..\\spec.txt")}, OutputFile::isAnInput},  // read as slashes
      {other, {input}, 0},
      {scratch.path("new.txt"), {input}, 0},
      {"/dev/null", {"/dev/null"}, 0},  // a stream is not overwritten by writing to it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    OutputFile out;
    EXPECT_EQ(out.open(c.output, c.inputs), c.status);
  }
  EXPECT_EQ(contentsOf(input), "2 1 1 5 400 1\nA\n");
  EXPECT_EQ(outputErrorText(OutputFile::isAnInput), "the output is one of the input files");
}

TEST(OutputFile, ErrorsOfOpeningAndWriting) {
  ScratchDirectory scratch;
  struct Case {
    std::string name;
    int openError;
    int finishError;
  };
  const Case cases[] = {
      {scratch.root(), EISDIR, 0},
      {scratch.path("missing/out.csv"), ENOENT, 0},
      {scratch.path("new/"), EISDIR, 0},
      {"/dev/full", 0, ENOSPC},
      {"/dev/null", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OutputFile out;
    ASSERT_EQ(out.open(c.name), c.openError);
    if (c.openError != 0) continue;
    out.write("text");
    EXPECT_EQ(out.finish(), c.finishError);
  }
  EXPECT_TRUE(hiddenNames(scratch.root()).empty());
}

// In a child process: outputs opened and partly written, then the signal. It must end the
// child by that signal and leave no temporary file (nor a file it made itself).
TEST(OutputFile, EndingSignalsRemoveTheTemporaryFilesAndEndTheProcess) {
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signalNumber));
    ScratchDirectory scratch;
    scratch.write("old.csv", "old");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      OutputFile replaced;
      OutputFile created;
      OutputFile direct;  // too long a name for a temporary one: made in place
      if (replaced.open(scratch.path("old.csv")) != 0 ||
          created.open(scratch.path("new.csv")) != 0 ||
          direct.open(scratch.path(std::string(250, 'n'))) != 0) {
        _exit(100);
      }
      for (OutputFile* out : {&replaced, &created, &direct})
        out->write(std::string(300 << 10, 'x'));
      ::raise(signalNumber);
      _exit(101);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signalNumber);
    EXPECT_TRUE(hiddenNames(scratch.root()).empty());
    EXPECT_EQ(contentsOf(scratch.path("old.csv")), "old");
    EXPECT_FALSE(fs::exists(scratch.path("new.csv")));
    EXPECT_FALSE(fs::exists(scratch.path(std::string(250, 'n'))));
  }
}

// Started under nohup, a hang-up is still ignored: the output is finished as usual.
TEST(OutputFile, AnIgnoredSignalStaysIgnored) {
  ScratchDirectory scratch;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGHUP, SIG_IGN);
    OutputFile out;
    if (out.open(scratch.path("out.csv")) != 0) _exit(100);
    out.write("new");
    ::raise(SIGHUP);
    _exit(out.finish() == 0 ? 0 : 101);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(contentsOf(scratch.path("out.csv")), "new");
}

}  // namespace
}  // namespace specrange
