#include "formats/jcamp_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>

namespace specrange {
namespace {

// Gathers what the reader hands out, keyed by the index of the spectrum. Runs are appended in the
// order they arrive, so it makes no difference how the reader divides a table into calls.
struct Collected final : JcampSink {
  void values(std::size_t spectrum, const float* y, std::size_t count) override {
    std::vector<float>& into = y_[spectrum];
    into.insert(into.end(), y, y + count);
  }
  // Tables of XY pairs come through here, with X in double precision. Evenly spaced tables give no
  // X to the sink, as their grid follows from the header.
  void point(std::size_t spectrum, double x, float y) override {
    x_[spectrum].push_back(x);
    y_[spectrum].push_back(y);
  }
  // A spectrum for which nothing arrived has no entry, so at() throws for it and a caller that
  // expects this must use find().
  std::map<std::size_t, std::vector<float>> y_;
  std::map<std::size_t, std::vector<double>> x_;
};

struct Read {
  JcampContent content;
  Collected collected;
};

// Callers pass temporaries such as plainFile(...), which are gone once the call's statement ends.
// What is read from the result later must therefore not point into `bytes`.
Read readBytes(std::string_view bytes, const JcampLimits& limits = {}) {
  Read read;
  MemoryInput input(bytes);
  read.content = readJcamp(input, &read.collected, limits);
  return read;
}

// An empty result means there were no warnings, so tests compare with "" to ask for a silent
// reading.
std::string warningsOf(const JcampContent& content) {
  std::string text;
  for (const JcampNote& note : content.warnings) {
    text += std::to_string(note.line) + ": " + note.text + "\n";
  }
  return text;
}

// A plain file around a table; `labels` go before ##XYDATA.
std::string plainFile(std::string_view labels, std::string_view table) {
  return "##TITLE=t\n##JCAMP-DX=4.24\n" + std::string(labels) + "##XYDATA=(X++(Y..Y))\n" +
         std::string(table) + "##END=\n";
}

TEST(JcampReader, ReadsTheSameSpectrumInEveryForm) {
  // Eight values, 10 20 20 20 50 40 40 -10, on X = 100, 101, ... at YFACTOR 0.5: each table
  // worked out by hand from them, two lines each, so that the DIF forms carry their Y check.
  const std::string_view labels =
      "##XUNITS=1/CM\n##FIRSTX=100\n##LASTX=107\n##NPOINTS=8\n##XFACTOR=1\n##YFACTOR=0.5\n";
  // The values after YFACTOR: 10 becomes 5 and -10 becomes -5. Halves are exact in single
  // precision, so equality is fair.
  const std::vector<float> want = {5, 10, 10, 10, 25, 20, 20, -5};
  // In the DIF form A0 is 10, J0 adds 10 and %% repeats 20 twice. The next line begins at X=103
  // with B0, the same 20 again, which is a check and not a fifth point. L0 then adds 30, j0 takes
  // 10 away, % keeps 40 and n0 takes 50 away, which gives -10. The last line, 107a0, is a check
  // alone. After a line that ends in plain values no check follows, so there the second line
  // starts at 104.
  const std::string_view cases[] = {
      "100 10 20 20 20\n104 50 40 40 -10\n",   // AFFN, blanks
      "100,10,20,20,20\n104,50,40,40,-10\n",   // AFFN, commas
      "100+10+20+20+20\n104+50+40+40-10\n",    // PAC
      "100A0B0B0B0\n104E0D0D0a0\n",            // SQZ
      "100A0J0%%\n103B0L0j0%n0\n107a0\n",      // DIF, each line's Y check after it
      "100A0J0%T\n103B0L0j0%n0\n107a0\n",      // DIFDUP
      "100 A0J0 %T L0 j0 % n0\n107a0\n",       // blanks between the tokens
      "100A0J0%T\n103 20 L0j0%n0\n107 -10\n",  // the checks in AFFN
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(testing::PrintToString(std::string(cases[i])));
    const Read read = readBytes(plainFile(labels, cases[i]));
    ASSERT_FALSE(read.content.failed()) << read.content.problem.text;
    ASSERT_EQ(read.content.spectra.size(), 1u);
    const JcampSpectrum& spectrum = read.content.spectra[0];
    EXPECT_EQ(spectrum.points, 8);
    EXPECT_EQ(spectrum.firstX, 100);
    EXPECT_EQ(spectrum.increment(), 1);
    EXPECT_EQ(spectrum.xUnits, "1/CM");
    EXPECT_EQ(read.collected.y_.at(0), want);
    EXPECT_EQ(warningsOf(read.content), "");
  }
}

TEST(JcampReader, LabelsCompareInEverySpelling) {
  // Beyond case, blanks and the signs _ - /, the cases vary what surrounds the labels: $$ comments
  // behind a value, behind a table's form and on a line of their own, line ends of CR LF and CR
  // alone, blank lines before the title and inside the table, and a file that stops without
  // ##END=.
  const std::string_view cases[] = {
      "##TITLE=a\n##DATA TYPE=UV/VIS SPECTRUM\n##FIRSTX=1\n##LASTX=3\n##NPOINTS=3\n"
      "##XYDATA=(X++(Y..Y))\n1 1 2 3\n##END=\n",
      "##title=a\n##DATATYPE=x\n##First_X=1\n##last-x=3\n##N POINTS=3\n"
      "##xydata= ( X++(Y..Y) )\n1 1 2 3\n##end=\n",
      "  ##Title =a\r\n  ##Data_Type = x\r\n##FIRST/X= 1 \r\n##LASTX=3$$ last\r\n"
      "##NPOINTS=3\r\n$$ a comment line\r\n##XYDATA=(X++(Y..Y))$$ table\r\n1 1 2 3 $$ x\r\n"
      "##END=\r\n",
      "##TITLE=a\r##FIRSTX=1\r##LASTX=3\r##NPOINTS=3\r##XYDATA=(X++(Y..Y))\r1 1 2 3\r##END=",
      "\n\n##TITLE=a\n##FIRSTX=1\n##LASTX=3\n##NPOINTS=3\n##XYDATA=(X++(Y..Y))\n\n1 1 2\n\n3 3\n",
  };
  for (const std::string_view bytes : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(bytes)));
    const Read read = readBytes(bytes);
    ASSERT_FALSE(read.content.failed()) << read.content.problem.text;
    ASSERT_EQ(read.content.spectra.size(), 1u);
    EXPECT_EQ(read.content.spectra[0].title, "a");
    EXPECT_EQ(read.collected.y_.at(0), (std::vector<float>{1, 2, 3}));
  }
  EXPECT_EQ(jcampLabelName(" Data_Type-x/y "), "DATATYPEXY");
}

