#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "data/source_file.h"
#include "formats/source_format.h"
#include "tool/spectrum_import.h"

namespace specrange {

// The spectrum file of a Galactic SPC or Bruker OPUS file, written a stretch at a time, so
// that a file of any size converts in bounded memory: the file is mapped (read whole only from
// standard input), its layout read by the format's reader, and the values decoded into the
// output stretch by stretch, the pages behind them let go. The bytes are those writeSpectrumFile
// writes for the same table.

enum class GridAdvice { import, command };  // what an uneven grid's problem points to

struct VendorImportRequest {
  std::string name;  // as given ("-" for standard input)
  SourceFormat format = SourceFormat::spc;
  std::string block;
  GridAdvice advice = GridAdvice::import;
};

// Hands each piece to `write`, which says false to stop (the output failed). The problem, or
// none; warnings are said on standard error.
ImportProblem streamVendorSpectrumFile(const SourceFile& file, const VendorImportRequest& request,
                                       const std::function<bool(std::string_view)>& write);

}  // namespace specrange
