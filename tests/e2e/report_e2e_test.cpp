// The whole program with its standard streams redirected: every byte it writes and its exit
// status, for well-formed files, damaged ones, and names that are not regular files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/process_runner.h"
#include "e2e/pty_harness.h"
#include "support/comma_locale.h"

namespace specrange::test {
namespace {

using namespace std::string_literals;

// The line printed when every value reads as 0, shared by the cases for empty, missing and
// unreadable input. It is a plain pointer, so an expected text built from it needs a std::string
// on one side of the first plus sign.
constexpr const char* zeroReport = "SWL=   0.0 EWL=   0.0 INC=0.0\n";

const std::string twoSpectra =
    "2\n2 5\n0.10 0.20 0.30 0.40 0.50\n0.15 0.25 0.35 0.45 0.55\n4000.0\n2.5\nSample A\nSample B\n";
const std::string twoSpectraReport = "SWL=4000.0 EWL=4010.0 INC=2.5\nSample A\nSample B\n";

// One input file and what the run must print for it. The title only labels a failure.
struct FileCase {
  const char* title;
  std::string contents;
  std::string report;  // everything after the echoed name
};

// The file named on the command line, standard input empty: the name, the report, the titles.
TEST(RedirectedReport, FileContentsGiveTheirReport) {
  // The end is start + (points - 1) * increment, also for counts below one: 0 points from 100.0 by
  // 1.0 give 99.0, and -3 points give 96.0. A miscounted value shifts the whole header. In the
  // blank-line case the three values are 1, the blank and 2, so the start is 3, the increment 500
  // and the title the 1 left on that line. Numbers too wide for their field keep its width and
  // gain an exponent: 100000 prints as 1000.0%e+2.
  const FileCase cases[] = {
      {"two spectra on lines", twoSpectra, twoSpectraReport},
      {"the same values comma-separated on one line",
       "2,2,5,0.10,0.20,0.30,0.40,0.50,0.15,0.25,0.35,0.45,0.55,4000.0,2.5\nSample A\nSample B\n",
       twoSpectraReport},
      {"a comma after the increment makes the first title empty",
       "2,2,5,0.10,0.20,0.30,0.40,0.50,0.15,0.25,0.35,0.45,0.55,4000.0,2.5,\nSample A\nSample B\n",
       "SWL=4000.0 EWL=4010.0 INC=2.5\n\nSample A\n"},
      {"short layout", "1 601 400.0 0.5\n", "SWL= 400.0 EWL= 700.0 INC=0.5\n"},
      {"CR LF line ends and quoted fields",
       "2\r\n3,4\r\n\"1.5\",\"2.5\",\"3.5\",\"4.5\"\r\n\"5.5\",\"6.5\",\"7.5\",\"8.5\"\r\n"
       "\"9.5\",\"10.5\",\"11.5\",\"12.5\"\r\n\"200.0\",\"2\"\r\nRun 1, \"dark\"\r\nRun 2\r\nRun "
       "3\r\n",
       "SWL= 200.0 EWL= 206.0 INC=2.0\nRun 1, \"dark\"\nRun 2\nRun 3\n"},
      {"lone CR line ends", "2\r1 2\r5 6\r300.0\r0.5\rOnly\r",
       "SWL= 300.0 EWL= 300.5 INC=0.5\nOnly\n"},
      {"empty file", "", zeroReport},
      {"counts without values give empty titles", "2\n3\n", std::string(zeroReport) + "\n\n\n"},
      {"zero counts print no title", "2 0 0 100.0 1.0\nNever\n", "SWL= 100.0 EWL=  99.0 INC=1.0\n"},
      {"negative counts skip nothing and print no title", "2 -5 -3 100.0 1.0\nNever\n",
       "SWL= 100.0 EWL=  96.0 INC=1.0\n"},
      {"more values claimed than present", "2\n1 1000000\n1 2 3\n", std::string(zeroReport) + "\n"},
      {"a blank line among the values counts as a value", "2\n1 3\n1\n\n2 3\n500 1\nT\n",
       "SWL=   3.0 EWL=1003.0 INC=5.0%e+2\n1\n"},
      {"a value of more than 22 bytes counts as two",
       "2 1 2 1234567890123456789012345 400 0.5\nT\n", "SWL= 400.0 EWL= 400.5 INC=0.5\nT\n"},
      {"text after the increment is the first title", "2 1 1 7 250 0.5 nm\nSecond\n",
       "SWL= 250.0 EWL= 250.0 INC=0.5\nnm\n"},
      {"only NUL bytes", std::string(100, '\0'), zeroReport},
      {"flag written as 2e5 selects the full layout", "2e5 1 1 9 10 1\nT\n",
       "SWL=  10.0 EWL=  10.0 INC=1.0\nT\n"},
      {"radix counts", "2 &H1 &B10 1 2 10 0.5\nHex\n", "SWL=  10.0 EWL=  10.5 INC=0.5\nHex\n"},
      {"title bytes pass unchanged", "2 1 1 0 5 1\nA\0B\x1b\x80\xff\t\r C\n"s,
       "SWL=   5.0 EWL=   5.0 INC=1.0\nA\0B\x1b\x80\xff\t\r C\n"s},
      {"negative increment and a wide end", "1 10001 100000 -2.5\n",
       "SWL=1000.0%e+2 EWL=7500.0%e+1 INC=-.2%e+1\n"},
  };
  // The expectations do not stop the loop, so one failing case still lets the later ones run; the
  // trace names the case that failed.
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.title);
    // A new directory for each case, so that no file of an earlier case can be read by mistake.
    ScratchDirectory directory;
    directory.write("spec.txt", c.contents);
    const RunResult run =
        runSpecrange({.arguments = {"spec.txt"}, .workingDirectory = directory.root()});
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exitStatus, 0);
    // The name comes back exactly as it was given, relative and without the directory, followed by
    // the report.
    EXPECT_EQ(run.standardOutput, "spec.txt\n" + c.report);
    EXPECT_EQ(run.standardError, "");
  }
}

