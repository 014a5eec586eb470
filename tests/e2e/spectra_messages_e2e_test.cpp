// What `spectra` tells the terminal: messages and usage errors on standard error, info's table,
// check's diagnostics and plot's chart, with file names and titles that hold terminal controls.
// Every byte of both streams is compared.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/process_runner.h"
#include "e2e/pty_harness.h"
#include "support/scratch_directory.h"

namespace specrange::test {
namespace {

// Sets an xterm's title through the 7-bit OSC, then through the 8-bit one (raw bytes in the
// name's second half, their UTF-8 forms in the title).
const std::string hostileName = "r\x1b]2;PWNED\a.txt";
// The literal is split after \x9d and \x9b because a hex escape takes in every hex digit that
// follows: "\x9d2" would be one escape too large for a char. The data are two spectra, 1 2 and 3
// 4, from 400 in steps of 1. The first title holds lone bytes that are not UTF-8, the second holds
// é and U+009B as proper UTF-8, so both ways of escaping are exercised.
const std::string hostileBytes =
    "2\n2 2\n1 2\n3 4\n400.0\n1.0\n"
    "T\x9d"
    "2;PWNED\x9c\n"
    "caf\xc3\xa9 \xc2\x9b"
    "2J\n";

// The case tables fill these fields by position, so their order must stay: {{"export", missing},
// "C"} changes only the locale, and a third value gives standard output a path.
struct Run {
  std::vector<std::string> arguments;
  std::string locale = "C.UTF-8";
  // The help test sets this to /dev/full, where every write fails for lack of space.
  std::string standardOutputPath;
};

// LANG decides what may be printed as it is: é stays under C.UTF-8 and becomes \xc3\xa9 under C.
// TERM names a terminal with colours, so the plain chart expected below is owed to the redirected
// output and not to a poor terminal.
RunResult run(const ScratchDirectory& scratch, const Run& what) {
  RunOptions options;
  options.arguments = what.arguments;
  options.workingDirectory = scratch.root();
  options.standardOutputPath = what.standardOutputPath;
  options.environment = {"LANG=" + what.locale, "PATH=/usr/bin:/bin", "TERM=xterm-256color"};
  return runSpecrange(options);
}

class SpectraMessages : public testing::Test {
 protected:
  // googletest builds a new fixture for every test, so files that one test adds, such as bad.csv,
  // are not there for the next.
  void SetUp() override {
    scratch_.write(hostileName, hostileBytes);
    // One spectrum of two points, 1 at 400 and 2 at 401. Many expected texts below follow from
    // these numbers, so a change here must be carried into them.
    scratch_.write("clean.txt", "2\n1 2\n1 2\n400.0\n1.0\nSample\n");
  }
  ScratchDirectory scratch_;
};

// The three opening braces of a case stand for Expected, Run and its arguments. One more pair
// around two words would build a single std::string from two pointers instead of a list of two.
// The expected exit status is 0 for success, 1 when check has warnings and 2 for an error; left
// out of a case, it would be 0.
struct Expected {
  Run run;
  std::string standardOutput;
  std::string standardError;
  int exitStatus;
};

// The cases run in order in one directory, so a file written by one is there for the next. The
// EXPECT checks let the remaining cases run after a mismatch.
void expectRuns(const ScratchDirectory& scratch, const std::vector<Expected>& cases) {
  for (const Expected& c : cases) {
    // PrintToString writes control characters as escapes, so a failure report does not itself send
    // them to the terminal.
    SCOPED_TRACE(testing::PrintToString(c.run.arguments) + " in " + c.run.locale);
    const RunResult result = run(scratch, c.run);
    EXPECT_EQ(result.standardOutput, c.standardOutput);
    EXPECT_EQ(result.standardError, c.standardError);
    EXPECT_EQ(result.exitStatus, c.exitStatus);
  }
}

TEST_F(SpectraMessages, NamesAndTitlesReachTheTerminalEscaped) {
  const std::string missing = "gone\x1b[2J\xc2\x9b\x9b.txt";
  // The width of the FILE column is that of the escaped name: 19 characters and a gap of two, so
  // FLAG starts at the 22nd. EWL is 400 + (2 - 1) x 1 = 401.
  const std::string table =
      "FILE                 FLAG  SPECTRA  POINTS  SWL  EWL  INC  TITLES\n"
      "r\\x1b]2;PWNED\\a.txt  2     2        2       400  401  1    "
      "T\\x9d2;PWNED\\x9c | caf\xc3\xa9 \\u009b2J\n";
  // The columns are as before; only é and U+009B change, since neither can be shown as a character
  // in the C locale.
  const std::string asciiTable =
      "FILE                 FLAG  SPECTRA  POINTS  SWL  EWL  INC  TITLES\n"
      "r\\x1b]2;PWNED\\a.txt  2     2        2       400  401  1    "
      "T\\x9d2;PWNED\\x9c | caf\\xc3\\xa9 \\xc2\\x9b2J\n";
  scratch_.write("bad.csv", "wavelength,A\n400,1\n401,x\x1b[2J\n");
  // When info gets one readable and one missing file, it still prints the row of the first,
  // reports the second and ends with 2.
  expectRuns(
      scratch_,
      {
          {{{"import", "bad.csv"}},
           "",
           "spectra: bad.csv:3: the value 'x\\x1b[2J' in column 2 is not a number\n",
           2},
          {{{"export", missing}},
           "",
           "spectra: gone\\x1b[2J\\u009b\\x9b.txt: No such file or directory\n",
           2},
          {{{"export", missing}, "C"},
           "",
           "spectra: gone\\x1b[2J\\xc2\\x9b\\x9b.txt: No such file or directory\n",
           2},
          {{{"info", hostileName, missing}},
           table,
           "spectra: gone\\x1b[2J\\u009b\\x9b.txt: No such file or directory\n",
           2},
          {{{"info", hostileName}, "C"}, asciiTable, "", 0},
          // A chart's heading and legend; redirected, it has no colours, so no escapes at all.
          {{{"plot", "--size", "40x8", "--title", "\x1b]2;X\a", hostileName}},
           "\\x1b]2;X\\a\n"
           "4 \xe2\x94\xa4           \xe2\xa3\x80\xe2\xa3\x80\xe2\xa3\x80\xe2\xa3\x80\xe2\xa3\x80"
           "\xe2\xa3\x80\xe2\xa3\x80\xe2\xa1\xa0\xe2\xa0\xa4\xe2\xa0\xa4\xe2\xa0\xa4\xe2\xa0\xa4"
           "\xe2\xa0\xa4\xe2\xa0\xa4\xe2\xa0\xa4\xe2\xa0\x92\xe2\xa0\x92\xe2\xa0\x92\xe2\xa0\x92"
           "\xe2\xa0\x92\xe2\xa0\x92\xe2\xa0\x92\xe2\xa0\x89\xe2\xa0\x89\xe2\xa0\x89\xe2\xa0\x89\n"
           "  \xe2\x94\x82\xe2\xa0\x92\xe2\xa0\x92\xe2\xa0\x92\xe2\xa0\x92\xe2\xa0\x89\xe2\xa0\x89"
           "\xe2\xa0\x89\xe2\xa0\x89\xe2\xa0\x89\xe2\xa0\x89\xe2\xa0\x89\n"
           "2 \xe2\x94\xa4                          "
           "\xe2\xa3\x80\xe2\xa3\x80\xe2\xa3\x80\xe2\xa3\x80"
           "\xe2\xa3\x80\xe2\xa3\x80\xe2\xa3\x80\xe2\xa0\xa4\xe2\xa0\xa4\xe2\xa0\xa4\xe2\xa0\xa4\n"
           "  \xe2\x94\x82\xe2\xa3\x80\xe2\xa3\x80\xe2\xa3\x80\xe2\xa3\x80\xe2\xa0\xa4\xe2\xa0\xa4"
           "\xe2\xa0\xa4\xe2\xa0\xa4\xe2\xa0\xa4\xe2\xa0\xa4\xe2\xa0\xa4\xe2\xa0\x92\xe2\xa0\x92"
           "\xe2\xa0\x92\xe2\xa0\x92\xe2\xa0\x92\xe2\xa0\x92\xe2\xa0\x92\xe2\xa0\x8a\xe2\xa0\x89"
           "\xe2\xa0\x89\xe2\xa0\x89\xe2\xa0\x89\xe2\xa0\x89\xe2\xa0\x89\xe2\xa0\x89\n"
           "  \xe2\x94\x94\xe2\x94\xac\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80"
           "\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80"
           "\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\xac\xe2\x94\x80"
           "\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80"
           "\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80"
           "\xe2\x94\x80\xe2\x94\x80\xe2\x94\xac\n"
           " 400.0             400.5           401.0\n"
           "\xe2\x94\x80\xe2\x94\x80 T\\x9d2;PWNED\\x9c   \xe2\x94\x80\xe2\x94\x80 caf\xc3\xa9 "
           "\\u009b2J\n",
           "",
           0},
      });
}

TEST_F(SpectraMessages, MachineFormatsKeepTheBytes) {
  expectRuns(scratch_,
             {
                 {{{"info", "--json", hostileName}},
                  "{\"file\":\"r\\u001b]2;PWNED\\u0007.txt\",\"flag\":2,\"spectra\":2,\"points\":2,"
                  "\"swl\":400,\"ewl\":401,\"inc\":1,\"titles\":[\"T\xc2\x9d"
                  "2;PWNED\xc2\x9c\","
                  "\"caf\xc3\xa9 \xc2\x9b"
                  "2J\"]}\n",
                  "",
                  0},
                 {{{"info", "--csv", hostileName}},
                  "file,flag,spectra,points,swl,ewl,inc,titles\n"
                  "r\x1b]2;PWNED\a.txt,2,2,2,400,401,1,\"T\x9d"
                  "2;PWNED\x9c\ncaf\xc3\xa9 \xc2\x9b"
                  "2J\"\n",
                  "",
                  0},
             });
}

TEST_F(SpectraMessages, CheckQuotesTheFilesBytesEscaped) {
  const std::string name = "\x1b]0;x\a.txt";
  // Flag 2, one spectrum, two points, values 1 and 2, start 400, step 1. The damaged number begins
  // at column 7, after "2 1 2 ", and that is the column reported, not column 8 where the trailing
  // text starts.
  scratch_.write(name, "2 1 2 1\x1b[2J 2 400 1\nT\n");
  // The warning does not stop the reading: the value counts as 1, the file is not counted as
  // unreadable, and the exit status is 1 in both formats.
  expectRuns(
      scratch_,
      {
          {{{"check", name}},
           "\\x1b]0;x\\a.txt:1:7: warning: trailing text '\\x1b[2J' after the number: "
           "'1\\x1b[2J' reads as 1\n"
           "1 file checked, 1 warning\n",
           "",
           1},
          {{{"check", "--json", name}},
           "{\"file\":\"\\u001b]0;x\\u0007.txt\",\"line\":1,\"column\":7,\"warning\":\"trailing "
           "text '\\u001b[2J' after the number: '1\\u001b[2J' reads as 1\"}\n"
           "{\"files\":1,\"warnings\":1,\"unreadable\":0}\n",
           "",
           1},
      });
}

TEST_F(SpectraMessages, UsageErrorsTakeOneLineAndNameTheWord) {
  // A suggestion is given for a shortened word (imp, --form) and for swapped letters (--jsno), but
  // none for NAME, --frob or -x. With --form=json the message names the option without its value.
  // In the last case --long is the output file's name, so standard output stays empty.
  expectRuns(
      scratch_,
      {
          {{{"expor", "clean.txt"}},
           "",
           "spectra: unknown command 'expor' (did you mean 'export'?)\n",
           2},
          {{{"NAME"}}, "", "spectra: unknown command 'NAME'\n", 2},
          {{{"imp", "clean.txt"}},
           "",
           "spectra: unknown command 'imp' (did you mean 'import'?)\n",
           2},
          {{{"\x1b[2J"}}, "", "spectra: unknown command '\\x1b[2J'\n", 2},
          {{{}},
           "",
           "spectra: a command is required: info, export, import, check, plot, smooth, resample, "
           "baseline, peaks, fit, arith, mean, normalize, axis, absorbance, transmittance, "
           "kubelka-munk, despike, convert, stack\n",
           2},
          {{{"--frob"}}, "", "spectra: unknown option '--frob'\n", 2},
          {{{"export", "--form", "json", "clean.txt"}},
           "",
           "spectra: export: unknown option '--form' (did you mean '--format'?)\n",
           2},
          {{{"export", "--form=json", "clean.txt"}},
           "",
           "spectra: export: unknown option '--form' (did you mean '--format'?)\n",
           2},
          {{{"info", "--jsno", "clean.txt"}},
           "",
           "spectra: info: unknown option '--jsno' (did you mean '--json'?)\n",
           2},
          {{{"export", "-x", "clean.txt"}}, "", "spectra: export: unknown option '-x'\n", 2},
          {{{"export", "clean.txt", "clean.txt"}},
           "",
           "spectra: export: takes one FILE, not 2\n",
           2},
          {{{"export"}},
           "",
           "spectra: export: FILE is required (see 'spectra export --help')\n",
           2},
          {{{"export", "-f", "xml", "clean.txt"}},
           "",
           "spectra: export: --format: xml not in {csv,tsv,json,cgats,jcamp,netcdf} (see 'spectra "
           "export "
           "--help')\n",
           2},
          // Values of options are not taken for options, nor flags run together for a value.
          {{{"export", "-f", "tsv", "-o", "--long", "clean.txt"}}, "", "", 0},
      });
}

// An option's value that cannot be taken: the option named, and what is wrong with its value.
TEST_F(SpectraMessages, OptionValuesSayWhatIsWrong) {
  // The source has 2 points, so 64 x 2 = 128 and the larger limit is 2^24 = 16777216. The text
  // starts with a semicolon because it is appended to several messages.
  const std::string grid =
      "; a new grid has at most 16777216 (the larger of 2^24 and 64 x the source's 2 points)\n";
  scratch_.write("table.csv", "wavelength,A\n400,1\n401,2\n");
  // The counts come from the span 401 - 400 = 1: a step of 1e-9 gives 1 / 1e-9 + 1 = 1000000001
  // points, 1e-20 gives about 1e+20, too many for a 64-bit integer, and 1 / 5e-324 overflows a
  // double, so no number can be named. Three points give a step of 1 / (3 - 1) = 0.5 and the
  // values 1, 1.5 and 2. A window of twenty nines is still called out of range, not malformed,
  // while 5.0 is refused for its form.
  expectRuns(
      scratch_,
      {
          {{{"smooth", "--order", "2", "clean.txt"}},
           "",
           "spectra: smooth: --window is required (see 'spectra smooth --help')\n",
           2},
          {{{"smooth", "--window", "99999999999999999999", "--order", "2", "clean.txt"}},
           "",
           "spectra: --window: '99999999999999999999' is out of range: give a whole number from "
           "1 to 1001\n",
           2},
          {{{"smooth", "--window", "5.0", "--order", "2", "clean.txt"}},
           "",
           "spectra: --window: '5.0' is not a whole number\n",
           2},
          {{{"baseline", "--p", "0.5", "clean.txt"}},
           "",
           "spectra: baseline: --lambda is required (see 'spectra baseline --help')\n",
           2},
          {{{"resample", "--points", "1000000000000", "clean.txt"}},
           "",
           "spectra: clean.txt: --points 1000000000000 makes 1000000000000 points per spectrum" +
               grid,
           2},
          {{{"resample", "--step", "1e-9", "clean.txt"}},
           "",
           "spectra: clean.txt: --step 1e-9 makes 1000000001 points per spectrum" + grid,
           2},
          {{{"resample", "--step", "1e-20", "clean.txt"}},
           "",
           "spectra: clean.txt: --step 1e-20 makes about 1e+20 points per spectrum" + grid,
           2},
          {{{"resample", "--step", "5e-324", "clean.txt"}},
           "",
           "spectra: clean.txt: --step 5e-324 makes more points per spectrum than can be counted" +
               grid,
           2},
          {{{"import", "--step", "1e-9", "table.csv"}},
           "",
           "spectra: table.csv: --step makes 1000000001 points per spectrum" + grid,
           2},
          // The largest grid allowed is made.
          {{{"resample", "--points", "3", "clean.txt"}},
           "2\n1 3\n1. 1.5 2.\n400.\n0.5\nSample\n",
           "",
           0},
          {{{"export", "--range", "401:", "clean.txt"}}, "wavelength,Sample\n401,2\n", "", 0},
          {{{"export", "--range", "402:403", "clean.txt"}},
           "",
           "spectra: clean.txt: no point lies within --range 402:403 (the file's wavelengths run "
           "from 400 to 401)\n",
           2},
          {{{"export", "-f", "json", "--spectra", "2", "clean.txt"}},
           "",
           "spectra: clean.txt: --spectra names spectrum 2, but the file holds 1\n",
           2},
          // Names of choices in any case.
          {{{"export", "-f", "CSV", "clean.txt"}}, "wavelength,Sample\n400,1\n401,2\n", "", 0},
          {{{"baseline", "--method", "ARPLS", "--lambda", "10", "--iterations", "0", "clean.txt"}},
           "",
           "spectra: --iterations: '0' is out of range: give a whole number from 1 to "
           "2147483647\n",
           2},
      });
}

// The progress line of the shared paths, shown from the start and at every step (the test's
// setting, so that nothing hangs on timing): each step redraws it in place, and it is wiped
// at the end; standard error that is not a terminal gets none.
TEST_F(SpectraMessages, ProgressLineOnATerminalOnly) {
  // Three spectra, so work counted by spectrum passes 1/3, 2/3 and 3/3, shown as 33%, 67% and
  // 100%.
  scratch_.write("three.txt", "2\n3 3\n1 2 1\n3 4 3\n5 6 5\n400 1\na\nb\nc\n");
  // The piped run at the end gets this setting too, so its silence cannot come from a delay.
  const std::string after = "SPECTRA_PROGRESS_AFTER=0";
  struct Case {
    std::vector<std::string> arguments;
    // Only these lines are looked for; others drawn between them do not fail the test.
    std::vector<std::string> lines;  // drawn in this order
  };
  // Each command writes its result to a file with -o, which leaves the terminal to the progress
  // line alone. The checks for newlines and for the wipe depend on that.
  const Case cases[] = {
      {{"smooth", "--window", "1", "--order", "0", "-o", "out.txt", "three.txt"},
       {"33% done", "67% done", "100% done"}},
      {{"baseline", "--lambda", "10", "--p", "0.1", "-o", "out.txt", "three.txt"},
       {"33% done", "67% done", "100% done"}},
      {{"mean", "-o", "out.txt", "three.txt"}, {"100% done"}},
      {{"peaks", "-o", "out.txt", "three.txt"}, {"33% done", "67% done", "100% done"}},
      {{"export", "-f", "json", "-o", "out.json", "three.txt"}, {"100% done"}},
      {{"export", "-f", "jcamp", "-o", "out.jdx", "three.txt"}, {"33% done", "100% done"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    PtyOptions options;
    options.arguments = c.arguments;
    options.environment = {"LANG=C.UTF-8", after};
    options.workingDirectory = scratch_.root();
    PtySession session(options);
    // The output is complete only once the session has finished, so it is read after this.
    const PtyExit exit = session.finish();
    EXPECT_EQ(exit.exitStatus, 0);
    const std::string& shown = session.output();
    std::size_t at = 0;
    for (const std::string& line : c.lines) {
      // The search goes on from the previous match, which is what makes the order count. The CR in
      // front shows that the line was redrawn from the first column.
      at = shown.find("\r" + line, at);
      ASSERT_NE(at, std::string::npos) << line << " in " << testing::PrintToString(shown);
    }
    EXPECT_EQ(shown.find('\n'), std::string::npos) << "the line stays on one line";
    // Wiped: blanks from a CR to the CR that ends the output.
    ASSERT_TRUE(shown.ends_with("\r"));
    // The search starts one before the last character, to skip the final CR and find the one
    // before the blanks. For "\r100% done", "\r", nine blanks and "\r", 21 characters in all, wipe
    // is 10.
    const std::size_t wipe = shown.rfind('\r', shown.size() - 2);
    ASSERT_NE(wipe, std::string::npos);
    // A difference of 2 would mean two CRs side by side, with no blank to wipe anything.
    EXPECT_GT(shown.size() - wipe, 2u);
    // The first character after wipe that is not a blank must be the final CR: index 20 of the 21
    // above.
    EXPECT_EQ(shown.find_first_not_of(' ', wipe + 1), shown.size() - 1);
  }
  // Standard output on the terminal as well: what the command writes there meanwhile would run
  // into the line, so there is none; a chart, drawn once the work is done, still has it.
  const auto onTerminal = [&](std::vector<std::string> arguments) {
    PtyOptions options;
    options.arguments = std::move(arguments);
    options.environment = {"LANG=C.UTF-8", after};
    options.workingDirectory = scratch_.root();
    PtySession session(options);
    // An ASSERT returns without a value, which does not compile in a lambda that returns a string,
    // so this is an EXPECT.
    EXPECT_EQ(session.finish().exitStatus, 0);
    // The deduced return type is a value, so the caller's text outlives the session.
    return session.output();
  };
  const std::string written = onTerminal({"smooth", "--window", "1", "--order", "0", "three.txt"});
  EXPECT_EQ(written.find("% done"), std::string::npos) << testing::PrintToString(written);
  // The terminal turns each newline into CR LF, so the titles of three.txt end that way here.
  EXPECT_NE(written.find("a\r\nb\r\nc\r\n"), std::string::npos);
  // check, whose report goes to standard output, holds it on a terminal until its files are
  // done and the line of files and bytes is wiped.
  const std::string checked = onTerminal({"check", "three.txt"});
  const std::size_t counted = checked.find("\r1/1 files");
  ASSERT_NE(counted, std::string::npos) << testing::PrintToString(checked);
  // Searching from the progress line onwards proves that the report came after it.
  EXPECT_NE(checked.find("1 file checked, no warnings", counted), std::string::npos)
      << testing::PrintToString(checked);
  const std::string chart = onTerminal({"plot", "--image", "none", "--size", "30x8", "three.txt"});
  const std::size_t drawn = chart.find("\r100% done");
  ASSERT_NE(drawn, std::string::npos) << testing::PrintToString(chart);
  // The progress line itself holds no newline, so a CR LF after it must come from the chart.
  EXPECT_NE(chart.find("\r\n", drawn), std::string::npos) << "the chart after the line";

  RunOptions piped;
  // The same command drew three lines on a terminal above; here only the kind of standard error
  // differs.
  piped.arguments = cases[0].arguments;
  piped.workingDirectory = scratch_.root();
  piped.environment = {"LANG=C.UTF-8", after};
  const RunResult result = runSpecrange(piped);
  EXPECT_EQ(result.standardError, "");
  EXPECT_EQ(result.exitStatus, 0);
}

// Writes to /dev/full fail with ENOSPC, and buffered text may meet that error only when it is
// flushed, so success can be told only after the flush.
TEST_F(SpectraMessages, HelpThatCannotBeWrittenIsAnError) {
  const std::string full = "spectra: standard output: No space left on device\n";
  // The last case prints the version normally, so the failures before it are due to the full
  // device. SPECRANGE_VERSION has to be a string literal, as it is joined to its neighbours at
  // compile time.
  expectRuns(scratch_, {
                           {{{"--help"}, "C.UTF-8", "/dev/full"}, "", full, 2},
                           {{{"export", "--help"}, "C.UTF-8", "/dev/full"}, "", full, 2},
                           {{{"--version"}, "C.UTF-8", "/dev/full"}, "", full, 2},
                           {{{"--version"}}, "spectra " SPECRANGE_VERSION "\n", "", 0},
                       });
}

}  // namespace
}  // namespace specrange::test