TEST(JcampReader, TakesTitlesInUtf8OrLatin1) {
  const std::string table = "##FIRSTX=1\n##LASTX=1\n##NPOINTS=1\n##XYDATA=(X++(Y..Y))\n1 1\n";
  EXPECT_EQ(readBytes("##TITLE=caf\xC3\xA9\n" + table).content.spectra.at(0).title, "caf\xC3\xA9");
  EXPECT_EQ(readBytes("##TITLE=caf\xE9 \xB5m\n" + table).content.spectra.at(0).title,
            "caf\xC3\xA9 \xC2\xB5m");
  // A title is free text, $$ and all; elsewhere $$ begins a comment, and a byte-order mark
  // before the first label is not part of it.
  const Read read = readBytes(
      "\xEF\xBB\xBF$$ by hand\n##TITLE= Price $$ 5 total \n##FIRSTX=1 $$ nm\n##LASTX=1\n"
      "##XYDATA=(X++(Y..Y))\n1 1 $$ one\n");
  ASSERT_FALSE(read.content.failed()) << read.content.problem.text;
  EXPECT_EQ(read.content.spectra.at(0).title, "Price $$ 5 total");
  EXPECT_EQ(read.collected.y_.at(0), std::vector<float>{1});
}

TEST(JcampReader, RoundsYFactorTimesValueOnceToSinglePrecision) {
  // In double 0.1 x 9 is 0.9, whose float is 0.89999998; rounding the factor to float first
  // would make it 0.1000000015 x 9, whose float is 0.90000004.
  const Read read =
      readBytes(plainFile("##FIRSTX=0\n##LASTX=1\n##NPOINTS=2\n##YFACTOR=0.1\n", "0 3 9\n"));
  EXPECT_EQ(read.collected.y_.at(0), (std::vector<float>{0.3f, 0.9f}));
}