// A name with a space works without shell quotes: the two arguments "my" and "file.txt" must open
// the same file, and echo the same name, as the single argument "my file.txt".
TEST(RedirectedReport, ArgumentsAreJoinedByOneSpace) {
  ScratchDirectory directory;
  directory.write("my file.txt", twoSpectra);
  const std::vector<std::vector<std::string>> spellings = {{"my", "file.txt"}, {"my file.txt"}};
  for (const auto& arguments : spellings) {
    const RunResult run =
        runSpecrange({.arguments = arguments, .workingDirectory = directory.root()});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardOutput, "my file.txt\n" + twoSpectraReport);
  }
}

// The file lies in a real folder named sub, so it is found only if the backslash is turned into a
// slash for opening. The echo still shows the backslash as typed.
TEST(RedirectedReport, BackslashesInTheNameAreDirectorySeparators) {
  ScratchDirectory directory;
  mkdir((directory.root() + "/sub").c_str(), 0755);
  directory.write("sub/spec.txt", "1 601 400.0 0.5\n");
  const RunResult run =
      runSpecrange({.arguments = {"sub\\spec.txt"}, .workingDirectory = directory.root()});
  EXPECT_EQ(run.standardOutput, "sub\\spec.txt\nSWL= 400.0 EWL= 700.0 INC=0.5\n");
}

// Names that do not give a readable regular file: the name is echoed, every value reads as 0,
// and nothing waits.
TEST(RedirectedReport, NamesThatDoNotOpenGiveTheZeroReport) {
  ScratchDirectory directory;
  mkdir((directory.root() + "/folder").c_str(), 0755);
  // Nobody writes to this FIFO, so an ordinary blocking open for reading would wait for a writer
  // and the run would hang.
  mkfifo((directory.root() + "/fifo").c_str(), 0644);
  // The last two are absolute device names, which the working directory does not affect.
  const std::vector<std::string> names = {"missing.txt", "folder", "fifo", "/dev/tty", "/dev/null"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const RunResult run = runSpecrange({.arguments = {name}, .workingDirectory = directory.root()});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardOutput, name + "\n" + zeroReport);
  }
}

TEST(RedirectedReport, UnreadableFileGivesTheZeroReport) {
  // Permission bits do not stop root from reading, so the case means something only when the
  // program can run as another user.
  if (!unprivilegedRunsPossible()) GTEST_SKIP() << "no folder an unprivileged user can enter";
  ScratchDirectory directory;
  chmod(directory.root().c_str(), 0755);  // the unprivileged run must reach the file
  const std::string path = directory.write("locked.txt", twoSpectra);
  // Mode 0 takes reading away from the owner as well. It has to come after the contents are
  // written.
  chmod(path.c_str(), 0);
  const RunResult run = runSpecrange({.arguments = {"locked.txt"},
                                      .workingDirectory = directory.root(),
                                      .asUnprivilegedUser = true});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.standardOutput, std::string("locked.txt\n") + zeroReport);
}

