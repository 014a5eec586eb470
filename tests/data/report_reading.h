#pragma once

#include <cstdint>
#include <cstdio>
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
// reads: the oracle that the companion's reader must agree with. Without the full layout the
// report stops at INC; the values the companion reads after it are read on in the same way.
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
  if (header.flag != fullLayoutFlag && header.pointCount >= 1) {
    // The companion reads the fields after INC as one spectrum where anything but blanks and
    // line ends follows it: the rest of the file line by line (the end gives empty lines, so
    // one more than the file holds is enough), then the values from a second start.
    std::int64_t lines = 2;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
      for (int byte = std::fgetc(file); byte != EOF; byte = std::fgetc(file)) lines += byte == '\n';
      std::fclose(file);
    }
    bool data = false;
    for (std::int64_t i = 0; i < lines && !data; ++i) {
      readWholeLine(slot, line);
      data = line.find_first_not_of(" \t\r\n") != std::string::npos;
    }
    closeFile(slot);
    header.spectrumCount = data ? 1 : 0;
    if (data) reading.titles.emplace_back();
    if (data && header.pointCount <= mostValues) {
      openForReading(slot, path);
      startFileInput(slot);
      float ignored = 0;
      std::int32_t points = 0;
      readSingle(ignored);
      readInteger(points);
      readSingle(ignored);
      readSingle(ignored);
      reading.values.resize(static_cast<std::size_t>(header.pointCount));
      for (float& value : reading.values) readSingle(value);
    }
  }
  closeFile(slot);
  return reading;
}

}  // namespace specrange::test
