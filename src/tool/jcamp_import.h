#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/source_file.h"
#include "formats/jcamp_reader.h"
#include "tool/output_file.h"

namespace specrange {

// A source file's bytes from its start, in order, for the JCAMP-DX reader. A read error ends
// the bytes there; the command reports it from the file's readError.
class SourceFileBytes final : public ByteInput {
 public:
  explicit SourceFileBytes(const SourceFile& file) : file_(file) {}
  std::size_t read(char* into, std::size_t size) override {
    const std::int64_t got = std::max<std::int64_t>(
        file_.readAt(offset_, reinterpret_cast<unsigned char*>(into), size), 0);
    offset_ += got;
    return static_cast<std::size_t>(got);
  }

 private:
  const SourceFile& file_;
  std::int64_t offset_ = 0;
};

// `import --from jcamp`: the spectra of a JCAMP-DX file as a spectrum file, in bounded memory.
// Into an output that can take its bytes back (a file), the tables are read once: each part is
// decoded as it is counted and written at the point its X gives, and a file that turns out to
// disagree with itself is written again from the counted reading. Into a stream the file is
// read twice: once for its blocks, grids and point counts (and what it says against itself,
// reported as warnings), once to write the values as they are decoded. Tables that are not on
// an even grid, and --step, go through memory instead.

struct JcampImportRequest {
  std::string shownName;            // for messages
  std::int64_t block = 0;           // --block K, or 0 for every spectrum
  double step = 0;                  // --step S, or 0
  std::string output;               // -o, or empty for standard output
  std::vector<std::string> inputs;  // the files read, which -o may not name
};

// The exit status; messages and warnings go to standard error.
int importJcamp(const SourceFile& file, const JcampImportRequest& request);

// The INC of the spectrum file for an evenX table read: DELTAX where, in single precision and
// computed as EWL is, it puts the last point on LASTX to a thousandth of a step (so that the
// exports of this program, which write DELTAX exactly, come back bit for bit); else the
// increment whose grid puts the last point exactly on LASTX, of those the shortest text, as
// the CSV import takes its grid.
float jcampGridIncrement(const JcampSpectrum& spectrum);

}  // namespace specrange
