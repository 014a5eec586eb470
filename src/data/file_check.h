#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/source_file.h"

namespace specrange {

// Everything in a spectrum file that makes it read differently from what its writer probably
// meant: values missing at the end, fields that are no number or carry trailing text, fields
// cut at 22 bytes, empty fields (each shifts every later value), exponents without a point,
// counts that are zero, negative or saturated, SWL or INC missing, too few title lines, data
// after them, CR-only or mixed line ends, NUL bytes and a byte-order mark. The file is walked
// field by field exactly as it is read, and the walk stops at the end of the file whatever the
// header claims.

struct Diagnostic {
  std::int64_t offset = 0;  // where it is
  std::int64_t line = 0;    // 1-based, counted at LF bytes
  std::int64_t column = 0;  // 1-based, in bytes
  std::string text;
  // The warnings this line stands for: more than 1 for the closing line of a kind told only in
  // part, so that a summary counts what was found rather than what was printed.
  std::int64_t count = 1;
};

// The diagnostics in the order of the file. Of each kind the first few are told one by one and
// the rest in one closing line, so that a file with a million empty fields gives a short report.
// With more than one thread, the long stretches of plain values of a large file are proven
// plain on up to that many threads first and passed over; the report is the same.
struct CheckOptions {
  int threads = 1;
  // Bytes per stretch proven plain; 0 chooses them from the file's size, and proves none in a
  // file too short to gain from threads. Any other value cuts any file so (tests).
  std::int64_t stretchSize = 0;
};
std::vector<Diagnostic> checkFile(const SourceFile& file, const CheckOptions& options = {});

inline constexpr int diagnosticsPerKind = 10;

}  // namespace specrange
