#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace specrange {

// A netCDF-4 file of spectra that array tools open as it is (CF-1.8 at the root): dimensions
// spectrum (N) and wavelength (M), the coordinate wavelength(wavelength), intensity(spectrum,
// wavelength) and title(spectrum). Written piece after piece in any order, so that no more
// than a chunk is held whatever the file's size. A spectrum of 16384 points or more is
// compressed in chunks of its own (of at most 4 MiB), so that it reads alone; shorter ones
// share chunks of about that many values, since a chunk per spectrum of a few points would cost
// more in the file's index than the values.

struct NetcdfDescription {
  std::int64_t spectra = 0;
  std::int64_t points = 0;
  std::string wavelengthUnits = "nm";
  std::string source;  // where the spectra came from
  // The spectrum file's header, kept as global attributes.
  float flag = 0;
  float startWavelength = 0;
  float increment = 0;
  float endWavelength = 0;
};

class NetcdfWriter {
 public:
  NetcdfWriter() = default;
  NetcdfWriter(const NetcdfWriter&) = delete;
  NetcdfWriter& operator=(const NetcdfWriter&) = delete;
  ~NetcdfWriter();  // an unfinished file is closed as it is; the caller removes it

  // Each returns an empty text, or what the library said went wrong.
  std::string create(const std::string& path, const NetcdfDescription& description);
  std::string writeWavelengths(std::int64_t first, const float* values, std::int64_t count);
  // Values in file order from value `first` (spectrum first / M, point first % M): a run within
  // one spectrum, or whole spectra.
  std::string writeValues(std::int64_t first, const float* values, std::int64_t count);
  std::string writeTitles(std::int64_t first, const std::vector<std::string>& titles);
  std::string finish();

  // The chunk's shape: spectra, and points of each.
  std::int64_t chunkSpectra() const { return chunkSpectra_; }
  std::int64_t chunkPoints() const { return chunkPoints_; }

 private:
  int file_ = -1;
  int wavelength_ = -1;
  int intensity_ = -1;
  int title_ = -1;
  std::int64_t points_ = 0;
  std::int64_t chunkSpectra_ = 1;
  std::int64_t chunkPoints_ = 1;
};

}  // namespace specrange
