#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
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

// The title a ##TITLE= line with this value gives: without the blanks at its ends, and in
// UTF-8 (text that is not is taken as Latin-1).
std::string jcampTitleOf(std::string_view value);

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
  double deltaXPlace = 0;            // the place of its last written digit (0.001 for "0.241")
  std::int64_t declaredPoints = -1;  // ##NPOINTS, -1 when absent
  std::int64_t points = 0;           // as decoded
  std::string xUnits;
  std::string yUnits;
  double yFactor = 1;
  // evenX: where its parts begin, at least every JcampLimits::resumeSpacing bytes, the first at
  // its first line; and where its lines end.
  std::vector<JcampResume> resumes;
  std::int64_t tableEnd = 0;

  // The step of an evenX table's grid of `count` points, from FIRSTX to LASTX: DELTAX where
  // FIRSTX + (count - 1) x DELTAX lands on LASTX to a thousandth of a step (the writer's own
  // step, unrounded), else (LASTX - FIRSTX) / (count - 1); DELTAX where there is no LASTX; 0
  // for one point.
  double step(std::int64_t count) const;
  bool deltaReachesLast(std::int64_t count) const;
  // The grid of the points decoded (NPOINTS only checks them).
  double increment() const { return step(points); }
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
  // Nor may a table decode to more than twice its ##NPOINTS or this many points, whichever is
  // more: repeat counts make any number of points from a few bytes, so the file's size bounds
  // nothing.
  std::int64_t leastPointLimit = std::int64_t{1} << 24;
  // countJcampPart: the most values a part hands back (8 bytes each).
  std::int64_t valuesPerPart = std::int64_t{1} << 21;
  std::size_t lineBytes = std::size_t{1} << 20;
  std::int64_t resumeSpacing = std::int64_t{1} << 18;
  // scanJcamp: the stretch of the file each thread looks for labels in.
  std::int64_t scanChunkBytes = std::int64_t{1} << 20;
};

// The most points a table of `declaredPoints` (-1 where none is stated) may decode to.
std::int64_t jcampPointLimit(std::int64_t declaredPoints, const JcampLimits& limits);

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
// The same values as decoded, before YFACTOR (NaN where '?').
std::string decodeJcampSegment(std::string_view bytes, const JcampResume& from,
                               std::vector<double>& values);
// The same handed to `chunk` a bounded stretch at a time, so that a segment whose repeats make
// millions of values takes no memory for them; more than maxValues of them is a problem.
std::string decodeJcampSegment(std::string_view bytes, const JcampResume& from,
                               std::int64_t maxValues,
                               const std::function<void(const double*, std::size_t)>& chunk);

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

// The stages of scanJcamp, for a caller that reads the parts itself (and may decode their
// values as it counts them, reading the file once).

// An evenX table as its labels give it, and a stretch of its lines that is counted on its own.
struct JcampTableSpan {
  std::size_t spectrum = 0;
  std::int64_t begin = 0;  // its first line
  std::int64_t end = 0;    // the line that ends it, or the file's end
  double step = 0;         // 0 where the labels give no grid
  double xFactor = 1;
  double yFactor = 1;
};
struct JcampPart {
  std::size_t span = 0;
  std::int64_t from = 0;
  std::int64_t to = 0;
};

// The blocks the label lines alone give, the tables' lines not yet read: each spectrum's
// points are 0 and it has no resume points. Its parts are in file order.
struct JcampPlan {
  JcampContent content;
  std::vector<JcampTableSpan> spans;
  std::vector<JcampPart> parts;
};

// The label lines found in chunks side by side and followed on one thread. Empty where they
// do not read cleanly (a warning, a problem, a table of pairs, a line too long to cut at),
// which only the whole reading reports rightly.
std::optional<JcampPlan> planJcamp(const JcampRandomInput& source, int threads,
                                   const JcampLimits& limits = {});

// scanJcamp from a plan already made (or none, where none could be made).
JcampContent scanJcamp(const JcampRandomInput& source, std::optional<JcampPlan> plan, int threads,
                       const JcampLimits& limits = {});

// One part of a plan read, its lines checked as the whole reading checks them. `resume.point`
// is the point its first new value is as its first line's X tells (JcampTally confirms it).
struct JcampPartCount {
  bool clean = true;  // false: only the whole reading says rightly what these lines hold
  bool hasLines = false;
  JcampResume resume;
  std::int64_t points = 0;
  double lastLineX = 0;
  std::int64_t lastLineCount = 0;
};

// With `values`, the part's Y values too as decoded, before YFACTOR (NaN where '?'): wherever
// the tally takes the count, float(YFACTOR x value) is what the whole reading gives.
JcampPartCount countJcampPart(const JcampRandomInput& source, const JcampPlan& plan,
                              std::size_t part, const JcampLimits& limits = {},
                              std::vector<double>* values = nullptr);

// The counts of a plan's parts taken in order into its spectra: their points and resume
// points, and each table checked whole (NPOINTS, LASTX). add and finish say false at the
// first part or table the whole reading would warn of or read otherwise; the plan's spectra
// are then not to be used.
class JcampTally {
 public:
  JcampTally(JcampPlan& plan, const JcampLimits& limits) : plan_(plan), limits_(limits) {}
  bool add(const JcampPartCount& count);  // the next part's count
  bool finish();                          // after the last part's

 private:
  bool closeSpansBefore(std::size_t span);

  JcampPlan& plan_;
  JcampLimits limits_;
  std::size_t nextPart_ = 0;
  std::size_t openSpan_ = 0;  // the span whose parts come in now
  double lastLineX_ = 0;
  std::int64_t lastLineCount_ = 0;
};

}  // namespace specrange
