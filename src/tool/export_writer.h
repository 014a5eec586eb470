#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/spectrum_reader.h"
#include "tool/chosen_spectra.h"
#include "tool/output_file.h"

namespace specrange {

// The spectra of a file as a table. The wide table has one row per point (the wavelength and
// the N values side by side: N cursors walk the spectra together); the long table, JSON and
// CGATS follow the values in file order. Both are cut into units of rows or values that the
// processors convert and format in parallel and that are written in order.

enum class ExportFormat { csv, tsv, json, cgats, netcdf };

struct ExportRequest {
  ExportFormat format = ExportFormat::csv;
  bool longForm = false;
  std::string fileName;  // as shown inside JSON and CGATS
  int threads = 1;
  // What --spectra and --range leave of the file; none for all of it.
  std::optional<SpectrumSelection> selection;
};

// Why a file cannot be written in a format, or empty when it can. The long form repeats a
// spectrum's title on each of its rows, so it is refused where those repeats alone would come
// to more than longTitleLimit bytes: a long title over many points is quadratic in the file.
std::string exportObstacle(const SpectrumReader& reader, const ExportRequest& request);

// The most bytes of repeated titles the long form writes for a file of fileBytes bytes.
std::int64_t longTitleLimit(std::int64_t fileBytes);

// Writes everything to out; false when the output failed (out.finish() tells why).
bool writeExport(const SpectrumReader& reader, const ExportRequest& request, OutputFile& out);

}  // namespace specrange
