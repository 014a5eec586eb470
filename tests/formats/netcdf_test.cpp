/*
 * Writes spectra to netCDF files and reads them back with readNetcdfSpectra, to check that floats
 * survive unchanged and that unusable files are refused with a message. The good case runs through
 * roundTrip: it gives NetcdfWriter the wavelengths, titles and compressed chunks, finishes the
 * file, reads it and hands back the table for a bit comparison. The refusal tests build most of
 * their files with the netCDF C library directly. For the writer and the reader alike, an empty
 * text means success.
 */
#include <gtest/gtest.h>
#include <netcdf.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "formats/netcdf_reader.h"
#include "formats/netcdf_writer.h"
#include "support/scratch_directory.h"

namespace specrange {
namespace {

// Bit patterns are compared because float equality would not do: a NaN differs from itself, and
// -0.0 equals 0.0 although their bits are 0x80000000 and 0.
std::vector<std::uint32_t> bitsOf(const std::vector<float>& values) {
  std::vector<std::uint32_t> bits;
  for (const float value : values) bits.push_back(std::bit_cast<std::uint32_t>(value));
  return bits;
}

// Writes spectra x points values 0, 0.1, 0.2, ... (with awkward ones mixed in) in the writer's
// chunks, compressed as the export compresses them, and reads them back through libnetcdf.
SpectrumTable roundTrip(std::int64_t spectra, std::int64_t points, std::vector<float>& values) {
  test::ScratchDirectory scratch;
  const std::string path = scratch.path("s.nc");
  NetcdfDescription description;
  description.spectra = spectra;
  description.points = points;
  description.startWavelength = 400;
  description.increment = 0.5f;
  const float awkward[] = {-0.0f, std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN(), 1.4e-45f, 3.4028235e38f};
  values.clear();
  for (std::int64_t v = 0; v < spectra * points; ++v) {
    // Positions 3, 10, 17, 24 and 31 take the five awkward values in turn, and 38 starts over with
    // -0.0. A 7 x 3 table has 21 values, so it meets just the first three.
    values.push_back(v % 7 == 3 ? awkward[(v / 7) % 5] : static_cast<float>(v) * 0.1f);
  }
  NetcdfWriter writer;
  EXPECT_EQ(writer.create(path, description), "");
  std::vector<float> wavelengths;
  // Steps of 0.5 from 400 are exact in float at these lengths, so the widened doubles can be
  // compared for equality after reading.
  for (std::int64_t k = 0; k < points; ++k)
    wavelengths.push_back(400 + 0.5f * static_cast<float>(k));
  if (points > 0) {
    EXPECT_EQ(writer.writeWavelengths(0, wavelengths.data(), points), "");
  }
  std::vector<std::string> titles;
  for (std::int64_t i = 0; i < spectra; ++i)
    titles.push_back("spectrum \"" + std::to_string(i) + "\"");
  if (spectra > 0) {
    EXPECT_EQ(writer.writeTitles(0, titles), "");
  }
  const ChunkShape shape = writer.chunkShape();
  // Walks the grid in steps of a whole chunk: each pair (spectrum, point) is the corner of one
  // chunk, the position that writeChunk takes.
  for (std::int64_t spectrum = 0; spectrum < spectra; spectrum += shape.spectra) {
    for (std::int64_t point = 0; point < points; point += shape.points) {
      // A chunk keeps its full shape even where the grid ends inside it. std::min stops the copy
      // at the edge, and the cells beyond stay 0.
      std::vector<float> chunk(static_cast<std::size_t>(shape.spectra * shape.points), 0.0f);
      for (std::int64_t i = spectrum; i < std::min(spectra, spectrum + shape.spectra); ++i) {
        for (std::int64_t k = point; k < std::min(points, point + shape.points); ++k) {
          // The row length differs between the two sides: shape.points in the chunk, points in the
          // table.
          chunk[static_cast<std::size_t>((i - spectrum) * shape.points + k - point)] =
              values[static_cast<std::size_t>(i * points + k)];
        }
      }
      std::string bytes;
      compressChunk(chunk, bytes);
      EXPECT_EQ(writer.writeChunk(spectrum, point, bytes), "");
    }
  }
  EXPECT_EQ(writer.finish(), "");
  SpectrumTable read;
  EXPECT_EQ(readNetcdfSpectra(path, read).text, "");
  EXPECT_EQ(read.titles, titles);
  EXPECT_EQ(read.wavelengths, std::vector<double>(wavelengths.begin(), wavelengths.end()));
  return read;
}

TEST(Netcdf, GivesBackEveryValueBitForBit) {
  struct Case {
    std::int64_t spectra;
    std::int64_t points;
  };
  // Short spectra sharing a chunk, and sharing two with the last one not full; a spectrum per
  // chunk; a spectrum longer than a chunk, its last chunk mostly past the edge.
  const Case cases[] = {{7, 3}, {9000, 2}, {2, 1}, {3, 20000}, {1, (1 << 17) + 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.spectra << " x " << c.points);
    std::vector<float> values;
    const SpectrumTable read = roundTrip(c.spectra, c.points, values);
    EXPECT_EQ(bitsOf(read.values), bitsOf(values));
  }
}

TEST(Netcdf, RefusesFilesWithoutSpectra) {
  test::ScratchDirectory scratch;
  SpectrumTable spectra;
  // For these two files any message will do; the third one below pins the exact wording.
  EXPECT_NE(readNetcdfSpectra(scratch.write("plain.txt", "not netCDF\n"), spectra).text, "");
  EXPECT_NE(readNetcdfSpectra(scratch.path("missing.nc"), spectra).text, "");
  // Floats over a dimension that has no coordinate variable.
  const std::string bare = scratch.path("bare.nc");
  int file = -1;
  int dimension = -1;
  int variable = -1;
  // ASSERT rather than EXPECT, since the calls that follow use the ids filled in here.
  ASSERT_EQ(nc_create(bare.c_str(), NC_NETCDF4, &file), NC_NOERR);
  ASSERT_EQ(nc_def_dim(file, "x", 3, &dimension), NC_NOERR);
  ASSERT_EQ(nc_def_var(file, "y", NC_FLOAT, 1, &dimension, &variable), NC_NOERR);
  ASSERT_EQ(nc_close(file), NC_NOERR);
  EXPECT_EQ(readNetcdfSpectra(bare, spectra).text,
            "no numeric variable over a 1-D coordinate (the wavelengths) in the file");
}

// A few KiB whose dimensions claim far more than the file holds (chunks never written) are
// refused before anything is allocated for the claim: 10^8 wavelengths would take 1.2 GB, and
// 2^48 + 1 spectra cannot be allocated at all.
TEST(Netcdf, RefusesDimensionsTheFileCannotHold) {
  struct Case {
    std::size_t spectra;
    std::size_t points;
    std::size_t chunkSpectra;
    std::size_t chunkPoints;
    std::string_view said;
  };
  // The first claim is caught at the axis: 10^8 doubles of 8 bytes. In the second the axis needs
  // just 24 bytes, so the check gets as far as the floats: (2^48 + 1) x 3 x 4 = 3377699720527884
  // bytes.
  const Case cases[] = {
      {1, 100000000, 1, 1 << 16,
       "wavelength (wavelength = 100000000) claims 800000000 bytes of values, more than a file "
       "of "},
      {(std::size_t{1} << 48) + 1, 3, 1024, 3,
       "intensity (spectrum = 281474976710657, wavelength = 3) claims 3377699720527884 bytes of "
       "values, more than a file of "},
  };
  test::ScratchDirectory scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    const std::string path = scratch.path("claims.nc");
    int file = -1;
    int dimensions[2] = {-1, -1};
    int axis = -1;
    int data = -1;
    // Both cases use the same path, so NC_CLOBBER lets the second file replace the first.
    ASSERT_EQ(nc_create(path.c_str(), NC_NETCDF4 | NC_CLOBBER, &file), NC_NOERR);
    ASSERT_EQ(nc_def_dim(file, "spectrum", c.spectra, &dimensions[0]), NC_NOERR);
    ASSERT_EQ(nc_def_dim(file, "wavelength", c.points, &dimensions[1]), NC_NOERR);
    ASSERT_EQ(nc_def_var(file, "wavelength", NC_DOUBLE, 1, &dimensions[1], &axis), NC_NOERR);
    ASSERT_EQ(nc_def_var(file, "intensity", NC_FLOAT, 2, dimensions, &data), NC_NOERR);
    const std::size_t chunk[2] = {c.chunkSpectra, c.chunkPoints};
    ASSERT_EQ(nc_def_var_chunking(file, data, NC_CHUNKED, chunk), NC_NOERR);
    // The 3-point axis gets its values; the 10^8 wavelengths of the other case stay unwritten,
    // which keeps the file small.
    if (c.points < 10) {
      const double wavelengths[] = {400, 410, 420};
      ASSERT_EQ(nc_put_var_double(file, axis, wavelengths), NC_NOERR);
    }
    ASSERT_EQ(nc_close(file), NC_NOERR);
    SpectrumTable spectra;
    const ImportProblem problem = readNetcdfSpectra(path, spectra);
    // The message goes on with the size of the file, which the test does not fix, so its start is
    // compared.
    EXPECT_TRUE(problem.text.starts_with(c.said)) << problem.text;
    EXPECT_TRUE(spectra.values.empty());
  }
}

}  // namespace
}  // namespace specrange
