/*
 * Builds a two-spectrum SPC file in memory beside the same data as an ImportedSpectra table, then
 * requires the streamed conversion of the file to equal, byte for byte, what writeSpectrumFile
 * makes of the table.
 */
#include "tool/vendor_import.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "formats/vendor_fixture.h"
#include "formats/vendor_file.h"

namespace specrange {
namespace {

// The converter writes in stretches of 65,536 points on several threads: a spectrum longer
// than a stretch, two of them, gives the bytes the whole-table writer gives.
TEST(VendorImport, StretchesWriteWhatTheWholeTableWrites) {
  // One full stretch of 65,536 points and a partial one of 4,464 per spectrum.
  constexpr std::uint32_t points = 70000;
  test::Fixture f(512);
  f.u8(0, 0x04).u8(1, 0x4B).u8(3, 0x80).u32(4, points).f64(8, 4000).f64(16,
                                                                        4000 - 0.5 * (points - 1));
  f.u32(24, 2).text(88, "long");
  ImportedSpectra table;
  table.titles = {"long z=0", "long z=1"};
  // Multiples of 0.5 this size are exact in a double, so the expected x values carry no rounding.
  for (std::uint32_t k = 0; k < points; ++k) table.wavelengths.push_back(4000 - 0.5 * k);
  std::size_t at = 512;
  for (int spectrum = 0; spectrum < 2; ++spectrum) {
    f.u8(at + 1, 0x80).f32(at + 4, static_cast<float>(spectrum));
    // Steps over the spectrum's own 32-byte header; the second one starts at 512 + 32 + 4 x 70000
    // = 280544.
    at += 32;
    for (std::uint32_t k = 0; k < points; ++k, at += 4) {
      const auto value = static_cast<float>(std::sin(k * 1e-3) * (spectrum + 1));
      f.f32(at, value);
      table.values.push_back(value);
    }
  }
  std::string want;
  ASSERT_TRUE(writeSpectrumFile(table, want).text.empty());

  SourceFile file;
  ASSERT_EQ(file.openBytes(f.bytes()), 0);
  std::string got;
  const ImportProblem problem = streamVendorSpectrumFile(
      file, {"-", SourceFormat::spc, "", GridAdvice::import}, [&](std::string_view bytes) {
        // Appends pieces as they arrive, so stretches delivered out of order would also break the
        // comparison.
        got += bytes;
        return true;
      });
  ASSERT_TRUE(problem.text.empty()) << problem.text;
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace specrange
