/*
 * Writes spectra by bringing them to a SpectrumReader, the one source the export writers take.
 * Spectra held in arrays are first laid out as the text of a spectrum file, which is written as it
 * is or opened from memory and passed to the reader's saveSpectra. convertSpectra goes straight
 * from reader to reader where it can and through the arrays otherwise. Output passes through an
 * OutputFile in a fixed order: open, write, check the source for read errors, then finish. Format
 * names and file extensions both come from formatRows.
 */
#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "data/source_file.h"
#include "scan/spectrum_layout.h"
#include "tool/export_writer.h"
#include "tool/jcamp_export.h"
#include "tool/messages.h"
#include "tool/netcdf_export.h"
#include "tool/output_file.h"
#include "tool/spectra_files.h"

#include "formats/units.h"
#include "tool/spectrum_import.h"

namespace specrange {
namespace {

// Unused places in otherExtensions are empty strings, which endsWith has to refuse.
struct FormatRow {
  SaveFormat format;
  std::string_view name;
  std::string_view extension;  // the one given to files written
  std::array<std::string_view, 3> otherExtensions;
};
constexpr std::array formatRows{
    FormatRow{SaveFormat::spectrum, "spectrum", ".txt", {}},
    FormatRow{SaveFormat::csv, "csv", ".csv", {}},
    FormatRow{SaveFormat::tsv, "tsv", ".tsv", {}},
    FormatRow{SaveFormat::json, "json", ".json", {}},
    FormatRow{SaveFormat::cgats, "cgats", ".cgats", {".cgt", ".ti3", ".it8"}},
    FormatRow{SaveFormat::jcamp, "jcamp", ".jdx", {".dx", ".jcamp"}},
    FormatRow{SaveFormat::netcdf, "netcdf", ".nc", {".nc4"}},
};

// A format without a row falls back to the first one, so a new SaveFormat needs its row here or it
// takes the spectrum file's name and extension.
const FormatRow& rowOf(SaveFormat format) {
  for (const FormatRow& row : formatRows) {
    if (row.format == format) return row;
  }
  return formatRows.front();
}

bool endsWith(std::string_view path, std::string_view ending) {
  // Every path ends with the empty string, so without the first test the unused places in
  // otherExtensions would make the first row match any name.
  if (ending.empty() || path.size() < ending.size()) return false;
  std::string tail(path.substr(path.size() - ending.size()));
  std::transform(tail.begin(), tail.end(), tail.begin(),
                 [](unsigned char c) { return static_cast<char>(c | 0x20); });
  return tail == ending;
}

// Only a positive code is a system error number. Other codes are reported as 0, and the problem
// still counts as failed because its text is not empty.
FileProblem outputProblem(const OutputFile& out, int error) {
  return {error > 0 ? error : 0, out.name() + ": " + outputErrorText(error)};
}

// The spectrum file the export's writers read, as the import writes it.
FileProblem spectrumFileText(const LoadedSpectra& spectra, std::string& text) {
  const std::size_t points = spectra.wavelengths.size();
  const std::size_t count = spectra.titles.size();
  // The subspans taken below rely on this: 3 titles with 31 wavelengths need exactly 93 values.
  // Spectra loaded with values set to false are stopped here too.
  if (spectra.values.size() != count * points) {
    return {0, "the values are not one row of " + std::to_string(points) + " per title"};
  }
  // The grid stated with the spectra, where it still gives their wavelengths; else the one
  // the import finds in them.
  EvenGrid grid;
  // The caller may have changed the wavelengths since loading, so the stated grid is used only if
  // it gives each of them exactly. One mismatch ends the loop and leaves the decision to gridOf.
  bool fits = spectra.grid.has_value();
  for (std::size_t k = 0; fits && k < points; ++k) {
    fits = endWavelength(spectra.grid->start, static_cast<std::int32_t>(k + 1),
                         spectra.grid->increment) == spectra.wavelengths[k];
  }
  if (fits) {
    grid = *spectra.grid;
  } else if (const ImportProblem problem = gridOf(spectra.wavelengths, grid.start, grid.increment);
             !problem.text.empty()) {
    return {0, problem.text};
  }
  // All checks come before the first append, so a refusal leaves the text untouched.
  if (std::string problem = spectrumFileObstacle(static_cast<std::int64_t>(count),
                                                 static_cast<std::int64_t>(points));
      !problem.empty()) {
    return {0, problem};
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (std::string problem = titleObstacle(static_cast<std::int64_t>(i + 1), spectra.titles[i]);
        !problem.empty()) {
      return {0, problem};
    }
  }
  appendSpectrumFileHeader(text, static_cast<std::int64_t>(count),
                           static_cast<std::int64_t>(points));
  for (std::size_t i = 0; i < count; ++i) {
    appendSpectrumValues(text, std::span<const float>(spectra.values).subspan(i * points, points));
  }
  appendSpectrumFileEnd(text, grid.start, grid.increment);
  // Titles go last, one to a line and in the order of the rows, since position is all that ties a
  // title to its values.
  for (const std::string& title : spectra.titles) text += title + '\n';
  return {};
}

}  // namespace

bool saveFormatNamed(std::string_view name, SaveFormat& format) {
  for (const FormatRow& row : formatRows) {
    if (row.name == name) {
      format = row.format;
      return true;
    }
  }
  return false;
}

std::string_view saveFormatName(SaveFormat format) { return rowOf(format).name; }

// Ignores case in the path, so "A.CGT" gives cgats. Whole endings are compared: "a.nc4" does not
// end in ".nc" and matches through the row's other extensions. `format` is left alone when nothing
// matches.
bool saveFormatOfPath(std::string_view path, SaveFormat& format) {
  for (const FormatRow& row : formatRows) {
    bool named = endsWith(path, row.extension);
    for (const std::string_view other : row.otherExtensions) named = named || endsWith(path, other);
    if (named) {
      format = row.format;
      return true;
    }
  }
  return false;
}

std::string_view saveFormatExtension(SaveFormat format) { return rowOf(format).extension; }

FileProblem saveSpectra(const SpectrumReader& reader, const std::string& path,
                        const SaveRequest& request) {
  const std::string shown = request.source.empty() ? path : request.source;
  // Short files are always refused here, which is why convertSpectra sends a request with
  // allowShort through the arrays.
  if (const std::string obstacle = spectraObstacle(reader, false, "writes them so");
      !obstacle.empty()) {
    return {0, shown + ": " + obstacle};
  }
  ExportRequest exportRequest;
  exportRequest.fileName = request.source;
  exportRequest.threads = std::max(request.threads, 1);
  switch (request.format) {
    case SaveFormat::tsv: exportRequest.format = ExportFormat::tsv; break;
    case SaveFormat::json: exportRequest.format = ExportFormat::json; break;
    case SaveFormat::cgats: exportRequest.format = ExportFormat::cgats; break;
    case SaveFormat::netcdf: exportRequest.format = ExportFormat::netcdf; break;
    // Also reached for spectrum and jcamp, whose branches below never use this format.
    default: exportRequest.format = ExportFormat::csv; break;
  }
  const bool table = request.format != SaveFormat::jcamp && request.format != SaveFormat::spectrum;
  // Asked before the output is opened, so a refusal does not touch the destination.
  if (const std::string obstacle = table ? exportObstacle(reader, exportRequest) : std::string();
      !obstacle.empty()) {
    return {0, shown + ": " + obstacle};
  }
  OutputFile out;
  if (const int error = out.open(path, request.inputs); error != 0) {
    return outputProblem(out, error);
  }
  if (request.format == SaveFormat::spectrum) {
    // The file as it stands: the reader's bytes are a spectrum file already.
    std::string bytes(static_cast<std::size_t>(reader.file().size()), '\0');
    const std::int64_t got = reader.file().readAt(
        0, reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
    bytes.resize(static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
    out.write(bytes);
  } else if (request.format == SaveFormat::netcdf) {
    // The netCDF library writes to a path by itself and not through out.write, so it needs a real
    // file to work on; an empty path means the output has none to offer.
    const std::string library = out.libraryPath();
    if (library.empty()) {
      return {0, out.name() + ": a netCDF file needs a regular file that the library can seek in"};
    }
    const SpectrumLayout& layout = reader.layout();
    NetcdfDescription description;
    description.spectra = layout.spectra();
    description.points = layout.points();
    description.source = request.source;
    description.wavelengthUnits = unitNamed(request.xUnits, UnitAxis::x);
    description.flag = layout.header.flag;
    description.startWavelength = layout.header.startWavelength;
    description.increment = layout.header.increment;
    description.endWavelength = layout.header.endWavelength;
    // Covers the library's work alone and is released before finish, so other threads wait no
    // longer than they must.
    std::unique_lock<std::mutex> held(netcdfLock());
    if (const std::string problem =
            writeNetcdfExport(reader, description, library, exportRequest.threads);
        !problem.empty()) {
      return {0, out.name() + ": " + problem};
    }
    held.unlock();
  } else if (request.format == SaveFormat::jcamp) {
    JcampExportRequest jcamp;
    jcamp.fileName = request.source;
    jcamp.threads = exportRequest.threads;
    writeJcampExport(reader, jcamp, out);
  } else {
    writeExport(reader, exportRequest, out);
  }
  // The writers read the source as they go, and its errors are seen only now. This has to come
  // before finish, or output made from a failed read would be completed as if it were whole.
  if (const int error = reader.file().readError(); error != 0) {
    return {error, shown + ": " + errorText(error)};
  }
  if (const int error = out.finish(); error != 0) {
    return {error, out.name() + ": " + errorText(error)};
  }
  return {};
}

FileProblem saveSpectra(const LoadedSpectra& spectra, const std::string& path,
                        const SaveRequest& request) {
  std::string text;
  // spectrumFileText does not know the file's name, so its messages come back bare and get their
  // prefix here.
  if (FileProblem problem = spectrumFileText(spectra, text); problem.failed()) {
    problem.text = (request.source.empty() ? path : request.source) + ": " + problem.text;
    return problem;
  }
  if (request.format == SaveFormat::spectrum) {
    OutputFile out;
    if (const int error = out.open(path, request.inputs); error != 0) {
      return outputProblem(out, error);
    }
    out.write(text);
    if (const int error = out.finish(); error != 0) {
      return {error, out.name() + ": " + errorText(error)};
    }
    return {};
  }
  SpectrumReader reader;
  if (const int error = reader.openBytes(text); error != 0) {
    return {error, path + ": " + errorText(error)};
  }
  return saveSpectra(reader, path, request);
}

FileProblem convertSpectra(const std::string& input, const LoadRequest& load,
                           const std::string& output, const SaveRequest& save) {
  const std::string shown = load.shownName.empty() ? input : load.shownName;
  std::string reader = load.format;
  if (reader.empty()) {
    if (FileProblem problem = readerFor(input, shown, reader); problem.failed()) return problem;
  }
  // The direct route handles only a whole spectrum file. Picking spectra or allowing a short file
  // needs loadSpectra, which applies both before anything is written.
  if (reader == "spectrum" && load.spectra.empty() && !load.allowShort) {
    SpectrumReader spectrumFile;
    if (const int error = spectrumFile.open(input); error != 0) {
      return {error, shown + ": " + errorText(error)};
    }
    if (const int error = spectrumFile.file().readError(); error != 0) {
      return {error, shown + ": " + errorText(error)};
    }
    return saveSpectra(spectrumFile, output, save);
  }
  LoadRequest request = load;
  // Passing on the format already found spares loadSpectra a second detection.
  request.format = reader;
  LoadedSpectra spectra;
  if (FileProblem problem = loadSpectra(input, request, spectra); problem.failed()) return problem;
  SaveRequest written = save;
  // Units given by the caller win over those read from the source.
  if (written.xUnits.empty()) written.xUnits = spectra.xUnits;
  FileProblem problem = saveSpectra(spectra, output, written);
  return problem;
}

}  // namespace specrange
