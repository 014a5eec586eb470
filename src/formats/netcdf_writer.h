#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace specrange {

// A netCDF-4 file of spectra that array tools open as it is (CF-1.8 at the root): dimensions
// spectrum (N) and wavelength (M), the coordinate wavelength(wavelength), intensity(spectrum,
// wavelength) and title(spectrum).
//
// A spectrum of 16384 points or more is compressed in chunks of its own (of at most 512 KiB),
// so that it reads alone; shorter ones share chunks of about that many values, since a chunk
// per spectrum of a few points would cost more in the file's index than the values. The
// chunks are compressed by the caller (compressChunk, on any thread) and written as they are:
// the library would compress them one at a time on the writing thread, which took twice as
// long as the rest of an export. Everything is defined and the coordinate and titles written
// through libnetcdf; the chunks then go in through HDF5, the layer below it that writes
// netCDF-4 files, which can take a chunk already filtered.
//
// Nothing is held but the chunk being written, whatever the file's size.

struct NetcdfDescription {
  std::int64_t spectra = 0;
  std::int64_t points = 0;
  // Unit names (units.h): the coordinate's and the values' units attributes, none where empty
  // or where the name has no CF text.
  std::string wavelengthUnits;
  std::string intensityUnits;
  std::string source;  // where the spectra came from
  // The spectrum file's header, kept as global attributes.
  float flag = 0;
  float startWavelength = 0;
  float increment = 0;
  float endWavelength = 0;
};

// The shape of the intensity chunks for a file of spectra x points.
struct ChunkShape {
  std::int64_t spectra = 1;
  std::int64_t points = 1;
};
ChunkShape chunkShapeFor(std::int64_t spectra, std::int64_t points);

// A chunk of shape.spectra x shape.points values (the part of the file it covers, the rest
// zeros) filtered as the file's definition says: bytes shuffled, then deflated.
void compressChunk(const std::vector<float>& chunk, std::string& out);

class NetcdfWriter {
 public:
  NetcdfWriter() = default;
  NetcdfWriter(const NetcdfWriter&) = delete;
  NetcdfWriter& operator=(const NetcdfWriter&) = delete;
  ~NetcdfWriter();  // an unfinished file is closed as it is; the caller removes it

  // In this order; each returns an empty text, or what the library said went wrong.
  std::string create(const std::string& path, const NetcdfDescription& description);
  std::string writeWavelengths(std::int64_t first, const float* values, std::int64_t count);
  std::string writeTitles(std::int64_t first, const std::vector<std::string>& titles);
  // The chunk that begins at spectrum, point, as compressChunk made it.
  std::string writeChunk(std::int64_t spectrum, std::int64_t point, std::string_view bytes);
  std::string finish();

  ChunkShape chunkShape() const { return shape_; }

 private:
  std::string startChunks();

  std::string path_;
  int file_ = -1;
  int wavelength_ = -1;
  int intensity_ = -1;
  int title_ = -1;
  std::int64_t hdfFile_ = -1;
  std::int64_t hdfIntensity_ = -1;
  ChunkShape shape_;
};

}  // namespace specrange
