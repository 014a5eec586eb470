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
