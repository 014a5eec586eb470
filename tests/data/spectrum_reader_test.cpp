#include "data/spectrum_reader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "data/report_reading.h"
#include "support/scratch_directory.h"

namespace specrange {
namespace {

std::vector<std::uint32_t> bitsOf(const std::vector<float>& values) {
  std::vector<std::uint32_t> bits;
  for (float value : values) bits.push_back(std::bit_cast<std::uint32_t>(value));
  return bits;
}

// Every value, when there are no more than the oracle collects: one at a time, or in runs.
std::vector<float> allValues(const SpectrumReader& reader) {
  std::vector<float> values;
  if (reader.layout().valueCount > (1 << 20)) return values;
  ValueCursor cursor = reader.valuesFrom(0);
  for (std::int64_t i = 0; i < reader.layout().valueCount; ++i) values.push_back(cursor.next());
  return values;
}

std::vector<float> allValuesInRuns(const SpectrumReader& reader) {
  const std::int64_t count = reader.layout().valueCount;
  if (count > (1 << 20)) return {};
  std::vector<float> values(static_cast<std::size_t>(count));
  reader.valuesFrom(0).read(values.data(), count);
  return values;
}

// Titles as the report prints them, the missing ones as empty lines (the first 10000, as the
// oracle reads them).
std::vector<std::string> printedTitles(const SpectrumLayout& layout) {
  std::vector<std::string> titles;
  for (std::int32_t i = 0; i < layout.spectra() && i < 10000; ++i) {
    titles.emplace_back(layout.title(i));
  }
  return titles;
}

// The reader against the report's own layers, on one file: header, every value bit for bit,
// and the printed titles.
void expectReadsAsReport(const std::string& bytes) {
  SCOPED_TRACE(testing::PrintToString(bytes));
  test::ScratchDirectory scratch;
  const std::string path = scratch.write("spec.txt", bytes);
  const test::ReportReading report = test::readAsReport(path);
  SpectrumReader reader;
  ASSERT_EQ(reader.open(path), 0);
  const SpectrumHeader& header = reader.layout().header;
  EXPECT_EQ(std::bit_cast<std::uint32_t>(header.flag),
            std::bit_cast<std::uint32_t>(report.header.flag));
  EXPECT_EQ(header.spectrumCount, report.header.spectrumCount);
  EXPECT_EQ(header.pointCount, report.header.pointCount);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(header.startWavelength),
            std::bit_cast<std::uint32_t>(report.header.startWavelength));
  EXPECT_EQ(std::bit_cast<std::uint32_t>(header.increment),
            std::bit_cast<std::uint32_t>(report.header.increment));
  EXPECT_EQ(std::bit_cast<std::uint32_t>(header.endWavelength),
            std::bit_cast<std::uint32_t>(report.header.endWavelength));
  EXPECT_EQ(bitsOf(allValues(reader)), bitsOf(report.values));
  EXPECT_EQ(bitsOf(allValuesInRuns(reader)), bitsOf(report.values));
  EXPECT_EQ(printedTitles(reader.layout()), report.titles);
}

TEST(SpectrumReader, ReadsWhatTheReportReads) {
  const char* const files[] = {
      "2\n2 5\n0.10 0.20 0.30 0.40 0.50\n0.15 0.25 0.35 0.45 0.55\n4000.0\n2.5\nSample A\n"
      "Sample B\n",
      "2,2,5,0.1,0.2,0.3,0.4,0.5,0.15,0.25,0.35,0.45,0.55,4000.0,2.5\nA\nB\n",
      "2,2,5,0.1,0.2,0.3,0.4,0.5,0.15,0.25,0.35,0.45,0.55,4000.0,2.5,\nA\nB\n",
      "1 601 400.0 0.5\nignored\n",
      "1 4 400.0 0.5\n1 2\n3,4\n",
      "1 4 400.0 0.5 \"1\" 2 3 4 5\n",
      "3\r2\r400\r1\r\r7\r8\r",
      "1 2 400 1\n\n  \n",
      "",
      "2\n3\n",
      "2\r2 3\r1\r2\r3\r4\r5\r6\r400\r1\rA\rB\r",
      "2\r\n1 3\r\n\"1.5\",\"2\" \"3\"\r\n400,1\r\nA, quoted \"x\"\r\n",
      "2 &H2 &O3\n1 2 3\n4 5 6\n7 8 9\n",
      "2 1 3\n1234567890123456789012345 7\n400 1\nT\n",
      "2 1 4\n1\n\n2 3\n400 1\nT\n",
      "2 1 2 4e3 4.0e3 400.0 2.5 nm\nTitle\n",
      "2 1 2 1 2 400 2.5,\nT\n",
      "2 1 3 1 2\n",
      "\xEF\xBB\xBF"
      "2 1 1 5 400 1\nT\n",
      "2 2 1 1 2 400 1\nA\r\nB\r",
      "2.0 1 1 -0.0 inf 1 nan\n",
      "2 2 2 1 2 3 4 400 -2.5\nonly one title\n",
      "2 2147483647 2147483647 1 2\n",
      "2 -3 4 1 2\nA\n",
  };
  for (const char* bytes : files) expectReadsAsReport(bytes);
}

// Every shipped example, and every fuzz seed taken as a spectrum file: the seeds hold the
// awkward bytes each stage was fuzzed on (quotes, CR, NUL, long runs, radix prefixes).
TEST(SpectrumReader, ReadsTheExamplesAndFuzzSeedsAsTheReportDoes) {
  int files = 0;
  for (const char* folder : {SPECRANGE_EXAMPLES, SPECRANGE_FUZZ_CORPUS}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      if (!entry.is_regular_file() || entry.path().extension() == ".expected") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      expectReadsAsReport(std::string(std::istreambuf_iterator<char>(in), {}));
      ++files;
    }
  }
  EXPECT_GT(files, 100);  // both folders were found
}

