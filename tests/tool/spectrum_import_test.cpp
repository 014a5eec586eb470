#include "tool/spectrum_import.h"

#include <gtest/gtest.h>

#include <string>

#include "data/spectrum_reader.h"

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

TEST(SpectrumImport, AcceptsOnlyAnEvenGrid) {
  struct Case {
    std::vector<double> wavelengths;
    bool even;
    float start;
    float increment;
  };
  const Case cases[] = {
      {{400, 402.5, 405}, true, 400, 2.5f},
      {{700, 699.5, 699}, true, 700, -0.5f},
      {{400, 402.5015, 405}, true, 400, 2.5f},  // within a thousandth of a step
      {{400, 402.51, 405}, false, 0, 0},
      {{400, 400, 400}, false, 0, 0},
      {{400}, true, 400, 0},
      {{}, true, 0, 0},
      // A float grid written out by export reads back as even, even where the step is small
      // beside the wavelength.
      {{4000, 4000.0010, 4000.0020, 4000.0029}, true, 4000, 0.00096666667f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.wavelengths));
    float start = 0;
    float increment = 0;
    const ImportProblem problem = gridOf(c.wavelengths, start, increment);
    EXPECT_EQ(problem.text.empty(), c.even) << problem.text;
    if (!c.even) continue;
    EXPECT_EQ(start, c.start);
    EXPECT_FLOAT_EQ(increment, c.increment);
  }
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
  EXPECT_EQ(layout.titles, spectra.titles);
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
