#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "formats/byte_stream.h"
#include "formats/jcamp_asdf.h"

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

// A place where decoding an evenX table can start again: a line's offset in the source, the
// number of the point its first new value is, and what the lines before carry into it. The
// lines from one to the next decode on their own (decodeJcampSegment), so that a large table
// can be decoded in parts side by side.
struct JcampResume {
  std::int64_t offset = 0;
  std::int64_t point = 0;
  AsdfState state;
};

// One block that holds a spectrum, in file order.
struct JcampSpectrum {
  std::string title;  // UTF-8 (Latin-1 text is converted)
  std::int64_t titleLine = 0;
  std::int64_t tableLine = 0;
  JcampTable table = JcampTable::evenX;
  double firstX = std::numeric_limits<double>::quiet_NaN();
  double lastX = std::numeric_limits<double>::quiet_NaN();
  double deltaX = std::numeric_limits<double>::quiet_NaN();  // as the file states it
  std::int64_t declaredPoints = -1;                          // ##NPOINTS, -1 when absent
  std::int64_t points = 0;                                   // as decoded
  std::string xUnits;
  std::string yUnits;
  double yFactor = 1;
  // evenX: where its parts begin, at least every JcampLimits::resumeSpacing bytes, the first at
  // its first line; and where its lines end.
  std::vector<JcampResume> resumes;
  std::int64_t tableEnd = 0;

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
  std::int64_t resumeSpacing = std::int64_t{1} << 18;
  // scanJcamp: the stretch of the file each thread looks for labels in.
  std::int64_t scanChunkBytes = std::int64_t{1} << 20;
};

struct JcampContent {
  std::vector<JcampSpectrum> spectra;
  std::vector<JcampNote> warnings;
  JcampNote problem;  // empty text when the file was read

  bool failed() const { return !problem.text.empty(); }
};

// The Y values of the lines in `bytes` (whole lines of one evenX table, from a resume point to
// the next or to the table's end) as the whole reading gives them. Empty, or what is wrong.
std::string decodeJcampSegment(std::string_view bytes, const JcampResume& from, double yFactor,
                               std::vector<float>& values);

// Reads the whole source. With a null sink the values are decoded and counted, not handed on.
JcampContent readJcamp(ByteInput& source, JcampSink* sink, const JcampLimits& limits = {});

// A source that can be read anywhere, from several threads at once.
class JcampRandomInput {
 public:
  virtual ~JcampRandomInput() = default;
  virtual std::int64_t size() const = 0;
  // Up to size bytes from offset; fewer only at the end (or on an error, which the caller
  // learns of on its own).
  virtual std::size_t readAt(std::int64_t offset, char* into, std::size_t size) const = 0;
};

// What readJcamp with a null sink gives, found on `threads` threads: the label lines are
// looked for in chunks side by side, the blocks are followed through them on one thread, and
// the tables are counted in parts side by side. A file that is not read cleanly that way (it
// warns, fails, or has lines a part cannot start without the ones before) is read again by
// readJcamp, so that the result is always the same (but for where the resume points lie, which
// decode to the same values).
JcampContent scanJcamp(const JcampRandomInput& source, int threads, const JcampLimits& limits = {});

}  // namespace specrange
