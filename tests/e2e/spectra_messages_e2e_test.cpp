// What `spectra` tells the terminal: messages and usage errors on standard error, info's table,
// check's diagnostics and plot's chart, with file names and titles that hold terminal controls.
// Every byte of both streams is compared.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/process_runner.h"
#include "support/scratch_directory.h"

namespace specrange::test {
namespace {

// Sets an xterm's title through the 7-bit OSC, then through the 8-bit one (raw bytes in the
// name's second half, their UTF-8 forms in the title).
const std::string hostileName = "r\x1b]2;PWNED\a.txt";
const std::string hostileBytes =
    "2\n2 2\n1 2\n3 4\n400.0\n1.0\n"
    "T\x9d"
    "2;PWNED\x9c\n"
    "caf\xc3\xa9 \xc2\x9b"
    "2J\n";

struct Run {
  std::vector<std::string> arguments;
  std::string locale = "C.UTF-8";
  std::string standardOutputPath;
};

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
  void SetUp() override {
    scratch_.write(hostileName, hostileBytes);
    scratch_.write("clean.txt", "2\n1 2\n1 2\n400.0\n1.0\nSample\n");
  }
  ScratchDirectory scratch_;
};

struct Expected {
  Run run;
  std::string standardOutput;
  std::string standardError;
  int exitStatus;
};

void expectRuns(const ScratchDirectory& scratch, const std::vector<Expected>& cases) {
  for (const Expected& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.run.arguments) + " in " + c.run.locale);
    const RunResult result = run(scratch, c.run);
    EXPECT_EQ(result.standardOutput, c.standardOutput);
    EXPECT_EQ(result.standardError, c.standardError);
    EXPECT_EQ(result.exitStatus, c.exitStatus);
  }
}

TEST_F(SpectraMessages, NamesAndTitlesReachTheTerminalEscaped) {
  const std::string missing = "gone\x1b[2J\xc2\x9b\x9b.txt";
  const std::string table =
      "FILE                 FLAG  SPECTRA  POINTS  SWL  EWL  INC  TITLES\n"
      "r\\x1b]2;PWNED\\a.txt  2     2        2       400  401  1    "
      "T\\x9d2;PWNED\\x9c | caf\xc3\xa9 \\u009b2J\n";
  const std::string asciiTable =
      "FILE                 FLAG  SPECTRA  POINTS  SWL  EWL  INC  TITLES\n"
      "r\\x1b]2;PWNED\\a.txt  2     2        2       400  401  1    "
      "T\\x9d2;PWNED\\x9c | caf\\xc3\\xa9 \\xc2\\x9b2J\n";
  scratch_.write("bad.csv", "wavelength,A\n400,1\n401,x\x1b[2J\n");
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
  scratch_.write(name, "2 1 2 1\x1b[2J 2 400 1\nT\n");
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
           "baseline, peaks, arith, mean, normalize, convert, stack\n",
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

TEST_F(SpectraMessages, HelpThatCannotBeWrittenIsAnError) {
  const std::string full = "spectra: standard output: No space left on device\n";
  expectRuns(scratch_, {
                           {{{"--help"}, "C.UTF-8", "/dev/full"}, "", full, 2},
                           {{{"export", "--help"}, "C.UTF-8", "/dev/full"}, "", full, 2},
                           {{{"--version"}, "C.UTF-8", "/dev/full"}, "", full, 2},
                           {{{"--version"}}, "spectra " SPECRANGE_VERSION "\n", "", 0},
                       });
}

}  // namespace
}  // namespace specrange::test
