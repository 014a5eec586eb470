#pragma once

#include <string>
#include <string_view>

#include "data/spectrum_reader.h"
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
};

// Why a file cannot be written in a format, or empty when it can.
std::string exportObstacle(const SpectrumLayout& layout, const ExportRequest& request);

// Writes everything to out; false when the output failed (out.finish() tells why).
bool writeExport(const SpectrumReader& reader, const ExportRequest& request, OutputFile& out);

}  // namespace specrange
