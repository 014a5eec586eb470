#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/spectrum_reader.h"

namespace specrange {

// Whole files of spectra in memory, for callers that take them as arrays (the Python module)
// or many at a time (convert, stack): any file the commands read, read through the same
// readers (the spectrum file through SpectrumReader, the tables through the formats' readers),
// and spectra written in any export format or as a spectrum file through the export's and the
// import's own writers. Nothing here prints: every problem comes back as the message text a
// command would show after "spectra: ".

// The even grid of a spectrum file: point k is at endWavelength(start, k + 1, increment).
struct EvenGrid {
  float start = 0;
  float increment = 0;
  float end = 0;
};

struct LoadedSpectra {
  std::vector<std::string> titles;
  std::vector<float> wavelengths;  // M of them: the grid's points, or the source's own x
  std::vector<float> values;       // spectrum after spectrum, titles x wavelengths
  std::optional<EvenGrid> grid;    // none where the source's x values are not evenly spaced
  std::optional<float> flag;       // the spectrum file's first value; none for a table
  std::string xUnits;              // the program's unit names; empty where the source has none
  std::string yUnits;
  std::vector<std::pair<std::string, std::string>> metadata;
  std::string format;  // the reader that read it: spectrum, csv, cgats, jcamp, netcdf
};

struct LoadRequest {
  std::string format;                // a reader's name, or empty: told from the file
  std::int64_t block = 0;            // a JCAMP-DX file's spectrum K (from 1), or 0
  std::vector<std::int64_t> spectra;  // the spectra to keep (from 1), or empty for all
  bool allowShort = false;
  bool values = true;     // false: the titles and the grid only (the values stay empty)
  std::string shownName;  // the file's name in messages; the path where empty
};

// What stopped a read or a write: a system error number (the file could not be opened, read or
// written) and the whole message ("NAME: reason", "NAME:LINE: reason").
struct FileProblem {
  int error = 0;
  std::string text;
  bool failed() const { return error != 0 || !text.empty(); }
};

// The names a reader answers to (LoadRequest::format), in the order they are tried.
std::vector<std::string_view> readerNames();

// The reader a file is read with where the request names none: what its first bytes say, and
// a .csv or .tsv name; anything else is a spectrum file.
[[nodiscard]] FileProblem readerFor(const std::string& path, const std::string& shownName,
                                    std::string& reader);

[[nodiscard]] FileProblem loadSpectra(const std::string& path, const LoadRequest& request,
                                      LoadedSpectra& spectra);

// The formats spectra are written in: the export's and the spectrum file's.
enum class SaveFormat { spectrum, csv, tsv, json, cgats, jcamp, netcdf };

// The --format / --to name (spectrum, csv, tsv, json, cgats, jcamp, netcdf) and back.
bool saveFormatNamed(std::string_view name, SaveFormat& format);
std::string_view saveFormatName(SaveFormat format);
// The format a file name's extension stands for (.txt, .csv, .tsv, .json, .cgats/.cgt/.ti3/.it8,
// .jdx/.dx, .nc), and the extension a format's files are given.
bool saveFormatOfPath(std::string_view path, SaveFormat& format);
std::string_view saveFormatExtension(SaveFormat format);

struct SaveRequest {
  SaveFormat format = SaveFormat::spectrum;
  std::string source;               // where the spectra came from (JSON, CGATS, netCDF name it)
  std::vector<std::string> inputs;  // files the output may not overwrite
  int threads = 1;
  std::string xUnits;  // netCDF's wavelength units, where known (else none is claimed)
};

// The spectra written to `path` as an OutputFile writes it (whole or not at all). An uneven
// grid is refused, with the import's message, since every format here states an even one.
[[nodiscard]] FileProblem saveSpectra(const LoadedSpectra& spectra, const std::string& path,
                                      const SaveRequest& request);
// The same for a spectrum file already open, without taking its values into memory.
[[nodiscard]] FileProblem saveSpectra(const SpectrumReader& reader, const std::string& path,
                                      const SaveRequest& request);

// A file converted: read as loadSpectra reads it and written as saveSpectra writes it (a
// spectrum file straight from its reader, its values never all in memory).
[[nodiscard]] FileProblem convertSpectra(const std::string& input, const LoadRequest& load,
                                         const std::string& output, const SaveRequest& save);

// The netCDF library (and HDF5 below it) keeps state of its own that is not safe to use from
// several threads at once: every read and write of a netCDF file holds this.
std::mutex& netcdfLock();

}  // namespace specrange