// Random files from the bytes that matter to the cut and the conversion, over a small header,
// so that quotes, line ends, commas, long runs and radix prefixes meet in every order.
TEST(SpectrumReader, ReadsRandomFilesAsTheReportDoes) {
  std::mt19937 random(12);
  const std::string alphabet = "0123456789...  ,,\n\r\"\t&HhOBe-+x";
  for (int round = 0; round < 300; ++round) {
    // Every fourth without the full layout: its values follow INC.
    std::string bytes = (round % 4 == 0 ? "1 " : "2 ") + std::to_string(random() % 4) + " " +
                        std::to_string(random() % 6);
    bytes += random() % 2 ? "\n" : ",";
    const std::size_t length = random() % 120;
    for (std::size_t i = 0; i < length; ++i) bytes += alphabet[random() % alphabet.size()];
    expectReadsAsReport(bytes);
  }
}

// Value i of a long file with every kind of field: quoted, cut in two at 22 bytes (one value
// more than it looks), integers after commas, decimals before CR LF.
void appendAwkwardValue(std::string& bytes, std::int32_t i) {
  if (i % 997 == 0) {
    bytes += '"';
    bytes += std::to_string(i);
    bytes += ".5\" ";
  } else if (i % 1499 == 0) {
    bytes += "12345678901234567890123.0\n";
  } else {
    bytes += std::to_string(i % 1000) + (i % 7 == 0 ? ".25\r\n" : ",");
  }
}

// A file long enough for the reader's value marks: a cursor started at any value reads on
// exactly as one that walked there, also across quoted and over-long fields.
TEST(SpectrumReader, CursorsStartAnywhere) {
  const std::int32_t points = 40000;
  std::string bytes = "2 3 " + std::to_string(points) + "\n";
  for (std::int32_t i = 0; i < 3 * points; ++i) appendAwkwardValue(bytes, i);
  bytes += "400 0.5\nA\nB\nC\n";
  SpectrumReader reader;
  ASSERT_EQ(reader.openBytes(bytes), 0);
  ASSERT_GT(reader.file().size(), 4 * 65536);
  const std::vector<float> walked = allValues(reader);
  for (const std::int64_t start : {0L, 1L, 65535L, 70001L, 119999L}) {
    SCOPED_TRACE(start);
    ValueCursor cursor = reader.valuesFrom(start, 512);
    for (std::int64_t i = start; i < std::min<std::int64_t>(start + 3000, 3 * points); ++i) {
      ASSERT_EQ(std::bit_cast<std::uint32_t>(cursor.next()),
                std::bit_cast<std::uint32_t>(walked[static_cast<std::size_t>(i)]))
          << "value " << i;
    }
  }
}

