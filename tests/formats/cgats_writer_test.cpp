#include "formats/cgats_writer.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "formats/cgats_reader.h"
#include "support/littlecms_sheet.h"

namespace specrange {
namespace {

std::string fileOf(std::string_view descriptor, const std::vector<std::string>& titles,
                   const CgatsGrid& grid) {
  std::string text;
  appendCgatsKeywords(text, descriptor, grid);
  for (std::int64_t k = 0; k < grid.bands; ++k) {
    appendCgatsBandName(text, grid.startNanometres + static_cast<float>(k) * grid.increment);
  }
  appendCgatsDataStart(text, static_cast<std::int64_t>(titles.size()));
  for (std::size_t i = 0; i < titles.size(); ++i) {
    appendCgatsRowStart(text, static_cast<std::int64_t>(i), titles[i]);
    for (std::int64_t k = 0; k < grid.bands; ++k)
      text += "\t" + std::to_string(static_cast<std::int64_t>(i) * 10 + k);
    text += '\n';
  }
  appendCgatsEnd(text);
  return text;
}

// Bytes that would end a string or a line come out as spaces and single quotes, so that every
// header value stays on its line and the parser reads the file back.
TEST(CgatsWriter, StringsStayOnTheirLine) {
  const CgatsGrid grid{2, 400, 10, 410};
  const std::string text =
      fileOf("new\nline\r\"quoted\"\x1b]2;x\a.txt",
             {"tab\there", "CR\rin the middle", "say \"hi\"", "it's \"both\""}, grid);
  EXPECT_NE(text.find("\nDESCRIPTOR\t'new line \"quoted\" ]2;x .txt'\n"), std::string::npos)
      << text;
  const std::vector<std::string> titles = {"tab here", "CR in the middle", "say \"hi\"",
                                           "it's 'both'"};
  const test::LittleCmsSheet sheet = test::readWithLittleCms(text);
  ASSERT_TRUE(sheet.loaded) << sheet.message;
  EXPECT_EQ(sheet.names, titles);
  EXPECT_EQ(sheet.values, (std::vector<float>{0, 1, 10, 11, 20, 21, 30, 31}));
  SpectrumTable spectra;
  ASSERT_EQ(readCgatsSpectra(text, spectra).text, "") << text;
  EXPECT_EQ(spectra.titles, titles);
  EXPECT_EQ(spectra.wavelengths, (std::vector<double>{400, 410}));
  EXPECT_EQ(spectra.values, (std::vector<float>{0, 1, 10, 11, 20, 21, 30, 31}));
}

// Every value comes back bit for bit through LittleCMS itself, without the reader's help, and
// through the reader; LittleCMS reads an exponent only after a point. Titles come back as
// written, the empty ones empty (LittleCMS alone gives an empty string the text of the string
// before it).
TEST(CgatsWriter, WritesNumbersLittleCmsReads) {
  struct Value {
    float value;
    std::string_view text;
  };
  const float infinity = std::numeric_limits<float>::infinity();
  const Value values[] = {
      {9e-04f, "9.0e-04"},
      {6e-05f, "6.0e-05"},
      {-9e-04f, "-9.0e-04"},
      {1e+30f, "1.0e+30"},
      {-1e+30f, "-1.0e+30"},
      {1.5e-07f, "1.5e-07"},
      {1.4e-45f, "1.0e-45"},
      {-1.4e-45f, "-1.0e-45"},
      {3.4028235e38f, "3.4028235e+38"},
      {1.17549435e-38f, "1.1754944e-38"},
      {16777216.0f, "16777216"},
      {0.1f, "0.1"},
      {-0.0f, "-0"},
      {0.0f, "0"},
      {123456.79f, "123456.79"},
      {infinity, "inf"},
      {-infinity, "-inf"},
      {std::numeric_limits<float>::quiet_NaN(), "nan"},
  };
  const std::vector<std::string> titles = {"", "first", "", ""};
  // A grid whose keywords need an exponent.
  const CgatsGrid grid{3, 1e6f, 1e6f, 3e6f};
  std::string text;
  appendCgatsKeywords(text, "f.txt", grid);
  for (std::int64_t k = 0; k < grid.bands; ++k) {
    appendCgatsBandName(text, grid.startNanometres + static_cast<float>(k) * grid.increment);
  }
  const std::int64_t rows = (std::size(values) + 2) / 3;
  std::vector<float> written;
  appendCgatsDataStart(text, rows);
  for (std::int64_t row = 0; row < rows; ++row) {
    appendCgatsRowStart(text, row, titles[static_cast<std::size_t>(row) % titles.size()]);
    for (std::int64_t k = 0; k < 3; ++k) {
      const Value& v = values[static_cast<std::size_t>(row * 3 + k) % std::size(values)];
      std::string number;
      appendCgatsNumber(number, v.value);
      EXPECT_EQ(number, v.text);
      text += '\t' + number;
      written.push_back(v.value);
    }
    text += '\n';
  }
  appendCgatsEnd(text);
  const test::LittleCmsSheet sheet = test::readWithLittleCms(text);
  ASSERT_TRUE(sheet.loaded) << sheet.message << "\n" << text;
  EXPECT_EQ(test::floatBits(sheet.values), test::floatBits(written)) << text;
  EXPECT_EQ(sheet.startNanometres, "1000000");
  EXPECT_EQ(sheet.endNanometres, "3000000");
  SpectrumTable spectra;
  ASSERT_EQ(readCgatsSpectra(text, spectra).text, "") << text;
  EXPECT_EQ(test::floatBits(spectra.values), test::floatBits(written));
  EXPECT_EQ(spectra.titles, (std::vector<std::string>{"", "first", "", "", "", "first"}));
  EXPECT_EQ(spectra.wavelengths, (std::vector<double>{1e6, 2e6, 3e6}));
}

TEST(CgatsWriter, RefusesWhatSpectralColumnsCannotHold) {
  struct Case {
    std::int64_t spectra;
    CgatsGrid grid;
    bool writable;
  };
  const Case cases[] = {
      {1, {3, 400, 10, 420}, true},
      {1, {1, 0, 0, 0}, true},         // one band at 0 nm
      {3, {0, 400, 10, 390}, false},   // no points: no column would hold the spectra
      {0, {3, 400, 10, 420}, false},   // NUMBER_OF_SETS 0 does not read back
      {1, {3, 400, 2.5f, 405}, true},  // the names round, the keywords hold the grid
      {1, {3, 400.5f, 1, 402.5f}, true},
      {1, {3, 400, 0.5f, 401}, false},  // the rounded names would repeat
      {1, {3, 700, -10, 680}, false},   // falling
      {1, {3, -10, 10, 10}, false},
      {1, {2, 16777215, 1, 16777216}, false},
      {1, {2, 400, std::numeric_limits<float>::infinity(), 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.spectra << " spectra, " << c.grid.bands << " bands from "
                                    << c.grid.startNanometres << " by " << c.grid.increment);
    EXPECT_EQ(cgatsObstacle(c.spectra, c.grid).empty(), c.writable);
  }
}

}  // namespace
}  // namespace specrange
