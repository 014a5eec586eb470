#include "plot/envelope_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scratch_directory.h"

namespace specrange::plot {
namespace {

std::vector<ColumnEnvelope> spectrum(int number) {
  const auto value = static_cast<float>(number);
  return {{value, value + 1, value - 1, value + 2, true, false},
          {},
          {value * 2, value * 2, value * 2, value * 2, true, true}};
}

TEST(EnvelopeStore, GivesBackEverySpectrumFromMemoryAndFromTheTemporaryFile) {
  const specrange::test::ScratchDirectory scratch;
  // Room for two spectra of three bins in memory; the other eight go to the file.
  EnvelopeStore store(3, 2 * 3 * sizeof(ColumnEnvelope), scratch.root());
  std::string error;
  for (int number = 0; number < 10; ++number) {
    ASSERT_TRUE(store.append(spectrum(number), error)) << error;
  }
  ASSERT_EQ(store.count(), 10);
  std::vector<ColumnEnvelope> bins;
  for (const int number : {9, 0, 4, 1, 2}) {
    ASSERT_TRUE(store.read(number, bins, error)) << error;
    EXPECT_EQ(bins, spectrum(number)) << number;
  }
}

// Small spectra go to the file and come back in blocks of many: reads in any order, and reads
// between appends, see every spectrum as it was appended.
TEST(EnvelopeStore, ManySmallSpectraComeBackThroughTheBlocks) {
  const specrange::test::ScratchDirectory scratch;
  EnvelopeStore store(3, 2 * 3 * sizeof(ColumnEnvelope), scratch.root());
  std::string error;
  std::vector<ColumnEnvelope> bins;
  for (int number = 0; number < 20000; ++number) {
    ASSERT_TRUE(store.append(spectrum(number), error)) << error;
    if (number == 7 || number == 5000) {
      ASSERT_TRUE(store.read(number, bins, error)) << error;
      EXPECT_EQ(bins, spectrum(number)) << number;
    }
  }
  for (int number = 0; number < store.count(); ++number) {
    ASSERT_TRUE(store.read(number, bins, error)) << error;
    ASSERT_EQ(bins, spectrum(number)) << number;
  }
  for (const int number : {19999, 12345, 3, 9000, 8999}) {
    ASSERT_TRUE(store.read(number, bins, error)) << error;
    EXPECT_EQ(bins, spectrum(number)) << number;
  }
}

TEST(EnvelopeStore, SaysWhyWhenTheTemporaryFileCannotBeMade) {
  EnvelopeStore store(3, 3 * sizeof(ColumnEnvelope), "/nonexistent-folder");
  std::string error;
  EXPECT_TRUE(store.append(spectrum(1), error));  // still in memory
  EXPECT_FALSE(store.append(spectrum(2), error));
  EXPECT_EQ(error,
            "cannot make a temporary file in /nonexistent-folder: No such file or directory");
}

}  // namespace
}  // namespace specrange::plot
