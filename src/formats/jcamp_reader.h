#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "formats/byte_stream.h"

namespace specrange {

// The JCAMP-DX reader: labelled data records, single files and compound (LINK) files, the
// tables (X++(Y..Y)) in AFFN and every ASDF form and (XY..XY), read line by line from a
// ByteInput in bounded memory. It finds the blocks that hold spectra, decodes their values
// for a sink (or only counts them), checks each table against itself (X and Y checks, the
// declared point count, LASTX) and says where it does not agree, keeping the points as
// decoded. Anything it cannot take (a file that is not JCAMP-DX, tables that are not spectra)
// is one problem with its line.

// A label as labels compare: upper case, without blanks, '-', '/' and '_' ("Data_Type" and
// "DATA TYPE" are both DATATYPE).
std::string jcampLabelName(std::string_view label);

enum class JcampTable { evenX, xyPairs };  // ##XYDATA=(X++(Y..Y)), ##XYPOINTS=(XY..XY)

// One block that holds a spectrum, in file order.
struct JcampSpectrum {
  std::string title;                // UTF-8 (Latin-1 text is converted)
  std::int64_t titleLine = 0;
  std::int64_t tableLine = 0;
  JcampTable table = JcampTable::evenX;
  double firstX = std::numeric_limits<double>::quiet_NaN();
  double lastX = std::numeric_limits<double>::quiet_NaN();
  double deltaX = std::numeric_limits<double>::quiet_NaN();  // as the file states it
  std::int64_t declaredPoints = -1;  // ##NPOINTS, -1 when absent
  std::int64_t points = 0;           // as decoded
  std::string xUnits;
  std::string yUnits;

  // The grid of an evenX table: FIRSTX, and (LASTX - FIRSTX) / (NPOINTS - 1), or the stated
  // DELTAX where it agrees with that (it is the writer's own step, unrounded).
  double increment() const;
};

struct JcampNote {
  std::int64_t line = 0;  // 1-based
  std::string text;
};

// Where decoded values go. Block numbers count the spectra from 0 in file order.
class JcampSink {
 public:
  virtual ~JcampSink() = default;
  // The next Y values of an evenX table, YFACTOR x value rounded once to single precision.
  virtual void values(std::size_t spectrum, const float* y, std::size_t count) = 0;
  // The next point of an xyPairs table.
  virtual void point(std::size_t spectrum, double x, float y) = 0;
};

struct JcampLimits {
  // A table that decodes to more points is a problem: the spectrum file counts in 32 bits.
  std::int64_t pointsPerTable = std::numeric_limits<std::int32_t>::max();
  std::size_t lineBytes = std::size_t{1} << 20;
};

struct JcampContent {
  std::vector<JcampSpectrum> spectra;
  std::vector<JcampNote> warnings;
  JcampNote problem;  // empty text when the file was read

  bool failed() const { return !problem.text.empty(); }
};

// Reads the whole source. With a null sink the values are decoded and counted, not handed on.
JcampContent readJcamp(ByteInput& source, JcampSink* sink, const JcampLimits& limits = {});

}  // namespace specrange
