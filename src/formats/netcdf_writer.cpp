/*
 * Writes a netCDF-4 file in two phases that share one path. While file_ is open, libnetcdf takes
 * the definitions, wavelengths and titles; the first writeChunk closes it and reopens the file
 * through HDF5, so wavelengths and titles have to be in by then. From there the two HDF5 handles
 * carry the work until finish. A handle of -1 means not open, which is how finish and the
 * destructor know what is left to close.
 */
#include "formats/netcdf_writer.h"

#include <zlib.h>

#include <algorithm>

#include "formats/netcdf_library.h"
#include "formats/units.h"

namespace specrange {
namespace {

// 131072 floats of 4 bytes, the 512 KiB that a chunk may hold before compression.
constexpr std::int64_t largestChunkPoints = std::int64_t{1} << 17;
constexpr std::int64_t smallestChunkValues = 16384;
// Fast deflate: the data are noisy floats, where the higher levels save little and cost much.
constexpr int deflateLevel = 1;

std::string said(int status) {
  return status == NC_NOERR ? std::string() : std::string(netcdfLibrary().nc_strerror(status));
}

int putText(int file, int variable, const char* name, std::string_view text) {
  return netcdfLibrary().nc_put_att_text(file, variable, name, text.size(), text.data());
}

}  // namespace

// 500 spectra of 1000 points give chunks of 16 x 1000 (16384 / 1000 rounded down); at 200000
// points the division gives 0 and the clamp makes it 1 x 131072; at 10 points 1638 spectra would
// fit, but the 500 there are set the limit. Zero spectra or points still give an extent of 1,
// since a chunk cannot be empty.
ChunkShape chunkShapeFor(std::int64_t spectra, std::int64_t points) {
  ChunkShape shape;
  shape.points = std::clamp<std::int64_t>(points, 1, largestChunkPoints);
  shape.spectra = std::clamp<std::int64_t>(smallestChunkValues / shape.points, 1,
                                           std::max<std::int64_t>(spectra, 1));
  return shape;
}

void compressChunk(const std::vector<float>& chunk, std::string& out) {
  // The shuffle filter: first bytes of every value, then second bytes, and so on, which puts
  // the slowly changing exponent bytes side by side for the deflate that follows.
  const std::size_t count = chunk.size();
  const auto* bytes = reinterpret_cast<const unsigned char*>(chunk.data());
  std::string shuffled(count * sizeof(float), '\0');
  // Two values with bytes a0 a1 a2 a3 and b0 b1 b2 b3 come out as a0 b0 a1 b1 a2 b2 a3 b3.
  for (std::size_t b = 0; b < sizeof(float); ++b) {
    char* lane = shuffled.data() + b * count;
    for (std::size_t i = 0; i < count; ++i)
      lane[i] = static_cast<char>(bytes[i * sizeof(float) + b]);
  }
  // compressBound is the worst case for this input, so the buffer is large enough; compress2 then
  // puts the true length in size, and out is cut to it.
  uLongf size = compressBound(static_cast<uLong>(shuffled.size()));
  out.resize(size);
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(shuffled.data()), static_cast<uLong>(shuffled.size()),
            deflateLevel);
  out.resize(size);
}

// After finish the handles are -1 and nothing is closed twice. The variable goes before the file,
// because HDF5 keeps a file open underneath while an object in it is open.
NetcdfWriter::~NetcdfWriter() {
  if (file_ >= 0) netcdfLibrary().nc_close(file_);
  if (hdfIntensity_ >= 0) netcdfLibrary().H5Dclose(hdfIntensity_);
  if (hdfFile_ >= 0) netcdfLibrary().H5Fclose(hdfFile_);
}

std::string NetcdfWriter::create(const std::string& path, const NetcdfDescription& description) {
  if (const std::string& missing = loadNetcdfLibrary(); !missing.empty()) return missing;
  path_ = path;
  int status = netcdfLibrary().nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4, &file_);
  if (status != NC_NOERR) {
    // No file was opened, so the destructor must find nothing to close.
    file_ = -1;
    return said(status);
  }
  shape_ = chunkShapeFor(description.spectra, description.points);
  const int file = file_;
  int spectrum = -1;
  int wavelength = -1;
  const auto spectra = static_cast<std::size_t>(description.spectra);
  const auto points = static_cast<std::size_t>(description.points);
  const std::size_t chunk[2] = {static_cast<std::size_t>(shape_.spectra),
                                static_cast<std::size_t>(shape_.points)};
  const std::size_t wavelengthChunk[1] = {chunk[1]};
  // The first failure ends the definitions; later calls are skipped.
  auto step = [&status](int next) {
    // The library call is the argument and has run by the time its status gets here; keeping the
    // first failure stops a later success from hiding it.
    if (status == NC_NOERR) status = next;
  };
  step(netcdfLibrary().nc_set_fill(file, NC_NOFILL, nullptr));
  step(netcdfLibrary().nc_def_dim(file, "spectrum", spectra, &spectrum));
  step(netcdfLibrary().nc_def_dim(file, "wavelength", points, &wavelength));
  const int both[2] = {spectrum, wavelength};
  // A variable with the name of its only dimension is a coordinate variable in netCDF, which is
  // how readers find the axis of intensity.
  step(netcdfLibrary().nc_def_var(file, "wavelength", NC_FLOAT, 1, &wavelength, &wavelength_));
  step(netcdfLibrary().nc_def_var(file, "intensity", NC_FLOAT, 2, both, &intensity_));
  step(netcdfLibrary().nc_def_var(file, "title", NC_STRING, 1, &spectrum, &title_));
  if (points > 0) {
    step(netcdfLibrary().nc_def_var_chunking(file, wavelength_, NC_CHUNKED, wavelengthChunk));
    step(netcdfLibrary().nc_def_var_deflate(file, wavelength_, 1, 1, deflateLevel));
  }
  // Shuffled, then deflated: what compressChunk does.
  step(netcdfLibrary().nc_def_var_chunking(file, intensity_, NC_CHUNKED, chunk));
  // The two ones turn on shuffle and deflate. Readers undo exactly these filters and this chunk
  // shape, while writeChunk stores bytes as given, so a change here needs the same change in
  // compressChunk and chunkShapeFor.
  step(netcdfLibrary().nc_def_var_deflate(file, intensity_, 1, 1, deflateLevel));
  if (const std::string units = cfUnits(description.wavelengthUnits, UnitAxis::x); !units.empty()) {
    step(putText(file, wavelength_, "units", units));
  }
  if (const std::string units = cfUnits(description.intensityUnits, UnitAxis::y); !units.empty()) {
    step(putText(file, intensity_, "units", units));
  }
  step(putText(file, wavelength_, "long_name", "wavelength"));
  step(putText(file, intensity_, "long_name", "intensity"));
  step(putText(file, title_, "long_name", "title"));
  step(putText(file, NC_GLOBAL, "Conventions", "CF-1.8"));
  step(putText(file, NC_GLOBAL, "source", description.source));
  step(netcdfLibrary().nc_put_att_float(file, NC_GLOBAL, "flag", NC_FLOAT, 1, &description.flag));
  step(netcdfLibrary().nc_put_att_float(file, NC_GLOBAL, "swl", NC_FLOAT, 1,
                                        &description.startWavelength));
  step(netcdfLibrary().nc_put_att_float(file, NC_GLOBAL, "inc", NC_FLOAT, 1,
                                        &description.increment));
  step(netcdfLibrary().nc_put_att_float(file, NC_GLOBAL, "ewl", NC_FLOAT, 1,
                                        &description.endWavelength));
  step(netcdfLibrary().nc_enddef(file));
  return said(status);
}

