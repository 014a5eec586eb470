#include <gtest/gtest.h>

#include <string>

#include "tool/export_writer.h"
#include "tool/messages.h"

namespace specrange {
namespace {

// What a file's header may claim before a command refuses to write from it: a few header bytes
// must not stand for gigabytes of empty titles or filled-in zeros.
TEST(SpectraBounds, HeadersThatClaimMoreThanTheFile) {
  struct Case {
    const char* bytes;
    bool allowShort;
    std::string obstacle;  // empty: the spectra are taken
  };
  const Case cases[] = {
      {"2 2 3 1 2 3 4 5 6 400 1\nA\nB\n", false, ""},
      // No points: N titles, all but the ones the file holds empty, and nothing else.
      {"2\n2147483647 0\n400.0\n1.0\n", false, "the spectra hold no points (M is 0)"},
      {"2\n2147483647 0\n400.0\n1.0\n", true, "the spectra hold no points (M is 0)"},
      {"2 3 -4 400 1\n", true, "the spectra hold no points (M is -4)"},
      {"2 0 5 400 1\n", true, "the file holds no spectra (N is 0)"},
      {"2 3 4 1 2 3 4 5\n", false,
       "the file holds 5 of the 12 values its header claims (3 x 4); from spectrum 2 point 2 "
       "on they would read as 0 (--allow-short writes them so)"},
      {"2 3 4 1 2 3 4 5\n", true, ""},
      // Filling in zeros is bounded by the file: 2^24 values at least, one per byte beyond.
      {"2 1 16777216\n", true, ""},
      {"2 1 16777217\n", true,
       "the file holds 0 of the 16777217 values its header claims (1 x 16777217); --allow-short "
       "fills in at most 16777216 missing values for a file of 13 bytes"},
      {"2 2147483647 2147483647\n", true,
       "the file holds 0 of the 4611686014132420609 values its header claims (2147483647 x "
       "2147483647); --allow-short fills in at most 16777216 missing values for a file of 24 "
       "bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    SpectrumReader reader;
    ASSERT_EQ(reader.openBytes(c.bytes), 0);
    EXPECT_EQ(spectraObstacle(reader, c.allowShort, "writes them so"), c.obstacle);
  }
}

TEST(SpectraBounds, FillLimitGrowsWithTheFile) {
  EXPECT_EQ(shortFillLimit(0), 16777216);
  EXPECT_EQ(shortFillLimit(16777216), 16777216);
  EXPECT_EQ(shortFillLimit(int64_t{1} << 40), int64_t{1} << 40);
}

// The long form writes a spectrum's title on every row: a long title over many points grows
// with their product, so it is refused past a bound linear in the file; the wide form, which
// writes each title once, takes the same file.
TEST(SpectraBounds, LongFormRepeatsTitles) {
  constexpr int points = 300000;
  const auto fileWithTitle = [](std::size_t titleBytes) {
    std::string bytes = "2 1 " + std::to_string(points) + "\n";
    for (int k = 0; k < points; ++k) bytes += "0\n";
    bytes += "400 1\n" + std::string(titleBytes, 't') + "\n";
    return bytes;
  };
  struct Case {
    std::size_t titleBytes;
    bool longForm;
    bool refused;
  };
  const Case cases[] = {
      {500, true, false},  // 150 MB of repeats from a 600 kB file: within the bound
      {2000, true, true},  // 600 MB: past it
      {2000, false, false},
      {0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.titleBytes << " title bytes, long " << c.longForm);
    SpectrumReader reader;
    ASSERT_EQ(reader.openBytes(fileWithTitle(c.titleBytes)), 0);
    ExportRequest request;
    request.longForm = c.longForm;
    const std::string obstacle = exportObstacle(reader, request);
    EXPECT_EQ(!obstacle.empty(), c.refused) << obstacle;
    if (c.refused) {
      EXPECT_EQ(obstacle.rfind("--long repeats the titles (2000 bytes) on each of 300000 rows", 0),
                0u)
          << obstacle;
    }
  }
}

}  // namespace
}  // namespace specrange
