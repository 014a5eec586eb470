#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/file_table.h"
#include "scan/field_scanner.h"
#include "scan/field_skip.h"
#include "scan/numeric_conversion.h"
#include "scan/spectrum_layout.h"
#include "scan/whole_line.h"

namespace specrange::test {

// A file read the way the report reads it, through its own file slot, field reads and line
// reads: the oracle that the companion's reader must agree with.
struct ReportReading {
  SpectrumHeader header;
  std::vector<float> values;        // every value, when there are at most `mostValues`
  std::vector<std::string> titles;  // the N lines the report prints
};

inline ReportReading readAsReport(const std::string& path, std::int64_t mostValues = 1 << 20) {
  constexpr int slot = 2;
  ReportReading reading;
  SpectrumHeader& header = reading.header;
  openForReading(slot, path);
  startFileInput(slot);
  readSingle(header.flag);
  if (header.flag == fullLayoutFlag) readInteger(header.spectrumCount);
  readInteger(header.pointCount);
  if (header.spectrumCount >= 1 && header.pointCount >= 1) {
    const std::int64_t count = std::int64_t{header.spectrumCount} * header.pointCount;
    if (count <= mostValues) {
      reading.values.resize(static_cast<std::size_t>(count));
      for (float& value : reading.values) readSingle(value);
    } else {
      skipNumericFields(count);
    }
  }
  readSingle(header.startWavelength);
  readSingle(header.increment);
  header.endWavelength = endWavelength(header.startWavelength, header.pointCount, header.increment);
  std::string line;
  for (std::int32_t i = 0; i < header.spectrumCount && i < 10000; ++i) {
    readWholeLine(slot, line);
    reading.titles.push_back(line);
  }
  closeFile(slot);
  return reading;
}

}  // namespace specrange::test