TEST(JcampReader, GridFromFirstLastAndPoints) {
  struct Case {
    std::string_view labels;
    std::string_view table;
    double first;
    double increment;
  };
  // The step is (LASTX - FIRSTX) / (NPOINTS - 1): (3990 - 4000) / 4 is -2.5, and the second line's
  // 3992.5 is three steps down. A DELTAX of 0.1000001 ends within 0.0000003 of LASTX and is kept
  // as written. A DELTAX of 0.2 would end at 400.6 instead of 400.3, so the step from the two ends
  // is used, without a warning. Where LASTX is missing, DELTAX alone gives the step.
  const Case cases[] = {
      // Wavenumbers from high to low: a falling axis.
      {"##FIRSTX=4000\n##LASTX=3990\n##NPOINTS=5\n", "4000 1 2 3\n3992.5 4 5\n", 4000, -2.5},
      // X in the lines scaled by XFACTOR; FIRSTX and LASTX are not.
      {"##FIRSTX=0.5\n##LASTX=0.8\n##NPOINTS=4\n##XFACTOR=0.1\n", "5 1 2\n7 3 4\n", 0.5,
       (0.8 - 0.5) / 3},
      // DELTAX as written where it agrees: the writer's own step, unrounded.
      {"##FIRSTX=400\n##LASTX=400.3\n##DELTAX=0.1000001\n##NPOINTS=4\n", "400 1 2 3 4\n", 400,
       0.1000001},
      {"##FIRSTX=400\n##LASTX=400.3\n##DELTAX=0.2\n##NPOINTS=4\n", "400 1 2 3 4\n", 400,
       (400.3 - 400) / 3},
      {"##FIRSTX=400\n##DELTAX=0.5\n##NPOINTS=3\n", "400 1 2 3\n", 400, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.labels));
    const Read read = readBytes(plainFile(c.labels, c.table));
    ASSERT_FALSE(read.content.failed()) << read.content.problem.text;
    EXPECT_EQ(warningsOf(read.content), "");
    EXPECT_EQ(read.content.spectra.at(0).firstX, c.first);
    // Compared exactly, which is why the table spells out expressions such as (0.8 - 0.5) / 3: the
    // decimal 0.1 may differ from them in the last bit.
    EXPECT_EQ(read.content.spectra.at(0).increment(), c.increment);
  }
}

TEST(JcampReader, CompoundFilesGiveEveryBlockWithATable) {
  // The outer block holds no table of its own and closes with the last ##END=. The peak block is
  // passed over without a warning and takes no index, so "second" is spectrum 1 although its block
  // is the third.
  const std::string bytes =
      "##TITLE=link\n##JCAMP-DX=5.01\n##DATA TYPE=LINK\n##BLOCKS=3\n"
      "##TITLE=first\n##BLOCK_ID=1\n##FIRSTX=1\n##LASTX=2\n##NPOINTS=2\n"
      "##XYDATA=(X++(Y..Y))\n1 1 2\n##END=\n"
      "##TITLE=peaks\n##BLOCK_ID=2\n##PEAK TABLE=(XY..XY)\n1,5 2,6\n##END=\n"
      "##TITLE=second\n##BLOCK_ID=3\n##FIRSTX=10\n##LASTX=40\n##NPOINTS=4\n"
      "##XYDATA=(X++(Y..Y))\n10 3 4 5 6\n##END=\n"
      "##END=\n";
  const Read read = readBytes(bytes);
  ASSERT_FALSE(read.content.failed()) << read.content.problem.text;
  ASSERT_EQ(read.content.spectra.size(), 2u);
  EXPECT_EQ(read.content.spectra[0].title, "first");
  EXPECT_EQ(read.content.spectra[0].titleLine, 5);
  EXPECT_EQ(read.content.spectra[1].title, "second");
  EXPECT_EQ(read.content.spectra[1].points, 4);
  EXPECT_EQ(read.collected.y_.at(0), (std::vector<float>{1, 2}));
  EXPECT_EQ(read.collected.y_.at(1), (std::vector<float>{3, 4, 5, 6}));
  EXPECT_EQ(warningsOf(read.content), "");
}

