#include "data/file_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace specrange {
namespace {

// "LINE:COLUMN: TEXT" for each diagnostic of the bytes.
std::vector<std::string> diagnosticsOf(std::string_view bytes) {
  SourceFile file;
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function that
  // returns a vector cannot do.
  EXPECT_EQ(file.openBytes(bytes), 0);
  std::vector<std::string> lines;
  for (const Diagnostic& d : checkFile(file)) {
    lines.push_back(std::to_string(d.line) + ":" + std::to_string(d.column) + ": " + d.text);
  }
  return lines;
}

TEST(FileCheck, NamesWhatReadsOtherwiseThanMeant) {
  struct Case {
    std::string_view bytes;
    std::vector<std::string> diagnostics;
  };
  const Case cases[] = {
      {"2\n2 3\n1 2 3\n4 5 6\n400 10\nA\nB\n", {}},
      {"1 601 400.0 0.5\n", {}},
      {"2 1 3\n1\n\n2\n400 1\nT\n",
       {"3:1: empty field read as 0 (a blank line): every later value moves one place"}},
      {"2 1 3\n1,,2 3 400 1\nT\n",
       {"2:3: empty field read as 0 (two commas in a row): every later value moves one place",
        "2:12: text after INC on its line, '1', is read as the first title",
        "3:1: data after the last title line is not read"}},
      {"2 1 2 abc 5x 400 1\nT\n",
       {"1:7: 'abc' is not a number: read as 0",
        "1:11: trailing text 'x' after the number: '5x' reads as 5"}},
      {"2 1 2 1 12345678901234567890123.5\n400 1\nT\n",
       {"1:9: field longer than 22 bytes cut in two after '1234567890123456789012': the rest "
        "reads as the next value and every later value moves one place",
        "2:5: text after INC on its line, '1', is read as the first title",
        "3:1: data after the last title line is not read"}},
      {"2 1 4 1 2",
       {"1:10: the file ends after 2 of the 4 values (1 x 4): spectrum 1 from point 3 "
        "on reads as 0",
        "1:10: the file ends before SWL (read as 0)", "1:10: the file ends before INC (read as 0)",
        "1:10: the file holds 0 of the 1 title lines: the rest read as empty"}},
      {"2 0 5 400 1\n", {"1:3: N is 0: no spectra are read"}},
      {"2 -2 5 400 1\n", {"1:3: N is -2: negative, so no spectra are read"}},
      {"2 3000000000 1\n",
       {"1:3: N is 2147483647: the count saturated",
        "2:1: the file ends after 0 of the 2147483647 values (2147483647 x "
        "1): spectrum 1 from point 1 on reads as 0",
        "2:1: the file ends before SWL (read as 0)", "2:1: the file ends before INC (read as 0)",
        "2:1: the file holds 0 of the 2147483647 title lines: the rest read "
        "as empty"}},
      {"2 2 1 1 2 400 1\nA\nB\nC\n", {"4:1: data after the last title line is not read"}},
      {"2\r1 1\r5\r400\r1\rT\r",
       {"1:2: CR-only line ends: values read across them, but titles "
        "are split only at LF"}},
      {"2 1 1\r\n5\r\n400\n1\r\nT\r\n",
       {"3:4: mixed line ends (1 LF, 4 CR LF, 0 CR alone): titles are split only at LF"}},
      {"\xEF\xBB\xBF"
       "2 1 1 5 400 1\nT\n",
       {"1:1: byte-order mark: the first value does not read as 2, so no spectra are read",
        "1:1: '\xEF\xBB\xBF"
        "2' is not a number: read as 0",
        "1:16: data after the 1 values is not read: unless the first value is 2, a file holds M "
        "values after INC and no titles"}},
      {std::string_view("2 1 2 1\0 2 400 1\nT\n", 19),
       {std::string("1:7: trailing text '\0' after the number: '1\0' reads as 1", 56),
        "1:8: 1 NUL byte: a NUL ends the number it is in"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(diagnosticsOf(c.bytes), c.diagnostics);
  }
}

// A 22-byte field is cut only when a byte of it is left over; a count with a point is rounded.
TEST(FileCheck, FieldsAtTheLimitsOfTheirRules) {
  struct Case {
    std::string_view bytes;
    std::vector<std::string> diagnostics;
  };
  const Case cases[] = {
      {"1 3 400.0 0.50000000000000000000", {}},
      {"1 3 400.0 0.50000000000000000000\n", {}},
      {"1 3 400.0 0.50000000000000000000  \n", {}},
      {"1 3 400.0 0.500000000000000000001\n",
       {"1:11: field longer than 22 bytes cut in two after '0.50000000000000000000': the rest "
        "reads as the next value and every later value moves one place",
        "2:1: the file ends after 1 of the 3 values (1 x 3): spectrum 1 from point 2 on reads as "
        "0"}},
      {"2\n2.5 1\n1 2\n400 1\nA\nB\n",
       {"2:1: N is 2: '2.5' is not a whole number (read to the nearest, ties to even)"}},
      {"2\n1 3.5\n1 2 3 4\n400 1\nA\n",
       {"2:3: M is 4: '3.5' is not a whole number (read to the nearest, ties to even)"}},
      {"2\n1 0.4\n400 1\nA\n",
       {"2:3: M is 0: '0.4' is not a whole number (read to the nearest, ties to even)",
        "2:3: M is 0: no values are read"}},
      {"2\n2.0 2.0\n1 2 3 4\n400 1\nA\nB\n", {}},
      // A count with a point takes a radix prefix, a value does not.
      {"2\n1 &H2.0\n&H2.0 1\n400 1\nA\n",
       {"2:3: trailing text '.0' after the number: '&H2.0' reads as 2",
        "3:1: '&H2.0' is not a number: read as 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(diagnosticsOf(c.bytes), c.diagnostics);
  }
}

// Without the full layout the values after INC are one spectrum of M values, checked as the
// full layout's are.
TEST(FileCheck, DataAfterIncrementInTheShortLayout) {
  struct Case {
    std::string_view bytes;
    std::vector<std::string> diagnostics;
  };
  const Case cases[] = {
      // The values after INC are one spectrum; whatever follows them is not read.
      {"1\n1 3\n1 2 3\n400.0\n1.0\nSample\n",
       {"3:5: data after the 1 values is not read: unless the first value is 2, a file holds M "
        "values after INC and no titles"}},
      {"1 3 400.0 0.5\n  1 2 3\n", {}},
      // Blank lines are empty fields here as between the full layout's values.
      {"1 3 400.0 0.5\n\n \t\n  1 2 3\n",
       {"2:1: empty field read as 0 (a blank line): every later value moves one place",
        "3:3: empty field read as 0 (a blank line): every later value moves one place",
        "4:5: data after the 3 values is not read: unless the first value is 2, a file holds M "
        "values after INC and no titles"}},
      {"1 3 400.0 0.5\n1 2\n",
       {"3:1: the file ends after 2 of the 3 values (1 x 3): spectrum 1 from point 3 on reads as "
        "0"}},
      {"1 3 400.0 0.5\n1 x 3\n", {"2:3: 'x' is not a number: read as 0"}},
      {"1 0 400.0 0.5\n1 2\n",
       {"1:3: M is 0: no values are read",
        "2:1: data after INC is not read: M is 0, so no values are read"}},
      {"1 601 400.0 0.5\n\n \t\n", {}},
      {"1 601 400.0 0.5", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(diagnosticsOf(c.bytes), c.diagnostics);
  }
}

// A comma inside a number ends the field there. Told where the file shows the shift, and only
// where the fields around it are not comma-separated themselves.
TEST(FileCheck, CommaThatSplitsANumber) {
  struct Case {
    std::string_view bytes;
    std::vector<std::string> diagnostics;
  };
  // Both split cases end alike: the extra value moves SWL and INC one place on, so INC takes 400
  // and the 1 after it becomes the title.
  const std::string afterIncrement =
      "4:5: text after INC on its line, '1', is read as the first title";
  const std::string afterTitles = "5:1: data after the last title line is not read";
  const Case cases[] = {
      {"2\n1 3\n10 1,234 5\n400 1\nT\n",
       {"3:4: the comma splits '1,234' into two values, '1' and '234': every later value moves "
        "one place",
        afterIncrement, afterTitles}},
      {"2\n1 2\n0,5 1.5\n400 1\nT\n",
       {"3:1: the comma splits '0,5' into two values, '0' and '5': every later value moves one "
        "place",
        afterIncrement, afterTitles}},
      // Comma-separated values, with or without a blank after the comma, and quoted ones.
      {"2\n1 3\n1,2,3\n400,1\nT\n", {}},
      {"2\n1 4\n1,2\n3,4\n400 1\nT\n", {}},
      {"2\n1 3\n1, 2, 3\n400 1\nT\n", {}},
      {"2\n1 3\n\"1\",\"2\",3\n400 1\nT\n", {}},
      // Split, but the file holds exactly what its header claims: two values side by side.
      {"2\n1 2\n1,234\n400 1\nT\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(diagnosticsOf(c.bytes), c.diagnostics);
  }
}

TEST(FileCheck, TellsTheFirstFewOfAKindAndCountsTheRest) {
  std::string bytes = "2 1 30\n";
  // Each x reads as 0, so all 30 values are present and no other kind of diagnostic joins the
  // list. The x numbered k stands at column 2k - 1, which puts the eleventh, the first one not
  // told by itself, at column 21.
  for (int i = 0; i < 30; ++i) bytes += "x ";
  bytes += "\n400 1\nT\n";
  const std::vector<std::string> lines = diagnosticsOf(bytes);
  // Fatal, because back() on an empty vector is undefined.
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(diagnosticsPerKind + 1));
  EXPECT_EQ(lines.back(), "2:21: 20 more like the 10 above, from here on");

  // The closing line stands for the 20 warnings it does not tell.
  SourceFile file;
  ASSERT_EQ(file.openBytes(bytes), 0);
  const std::vector<Diagnostic> diagnostics = checkFile(file);
  ASSERT_FALSE(diagnostics.empty());
  EXPECT_EQ(diagnostics.back().count, 20);
  // Written as i + 1 < size() to leave out the closing line without subtracting from an unsigned
  // size. The counts add up to the 30 bad fields: 10 of 1 each and the 20.
  for (std::size_t i = 0; i + 1 < diagnostics.size(); ++i) EXPECT_EQ(diagnostics[i].count, 1);
}

// Every field of the diagnostic, for comparing two reports whole.
std::vector<std::string> reportOf(const SourceFile& file, const CheckOptions& options) {
  std::vector<std::string> lines;
  for (const Diagnostic& d : checkFile(file, options)) {
    lines.push_back(std::to_string(d.offset) + " " + std::to_string(d.line) + ":" +
                    std::to_string(d.column) + " x" + std::to_string(d.count) + " " + d.text);
  }
  return lines;
}

// The values proven plain in stretches ahead of the walk, cut at every byte: a fault at or next
// to a cut must be told just as the walk alone tells it, in the same place and order.
TEST(FileCheck, StretchesProvenPlainAheadChangeNoReport) {
  std::string manyBad;
  for (int i = 0; i < 12; ++i) manyBad += "1 x ";
  const std::string_view fixtures[] = {
      "2\n3 4\n0.1 0.2 0.3 0.4\n\n0.5 0.6 0.7\n0.8 0.9 1.0 1.1\n400.0\n1.5\nA\nB\nC\n",
      "2\n3 4\n0.1 0.2 0.3 0.4\n0.5 4e3 0.7 0.8\n0.9 1.0 1.1 1.2\n400.0\n1.5\nA\nB\nC\n",
      "2\n2 4\n0.1 0.2\n0.3 12345678901234567890123\n0.5 0.6 0.7 0.8\n400.0\n1.5\nA\nB\n",
      "2\n2 4\n10 20 30 1,234 50\n60 70 80\n400.0\n1.5\nA\nB\nX\n",
      "2\n2 4\n10,20,30,40\n50,,60,70\n80\n400.0\n1.5\nA\nB\n",
      "2,2,3,0.1,0.2,0.3,0.4,0.5,0.6,400.0,1.5\nA\nB\n",
      "2 2 4 10 20 30 1,234 50 60 70 80 400.0 1.5 A B",
      "2\r\n2 3\r\n0.1 0.2 0.3\r\n0.4 -0.5 .6\r\n400.0\r\n1.5\r\nA\r\nB\r\n",
      "2\r2 3\r0.1 0.2 0.3\r0.4 0.5 \"0.6\"\r400.0\r1.5\rA\rB\r",
      "1 3 400.0 0.50000000000000000000",
      "2 1 3 0.1 0.2",
  };
  std::vector<std::string> fixtureTexts(std::begin(fixtures), std::end(fixtures));
  fixtureTexts.push_back("2\n1 30\n" + manyBad + "\n1 2 3 4 5 6\n400 1\nT\n");
  for (const std::string& bytes : fixtureTexts) {
    SCOPED_TRACE(bytes);
    SourceFile file;
    ASSERT_EQ(file.openBytes(bytes), 0);
    const std::vector<std::string> alone = reportOf(file, {});
    for (std::int64_t size = 1; size <= static_cast<std::int64_t>(bytes.size()); ++size) {
      SCOPED_TRACE("stretches of " + std::to_string(size) + " bytes");
      EXPECT_EQ(reportOf(file, {2, size}), alone);
    }
  }
}

}  // namespace
}  // namespace specrange