// The size no longer fits in 32 bits, yet the header and title at the front must be read as usual.
// The increment 0.25 prints as 0.3, a half rounded up, while the end is computed from the
// unrounded value: 500.0 + 2 * 0.25 = 500.5.
TEST(RedirectedReport, FileBeyondFourGibibytesReportsItsHeader) {
  ScratchDirectory directory;
  const std::string path = directory.write("big.txt", "2\n1 3\n1 2 3\n500.0 0.25\nSparse\n");
  // The shift is done in off_t because 9 << 29 is 4831838208, too large for a 32-bit int.
  ASSERT_EQ(truncate(path.c_str(), (off_t{9} << 29)), 0);  // 4.5 GiB, almost all of it a hole
  const RunResult run =
      runSpecrange({.arguments = {"big.txt"}, .workingDirectory = directory.root()});
  EXPECT_EQ(run.standardOutput, "big.txt\nSWL= 500.0 EWL= 500.5 INC=0.3\nSparse\n");
}

TEST(RedirectedReport, TitleOfSeveralMegabytesIsEchoedWhole) {
  ScratchDirectory directory;
  // 5 << 20 is 5242880 bytes in a single line, which must come out without a cut or an inserted
  // break.
  const std::string title(5 << 20, 'x');
  directory.write("long.txt", "2 1 1 7 1 1\n" + title + "\n");
  const RunResult run =
      runSpecrange({.arguments = {"long.txt"}, .workingDirectory = directory.root()});
  EXPECT_EQ(run.standardOutput, "long.txt\nSWL=   1.0 EWL=   1.0 INC=1.0\n" + title + "\n");
}

// The claimed total, 3 * 2147483647 = 6442450941, overflows 32 bits, and stepping through that
// many absent values would take very long. With the values used up, start and increment read as 0,
// and the three claimed titles are three empty lines.
TEST(RedirectedReport, HugeCountsInAShortFileFinish) {
  ScratchDirectory directory;
  // Three spectra of 2147483647 points each claimed by a file that holds three values.
  directory.write("huge.txt", "2 3 2147483647\n1 2 3\n");
  const RunResult run =
      runSpecrange({.arguments = {"huge.txt"}, .workingDirectory = directory.root()});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.standardOutput, "huge.txt\nSWL=   0.0 EWL=   0.0 INC=0.0\n\n\n\n");
}

// Titles claimed past the end of the file are empty lines, written in blocks once the file has
// nothing more: the bytes are those of lines written one by one, also across a block's end.
TEST(RedirectedReport, TitlesPastTheEndAreEmptyLines) {
  ScratchDirectory directory;
  // The neighbours 65536 and 65537 differ by a single empty line, so a slip of one at that size
  // shows up; 200000 needs several times as many.
  for (const int titles : {3, 65536, 65537, 200000}) {
    SCOPED_TRACE(titles);
    // Zero points means no values to skip, so 1 is the start and 2 the increment, and the end is 1
    // + (0 - 1) * 2 = -1. The only title has no line end in the file but gets one in the output.
    directory.write("spec.txt", "2\n" + std::to_string(titles) + " 0\n1 2\nOnly");
    const RunResult run =
        runSpecrange({.arguments = {"spec.txt"}, .workingDirectory = directory.root()});
    // One of the claimed titles is present, which leaves titles - 1 empty lines.
    EXPECT_EQ(run.standardOutput, "spec.txt\nSWL=   1.0 EWL=  -1.0 INC=2.0\nOnly\n" +
                                      std::string(static_cast<std::size_t>(titles - 1), '\n'));
  }
}

// On a taken-over terminal the same lines pass through the console translation; the pty turns
// each LF into CR LF.
TEST(TerminalReport, TitlesPastTheEndAreEmptyLines) {
  ScratchDirectory directory;
  PtyOptions options;
  // The session gets no working directory, so the argument is the path that write returns, not the
  // bare name.
  options.arguments = {directory.write("spec.txt", "2\n4 0\n1 2\nOnly")};
  PtySession session(options);
  // Enter must not be typed before the final prompt is there; without the prompt the rest of the
  // test has nothing to check.
  ASSERT_TRUE(session.waitForOutput("ok? "));
  session.type("\r");
  const PtyExit exit = session.finish();
  EXPECT_EQ(exit.exitStatus, 0);
  // Four titles are claimed and one is present, so three empty lines follow "Only". Including the
  // next prompt in the searched text pins that number from both sides.
  EXPECT_NE(session.output().find("INC=2.0\r\nOnly\r\n\r\n\r\n\r\nok? "), std::string::npos)
      << visibleBytes(session.output());
}

