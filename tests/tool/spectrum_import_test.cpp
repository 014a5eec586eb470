#include "tool/spectrum_import.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <iomanip>
#include <random>
#include <string>
#include <vector>

#include "data/spectrum_reader.h"
#include "scan/spectrum_layout.h"
#include "support/exported_table.h"
#include "tool/text_fields.h"

namespace specrange {
namespace {

TEST(SpectrumImport, ReadsAWideCsv) {
  ImportedSpectra spectra;
  const ImportProblem problem = readCsvSpectra(
      "wavelength,Sample A,\"B, \"\"quoted\"\"\"\r\n400,1,-2.5\r\n401, +2 ,1e3\n\n", spectra);
  ASSERT_EQ(problem.text, "");
  EXPECT_EQ(spectra.titles, (std::vector<std::string>{"Sample A", "B, \"quoted\""}));
  EXPECT_EQ(spectra.wavelengths, (std::vector<double>{400, 401}));
  EXPECT_EQ(spectra.values, (std::vector<float>{1, 2, -2.5f, 1000}));  // spectrum after spectrum
}

TEST(SpectrumImport, NamesTheFirstProblem) {
  struct Case {
    std::string_view bytes;
    std::int64_t line;
    std::string_view text;
  };
  const Case cases[] = {
      {"", 1, "no header row (wavelength,<title 1>,...)"},
      {"wavelength\n400\n", 1, "the header row names no spectrum after the wavelength"},
      {"w,A\n400,1\n401\n", 3, "the row has 1 fields, the header 2"},
      {"w,A\n400,1\nabc,2\n", 3, "the wavelength 'abc' is not a number"},
      {"w,A\n400,1\n401,2x\n", 3, "the value '2x' in column 2 is not a number"},
      {"w,A\n400,1\n401,\n", 3, "the value '' in column 2 is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    ImportedSpectra spectra;
    const ImportProblem problem = readCsvSpectra(c.bytes, spectra);
    EXPECT_EQ(problem.line, c.line);
    EXPECT_EQ(problem.text, c.text);
  }
}

// The shapes tables take outside this program: a data frame's index column, the TSV export,
// semicolons with decimal commas; and the options that say what the bytes do not.
TEST(SpectrumImport, ReadsTheTablesOtherProgramsWrite) {
  struct Case {
    const char* what;
    std::string_view bytes;
    TableOptions options;
    std::vector<std::string> titles;
    std::vector<double> wavelengths;
    std::vector<float> values;
    std::size_t warnings;
  };
  const Case cases[] = {
      {"a data frame's unnamed index",
       ",wavelength,A,B\n0,400,1,2\n1,401,3,4\n",
       {},
       {"A", "B"},
       {400, 401},
       {1, 3, 2, 4},
       1},
      {"an index read back and saved again",
       "Unnamed: 0,w,A\n0,400,1\n1,401,3\n",
       {},
       {"A"},
       {400, 401},
       {1, 3},
       1},
      {"an unnamed column that does not count is the x column",
       ",A,B\n400,1,2\n401,3,4\n",
       {},
       {"A", "B"},
       {400, 401},
       {1, 3, 2, 4},
       0},
      {"an index that stops counting",
       ",w,A\n0,400,1\n2,401,3\n",
       {},
       {"w", "A"},
       {0, 2},
       {400, 401, 1, 3},
       0},
      {"--x-column 1 keeps the index as x",
       ",w,A\n0,400,1\n1,401,3\n",
       {0, 0, "1"},
       {"w", "A"},
       {0, 1},
       {400, 401, 1, 3},
       0},
      {"--x-column by name",
       "A,w,B\n1,400,2\n3,401,4\n",
       {0, 0, "w"},
       {"A", "B"},
       {400, 401},
       {1, 3, 2, 4},
       0},
      {"--x-column by number after an index",
       ",A,w\n0,1,400\n1,3,401\n",
       {0, 0, "3"},
       {"A"},
       {400, 401},
       {1, 3},
       1},
      {"the TSV export, escapes and quotes as they are",
       "wavelength\tA\\tb\t\"q\"\n400\t1\t2\n401\t3\t4\n",
       {},
       {"A\tb", "\"q\""},
       {400, 401},
       {1, 3, 2, 4},
       0},
      {"semicolons and decimal commas",
       "wavelength;A;B\r\n400,5;0,25;-1\r\n401,5;3;4,5\r\n",
       {},
       {"A", "B"},
       {400.5, 401.5},
       {0.25f, 3, -1, 4.5f},
       0},
      {"semicolons with decimal points",
       "w;A\n400.5;1\n401.5;2\n",
       {},
       {"A"},
       {400.5, 401.5},
       {1, 2},
       0},
      {"a title with a comma does not make the header comma-parted",
       "wavelength;Sample, dried;B\n400;1;2\n",
       {},
       {"Sample, dried", "B"},
       {400},
       {1, 2},
       0},
      {"--delimiter and --decimal", "w|A\n400,5|1\n", {'|', ',', ""}, {"A"}, {400.5}, {1}, 0},
      {"--decimal , keeps the tabs the header tells",
       "w\tA\n400,5\t1,5\n",
       {0, ',', ""},
       {"A"},
       {400.5},
       {1.5f},
       0},
      {"--decimal , makes a one-title header's comma no delimiter",
       "w;A,x\n400,5;1\n",
       {0, ',', ""},
       {"A,x"},
       {400.5},
       {1},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImportedSpectra spectra;
    std::vector<std::string> warnings;
    ASSERT_EQ(readCsvSpectra(c.bytes, spectra, c.options, &warnings).text, "");
    EXPECT_EQ(spectra.titles, c.titles);
    EXPECT_EQ(spectra.wavelengths, c.wavelengths);
    EXPECT_EQ(spectra.values, c.values);
    EXPECT_EQ(warnings.size(), c.warnings);
  }
  ImportedSpectra spectra;
  EXPECT_EQ(readCsvSpectra("w,A\n400,1\n", spectra, {0, 0, "B"}).text,
            "--x-column 'B' names no column of the header");
  EXPECT_EQ(readCsvSpectra("w,A\n400,1\n", spectra, {0, 0, "3"}).text,
            "--x-column 3: the header has 2 columns");
}

// What the export writes comes back through import whatever the titles hold.
TEST(SpectrumImport, TheTsvExportComesBack) {
  ImportedSpectra spectra;
  spectra.titles = {"tab\there", "back\\slash", "\"quoted\", too"};
  spectra.wavelengths = {400, 401};
  spectra.values = {1, 2, 3, 4, 5, 6};
  std::string table = "wavelength";
  for (const std::string& title : spectra.titles) {
    table += '\t';
    appendTsvField(table, title);
  }
  table += "\n400\t1\t3\t5\n401\t2\t4\t6\n";
  ImportedSpectra back;
  ASSERT_EQ(readCsvSpectra(table, back, {'\t', 0, ""}).text, "");
  EXPECT_EQ(back.titles, spectra.titles);
  EXPECT_EQ(back.values, spectra.values);
}

TEST(SpectrumImport, TellsATableFromASpectrumFile) {
  struct Case {
    std::string_view head;
    std::string_view hint;
  };
  const Case cases[] = {
      {"wavelength,A\n400,1\n",
       "a CSV table, not a spectrum file: 'spectra import -o NEW.txt t' makes one from it"},
      {"wavelength\tA\n400\t1\n",
       "a TSV table, not a spectrum file: 'spectra import -o NEW.txt t' makes one from it"},
      {"##TITLE=a\n##JCAMP-DX=5.01\n",
       "a JCAMP-DX file, not a spectrum file: 'spectra import -o NEW.txt t' makes one from it"},
      {"1 5 400 1\n", ""},
      {"2,1,2,1,2,400,1\nT\n", ""},  // comma-parted, but numbers: a spectrum file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.head)));
    EXPECT_EQ(tableNotSpectraHint(c.head, "t"), c.hint);
  }
}

TEST(SpectrumImport, AcceptsOnlyAnEvenGrid) {
  // The wavelengths export writes for a grid: the report's own, point by point.
  const auto exported = [](float start, float increment, int points) {
    std::vector<float> wavelengths;
    for (int k = 0; k < points; ++k) wavelengths.push_back(endWavelength(start, k + 1, increment));
    return wavelengths;
  };
  struct Case {
    std::vector<float> wavelengths;
    std::string_view problem;
    float start;
    float increment;
  };
  const Case cases[] = {
      {{400, 402.5f, 405}, "", 400, 2.5f},
      {{700, 699.5f, 699}, "", 700, -0.5f},
      {{400, 402.5015f, 405}, "", 400, 2.5f},  // within a thousandth of a step
      {{400}, "", 400, 0},
      {{}, "", 0, 0},
      // The step is small beside the wavelength: many increments give these four values, and
      // the shortest of them is taken rather than the mean step.
      {{4000, 4000.0010f, 4000.0020f, 4000.0029f}, "", 4000, 0.001f},
      // Grids that the mean step or a tolerance got wrong.
      {exported(8434.98f, 0.1f, 2), "", 8434.98f, 0.1f},
      // Every step from 0.09375 to 0.15625 gives these two wavelengths: the shortest is taken.
      {exported(1e6f, 0.1f, 2), "", 1e6f, 0.1f},
      {exported(1e6f, -0.15f, 2), "", 1e6f, -0.1f},
      {exported(8434.98f, -0.0426f, 10), "", 8434.98f, -0.0426f},
      {exported(-1e-30f, 3.3e-33f, 7), "", -1e-30f, 3.3e-33f},
      {{400, 402.51f, 405},
       "the wavelengths are not equally spaced: point 2 is 402.51, the even grid from 400 in "
       "steps of 2.5 has 402.5",
       0,
       0},
      {{400, 400, 400}, "the wavelengths repeat: points 1 and 2 are both 400", 0, 0},
      {{400, 500, 500, 600}, "the wavelengths repeat: points 2 and 3 are both 500", 0, 0},
      {{400, 500, 400},
       "the wavelengths do not advance: the first and the last are both 400",
       0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.wavelengths));
    float start = 0;
    float increment = 0;
    const ImportProblem problem = gridOf(c.wavelengths, start, increment);
    EXPECT_EQ(problem.text, c.problem);
    if (!c.problem.empty()) continue;
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(increment, c.increment);
  }
}

// A spectrum file of one spectrum on a grid, as the report reads SWL and INC bit for bit.
std::string gridFile(float start, float increment, int points) {
  std::string bytes = "2\n1 " + std::to_string(points) + "\n";
  for (int k = 0; k < points; ++k) bytes += "1\n";
  appendPointedNumber(bytes, start);
  bytes += '\n';
  appendPointedNumber(bytes, increment);
  bytes += "\nT\n";
  return bytes;
}

std::vector<float> gridOfPoints(float start, float increment, int points) {
  std::vector<float> wavelengths;
  for (int k = 0; k < points; ++k) wavelengths.push_back(endWavelength(start, k + 1, increment));
  return wavelengths;
}

std::size_t decimalDigits(float value) {
  std::string text;
  appendNumber(text, std::abs(value));
  const std::size_t exponent = text.find('e');
  const std::string significand = text.substr(0, exponent);
  std::size_t digits = 0;
  bool leading = true;
  for (const char c : significand) {
    if (c < '0' || c > '9' || (leading && c == '0')) continue;
    leading = false;
    ++digits;
  }
  // Trailing zeros of a whole number ("4000") are not digits a decimal needs.
  std::size_t end = significand.find('.') == std::string::npos ? significand.size() : 0;
  while (end > 0 && significand[end - 1] == '0') {
    --end;
    --digits;
  }
  return digits;
}

// Every grid export writes comes back through import: SWL bit for bit, an INC that gives every
// exported wavelength again (so a second export writes the same table), and the source's INC
// itself wherever the table tells it from its neighbours. Grids of every sign and magnitude,
// and instrument-like ones with short decimals, whose INC comes back as written.
TEST(SpectrumImport, ExportedGridsComeBack) {
  std::mt19937 generator(20261220);
  const auto uniform = [&](double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(generator);
  };
  const auto anyFloat = [&](double lowestPower, double highestPower) {
    const double magnitude = std::pow(10.0, uniform(lowestPower, highestPower));
    return static_cast<float>(uniform(0, 1) < 0.5 ? -magnitude : magnitude);
  };
  const auto decimal = [&](double value, int places) {
    const double scale = std::pow(10.0, places);
    return static_cast<float>(std::round(value * scale) / scale);
  };
  int determined = 0;
  for (int trial = 0; trial < 1500; ++trial) {
    float start = 0;
    float increment = 0;
    const int family = trial % 3;
    if (family == 0) {  // near-infrared wavenumbers and nanometres, rising or falling
      start = decimal(uniform(800, 12000), 2);
      increment = decimal(uniform(0.01, 2) * (uniform(0, 1) < 0.5 ? -1 : 1), 4);
    } else if (family == 1) {  // any magnitude, the step near the start's
      start = anyFloat(-30, 30);
      increment = static_cast<float>(start * anyFloat(-4, 0));
    } else {  // any magnitudes, independent
      start = anyFloat(-35, 35);
      increment = anyFloat(-35, 35);
    }
    const int points =
        trial % 10 == 0 ? static_cast<int>(uniform(2, 3000)) : static_cast<int>(uniform(2, 40));
    const std::vector<float> source = gridOfPoints(start, increment, points);
    // A step below the precision of the start leaves no step to rebuild; import says so.
    if (source.front() == source.back() || !std::isfinite(source.back()) || increment == 0) {
      continue;
    }
    SCOPED_TRACE(testing::Message() << std::setprecision(9) << "SWL " << start << " INC "
                                    << increment << " points " << points);
    SpectrumReader reader;
    ASSERT_EQ(reader.openBytes(gridFile(start, increment, points)), 0);
    ASSERT_EQ(reader.layout().header.increment, increment);
    const std::string table = test::exportedTable(reader, ExportRequest{}, 1);

    ImportedSpectra spectra;
    ASSERT_EQ(readCsvSpectra(table, spectra).text, "");
    std::string written;
    ASSERT_EQ(writeSpectrumFile(spectra, written).text, "");
    SpectrumReader back;
    ASSERT_EQ(back.openBytes(written), 0);
    const SpectrumHeader& header = back.layout().header;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(header.startWavelength),
              std::bit_cast<std::uint32_t>(start));
    EXPECT_EQ(header.endWavelength, reader.layout().header.endWavelength);
    EXPECT_EQ(gridOfPoints(header.startWavelength, header.increment, points), source);

    const bool told = gridOfPoints(start, std::nextafter(increment, HUGE_VALF), points) != source &&
                      gridOfPoints(start, std::nextafter(increment, -HUGE_VALF), points) != source;
    if (told) {
      ++determined;
      EXPECT_EQ(header.increment, increment);
    }
    if (family == 0) {
      // Another INC only where the table cannot tell it, and then one no longer to write.
      EXPECT_LE(decimalDigits(header.increment), decimalDigits(increment)) << header.increment;
    }
  }
  EXPECT_GT(determined, 0);  // the generator reaches grids that name their step
}

// The written file, read the report's way, gives back the titles, the grid and every value.
TEST(SpectrumImport, WrittenFileReadsBack) {
  ImportedSpectra spectra;
  spectra.titles = {"A, with comma", "B \"q\"", ""};
  spectra.wavelengths = {400, 400.5, 401};
  spectra.values = {1e30f, -0.0f, 4010, 0.1f, 16777216, 1.5e-45f, 3, 2, 1};
  std::string text;
  ASSERT_EQ(writeSpectrumFile(spectra, text).text, "");
  SpectrumReader reader;
  ASSERT_EQ(reader.openBytes(text), 0);
  const SpectrumLayout& layout = reader.layout();
  EXPECT_EQ(layout.spectra(), 3);
  EXPECT_EQ(layout.points(), 3);
  EXPECT_EQ(layout.header.startWavelength, 400.0f);
  EXPECT_EQ(layout.header.increment, 0.5f);
  EXPECT_EQ(layout.header.endWavelength, 401.0f);
  std::vector<std::string> titles;
  for (std::int32_t i = 0; i < layout.spectra(); ++i) titles.emplace_back(layout.title(i));
  EXPECT_EQ(titles, spectra.titles);
  ValueCursor cursor = reader.valuesFrom(0);
  for (const float value : spectra.values) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(cursor.next()), std::bit_cast<std::uint32_t>(value));
  }
}

TEST(SpectrumImport, RefusesTitlesALineReadCannotGiveBack) {
  for (const char* title : {"two\nlines", "ends in CR\r"}) {
    ImportedSpectra spectra;
    spectra.titles = {title};
    std::string text;
    EXPECT_NE(writeSpectrumFile(spectra, text).text, "") << title;
  }
}

}  // namespace
}  // namespace specrange
