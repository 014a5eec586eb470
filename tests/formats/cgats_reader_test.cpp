/*
 * Feeds whole CGATS texts held in memory to readCgatsSpectra and checks what comes out. One table
 * of cases gives files that must be read, with their exact titles, wavelengths and values; the
 * other gives files that must be refused, with the line number and wording of the problem. Two
 * inputs too long to spell out are built by helper functions. Each case starts from a fresh
 * SpectrumTable, so nothing carries over from one to the next, and an empty problem text is what
 * marks success.
 */
#include "formats/cgats_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "formats/source_format.h"

namespace specrange {
namespace {

struct Case {
  // Shown only in the trace of a failure; it states the rule that the case pins down.
  std::string name;
  // Owned rather than viewed, because one case takes its bytes from the temporary that
  // roundedGridFile returns.
  std::string bytes;
  std::vector<std::string> titles;
  // In rising order, even where the file's columns are not.
  std::vector<double> wavelengths;
  // Spectrum after spectrum, so band b of spectrum s is at s * wavelengths.size() + b. With three
  // bands, the first value of the second spectrum is at index 3.
  std::vector<float> values;
};

// 121 bands from 350 nm in steps of 3.333 nm, named as writers round them: SPEC_350,
// SPEC_353, SPEC_357, ...
std::string roundedGridFile() {
  // The 123 fields are the 121 bands plus SAMPLE_ID and SAMPLE_NAME; the count has to change with
  // the columns.
  std::string text =
      "CGATS.17\nORIGINATOR \"meter\"\nKEYWORD \"SPECTRAL_BANDS\"\n"
      "SPECTRAL_BANDS \"121\"\nSPECTRAL_START_NM \"350.0\"\n"
      "SPECTRAL_END_NM \"750.0\"\nNUMBER_OF_FIELDS 123\nBEGIN_DATA_FORMAT\n"
      "SAMPLE_ID SAMPLE_NAME";
  for (int k = 0; k < 121; ++k) {
    // Rounding moves a name by up to a third of a nanometre: band 1 lies at 353.33 nm but is
    // called SPEC_353. A reader that trusted the names would miss the wavelengths of roundedGrid.
    text += " SPEC_" + std::to_string(static_cast<int>(std::lround(350 + k * 400.0 / 120)));
  }
  // The row opens with two cells, the ID 1 and the quoted name, to match the two columns before
  // the bands. The quotes keep the space inside one cell.
  text += "\nEND_DATA_FORMAT\nNUMBER_OF_SETS 1\nBEGIN_DATA\n1 \"white tile\"";
  for (int k = 0; k < 121; ++k) text += " 0.5";
  return text + "\nEND_DATA\n";
}

// The wavelengths expected for roundedGridFile, unrounded. They are compared as doubles without a
// tolerance, so the order of the arithmetic matters here: the step is divided out first, then
// multiplied by k.
std::vector<double> roundedGrid() {
  std::vector<double> wavelengths;
  for (int k = 0; k < 121; ++k) wavelengths.push_back(350 + k * (400.0 / 120));
  // The last band is the stated end itself, not whatever 120 rounded steps add up to.
  wavelengths.back() = 750;
  return wavelengths;
}

TEST(CgatsReader, ReadsTheShapesRealFilesTake) {
  // Together the cases fix where titles come from. SAMPLE_NAME is taken before SAMPLE_ID; without
  // either column, a single spectrum takes DISPLAY, or DESCRIPTOR if DISPLAY is empty or absent,
  // while several spectra get empty titles.
  const Case cases[] = {
      {"an illuminant: SPECT, keywords neither declared nor quoted, the title from DESCRIPTOR",
       "SPECT\nORIGINATOR someone\nDESCRIPTOR \"D65 illuminant\"\nCREATED \"2001-02-03\"\n"
       "SPECTRAL_BANDS 3\nSPECTRAL_START_NM 300\nSPECTRAL_END_NM 320\nSPECTRAL_NORM 100\n"
       "NUMBER_OF_FIELDS 3\nBEGIN_DATA_FORMAT\nSPEC_300 SPEC_310 SPEC_320\nEND_DATA_FORMAT\n"
       "NUMBER_OF_SETS 1\nBEGIN_DATA\n0.0341 33.0 117.812\nEND_DATA\n",
       {"D65 illuminant"},
       {300, 310, 320},
       {0.0341f, 33.0f, 117.812f}},
      {"colour-matching functions: CMF, CR LF, no counts, titles from SAMPLE_ID",
       "CMF\r\nDESCRIPTOR \"observer\"\r\nBEGIN_DATA_FORMAT\r\nSAMPLE_ID SPEC_380 SPEC_385\r\n"
       "END_DATA_FORMAT\r\nBEGIN_DATA\r\nX 0.001368 0.002236\r\nY 0.000039 0.000064\r\n"
       "Z 0.006450 0.010550\r\nEND_DATA\r\n",
       {"X", "Y", "Z"},
       {380, 385},
       {0.001368f, 0.002236f, 0.000039f, 0.000064f, 0.006450f, 0.010550f}},
      {"a rounded grid: the stated start, end and bands win over the SPEC_nnn names",
       roundedGridFile(),
       {"white tile"},
       roundedGrid(),
       std::vector<float>(121, 0.5f)},
      {"CTI3 with device values first: the first table with spectra, titles from SAMPLE_NAME",
       "CTI3\nDESCRIPTOR \"patches\"\nKEYWORD \"DEVICE_CLASS\"\nDEVICE_CLASS \"DISPLAY\"\n"
       "NUMBER_OF_FIELDS 2\nBEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R\nEND_DATA_FORMAT\n"
       "NUMBER_OF_SETS 1\nBEGIN_DATA\n1 100\nEND_DATA\n"
       "CTI3\nNUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\nSAMPLE_ID SAMPLE_NAME SPEC_400 SPEC_700\n"
       "END_DATA_FORMAT\nNUMBER_OF_SETS 2\nBEGIN_DATA\n1 \"red, glossy\" 0.05 0.9\n"
       "2 blue 0.6 -1.5e-2\nEND_DATA\n",
       {"red, glossy", "blue"},
       {400, 700},
       {0.05f, 0.9f, 0.6f, -0.015f}},
      {"IT8.7/2, CR line ends, one spectrum titled by DISPLAY",
       "IT8.7/2\rDISPLAY \"lamp A\"\rDESCRIPTOR \"not this\"\rNUMBER_OF_FIELDS 2\r"
       "BEGIN_DATA_FORMAT\rSPEC_500 SPEC_510\rEND_DATA_FORMAT\rNUMBER_OF_SETS 1\rBEGIN_DATA\r"
       "7 8\rEND_DATA\r",
       {"lamp A"},
       {500, 510},
       {7, 8}},
      {"several spectra and no name column: no titles from the file's keywords",
       "CGATS.17\nDESCRIPTOR \"two\"\nBEGIN_DATA_FORMAT\nSPEC_400\nEND_DATA_FORMAT\n"
       "BEGIN_DATA\n1\n2\nEND_DATA\n",
       {"", ""},
       {400},
       {1, 2}},
      {"exponents without a point and empty strings, which LittleCMS alone misreads",
       "CGATS.17\nORIGINATOR \"x\"\nBEGIN_DATA_FORMAT\nSAMPLE_NAME SPEC_400 SPEC_410\n"
       "END_DATA_FORMAT\nBEGIN_DATA\n\"a\" 9e-04 1E5\n\"\" 6e-05 -2e+3\n'' 7e1 1.5e-3\nEND_DATA\n",
       {"a", "", ""},
       {400, 410},
       {9e-04f, 1e5f, 6e-05f, -2e3f, 70, 1.5e-3f}},
      {"an empty DISPLAY after another string: the title from DESCRIPTOR",
       "SPECT\nORIGINATOR \"meter\"\nDISPLAY \"\"\nDESCRIPTOR \"lamp\"\nBEGIN_DATA_FORMAT\n"
       "SPEC_400\nEND_DATA_FORMAT\nBEGIN_DATA\n1\nEND_DATA\n",
       {"lamp"},
       {400},
       {1}},
      {"columns out of order under a stated grid: each value at the wavelength its name gives",
       "CGATS.17\nSPECTRAL_BANDS 3\nSPECTRAL_START_NM 400\nSPECTRAL_END_NM 420\n"
       "BEGIN_DATA_FORMAT\nSAMPLE_NAME SPEC_420 SPEC_400 SPEC_410\nEND_DATA_FORMAT\nBEGIN_DATA\n"
       "a 0.42 0.40 0.41\nb 1.42 1.40 1.41\nEND_DATA\n",
       {"a", "b"},
       {400, 410, 420},
       {0.40f, 0.41f, 0.42f, 1.40f, 1.41f, 1.42f}},
      {"columns out of order, no keywords",
       "CGATS.17\nBEGIN_DATA_FORMAT\nSPEC_700 SPEC_380\nEND_DATA_FORMAT\nBEGIN_DATA\n7 3\n"
       "END_DATA\n",
       {""},
       {380, 700},
       {3, 7}},
      {"a file that ends without END_DATA, its counts left out",
       "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID SPEC_400\nEND_DATA_FORMAT\nBEGIN_DATA\n1 5\n",
       {"1"},
       {400},
       {5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpectrumTable spectra;
    const ImportProblem problem = readCgatsSpectra(c.bytes, spectra);
    // ASSERT leaves the whole test, so the cases after a file that fails to read are not run; the
    // EXPECT checks below let the loop go on.
    ASSERT_EQ(problem.text, "");
    EXPECT_EQ(spectra.titles, c.titles);
    EXPECT_EQ(spectra.wavelengths, c.wavelengths);
    EXPECT_EQ(spectra.values, c.values);
    // The same bytes must also be recognised as CGATS from their content, whichever of the
    // openings they have: CGATS.17, SPECT, CMF, CTI3 or IT8.7/2.
    EXPECT_EQ(detectSourceFormat(c.bytes), SourceFormat::cgats);
  }
}

// 40000 bands in one row: a table the parser does not hold.
std::string wideTable() {
  std::string text = "CGATS.17\nNUMBER_OF_FIELDS 40000\nBEGIN_DATA_FORMAT\n";
  // The names run from SPEC_400 to SPEC_40399 without a repeat, since two columns at one
  // wavelength are a problem of their own.
  for (int k = 0; k < 40000; ++k) text += "SPEC_" + std::to_string(400 + k) + " ";
  text += "\nEND_DATA_FORMAT\nNUMBER_OF_SETS 1\nBEGIN_DATA\n";
  for (int k = 0; k < 40000; ++k) text += "1 ";
  return text + "\nEND_DATA\n";
}

TEST(CgatsReader, NamesWhatStoppedIt) {
  struct Problem {
    std::string_view bytes;
    // 0 where the problem is not tied to a line.
    std::int64_t line;
    std::string_view text;
  };
  // Must outlive cases, which only views its bytes; a temporary passed straight into the table
  // would leave that view dangling.
  const std::string wide = wideTable();
  const Problem cases[] = {
      {"", 0, "the file is empty"},
      {wide, 8,
       "the table has more than the 32765 fields or sets that the CGATS parser holds (use csv "
       "for it)"},
      {"CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R\nEND_DATA_FORMAT\nBEGIN_DATA\n1 2\n"
       "END_DATA\n",
       0, "no table with SPEC_nnn columns"},
      {"CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_NAME SPEC_400\nEND_DATA_FORMAT\nBEGIN_DATA\n"
       "a 0.5\nb dark\nEND_DATA\n",
       0, "set 2 ('b'): the value 'dark' under SPEC_400 is not a number"},
      {"CGATS.17\nNUMBER_OF_FIELDS 2\nBEGIN_DATA_FORMAT\nSAMPLE_ID SPEC_400\nEND_DATA_FORMAT\n"
       "NUMBER_OF_SETS 3\nBEGIN_DATA\n1 2\n2 3\nEND_DATA\n",
       11, "Count mismatch. NUMBER_OF_SETS was 3, found 2"},
      // Names that the keywords contradict: one of the two would misplace every value.
      {"CGATS.17\nSPECTRAL_BANDS 3\nSPECTRAL_START_NM 380\nSPECTRAL_END_NM 400\n"
       "BEGIN_DATA_FORMAT\nSPEC_420 SPEC_400 SPEC_410\nEND_DATA_FORMAT\nBEGIN_DATA\n1 2 3\n"
       "END_DATA\n",
       0,
       "the column SPEC_400 is at 400 nm, where SPECTRAL_START_NM 380, SPECTRAL_END_NM 400, "
       "SPECTRAL_BANDS 3 put band 1 of 3 at 380 nm"},
      {"CGATS.17\nSPECTRAL_START_NM 400\nBEGIN_DATA_FORMAT\nSPEC_410 SPEC_420\nEND_DATA_FORMAT\n"
       "BEGIN_DATA\n1 2\nEND_DATA\n",
       0,
       "the column SPEC_410 is at 410 nm, where SPECTRAL_START_NM 400 put band 1 of 2 at 400 nm"},
      {"CGATS.17\nBEGIN_DATA_FORMAT\nSPEC_400 SPEC_0400\nEND_DATA_FORMAT\nBEGIN_DATA\n1 2\n"
       "END_DATA\n",
       0, "the columns SPEC_400 and SPEC_0400 name the same wavelength"},
      // 30,000 x 30,000 cells in a few bytes: refused before anything is allocated for them.
      {"CGATS.17\nNUMBER_OF_FIELDS 30000\nNUMBER_OF_SETS \"30000\"\nBEGIN_DATA_FORMAT\nSPEC_400\n"
       "END_DATA_FORMAT\nBEGIN_DATA\n1\nEND_DATA\n",
       0, "NUMBER_OF_FIELDS x NUMBER_OF_SETS claims more cells than the file holds"},
  };
  for (const Problem& c : cases) {
    // PrintToString escapes the line ends, which keeps the file's text on one line of the trace.
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    SpectrumTable spectra;
    const ImportProblem problem = readCgatsSpectra(c.bytes, spectra);
    EXPECT_EQ(problem.line, c.line);
    EXPECT_EQ(problem.text, c.text);
    // A refused file leaves no values behind, even when earlier rows were good, as with set 1
    // before the 'dark' of set 2.
    EXPECT_TRUE(spectra.values.empty());
  }
}

}  // namespace
}  // namespace specrange