TEST(JcampReader, ReadsXyPoints) {
  // A pair may be split over two lines: 44 ends one line and the '?' on the next is its Y. XFACTOR
  // turns 44 into 440, and the missing Y stays NaN through YFACTOR.
  const Read read = readBytes(
      "##TITLE=p\n##XFACTOR=10\n##YFACTOR=2\n##NPOINTS=4\n##XYPOINTS=(XY..XY)\n"
      "40, 1; 41, 2\n43,3 44\n?\n##END=\n");
  ASSERT_FALSE(read.content.failed()) << read.content.problem.text;
  const JcampSpectrum& spectrum = read.content.spectra.at(0);
  EXPECT_EQ(spectrum.table, JcampTable::xyPairs);
  EXPECT_EQ(spectrum.points, 4);
  EXPECT_EQ(read.collected.x_.at(0), (std::vector<double>{400, 410, 430, 440}));
  const std::vector<float>& y = read.collected.y_.at(0);
  // The Y values are checked one by one because the NaN at the end would make a comparison of
  // whole vectors fail.
  ASSERT_EQ(y.size(), 4u);
  EXPECT_EQ(y[0], 2);
  EXPECT_EQ(y[2], 6);
  EXPECT_TRUE(std::isnan(y[3]));
}

TEST(JcampReader, RefusesWhatHoldsNoSpectrum) {
  struct Case {
    std::string_view bytes;
    std::int64_t line;
    std::string_view problem;
  };
  const Case cases[] = {
      {"", 1, "not a JCAMP-DX file: it does not begin with ##TITLE="},
      {"wavelength,A\n400,1\n", 1, "not a JCAMP-DX file: it does not begin with ##TITLE="},
      {"##JCAMP-DX=5\n##TITLE=a\n", 1, "not a JCAMP-DX file: it does not begin with ##TITLE="},
      {"##TITLE=a\n##DATA TYPE=MASS SPECTRUM\n##PEAK TABLE=(XY..XY)\n1,2\n##END=\n", 0,
       "the file holds a ##PEAK TABLE, not a spectrum"},
      {"##TITLE=a\n##PEAK ASSIGNMENTS=(XYA)\n(1,2,<a>)\n##END=\n", 0,
       "the file holds ##PEAK ASSIGNMENTS, not a spectrum"},
      {"##TITLE=a\n##DATA TYPE=NMR SPECTRUM\n##NTUPLES=NMR SPECTRUM\n##VAR_NAME=X,Y\n"
       "##PAGE=N=1\n##DATA TABLE=(X++(R..R)), XYDATA\n1 2 3\n##END NTUPLES=NMR\n##END=\n",
       0,
       "the file holds ##NTUPLES (as NMR and mass spectra are written), not an (X++(Y..Y)) "
       "or (XY..XY) spectrum"},
      {"##TITLE=a\n##JCAMP-DX=5.01\n##END=\n", 0, "the file holds no ##XYDATA or ##XYPOINTS table"},
      {"##TITLE=a\n##FIRSTX=1\n##LASTX=2\n##XYDATA=(X++(R..R))\n", 4,
       "##XYDATA=(X++(R..R)) is not read: a spectrum's table is (X++(Y..Y))"},
      {"##TITLE=a\n##LASTX=2\n##XYDATA=(X++(Y..Y))\n", 3, "the table has no ##FIRSTX= before it"},
      {"##TITLE=a\n##FIRSTX=2\n##XYDATA=(X++(Y..Y))\n", 3,
       "the table has neither ##LASTX= nor ##DELTAX= before it"},
      {"##TITLE=a\n##FIRSTX=abc\n", 2, "##FIRSTX= 'abc' is not a number"},
      {"##TITLE=a\n##NPOINTS=2.5\n", 2, "##NPOINTS= is not a whole number of points"},
      {"##TITLE=a\n##FIRSTX=1\n##LASTX=2\n##XYDATA=(X++(Y..Y))\n1 1\n2 J1 x\n", 6,
       "unexpected character 'x' at column 6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    const Read read = readBytes(c.bytes);
    EXPECT_EQ(read.content.problem.line, c.line);
    EXPECT_EQ(read.content.problem.text, c.problem);
  }
}

TEST(JcampReader, BoundsLinesAndPoints) {
  JcampLimits limits;
  limits.lineBytes = 100;
  limits.pointsPerTable = 10;
  const std::string head = "##TITLE=a\n##FIRSTX=1\n##LASTX=2\n##XYDATA=(X++(Y..Y))\n";
  Read read = readBytes(head + "1 " + std::string(200, '1') + "\n", limits);
  EXPECT_EQ(read.content.problem.line, 5);
  EXPECT_EQ(read.content.problem.text, "the line is longer than 100 bytes");
  read = readBytes(head + "1 1 2 3 4 5\n6 6 7 8 9 10 11\n", limits);
  EXPECT_EQ(read.content.problem.line, 6);
  EXPECT_EQ(read.content.problem.text,
            "the table decodes to 11 points or more, past the 10 a spectrum file can count");
  read = readBytes(head + "1 A Z9999999999\n", limits);
  EXPECT_EQ(read.content.problem.text,
            "the table decodes to 89999999999 points or more, past the 10 a spectrum file can "
            "count");
}

TEST(JcampReader, WarnsWhereTheFileDisagreesWithItselfAndKeepsThePoints) {
  struct Case {
    std::string_view labels;
    std::string_view table;
    std::vector<float> values;
    std::string_view warnings;
  };
  const std::string_view grid = "##FIRSTX=1\n##LASTX=4\n##NPOINTS=4\n";
  const Case cases[] = {
      // The grid runs from FIRSTX to LASTX over the points decoded, NPOINTS only checks them.
      {grid, "1 1 2 3\n", {1, 2, 3}, "6: ##NPOINTS=4, the table holds 3 points\n"},
      {grid,
       "1 1 2\n3 3 4 5\n",
       {1, 2, 3, 4, 5},
       "8: X check: the line begins at X=3, point 3 of the grid lies at 2.5\n"
       "6: ##NPOINTS=4, the table holds 5 points\n"
       "8: ##LASTX=4, the last point decoded lies at 4.5\n"},
      // A line's X a whole step off: a point lost or counted twice.
      {grid,
       "1 1 2\n4 3 4\n",
       {1, 2, 3, 4},
       "8: X check: the line begins at X=4, point 3 of the grid lies at 3\n"
       "8: ##LASTX=4, the last point decoded lies at 5\n"},
      // The Y check disagrees: the line's first value is still dropped, once.
      {grid,
       "1A0J0\n2C0J0\n3@J0\n",
       {10, 20, 40, 10},
       "8: Y check: the line begins with 30, the line before ended with 20 (and 1 more line)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table));
    const Read read = readBytes(plainFile(c.labels, c.table));
    ASSERT_FALSE(read.content.failed()) << read.content.problem.text;
    EXPECT_EQ(read.collected.y_.at(0), c.values);
    EXPECT_EQ(warningsOf(read.content), c.warnings);
  }
}

TEST(JcampReader, TakesTheGridFromFirstXToLastXOverThePointsDecoded) {
  struct Case {
    std::string_view labels;
    std::string_view table;
    double increment;
    std::string_view warnings;
  };
  const Case cases[] = {
      // DELTAX as this program writes it, landing on LASTX: taken as it is.
      {"##FIRSTX=400\n##LASTX=400.75\n##DELTAX=0.25\n##NPOINTS=4\n", "400 1 2 3 4\n", 0.25, ""},
      // NPOINTS alone wrong: the four points decoded span 100 to 103.
      {"##FIRSTX=100\n##LASTX=103\n##DELTAX=1\n##NPOINTS=5\n", "100 1 2\n102 3 4\n", 1,
       "7: ##NPOINTS=5, the table holds 4 points\n"},
      {"##FIRSTX=100\n##LASTX=103\n##NPOINTS=0\n", "100 1 2\n102 3 4\n", 1,
       "6: ##NPOINTS=0, the table holds 4 points\n"},
      // DELTAX cut to its digits (1.0 of 1.05) does not land on LASTX; the lines' X, which
      // drift from it by a step by the end, are judged against the grid to LASTX.
      {"##FIRSTX=0\n##LASTX=21\n##DELTAX=1.0\n",
       "0 1 2 3 4\n4.2 5 6 7 8\n8.4 9 10 11 12\n12.6 13 14 15 16\n16.8 17 18 19 20\n21 21\n", 1.05,
       ""},
      // A DELTAX that no rounding of the step gives.
      {"##FIRSTX=100\n##LASTX=103\n##DELTAX=0.5\n##NPOINTS=4\n", "100 1 2\n102 3 4\n", 1,
       "7: ##DELTAX=0.5, the grid from ##FIRSTX=100 to ##LASTX=103 over the 4 points decoded "
       "steps by 1\n"},
      // DELTAX alone gives the grid; one point has none.
      {"##FIRSTX=10\n##DELTAX=-2\n", "10 1 2 3\n", -2, ""},
      {"##FIRSTX=10\n##LASTX=10\n##DELTAX=1\n##NPOINTS=1\n", "10 7\n", 0,
       "7: the table holds one point: the grid's increment is 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.labels) + std::string(c.table));
    const Read read = readBytes(plainFile(c.labels, c.table));
    ASSERT_FALSE(read.content.failed()) << read.content.problem.text;
    EXPECT_DOUBLE_EQ(read.content.spectra.at(0).increment(), c.increment);
    EXPECT_EQ(warningsOf(read.content), c.warnings);
  }
}

TEST(JcampReader, CountsWithoutASink) {
  const std::string bytes = plainFile("##FIRSTX=1\n##LASTX=3\n##NPOINTS=3\n", "1A2T\n3 9\n");
  // Without a sink the points are still counted. A2 with T gives two values of 12 and the next
  // line one more; as T repeats a value and not a difference, the 9 is a point and not a Y check.
  MemoryInput input(bytes);
  const JcampContent content = readJcamp(input, nullptr);
  ASSERT_FALSE(content.failed());
  EXPECT_EQ(content.spectra.at(0).points, 3);
}

// Gives access to bytes at any offset, as reading in pieces needs. It keeps a view, so the bytes
// must outlive it.
class MemoryAnywhere final : public JcampRandomInput {
 public:
  explicit MemoryAnywhere(std::string_view bytes) : bytes_(bytes) {}
  std::int64_t size() const override { return static_cast<std::int64_t>(bytes_.size()); }
  std::size_t readAt(std::int64_t offset, char* into, std::size_t size) const override {
    // A read that reaches over the end is cut short, and one that starts exactly at the end gives
    // 0 bytes. An offset beyond the end makes substr throw.
    const std::string_view part = bytes_.substr(static_cast<std::size_t>(offset), size);
    part.copy(into, part.size());
    return part.size();
  }

 private:
  std::string_view bytes_;
};

// A spectrum's values decoded again part by part from its resume points, as the import does.
std::vector<float> fromResumes(std::string_view bytes, const JcampSpectrum& spectrum) {
  std::vector<float> all;
  std::vector<float> part;
  for (std::size_t r = 0; r < spectrum.resumes.size(); ++r) {
    const JcampResume& from = spectrum.resumes[r];
    // A part runs up to the next resume point; the last one runs to the end of the table, so the
    // labels behind it are not decoded as data.
    const std::int64_t end =
        r + 1 < spectrum.resumes.size() ? spectrum.resumes[r + 1].offset : spectrum.tableEnd;
    const std::string problem =
        decodeJcampSegment(bytes.substr(static_cast<std::size_t>(from.offset),
                                        static_cast<std::size_t>(end - from.offset)),
                           from, spectrum.yFactor, part);
    EXPECT_EQ(problem, "");
    // The point stored with a resume is the number of points before it. If a part gave one value
    // too many, for instance by keeping a Y check, the next comparison would show it.
    EXPECT_EQ(from.point, static_cast<std::int64_t>(all.size()));
    // The same vector serves each part, so this relies on decodeJcampSegment starting it afresh
    // and not adding to what it held.
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// The parts of a plan decoded as they are counted, the tally confirming them in order, as the
// import reads a file once: where the tally takes every part, the file is one the whole
// reading reads without a word, and the values are its values, each part's first at the point
// its X gave.
void expectReadOnceAsWhole(std::string_view bytes, const JcampLimits& limits, const Read& whole) {
  const MemoryAnywhere source(bytes);
  std::optional<JcampPlan> plan = planJcamp(source, 3, limits);
  // No plan means that the file cannot be read this way. That is a permitted answer, so the check
  // ends here without a failure.
  if (!plan) return;
  // The parts are counted against a copy made before the tally is given the plan, so nothing the
  // tally does to the plan can reach the counting.
  const JcampPlan reading = *plan;
  JcampTally tally(*plan, limits);
  std::map<std::size_t, std::vector<float>> values;
  std::vector<double> part;
  for (std::size_t k = 0; k < reading.parts.size(); ++k) {
    const JcampPartCount count = countJcampPart(source, reading, k, limits, &part);
    // The tally may turn a part down, and then the values gathered so far are given up. What this
    // helper catches is a file that is accepted and yet differs from the whole reading.
    if (!tally.add(count)) return;
    // A part belongs to a span and the span to a spectrum. Several parts can add to the same
    // spectrum, which is why they must come in order.
    const std::size_t spectrum = reading.spans[reading.parts[k].span].spectrum;
    std::vector<float>& into = values[spectrum];
    // A part in which no line falls has no first point to compare.
    if (count.hasLines) {
      EXPECT_EQ(count.resume.point, static_cast<std::int64_t>(into.size()));
    }
    for (const double y : part) {
      // The part holds decoded values before YFACTOR. The product is formed in double and rounded
      // once, as in the whole reading; rounding the factor first could change the last bit.
      into.push_back(static_cast<float>(reading.content.spectra[spectrum].yFactor * y));
    }
  }
  if (!tally.finish()) return;
  // From here on the tally has accepted the file, so the whole reading must have neither a problem
  // nor a warning.
  EXPECT_FALSE(whole.content.failed());
  EXPECT_EQ(warningsOf(whole.content), "");
  ASSERT_EQ(plan->content.spectra.size(), whole.content.spectra.size());
  for (std::size_t k = 0; k < whole.content.spectra.size(); ++k) {
    EXPECT_EQ(plan->content.spectra[k].points, whole.content.spectra[k].points);
    // Looked up with find() because a spectrum without points has no entry in the sink; it is then
    // compared with an empty vector.
    const auto collected = whole.collected.y_.find(k);
    EXPECT_EQ(values[k],
              collected == whole.collected.y_.end() ? std::vector<float>{} : collected->second);
  }
}

// For header numbers that may be NaN in both readings, where == alone would report a difference.
bool sameNumber(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

TEST(JcampScan, GivesWhatTheWholeReadingGivesWhereverTheFileIsCut) {
  const std::string grid = "##FIRSTX=1\n##LASTX=12\n##NPOINTS=12\n";
  const std::string longTitle(5000, 't');
  const std::string cases[] = {
      // Plain numbers; DIF and DUP with their Y checks; a repeated difference at a line's start
      // (the line cannot be read without the one before); blank and comment lines in a table.
      plainFile(grid, "1 1 2 3 4\n5 5 6 7 8\n9 9 10 11 12\n"),
      plainFile(grid, "1A0J0%S\n4A0J0K0\n7D0TJ0\n10D0J0K0\n"),
      plainFile(grid, "1A0J0\n3B0T\n5B0S\n6B0T\n8B0TJ0\n11C0J0\n"),
      plainFile(grid, "1 1 2 3\n\n$$ a comment\n4 4 5 6 $$ and one here\n  \n7 7 8 9 10 11 12\n"),
      // CR LF and CR alone.
      "##TITLE=t\r\n##FIRSTX=1\r\n##LASTX=6\r\n##NPOINTS=6\r\n##XYDATA=(X++(Y..Y))\r\n"
      "1 1 2 3\r\n4 4 5 6\r\n##END=\r\n",
      "##TITLE=t\r##FIRSTX=1\r##LASTX=6\r##NPOINTS=6\r##XYDATA=(X++(Y..Y))\r1A0J0\r3C0J0\r"
      "5E0J0\r##END=\r",
      // A compound file with a table that is not a spectrum, and one without its last line end.
      "##TITLE=link\n##DATA TYPE=LINK\n##BLOCKS=3\n"
      "##TITLE=first\n##FIRSTX=1\n##LASTX=4\n##NPOINTS=4\n##XYDATA=(X++(Y..Y))\n1 1 2\n3 3 4\n"
      "##END=\n##TITLE=peaks\n##PEAK TABLE=(XY..XY)\n1,5 2,6\n##END=\n"
      "##TITLE=second\n##DELTAX=-1\n##FIRSTX=4\n##LASTX=1\n##NPOINTS=4\n"
      "##XYDATA=(X++(Y..Y))\n4 1 2\n2 3 4\n##END=\n##END=",
      // What the whole reading warns of or refuses.
      plainFile(grid, "1 1 2 3 4\n6 5 6 7 8\n9 9 10 11 12\n"),
      plainFile(grid, "1A0J0\n3D0J0\n5E0\n"),
      plainFile(grid, "1 1 2 3 4 5 6 7 8 9 10 11\n"),
      plainFile(grid, "1 1 2 3\n##NOTE\n4 4 5 6\n"),
      plainFile(grid, "1 1 2 3\n4 4 x 6\n"),
      "1 2 3\n##TITLE=t\n",
      "##TITLE=" + longTitle + "\n" + plainFile(grid, "1 1 2 3 4 5 6 7 8 9 10 11 12\n"),
      "##TITLE=t\n##XYPOINTS=(XY..XY)\n1,1 2,2\n##END=\n",
      "##TITLE=t\n" + grid + "##XYDATA=(X++(Y..Y))\n1 1 2 3 4 5 6 7 8 9 10 11 12\n",
      // Repeats kept as runs, of a value and of a difference; one past what a table may hold.
      plainFile("##FIRSTX=1\n##LASTX=3000\n##NPOINTS=3000\n", "1 5T999\n3000 5\n"),
      plainFile("##FIRSTX=1\n##LASTX=3000\n##NPOINTS=3000\n", "1AJT999\n3000C000\n"),
      plainFile("##FIRSTX=0\n##LASTX=9\n##NPOINTS=10\n", "0 1S99999999\n"),
      // A grid that only the points decoded give: a DELTAX cut short, no NPOINTS.
      plainFile("##FIRSTX=0\n##LASTX=1\n##DELTAX=0.333\n", "0 1 2\n0.667 3 4\n"),
  };
  const std::int64_t sizes[] = {1, 2, 3, 5, 8, 13, 64, 1 << 20};
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes.substr(0, 200));
    const Read whole = readBytes(bytes);
    for (const std::int64_t chunk : sizes) {
      for (const std::int64_t spacing : sizes) {
        SCOPED_TRACE("chunks of " + std::to_string(chunk) + ", parts of " +
                     std::to_string(spacing));
        JcampLimits limits;
        limits.scanChunkBytes = chunk;
        limits.resumeSpacing = spacing;
        const JcampContent scanned = scanJcamp(MemoryAnywhere(bytes), 3, limits);
        EXPECT_EQ(scanned.problem.line, whole.content.problem.line);
        EXPECT_EQ(scanned.problem.text, whole.content.problem.text);
        EXPECT_EQ(warningsOf(scanned), warningsOf(whole.content));
        ASSERT_EQ(scanned.spectra.size(), whole.content.spectra.size());
        for (std::size_t k = 0; k < scanned.spectra.size(); ++k) {
          const JcampSpectrum& a = scanned.spectra[k];
          const JcampSpectrum& b = whole.content.spectra[k];
          EXPECT_EQ(a.title, b.title);
          EXPECT_EQ(a.titleLine, b.titleLine);
          EXPECT_EQ(a.tableLine, b.tableLine);
          EXPECT_EQ(a.table, b.table);
          EXPECT_TRUE(sameNumber(a.firstX, b.firstX) && sameNumber(a.lastX, b.lastX) &&
                      sameNumber(a.deltaX, b.deltaX));
          EXPECT_EQ(a.declaredPoints, b.declaredPoints);
          EXPECT_EQ(a.points, b.points);
          EXPECT_EQ(a.xUnits, b.xUnits);
          EXPECT_EQ(a.yUnits, b.yUnits);
          EXPECT_EQ(a.yFactor, b.yFactor);
          EXPECT_EQ(a.tableEnd, b.tableEnd);
          if (a.table == JcampTable::evenX && !whole.content.failed()) {
            EXPECT_EQ(fromResumes(bytes, a), whole.collected.y_.at(k));
          }
        }
        expectReadOnceAsWhole(bytes, limits, whole);
      }
    }
  }
}

}  // namespace
}  // namespace specrange
