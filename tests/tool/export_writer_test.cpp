#include "tool/export_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "formats/netcdf_reader.h"
#include "support/exported_table.h"
#include "support/littlecms_sheet.h"
#include "support/scratch_directory.h"
#include "tool/jcamp_export.h"
#include "tool/netcdf_export.h"
#include "tool/text_fields.h"

namespace specrange {
namespace {

std::string exported(const SpectrumReader& reader, ExportRequest request, int threads) {
  return test::exportedTable(reader, std::move(request), threads);
}

// Several spectra past the reader's value marks, with quoted, over-long and CR-ended fields,
// so that units start at marks, between them and across the awkward fields.
std::string awkwardFile(int spectra, int points) {
  std::string bytes = "2 " + std::to_string(spectra) + " " + std::to_string(points) + "\n";
  for (int i = 0; i < spectra * points; ++i) {
    if (i % 811 == 0) {
      bytes += '"';
      bytes += std::to_string(i);
      bytes += ".5\"\r\n";
    } else if (i % 1291 == 0) {
      bytes += "1234567890.12345678901234 ";
    } else {
      bytes += std::to_string(i % 977) + "." + std::to_string(i % 13) + (i % 9 ? " " : "\n");
    }
  }
  bytes += "350 0.25\nfirst, with comma\nsecond\n";
  for (int i = 2; i < spectra; ++i) bytes += "title " + std::to_string(i) + "\n";
  return bytes;
}

// The wide table row by row against the values walked in file order by one cursor, on one
// thread and on eight: the parallel units must give the same bytes. The workers share out the
// spectra in blocks: several workers to a spectrum that take turns at its rows (2 spectra),
// runs of rows of each block sewn together (7 and 32773), blocks that are whole parts of one
// row (70001 spectra), and units that take a few values of each of many spectra (20000 of 50)
// through a window only as wide as those values.
TEST(ExportWriter, WideTableHoldsEveryValueInItsRow) {
  struct Case {
    int spectra;
    int points;
  };
  for (const Case c :
       {Case{2, 70001}, Case{7, 30011}, Case{32773, 3}, Case{70001, 2}, Case{20000, 50}}) {
    SCOPED_TRACE(std::to_string(c.spectra) + " spectra");
    SpectrumReader reader;
    ASSERT_EQ(reader.openBytes(awkwardFile(c.spectra, c.points)), 0);
    const SpectrumLayout& layout = reader.layout();
    ExportRequest request;
    const std::string single = exported(reader, request, 1);
    EXPECT_EQ(exported(reader, request, 8), single);

    // The over-long fields shift everything after them, the titles too: what reads is what
    // counts.
    std::string expected = "wavelength";
    for (int i = 0; i < layout.spectra(); ++i) {
      expected += ',';
      appendCsvField(expected, layout.title(i));
    }
    expected += '\n';
    std::vector<float> values(static_cast<std::size_t>(layout.valueCount));
    reader.valuesFrom(0).read(values.data(), layout.valueCount);
    for (int k = 0; k < layout.points(); ++k) {
      appendNumber(expected, reader.wavelength(k));
      for (int i = 0; i < layout.spectra(); ++i) {
        expected += ',';
        appendNumber(expected, values[static_cast<std::size_t>(std::int64_t{i} * c.points + k)]);
      }
      expected += '\n';
    }
    // Compared by position, so that a failure shows where the texts part rather than both.
    const auto parted =
        std::mismatch(single.begin(), single.end(), expected.begin(), expected.end());
    EXPECT_TRUE(parted.first == single.end() && parted.second == expected.end())
        << "the table parts from the expected text at byte " << (parted.first - single.begin())
        << ": " << single.substr(static_cast<std::size_t>(parted.first - single.begin()), 60)
        << " | " << expected.substr(static_cast<std::size_t>(parted.second - expected.begin()), 60);
  }
}

// A few spectra of very different widths (a run of blanks, CR LF line ends, a quoted field, a
// field of 22 bytes) on any number of threads: one block or several, several workers to a block,
// runs of rows sewn together; the table is the same bytes every time.
TEST(ExportWriter, WideTableOfAFewSpectraIsTheSameOnAnyNumberOfThreads) {
  SpectrumReader reader;
  ASSERT_EQ(reader.openBytes("2 5 3\n1 2 3\n4                                 5 6\r\n"
                             "\"7\" 8 9\n1.00000000000000000000 11 12\n13 14 15\n"
                             "400 10\nA\nB\nC\nD\nE\n"),
            0);
  const std::string table =
      "wavelength,A,B,C,D,E\n"
      "400,1,4,7,1,13\n"
      "410,2,5,8,11,14\n"
      "420,3,6,9,12,15\n";
  for (const int threads : {1, 2, 3, 4, 5, 6, 8, 16}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    EXPECT_EQ(exported(reader, ExportRequest{}, threads), table);
  }
}

// What --allow-short writes: the values the file lacks, and whole spectra past its end, as 0;
// spectra of no points give the header row alone.
TEST(ExportWriter, WideTableOfShortAndEmptySpectra) {
  const std::string wide = std::string(100000, ',');
  std::string manyZeros;
  for (int i = 1; i < 100000; ++i) manyZeros += ",0";
  struct Case {
    std::string bytes;
    std::string table;
  };
  const Case cases[] = {
      {"2 3 2\n1 2 3\n", "wavelength,,,\n0,1,3,0\n0,2,0,0\n"},
      {"2 2 0\n400 10\nA\nB\n", "wavelength,A,B\n"},
      {"2 20000 0\n", "wavelength" + std::string(20000, ',') + "\n"},
      {"2 100000 1\n5\n", "wavelength" + wide + "\n0,5" + manyZeros + "\n"},
  };
  for (const Case& c : cases) {
    SpectrumReader reader;
    ASSERT_EQ(reader.openBytes(c.bytes), 0);
    for (const int threads : {1, 4}) EXPECT_EQ(exported(reader, ExportRequest{}, threads), c.table);
  }
}

// JSON has a title for every spectrum, empty past the title lines the file holds.
TEST(ExportWriter, JsonTitlesLineUpWithTheValues) {
  SpectrumReader reader;
  ASSERT_EQ(reader.openBytes("2 3 1\n1 2 3\n400 10\nA\n"), 0);
  ExportRequest request;
  request.format = ExportFormat::json;
  request.fileName = "f.txt";
  EXPECT_EQ(exported(reader, request, 1),
            "{\"file\":\"f.txt\",\"flag\":2,\"spectra\":3,\"points\":1,\"swl\":400,\"ewl\":400,"
            "\"inc\":10,\"titles\":[\"A\",\"\",\"\"],\"values\":[\n[1],\n[2],\n[3]\n]}\n");
}

TEST(ExportWriter, FileOrderFormatsAgreeOnOneThreadAndMany) {
  SpectrumReader reader;
  ASSERT_EQ(reader.openBytes(awkwardFile(3, 50021)), 0);
  for (const ExportFormat format : {ExportFormat::csv, ExportFormat::json}) {
    ExportRequest request;
    request.format = format;
    request.longForm = format == ExportFormat::csv;
    request.fileName = "awkward.txt";
    EXPECT_EQ(exported(reader, request, 1), exported(reader, request, 5));
  }
}

TEST(ExportWriter, SmallFileInEveryFormat) {
  SpectrumReader reader;
  ASSERT_EQ(reader.openBytes("2\n2 3\n1 2 3\n4 5 1e39.\n400 10\nA\nB, \"b\"\n"), 0);
  struct Case {
    ExportFormat format;
    bool longForm;
    std::string_view text;
  };
  const Case cases[] = {
      {ExportFormat::csv, false, "wavelength,A,\"B, \"\"b\"\"\"\n400,1,4\n410,2,5\n420,3,inf\n"},
      {ExportFormat::tsv, false, "wavelength\tA\tB, \"b\"\n400\t1\t4\n410\t2\t5\n420\t3\tinf\n"},
      {ExportFormat::csv, true,
       "spectrum,title,wavelength,value\n1,A,400,1\n1,A,410,2\n1,A,420,3\n"
       "2,\"B, \"\"b\"\"\",400,4\n2,\"B, \"\"b\"\"\",410,5\n2,\"B, \"\"b\"\"\",420,inf\n"},
      {ExportFormat::json, false,
       "{\"file\":\"f.txt\",\"flag\":2,\"spectra\":2,\"points\":3,\"swl\":400,\"ewl\":420,"
       "\"inc\":10,\"titles\":[\"A\",\"B, \\\"b\\\"\"],\"values\":[\n[1,2,3],\n[4,5,null]\n]}\n"},
      {ExportFormat::cgats, false,
       "CGATS.17\nORIGINATOR\t\"spectra\"\nDESCRIPTOR\t\"f.txt\"\n"
       "KEYWORD\t\"SPECTRAL_BANDS\"\nKEYWORD\t\"SPECTRAL_START_NM\"\nKEYWORD\t\"SPECTRAL_END_NM\"\n"
       "KEYWORD\t\"SPECTRAL_NORM\"\nSPECTRAL_BANDS\t3\nSPECTRAL_START_NM\t400\n"
       "SPECTRAL_END_NM\t420\nSPECTRAL_NORM\t1\nNUMBER_OF_FIELDS\t5\nBEGIN_DATA_FORMAT\n"
       "SAMPLE_ID\tSAMPLE_NAME\tSPEC_400\tSPEC_410\tSPEC_420\nEND_DATA_FORMAT\n"
       "NUMBER_OF_SETS\t2\nBEGIN_DATA\n1\t\"A\"\t1\t2\t3\n2\t'B, \"b\"'\t4\t5\tinf\nEND_DATA\n"},
  };
  for (const Case& c : cases) {
    ExportRequest request;
    request.format = c.format;
    request.longForm = c.longForm;
    request.fileName = "f.txt";
    EXPECT_EQ(exported(reader, request, 2), c.text);
    if (c.format == ExportFormat::cgats) {
      const test::LittleCmsSheet sheet = test::readWithLittleCms(std::string(c.text));
      EXPECT_EQ(sheet.names, (std::vector<std::string>{"A", "B, \"b\""}));
      EXPECT_EQ(sheet.values,
                (std::vector<float>{1, 2, 3, 4, 5, std::numeric_limits<float>::infinity()}));
    }
  }
}

// The CGATS export as LittleCMS alone reads it: every value bit for bit, the numbers whose
// shortest text has an exponent among them, and a spectrum without a title.
TEST(ExportWriter, CgatsReadsBackThroughLittleCms) {
  SpectrumReader reader;
  ASSERT_EQ(reader.openBytes("2\n2 4\n0.0009 0.00006 -0.0009 1e30.\n1e39. 0.1 1.4e-45 -3.4e38\n"
                             "400 10\ntitled\n"),
            0);
  ExportRequest request;
  request.format = ExportFormat::cgats;
  request.fileName = "f.txt";
  const std::string text = exported(reader, request, 2);
  const test::LittleCmsSheet sheet = test::readWithLittleCms(text);
  ASSERT_TRUE(sheet.loaded) << sheet.message;
  const float infinity = std::numeric_limits<float>::infinity();
  EXPECT_EQ(test::floatBits(sheet.values), test::floatBits({0.0009f, 0.00006f, -0.0009f, 1e30f,
                                                            infinity, 0.1f, 1.4e-45f, -3.4e38f}))
      << text;
  EXPECT_EQ(sheet.names[0], "titled");
  EXPECT_NE(text.find("\n2\t\"\"\t"), std::string::npos) << text;
}

TEST(ExportWriter, CgatsNeedsARisingGridOfNanometreSteps) {
  struct Case {
    const char* bytes;
    bool writable;
  };
  const Case cases[] = {
      {"2 1 3 1 2 3 400 10\nA\n", true},   {"2 1 3 1 2 3 400 2.5\nA\n", true},
      {"2 1 3 1 2 3 400.5 1\nA\n", true},  {"2 1 3 1 2 3 400 0.5\nA\n", false},
      {"2 1 3 1 2 3 700 -10\nA\n", false}, {"2 3 0 400 10\nA\nB\nC\n", false},
  };
  for (const Case& c : cases) {
    SpectrumReader reader;
    ASSERT_EQ(reader.openBytes(c.bytes), 0);
    ExportRequest request;
    request.format = ExportFormat::cgats;
    EXPECT_EQ(exportObstacle(reader, request).empty(), c.writable) << c.bytes;
  }
}

// --- What --spectra and --range leave of a file ---

SpectrumSelection selected(const SpectrumReader& reader, const std::string& list,
                           const std::string& range) {
  std::optional<SpectrumSelection> selection;
  EXPECT_TRUE(selectSpectra(list, range, reader, "f.txt", selection));
  return *selection;
}

// Spectra 2 and 3 of three at 410 to 430 of 400 to 440: the numbers shown stay the file's.
TEST(ExportSelection, SmallFileInEveryTextFormat) {
  SpectrumReader reader;
  ASSERT_EQ(reader.openBytes("2\n3 5\n1 2 3 4 5\n6 7 8 9 10\n11 12 13 14 15\n400 10\nA\nB\nC\n"),
            0);
  struct Case {
    ExportFormat format;
    bool longForm;
    std::string_view text;
  };
  const Case cases[] = {
      {ExportFormat::csv, false, "wavelength,B,C\n410,7,12\n420,8,13\n430,9,14\n"},
      {ExportFormat::tsv, false, "wavelength\tB\tC\n410\t7\t12\n420\t8\t13\n430\t9\t14\n"},
      {ExportFormat::csv, true,
       "spectrum,title,wavelength,value\n2,B,410,7\n2,B,420,8\n2,B,430,9\n"
       "3,C,410,12\n3,C,420,13\n3,C,430,14\n"},
      {ExportFormat::tsv, true,
       "spectrum\ttitle\twavelength\tvalue\n2\tB\t410\t7\n2\tB\t420\t8\n2\tB\t430\t9\n"
       "3\tC\t410\t12\n3\tC\t420\t13\n3\tC\t430\t14\n"},
      {ExportFormat::json, false,
       "{\"file\":\"f.txt\",\"flag\":2,\"spectra\":2,\"points\":3,\"swl\":410,\"ewl\":430,"
       "\"inc\":10,\"titles\":[\"B\",\"C\"],\"values\":[\n[7,8,9],\n[12,13,14]\n]}\n"},
      {ExportFormat::cgats, false,
       "CGATS.17\nORIGINATOR\t\"spectra\"\nDESCRIPTOR\t\"f.txt\"\n"
       "KEYWORD\t\"SPECTRAL_BANDS\"\nKEYWORD\t\"SPECTRAL_START_NM\"\nKEYWORD\t\"SPECTRAL_END_NM\"\n"
       "KEYWORD\t\"SPECTRAL_NORM\"\nSPECTRAL_BANDS\t3\nSPECTRAL_START_NM\t410\n"
       "SPECTRAL_END_NM\t430\nSPECTRAL_NORM\t1\nNUMBER_OF_FIELDS\t5\nBEGIN_DATA_FORMAT\n"
       "SAMPLE_ID\tSAMPLE_NAME\tSPEC_410\tSPEC_420\tSPEC_430\nEND_DATA_FORMAT\n"
       "NUMBER_OF_SETS\t2\nBEGIN_DATA\n2\t\"B\"\t7\t8\t9\n3\t\"C\"\t12\t13\t14\nEND_DATA\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format) * 2 + c.longForm);
    ExportRequest request;
    request.format = c.format;
    request.longForm = c.longForm;
    request.fileName = "f.txt";
    request.selection = selected(reader, "2-3", "405:435");
    EXPECT_EQ(exported(reader, request, 2), c.text);
  }
}

// Spectra apart (single numbers and a run) and a stretch of points in the middle, of files large
// enough for many units and every worker, against the values read one by one.
TEST(ExportSelection, UnitsOfManySpectraTakeTheChosenValues) {
  struct Case {
    int spectra;
    int points;
    const char* list;
    std::int32_t first;  // the points chosen, as --range names their wavelengths
    std::int32_t last;   // -1: the range left open there
  };
  for (const Case c : {Case{7, 30011, "2,5-7", 1000, 22000},
                       Case{20000, 50, "3,10-15000,19999", -1, 7}, Case{3, 50021, "1,3", 17, -1}}) {
    SCOPED_TRACE(c.list);
    SpectrumReader reader;
    ASSERT_EQ(reader.openBytes(awkwardFile(c.spectra, c.points)), 0);
    const SpectrumLayout& layout = reader.layout();
    std::string range;
    if (c.first >= 0) appendNumber(range, reader.wavelength(c.first));
    range += ':';
    if (c.last >= 0) appendNumber(range, reader.wavelength(c.last));
    const SpectrumSelection selection = selected(reader, c.list, range);
    EXPECT_EQ(selection.firstPoint, std::max(c.first, 0));
    EXPECT_EQ(selection.points, (c.last >= 0 ? c.last + 1 : c.points) - std::max(c.first, 0));
    std::vector<float> values(static_cast<std::size_t>(layout.valueCount));
    reader.valuesFrom(0).read(values.data(), layout.valueCount);
    const auto value = [&](std::int64_t chosen, std::int64_t k) {
      return values[static_cast<std::size_t>(selection.valueIndex(chosen, k))];
    };
    std::string wide = "wavelength";
    for (std::int64_t i = 0; i < selection.count(); ++i) {
      wide += ',';
      appendCsvField(wide, layout.title(selection.spectrum(i)));
    }
    wide += '\n';
    for (std::int64_t k = 0; k < selection.points; ++k) {
      appendNumber(wide, reader.wavelength(selection.filePoint(k)));
      for (std::int64_t i = 0; i < selection.count(); ++i) {
        wide += ',';
        appendNumber(wide, value(i, k));
      }
      wide += '\n';
    }
    std::string json;
    for (std::int64_t i = 0; i < selection.count(); ++i) {
      json += i == 0 ? "\n[" : "],\n[";
      for (std::int64_t k = 0; k < selection.points; ++k) {
        if (k > 0) json += ',';
        appendJsonNumber(json, value(i, k));
      }
    }
    json += "]\n]}\n";
    for (const int threads : {1, 8}) {
      SCOPED_TRACE(threads);
      ExportRequest request;
      request.selection = selection;
      const std::string table = exported(reader, request, threads);
      EXPECT_TRUE(table == wide) << "the wide table differs";
      request.format = ExportFormat::json;
      const std::string text = exported(reader, request, threads);
      EXPECT_TRUE(text.ends_with(json)) << "the JSON values differ";
    }
  }
}

std::string fileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// JCAMP-DX and netCDF of a selection are those of a file that holds just the spectra and points
// chosen (at the same wavelengths, with the same titles).
TEST(ExportSelection, JcampAndNetcdfAreThoseOfTheChosenPart) {
  SpectrumReader whole;
  ASSERT_EQ(whole.openBytes("2\n4 5\n1 2 3 4 5\n6 7 8 9 10\n11 12 13 14 15\n16 17 18 19 20\n"
                            "400 10\nA\nB\nC\nD\n"),
            0);
  SpectrumReader part;
  ASSERT_EQ(part.openBytes("2\n2 2\n7 8\n17 18\n410 10\nB\nD\n"), 0);
  const SpectrumSelection selection = selected(whole, "2,4", "410:420");
  test::ScratchDirectory scratch;
  for (const JcampForm form : {JcampForm::plain, JcampForm::compressed}) {
    const auto written = [&](const SpectrumReader& reader,
                             std::optional<SpectrumSelection> chosen) {
      JcampExportRequest request;
      request.fileName = "f.txt";
      request.form = form;
      request.selection = std::move(chosen);
      OutputFile out;
      EXPECT_EQ(out.open(scratch.path("out.jdx")), 0);
      EXPECT_TRUE(writeJcampExport(reader, request, out));
      EXPECT_EQ(out.finish(), 0);
      return fileText(scratch.path("out.jdx"));
    };
    EXPECT_EQ(written(whole, selection), written(part, std::nullopt));
  }
  const auto read = [&](const SpectrumReader& reader, std::optional<SpectrumSelection> chosen) {
    const SpectrumHeader header = selectionOf(reader, chosen).header(reader);
    NetcdfDescription description;
    description.spectra = header.spectrumCount;
    description.points = header.pointCount;
    description.source = "f.txt";
    description.flag = header.flag;
    description.startWavelength = header.startWavelength;
    description.increment = header.increment;
    description.endWavelength = header.endWavelength;
    const std::string path = scratch.path("out.nc");
    EXPECT_EQ(writeNetcdfExport(reader, description, path, 2, chosen), "");
    SpectrumTable table;
    EXPECT_EQ(readNetcdfSpectra(path, table).text, "");
    return table;
  };
  const SpectrumTable chosen = read(whole, selection);
  const SpectrumTable expected = read(part, std::nullopt);
  EXPECT_EQ(chosen.titles, expected.titles);
  EXPECT_EQ(chosen.wavelengths, expected.wavelengths);
  EXPECT_EQ(chosen.values, expected.values);
  EXPECT_EQ(chosen.titles, (std::vector<std::string>{"B", "D"}));
}

TEST(ExportSelection, RangesAndListsThatChooseNothing) {
  SpectrumReader reader;
  ASSERT_EQ(reader.openBytes("2\n2 3\n1 2 3\n4 5 6\n400 10\nA\nB\n"), 0);
  std::optional<SpectrumSelection> selection;
  EXPECT_FALSE(selectSpectra("", "421:500", reader, "f.txt", selection));
  EXPECT_FALSE(selectSpectra("", "401:409", reader, "f.txt", selection));
  EXPECT_FALSE(selectSpectra("3", "", reader, "f.txt", selection));
  EXPECT_FALSE(selectSpectra("", "420:410", reader, "f.txt", selection));
  // Ends on grid points are inside; either end may be left open.
  ASSERT_TRUE(selectSpectra("", "410:420", reader, "f.txt", selection));
  EXPECT_EQ(selection->firstPoint, 1);
  EXPECT_EQ(selection->points, 2);
  ASSERT_TRUE(selectSpectra("2", ":400", reader, "f.txt", selection));
  EXPECT_EQ(selection->points, 1);
  EXPECT_EQ(selection->spectrum(0), 1);
}

}  // namespace
}  // namespace specrange