// With a decimal comma in force, C library parsing would stop at the point and read 2.5 as 2, and
// printing would give 4000,0. Both directions must keep the point.
TEST(RedirectedReport, LocaleOfTheEnvironmentDoesNotChangeNumbers) {
  const std::string& locales = commaLocaleDirectory();
  if (locales.empty()) GTEST_SKIP() << "localedef or the locale sources are missing";
  ScratchDirectory directory;
  directory.write("spec.txt", twoSpectra);
  // LOCPATH lets the C library find the locale built for the test, and LC_ALL takes precedence
  // over the other locale variables.
  const RunResult run =
      runSpecrange({.arguments = {"spec.txt"},
                    .environment = {"LOCPATH=" + locales, std::string("LC_ALL=") + commaLocaleName},
                    .workingDirectory = directory.root()});
  EXPECT_EQ(run.standardOutput, "spec.txt\n" + twoSpectraReport);
}

// Unlike the report in FileCase, output is everything the run prints, the echoed name included,
// because some inputs must print nothing at all.
struct InputCase {
  const char* title;
  std::string standardInput;
  std::string output;
};

// No argument: the name and the final answer are read as fields from standard input, and no
// prompt is written.
TEST(RedirectedReport, NameFromStandardInput) {
  // Input without a name, be it empty, blank or starting with a comma, ends the run with no
  // output. Leading blanks are dropped but trailing ones are kept, so "spec.txt  " names a file
  // that does not exist. When the file is missing, the fields after the name supply the header:
  // 1,3,400,0.5 is the short layout and ends at 400 + 2 * 0.5 = 401.
  const InputCase cases[] = {
      {"name and a line end", "spec.txt\n", "spec.txt\n" + twoSpectraReport},
      {"name without a line end", "spec.txt", "spec.txt\n" + twoSpectraReport},
      {"leading blanks dropped", "   spec.txt\n", "spec.txt\n" + twoSpectraReport},
      {"quoted name", "\"spec.txt\"\n", "spec.txt\n" + twoSpectraReport},
      {"trailing blanks are part of the name", "spec.txt  \n",
       std::string("spec.txt  \n") + zeroReport},
      {"a missing file takes its header from standard input", "missing.txt,1,3,400,0.5\n",
       "missing.txt\nSWL= 400.0 EWL= 401.0 INC=0.5\n"},
      {"empty input", "", ""},
      {"empty line", "\n", ""},
      {"blanks only", "   \n", ""},
      {"a leading comma", ",spec.txt\n", ""},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.title);
    ScratchDirectory directory;
    directory.write("spec.txt", twoSpectra);
    const RunResult run =
        runSpecrange({.standardInput = c.standardInput, .workingDirectory = directory.root()});
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardOutput, c.output);
  }
}

// Two ways for reading to fail: descriptor 0 is not open at all, or it is open on a directory,
// where read reports an error. Both count as no name given, so the run prints nothing and exits
// with 0.
TEST(RedirectedReport, StandardInputThatCannotBeReadEndsQuietly) {
  ScratchDirectory directory;
  const RunResult closed = runSpecrange({.closeStandardInput = true});
  EXPECT_EQ(closed.exitStatus, 0);
  EXPECT_EQ(closed.standardOutput, "");
  const RunResult fromDirectory = runSpecrange({.standardInputPath = directory.root()});
  EXPECT_EQ(fromDirectory.exitStatus, 0);
  EXPECT_EQ(fromDirectory.standardOutput, "");
}

TEST(RedirectedReport, StandardInputFromAFile) {
  ScratchDirectory directory;
  directory.write("spec.txt", twoSpectra);
  // The second line answers the final question. The expected output has a single report and no
  // trace of "yes".
  const std::string answers = directory.write("answers.txt", "spec.txt\nyes\n");
  const RunResult run =
      runSpecrange({.standardInputPath = answers, .workingDirectory = directory.root()});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.standardOutput, "spec.txt\n" + twoSpectraReport);
}

}  // namespace
}  // namespace specrange::test
