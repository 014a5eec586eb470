#include "formats/netcdf_writer.h"

#include <netcdf.h>

#include <algorithm>

namespace specrange {
namespace {

constexpr std::int64_t largestChunkPoints = std::int64_t{1} << 20;
constexpr std::int64_t smallestChunkValues = 16384;
// Fast deflate: the data are noisy floats, where the higher levels save little and cost much.
constexpr int deflateLevel = 1;

std::string said(int status) {
  return status == NC_NOERR ? std::string() : std::string(nc_strerror(status));
}

int putText(int file, int variable, const char* name, std::string_view text) {
  return nc_put_att_text(file, variable, name, text.size(), text.data());
}

}  // namespace

NetcdfWriter::~NetcdfWriter() {
  if (file_ >= 0) nc_close(file_);
}

std::string NetcdfWriter::create(const std::string& path, const NetcdfDescription& description) {
  int status = nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4, &file_);
  if (status != NC_NOERR) {
    file_ = -1;
    return said(status);
  }
  points_ = description.points;
  chunkPoints_ = std::clamp<std::int64_t>(description.points, 1, largestChunkPoints);
  chunkSpectra_ = std::clamp<std::int64_t>(smallestChunkValues / chunkPoints_, 1,
                                           std::max<std::int64_t>(description.spectra, 1));
  const int file = file_;
  int spectrum = -1;
  int wavelength = -1;
  const auto spectra = static_cast<std::size_t>(description.spectra);
  const auto points = static_cast<std::size_t>(description.points);
  const std::size_t chunk[2] = {static_cast<std::size_t>(chunkSpectra_),
                                static_cast<std::size_t>(chunkPoints_)};
  const std::size_t wavelengthChunk[1] = {chunk[1]};
  // The first failure ends the definitions; later calls are skipped.
  auto step = [&status](int next) {
    if (status == NC_NOERR) status = next;
  };
  step(nc_set_fill(file, NC_NOFILL, nullptr));
  step(nc_def_dim(file, "spectrum", spectra, &spectrum));
  step(nc_def_dim(file, "wavelength", points, &wavelength));
  const int both[2] = {spectrum, wavelength};
  step(nc_def_var(file, "wavelength", NC_FLOAT, 1, &wavelength, &wavelength_));
  step(nc_def_var(file, "intensity", NC_FLOAT, 2, both, &intensity_));
  step(nc_def_var(file, "title", NC_STRING, 1, &spectrum, &title_));
  if (points > 0) {
    step(nc_def_var_chunking(file, wavelength_, NC_CHUNKED, wavelengthChunk));
    step(nc_def_var_deflate(file, wavelength_, 1, 1, deflateLevel));
  }
  if (points > 0 && spectra > 0) {
    step(nc_def_var_chunking(file, intensity_, NC_CHUNKED, chunk));
    step(nc_def_var_deflate(file, intensity_, 1, 1, deflateLevel));
    // Room for the one chunk being filled: the rest is written and gone.
    step(nc_set_var_chunk_cache(file, intensity_, chunk[0] * chunk[1] * sizeof(float) * 2, 7, 1.0f));
  }
  step(putText(file, wavelength_, "units", description.wavelengthUnits));
  step(putText(file, wavelength_, "long_name", "wavelength"));
  step(putText(file, intensity_, "long_name", "intensity"));
  step(putText(file, title_, "long_name", "title"));
  step(putText(file, NC_GLOBAL, "Conventions", "CF-1.8"));
  step(putText(file, NC_GLOBAL, "source", description.source));
  step(nc_put_att_float(file, NC_GLOBAL, "flag", NC_FLOAT, 1, &description.flag));
  step(nc_put_att_float(file, NC_GLOBAL, "swl", NC_FLOAT, 1, &description.startWavelength));
  step(nc_put_att_float(file, NC_GLOBAL, "inc", NC_FLOAT, 1, &description.increment));
  step(nc_put_att_float(file, NC_GLOBAL, "ewl", NC_FLOAT, 1, &description.endWavelength));
  step(nc_enddef(file));
  return said(status);
}

std::string NetcdfWriter::writeWavelengths(std::int64_t first, const float* values,
                                           std::int64_t count) {
  const std::size_t start[1] = {static_cast<std::size_t>(first)};
  const std::size_t counts[1] = {static_cast<std::size_t>(count)};
  return said(nc_put_vara_float(file_, wavelength_, start, counts, values));
}

std::string NetcdfWriter::writeValues(std::int64_t first, const float* values,
                                      std::int64_t count) {
  const std::int64_t point = first % points_;
  const bool wholeSpectra = point == 0 && count % points_ == 0;
  const std::size_t start[2] = {static_cast<std::size_t>(first / points_),
                                static_cast<std::size_t>(point)};
  const std::size_t counts[2] = {static_cast<std::size_t>(wholeSpectra ? count / points_ : 1),
                                 static_cast<std::size_t>(wholeSpectra ? points_ : count)};
  return said(nc_put_vara_float(file_, intensity_, start, counts, values));
}

std::string NetcdfWriter::writeTitles(std::int64_t first, const std::vector<std::string>& titles) {
  std::vector<const char*> texts;
  texts.reserve(titles.size());
  for (const std::string& title : titles) texts.push_back(title.c_str());
  const std::size_t start[1] = {static_cast<std::size_t>(first)};
  const std::size_t counts[1] = {titles.size()};
  return said(nc_put_vara_string(file_, title_, start, counts, texts.data()));
}

std::string NetcdfWriter::finish() {
  const int status = nc_close(file_);
  file_ = -1;
  return said(status);
}

}  // namespace specrange