std::string NetcdfWriter::writeWavelengths(std::int64_t first, const float* values,
                                           std::int64_t count) {
  const std::size_t start[1] = {static_cast<std::size_t>(first)};
  const std::size_t counts[1] = {static_cast<std::size_t>(count)};
  return said(netcdfLibrary().nc_put_vara_float(file_, wavelength_, start, counts, values));
}

std::string NetcdfWriter::writeTitles(std::int64_t first, const std::vector<std::string>& titles) {
  std::vector<const char*> texts;
  texts.reserve(titles.size());
  // The pointers borrow from titles and hold only for this call; a title with a zero byte inside
  // ends there.
  for (const std::string& title : titles) texts.push_back(title.c_str());
  const std::size_t start[1] = {static_cast<std::size_t>(first)};
  const std::size_t counts[1] = {titles.size()};
  return said(netcdfLibrary().nc_put_vara_string(file_, title_, start, counts, texts.data()));
}

// libnetcdf closes its view of the file, and HDF5 opens the same file for the chunks.
std::string NetcdfWriter::startChunks() {
  const int status = netcdfLibrary().nc_close(file_);
  // Cleared before the status is looked at, so that a failed close is not tried again by the
  // destructor.
  file_ = -1;
  if (status != NC_NOERR) return said(status);
  netcdfLibrary().H5open();
  netcdfLibrary().H5Eset_auto2(H5E_DEFAULT, nullptr,
                               nullptr);  // failures are reported once, by the caller
  hdfFile_ = netcdfLibrary().H5Fopen(path_.c_str(), hdf5ReadWrite, H5P_DEFAULT);
  if (hdfFile_ < 0) return "HDF5 could not open the file for its chunks";
  hdfIntensity_ = netcdfLibrary().H5Dopen2(hdfFile_, "intensity", H5P_DEFAULT);
  // hdfFile_ stays open after this failure and is closed by finish or the destructor.
  if (hdfIntensity_ < 0) return "HDF5 could not open the intensity variable";
  return {};
}

std::string NetcdfWriter::writeChunk(std::int64_t spectrum, std::int64_t point,
                                     std::string_view bytes) {
  if (hdfIntensity_ < 0) {
    if (std::string problem = startChunks(); !problem.empty()) return problem;
  }
  // Counted in values, not chunks, and on a chunk boundary: with chunks of 16 x 1000 the second
  // one down begins at spectrum 16, point 0. The 0 passed below as filter mask says that no filter
  // was skipped.
  const hsize_t offset[2] = {static_cast<hsize_t>(spectrum), static_cast<hsize_t>(point)};
  if (netcdfLibrary().H5Dwrite_chunk(hdfIntensity_, H5P_DEFAULT, 0, offset, bytes.size(),
                                     bytes.data()) < 0) {
    return "HDF5 could not write a chunk of the intensity variable";
  }
  return {};
}

std::string NetcdfWriter::finish() {
  // Still open here means no chunk was written and HDF5 never took over, so closing libnetcdf's
  // handle is all there is to do.
  if (file_ >= 0) {
    const int status = netcdfLibrary().nc_close(file_);
    file_ = -1;
    return said(status);
  }
  std::string problem;
  if (hdfIntensity_ >= 0 && netcdfLibrary().H5Dclose(hdfIntensity_) < 0)
    problem = "HDF5 could not close the variable";
  hdfIntensity_ = -1;
  // H5Fclose stands before problem.empty() so that the file is closed even when closing the
  // variable failed; the first problem is the one reported.
  if (hdfFile_ >= 0 && netcdfLibrary().H5Fclose(hdfFile_) < 0 && problem.empty()) {
    problem = "HDF5 could not close the file";
  }
  hdfFile_ = -1;
  return problem;
}

}  // namespace specrange
