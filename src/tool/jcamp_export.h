#pragma once

#include "data/spectrum_reader.h"
#include "formats/jcamp_writer.h"
#include "tool/chosen_spectra.h"
#include "tool/output_file.h"

namespace specrange {

// `export --format jcamp`: one block per spectrum, in a compound file when there are several.
// Spectra are made into blocks on the worker threads and written in order; each holds one
// spectrum's values at a time.
struct JcampExportRequest {
  std::string fileName;  // the compound file's title
  JcampForm form = JcampForm::plain;
  JcampLabels labels;
  int threads = 1;
  std::optional<SpectrumSelection> selection;  // none for the whole file
};

// False when the output failed (out.finish() tells why).
bool writeJcampExport(const SpectrumReader& reader, const JcampExportRequest& request,
                      OutputFile& out);

}  // namespace specrange
