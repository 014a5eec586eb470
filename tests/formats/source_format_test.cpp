/*
 * Checks how a file's format is told from its first bytes and, for SPC and OPUS, from the file's
 * size as well. CSV is the fallback: heads that match no signature, the empty one included, are
 * expected to come back as csv. The last test takes format names both ways.
 */
#include "formats/source_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace specrange {
namespace {

TEST(SourceFormat, ToldFromTheFirstBytes) {
  struct Case {
    std::string_view head;
    SourceFormat format;
  };
  // Heads with NUL bytes have an explicit length, since a string_view made from a bare literal
  // stops at the first NUL. The near misses must fall back to csv: a shortened HDF5 signature, CDF
  // with version byte 3, a JCAMP label other than TITLE in front, and CGATS.17 without a line end.
  const Case cases[] = {
      {"##TITLE=a\n##JCAMP-DX=5.01\n", SourceFormat::jcamp},
      {"\r\n  ##Title = a\r\n", SourceFormat::jcamp},
      {"##DATA_TYPE=x\n##TITLE=a\n", SourceFormat::csv},
      {"\xEF\xBB\xBF##TITLE=a\n", SourceFormat::jcamp},
      {"$$ written by an instrument\n\n$$ and again\r\n##TITLE=a\n", SourceFormat::jcamp},
      {"$$ only a comment\n", SourceFormat::csv},
      {std::string_view("\x89HDF\r\n\x1a\n\0\0", 10), SourceFormat::netcdf},
      {"\x89HDF\r\n", SourceFormat::csv},
      {std::string_view("CDF\x01\0\0\0\0", 8), SourceFormat::netcdf},  // netCDF-3 classic
      {std::string_view("CDF\x02\0\0\0\0", 8), SourceFormat::netcdf},  // 64-bit offsets
      {std::string_view("CDF\x05\0\0\0\0", 8), SourceFormat::netcdf},  // 64-bit data
      {"CDF\x03\n", SourceFormat::csv},
      {"CGATS.17\nORIGINATOR \"x\"\n", SourceFormat::cgats},
      {"SPECT\n\nDESCRIPTOR \"D65\"\n", SourceFormat::cgats},
      {"CMF\r\nKEYWORD \"SPECTRAL_BANDS\"\r\n", SourceFormat::cgats},
      {"IT8.7/2\nBEGIN_DATA_FORMAT\n", SourceFormat::cgats},
      {"CTI3\n# comment\n", SourceFormat::cgats},
      {"wavelength,A\n400,1\n", SourceFormat::csv},
      {"wavelength\n400\n", SourceFormat::csv},
      {"CGATS.17", SourceFormat::csv},
      {"", SourceFormat::csv},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.head)));
    EXPECT_EQ(detectSourceFormat(c.head), c.format);
  }
}

// The binary formats need the file's size: a header whose counts do not fit is not one.
TEST(SourceFormat, BinaryFormatsToldWithTheFileSize) {
  std::string spc(556, '\0');
  spc[1] = 0x4B;
  // Exponent 0x80 marks float32 values, so three points take 12 bytes.
  spc[3] = static_cast<char>(0x80);
  spc[4] = 3;  // fnpts 3: 512 + 32 + 12 bytes
  std::string opus(60, '\0');
  opus.replace(0, 4, "\x0A\x0A\xFE\xFE");
  opus[12] = 24;
  opus[16] = 3;  // three entries, up to byte 60
  struct Case {
    std::string_view head;
    std::int64_t size;
    SourceFormat format;
  };
  // A size one byte short of what the counts need, or a size of -1, turns the same header into
  // csv.
  const Case cases[] = {
      {spc, 556, SourceFormat::spc}, {spc, 555, SourceFormat::csv},
      {spc, -1, SourceFormat::csv},  {opus, 60, SourceFormat::opus},
      {opus, 59, SourceFormat::csv}, {"2\nK 3\n", 7, SourceFormat::csv},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(detectSourceFormat(c.head, c.size), c.format);
  }
}

TEST(SourceFormat, NamesBothWays) {
  for (const SourceFormat format : {SourceFormat::csv, SourceFormat::cgats, SourceFormat::jcamp,
                                    SourceFormat::netcdf, SourceFormat::spc, SourceFormat::opus}) {
    SourceFormat back = SourceFormat::csv;
    EXPECT_TRUE(sourceFormatNamed(sourceFormatName(format), back));
    EXPECT_EQ(back, format);
  }
  // Starts as cgats and not csv, so that a failed lookup which reset it to csv would show.
  SourceFormat unchanged = SourceFormat::cgats;
  EXPECT_FALSE(sourceFormatNamed("jdx", unchanged));
  EXPECT_EQ(unchanged, SourceFormat::cgats);
}

}  // namespace
}  // namespace specrange