// The layout of a large file is the same whether its values are skipped in order or counted
// on threads in chunks: a file that holds all its values, one that ends short of them, and one
// with more fields than its header claims (the rest are SWL, INC and titles).
TEST(SpectrumReader, CountingOnThreadsGivesTheSameLayout) {
  std::string values;
  std::int32_t fields = 0;  // the cut fields count twice
  for (std::int32_t i = 0; values.size() < (std::size_t{6} << 20); ++i) {
    appendAwkwardValue(values, i);
    fields += i % 997 != 0 && i % 1499 == 0 ? 2 : 1;
  }
  const auto header = [](std::int32_t points) { return "2 1 " + std::to_string(points) + "\n"; };
  const std::string files[] = {
      header(fields) + values + "400 0.5\nA\n",
      header(fields + 1000) + values,
      header(fields - 1000) + values + "\nA\n",
      "1 " + std::to_string(fields) + " 400 0.5\n" + values,
  };
  for (const std::string& bytes : files) {
    SCOPED_TRACE(bytes.substr(0, 12));
    SpectrumReader inOrder;
    SpectrumReader counted;
    ASSERT_EQ(inOrder.openBytes(bytes), 0);
    ASSERT_EQ(counted.openBytes(bytes, 4), 0);
    const SpectrumLayout& a = inOrder.layout();
    const SpectrumLayout& b = counted.layout();
    EXPECT_EQ(b.valuesPresent, a.valuesPresent);
    EXPECT_EQ(b.valuesPresent, std::min<std::int64_t>(fields, a.valueCount));
    EXPECT_EQ(b.titlesOffset, a.titlesOffset);
    EXPECT_EQ(b.titlesEnd, a.titlesEnd);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(b.header.startWavelength),
              std::bit_cast<std::uint32_t>(a.header.startWavelength));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(b.header.increment),
              std::bit_cast<std::uint32_t>(a.header.increment));
    EXPECT_EQ(b.titles, a.titles);
  }
}

TEST(SpectrumReader, CountsWhatAShortFileHolds) {
  struct Case {
    const char* bytes;
    std::int64_t valueCount;
    std::int64_t valuesPresent;
    std::int64_t missingTitles;
  };
  const Case cases[] = {
      {"2 2 3 1 2 3 4 5 6 400 1\nA\nB\n", 6, 6, 0},
      {"2 2 3 1 2 3 4 5 6 400 1\nA\n", 6, 6, 1},
      {"2 2 3 1 2 3 4", 6, 4, 2},
      {"2 2 3 1 2 3 4\n", 6, 4, 2},   // the line end goes with the last field
      {"2 2 3 1 2 3 4,\n", 6, 5, 2},  // but after a comma it is one more, empty, field
      {"2 2147483647 2147483647 1 2\n", std::int64_t{2147483647} * 2147483647, 2, 2147483647},
      // Without the full layout, the values after INC are one spectrum without a title.
      {"1 5 400 1\n", 0, 0, 0},
      {"1 5 400 1\n \t\r\n\n", 0, 0, 0},
      {"1 5 400 1\n1 2 3 4 5\n", 5, 5, 0},
      {"1 5 400 1 1 2 3 4 5 6 7\n", 5, 5, 0},
      {"0 5 400 1\n1 2 3\n", 5, 3, 0},
      {"1 0 400 1\n1 2 3\n", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    SpectrumReader reader;
    ASSERT_EQ(reader.openBytes(c.bytes), 0);
    EXPECT_EQ(reader.layout().valueCount, c.valueCount);
    EXPECT_EQ(reader.layout().valuesPresent, c.valuesPresent);
    EXPECT_EQ(reader.layout().missingTitles(), c.missingTitles);
  }
}

TEST(SpectrumReader, LastWavelengthIsTheEndWavelength) {
  struct Case {
    const char* bytes;
    std::int32_t point;
    float wavelength;
  };
  const Case cases[] = {
      {"1 5 4000 2.5", 0, 4000.0f},
      {"1 5 4000 2.5", 4, 4010.0f},
      {"1 1000001 0.1 0.1", 1000000, 100000.1f},
      {"1 3 700 -0.5", 2, 699.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    SpectrumReader reader;
    ASSERT_EQ(reader.openBytes(c.bytes), 0);
    EXPECT_EQ(reader.wavelength(c.point), c.wavelength);
    const std::int32_t last = reader.layout().points() - 1;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(reader.wavelength(last)),
              std::bit_cast<std::uint32_t>(reader.layout().header.endWavelength));
  }
}

TEST(SpectrumReader, OpensOnlyRegularFiles) {
  test::ScratchDirectory scratch;
  SpectrumReader reader;
  EXPECT_EQ(reader.open(scratch.path("gone.txt")), ENOENT);
  EXPECT_EQ(reader.open(scratch.root()), EISDIR);
  EXPECT_EQ(reader.open("/dev/null"), notRegularFile);
  // The report's own path rule: a backslash is a slash.
  scratch.write("a.txt", "1 3 400 1");
  ASSERT_EQ(reader.open(scratch.root() + "\\a.txt"), 0);
  EXPECT_EQ(reader.layout().points(), 3);
}

}  // namespace
}  // namespace specrange
