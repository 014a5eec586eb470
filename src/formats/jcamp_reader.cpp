#include "formats/jcamp_reader.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>

#include "formats/jcamp_asdf.h"
#include "formats/jcamp_lines.h"

namespace specrange {
namespace {

// A line's X may stray from FIRSTX + k x DeltaX by this part of a step: writers round the X
// they print, but a whole step off means a point lost or counted twice.
constexpr double xCheckTolerance = 0.5;
// The lines of a table whose X the table's end can judge again (24 bytes each).
constexpr std::size_t recordedLines = std::size_t{1} << 16;
// DELTAX is taken for the increment where it lands the last point on LASTX to this part of a
// step (the CSV import's tolerance for an even grid).
constexpr double deltaTolerance = 1e-3;

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A file saved by some editors begins with the UTF-8 byte-order mark.
std::string_view withoutByteOrderMark(std::string_view line) {
  return line.starts_with("\xEF\xBB\xBF") ? line.substr(3) : line;
}

// The cut is made before a line is looked at as a label or as data, so a label's value cannot
// contain "$$": "##TITLE=A $$ b" gives "##TITLE=A ".
std::string_view withoutComment(std::string_view line) {
  const std::size_t comment = line.find("$$");
  return comment == std::string_view::npos ? line : line.substr(0, comment);
}

// The value of a label line whose '=' is at `equals` after its leading blanks. A title is free
// text and taken whole: "$$" in it is the title's own (a price, a name), where elsewhere it
// begins a comment.
std::string_view labelValue(std::string_view line, std::string_view name, std::size_t equals) {
  const std::string_view body = trimmed(name == "TITLE" ? line : withoutComment(line));
  return body.substr(equals + 1);
}

bool validUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    if (byte >= 0xF0 && byte <= 0xF4) {
      length = 4;
    } else if (byte >= 0xE0) {
      length = 3;
    } else if (byte >= 0xC2 && byte <= 0xDF) {
      length = 2;
    } else if (byte >= 0x80) {
      return false;
    }
    // Bytes from 0xF5 up went into the three-byte branch above and are turned away here, as is a
    // sequence that the end of the text cuts short.
    if (byte >= 0xF5 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

// Text that is not UTF-8 is taken as Latin-1, the other encoding such files are written in.
std::string asUtf8(std::string_view text) {
  if (validUtf8(text)) return std::string(text);
  std::string out;
  for (const char byte : text) {
    const auto code = static_cast<unsigned char>(byte);
    if (code < 0x80) {
      out += byte;
    } else {
      // A Latin-1 code from 0x80 up is its own Unicode code point and takes two UTF-8 bytes: 0xE9
      // gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

std::string shownNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

std::string tooManyPoints(std::int64_t reached, std::int64_t declared, const JcampLimits& limits) {
  const std::int64_t limit = jcampPointLimit(declared, limits);
  std::string text = "the table decodes to " + std::to_string(reached) +
                     " points or more, past the " + std::to_string(limit);
  if (limit == limits.pointsPerTable) return text + " a spectrum file can count";
  text += " it may hold (";
  text += declared > 0 ? "twice ##NPOINTS=" + std::to_string(declared) + ", or " : "";
  return text + std::to_string(limits.leastPointLimit) +
         (declared > 0 ? ", whichever is more)" : ")");
}

// The place of a number's last written digit: 0.001 for "0.241", 1 for "12", 1e-4 for
// "2.41E-1".
double lastDigitPlace(std::string_view text) {
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  int decimals = 0;
  bool point = false;
  for (; at < text.size() &&
         (std::isdigit(static_cast<unsigned char>(text[at])) != 0 || (text[at] == '.' && !point));
       ++at) {
    if (text[at] == '.') {
      point = true;
    } else if (point) {
      ++decimals;
    }
  }
  int exponent = 0;
  if (at < text.size() && (text[at] == 'E' || text[at] == 'e')) {
    exponent = std::atoi(std::string(text.substr(at + 1, 8)).c_str());
  }
  return std::pow(10.0, exponent - decimals);
}

// A DELTAX that the grid of the points decoded does not take and that is not its step cut or
// rounded to the digits it is written with (0.2410 for a step of 0.24106 is).
bool deltaDisagrees(const JcampSpectrum& spectrum) {
  return spectrum.points >= 2 && std::isfinite(spectrum.deltaX) && std::isfinite(spectrum.lastX) &&
         !spectrum.deltaReachesLast(spectrum.points) &&
         !(std::abs(spectrum.deltaX - spectrum.increment()) < spectrum.deltaXPlace);
}

// The tolerance is relative: 100000 and 100000.00005 are the same, but 0 matches nothing except 0.
// Two NaN count as equal, so a '?' at the end of one line and its repeat at the start of the next
// pass the Y check.
bool sameValue(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::abs(a - b) <= 1e-9 * std::max(std::abs(a), std::abs(b));
}

// What the labels of one block have said so far.
struct Block {
  // A template: startTable copies it into the content when a table opens, so labels that come
  // after the table do not change the spectrum already stored.
  JcampSpectrum spectrum;
  double xFactor = 1;
  double yFactor = 1;
  bool peakTable = false;
};

// The kinds of table met that are not spectra, for the refusal.
struct OtherTables {
  bool ntuples = false;
  bool peakTable = false;
  bool peakAssignments = false;
};

// A label line as the chunked scan finds it: the whole line, its number, where it and the line
// after it begin.
struct LabelLine {
  // A copy, not a view, because the chunk's bytes are gone once findLabels returns.
  std::string text;
  std::int64_t number = 0;
  std::int64_t offset = 0;
  std::int64_t next = 0;
};

class Reader {
 public:
  Reader(ByteInput& source, JcampSink* sink, const JcampLimits& limits)
      : lines_(source, limits.lineBytes), sink_(sink), limits_(limits) {}

  JcampContent read();
  // The blocks and tables that the label lines alone give, the tables' lines not read: false
  // where the labels do not read cleanly (a warning, a problem, a table of pairs), which only
  // the whole reading reports rightly.
  bool followLabels(const std::vector<LabelLine>& labels, std::int64_t end);
  JcampContent& content() { return content_; }
  const std::vector<JcampTableSpan>& spans() const { return spans_; }

 private:
  bool label(std::string_view name, std::string_view value, std::int64_t line);
  bool startTable(JcampTable kind, std::string_view form, std::int64_t line);
  bool tableLine(std::string_view line, std::int64_t number);
  bool evenLine(std::string_view line, std::int64_t number);
  bool pairLine(std::string_view line, std::int64_t number);
  void endTable();
  bool number(std::string_view label, std::string_view value, std::int64_t line, double& target);
  bool fail(std::int64_t line, std::string text) {
    content_.problem = {line, std::move(text)};
    return false;
  }
  void warn(std::int64_t line, std::string text) {
    content_.warnings.push_back({line, std::move(text)});
  }
  std::string refusal() const;
  std::optional<JcampNote> xCheck(std::int64_t line, double x, std::int64_t first,
                                  double step) const {
    const double expected = content_.spectra[table_].firstX + static_cast<double>(first) * step;
    if (std::abs(x - expected) <= xCheckTolerance * std::abs(step)) return std::nullopt;
    return JcampNote{line, "X check: the line begins at X=" + shownNumber(x) + ", point " +
                               std::to_string(first + 1) + " of the grid lies at " +
                               shownNumber(expected)};
  }

  JcampLines lines_;
  JcampSink* sink_;
  JcampLimits limits_;
  JcampContent content_;
  std::vector<Block> blocks_;  // the open blocks, innermost last
  OtherTables others_;

  // The table being read, if any.
  enum class Reading { nothing, spectrum, skipped, ntuples } reading_ = Reading::nothing;
  std::size_t table_ = 0;      // its spectrum number
  std::int64_t tableEnd_ = 0;  // where the line that ends it begins
  double xFactor_ = 1;
  double yFactor_ = 1;
  double step_ = 0;  // 0 when the grid is not known before the table
  std::int64_t tableLimit_ = 0;
  AsdfState state_;
  AsdfLine decoded_;
  std::vector<double> numbers_;
  std::vector<float> values_;
  bool pairHalf_ = false;  // an (XY..XY) pair whose Y is on the next line
  double pairX_ = 0;
  double lastLineX_ = std::numeric_limits<double>::quiet_NaN();
  std::int64_t lastLineCount_ = 0;  // values on the last line, a Y check's one too
  std::int64_t lastLineNumber_ = 0;
  std::int64_t xCheckLines_ = 0;  // against step_
  std::optional<JcampNote> xCheckFirst_;
  // Each line's X and first point, for the table's end to judge against the grid of the points
  // decoded; past the first recordedLines, those that step_ judged off.
  struct LineX {
    std::int64_t line = 0;
    double x = 0;
    std::int64_t first = 0;
  };
  std::vector<LineX> xLines_;
  std::int64_t xBeyondLines_ = 0;
  std::optional<JcampNote> xBeyondFirst_;
  std::int64_t yCheckLines_ = 0;
  std::optional<JcampNote> yCheckFirst_;

  // Following the labels alone.
  bool labelsOnly_ = false;
  // A table of pairs rules out the parallel way, because countPart knows only the (X++(Y..Y)) line
  // decoder.
  bool pairsMet_ = false;
  std::int64_t nextLine_ = 0;
  std::int64_t tableBegin_ = 0;
  std::vector<JcampTableSpan> spans_;
};

bool Reader::followLabels(const std::vector<LabelLine>& labels, std::int64_t end) {
  labelsOnly_ = true;
  bool titled = false;
  for (const LabelLine& line : labels) {
    const std::string_view body = trimmed(withoutComment(line.text));
    tableEnd_ = line.offset;
    nextLine_ = line.next;
    const std::size_t equals = body.find('=');
    if (equals == std::string_view::npos) return false;
    const std::string name = jcampLabelName(body.substr(2, equals - 2));
    if (!titled) {
      if (name != "TITLE") return false;
      titled = true;
    }
    if (!label(name, labelValue(line.text, name, equals), line.number)) return false;
  }
  if (!titled) return false;
  tableEnd_ = end;
  endTable();
  return blocks_.empty() && !content_.spectra.empty() && !pairsMet_ && content_.warnings.empty() &&
         !content_.failed();
}

JcampContent Reader::read() {
  std::string_view line;
  bool titled = false;
  while (lines_.next(line)) {
    const std::int64_t number = lines_.number();
    if (number == 1) line = withoutByteOrderMark(line);
    std::string_view text = withoutComment(line);
    const std::string_view body = trimmed(text);
    if (body.starts_with("##")) {
      tableEnd_ = lines_.offset();
      const std::size_t equals = body.find('=');
      if (equals == std::string_view::npos) {
        if (!titled) break;
        warn(number, "a label without '=' is left out");
        continue;
      }
      const std::string name = jcampLabelName(body.substr(2, equals - 2));
      if (!titled) {
        if (name != "TITLE") break;
        titled = true;
      }
      if (!label(name, labelValue(line, name, equals), number)) return std::move(content_);
      continue;
    }
    if (!titled) {
      if (body.empty()) continue;
      break;
    }
    if (reading_ == Reading::spectrum && !body.empty()) {
      JcampSpectrum& spectrum = content_.spectra[table_];
      if (spectrum.table == JcampTable::evenX &&
          (spectrum.resumes.empty() ||
           lines_.offset() - spectrum.resumes.back().offset >= limits_.resumeSpacing)) {
        spectrum.resumes.push_back({lines_.offset(), spectrum.points, state_});
      }
      if (!tableLine(body, number)) return std::move(content_);
    }
  }
  if (lines_.tooLong()) {
    fail(lines_.number(),
         "the line is longer than " + std::to_string(limits_.lineBytes) + " bytes");
    return std::move(content_);
  }
  if (!titled) {
    fail(1, "not a JCAMP-DX file: it does not begin with ##TITLE=");
    return std::move(content_);
  }
  tableEnd_ = lines_.consumed();
  endTable();
  if (!blocks_.empty()) warn(lines_.number(), "the file ends before the block's ##END=");
  if (content_.spectra.empty()) fail(0, refusal());
  return std::move(content_);
}

std::string Reader::refusal() const {
  if (others_.ntuples) {
    return "the file holds ##NTUPLES (as NMR and mass spectra are written), not an "
           "(X++(Y..Y)) or (XY..XY) spectrum";
  }
  if (others_.peakTable) return "the file holds a ##PEAK TABLE, not a spectrum";
  if (others_.peakAssignments) return "the file holds ##PEAK ASSIGNMENTS, not a spectrum";
  return "the file holds no ##XYDATA or ##XYPOINTS table";
}

bool Reader::number(std::string_view label, std::string_view value, std::int64_t line,
                    double& target) {
  if (parseAffnNumber(value, target)) return true;
  return fail(line, "##" + std::string(label) + "= '" + asUtf8(trimmed(value).substr(0, 40)) +
                        "' is not a number");
}

bool Reader::label(std::string_view name, std::string_view value, std::int64_t line) {
  if (reading_ == Reading::ntuples) {
    if (name == "ENDNTUPLES") reading_ = Reading::nothing;
    return true;
  }
  endTable();
  if (name == "TITLE") {
    Block block;
    block.spectrum.title = jcampTitleOf(value);
    block.spectrum.titleLine = line;
    blocks_.push_back(std::move(block));
    return true;
  }
  if (blocks_.empty()) {
    // Only a block's ##END= closes; labels after the last one are left alone.
    return true;
  }
  Block& block = blocks_.back();
  JcampSpectrum& spectrum = block.spectrum;
  if (name == "END") {
    blocks_.pop_back();
  } else if (name == "XUNITS") {
    spectrum.xUnits = asUtf8(trimmed(value));
  } else if (name == "YUNITS") {
    spectrum.yUnits = asUtf8(trimmed(value));
  } else if (name == "FIRSTX") {
    return number(name, value, line, spectrum.firstX);
  } else if (name == "LASTX") {
    return number(name, value, line, spectrum.lastX);
  } else if (name == "DELTAX") {
    spectrum.deltaXPlace = lastDigitPlace(trimmed(value));
    return number(name, value, line, spectrum.deltaX);
  } else if (name == "XFACTOR") {
    return number(name, value, line, block.xFactor);
  } else if (name == "YFACTOR") {
    return number(name, value, line, block.yFactor);
  } else if (name == "NPOINTS") {
    double points = 0;
    if (!number(name, value, line, points)) return false;
    if (!(points >= 0 && points <= 9e15 && points == std::floor(points))) {
      return fail(line, "##NPOINTS= is not a whole number of points");
    }
    spectrum.declaredPoints = static_cast<std::int64_t>(points);
  } else if (name == "XYDATA") {
    return startTable(JcampTable::evenX, value, line);
  } else if (name == "XYPOINTS") {
    return startTable(JcampTable::xyPairs, value, line);
  } else if (name == "PEAKTABLE") {
    others_.peakTable = true;
    reading_ = Reading::skipped;
  } else if (name == "PEAKASSIGNMENTS") {
    others_.peakAssignments = true;
    reading_ = Reading::skipped;
  } else if (name == "NTUPLES") {
    others_.ntuples = true;
    reading_ = Reading::ntuples;
  } else if (name == "DATATABLE" || name == "RADATA") {
    reading_ = Reading::skipped;
  }
  return true;
}

bool Reader::startTable(JcampTable kind, std::string_view form, std::int64_t line) {
  std::string shape;
  for (const char byte : form) {
    if (byte != ' ' && byte != '\t')
      shape += static_cast<char>(std::toupper(static_cast<unsigned char>(byte)));
  }
  const char* expected = kind == JcampTable::evenX ? "(X++(Y..Y))" : "(XY..XY)";
  // Some writers leave out the last parenthesis; what the table holds is still plain.
  if (kind == JcampTable::evenX && shape == "(X++(Y..Y)") {
    warn(line, "##XYDATA=" + asUtf8(trimmed(form)) + " lacks its closing ')': read as (X++(Y..Y))");
  } else if (shape != expected) {
    return fail(line, std::string(kind == JcampTable::evenX ? "##XYDATA=" : "##XYPOINTS=") +
                          asUtf8(trimmed(form)) + " is not read: a spectrum's table is " +
                          expected);
  }
  Block& block = blocks_.back();
  JcampSpectrum& spectrum = block.spectrum;
  spectrum.table = kind;
  spectrum.tableLine = line;
  spectrum.yFactor = block.yFactor;
  spectrum.points = 0;
  if (kind == JcampTable::evenX && !std::isfinite(spectrum.firstX)) {
    return fail(line, "the table has no ##FIRSTX= before it");
  }
  if (kind == JcampTable::evenX && !std::isfinite(spectrum.lastX) &&
      !std::isfinite(spectrum.deltaX)) {
    return fail(line, "the table has neither ##LASTX= nor ##DELTAX= before it");
  }
  content_.spectra.push_back(spectrum);
  table_ = content_.spectra.size() - 1;
  reading_ = Reading::spectrum;
  xFactor_ = block.xFactor;
  yFactor_ = block.yFactor;
  tableLimit_ = jcampPointLimit(spectrum.declaredPoints, limits_);
  // The lines' X are checked as they come against the grid NPOINTS gives, which is the grid
  // of the points decoded wherever NPOINTS is right; the table's end judges them again where
  // it is not.
  step_ = 0;
  if (kind == JcampTable::evenX) {
    step_ = spectrum.declaredPoints > 1      ? spectrum.step(spectrum.declaredPoints)
            : std::isfinite(spectrum.deltaX) ? spectrum.deltaX
                                             : 0;
  }
  if (labelsOnly_) {
    pairsMet_ = pairsMet_ || kind != JcampTable::evenX;
    tableBegin_ = nextLine_;
  }
  state_ = AsdfState{};
  pairHalf_ = false;
  lastLineX_ = std::numeric_limits<double>::quiet_NaN();
  lastLineCount_ = 0;
  xCheckLines_ = 0;
  yCheckLines_ = 0;
  xLines_.clear();
  xBeyondLines_ = 0;
  xBeyondFirst_.reset();
  xCheckFirst_.reset();
  yCheckFirst_.reset();
  return true;
}

bool Reader::tableLine(std::string_view line, std::int64_t number) {
  return content_.spectra[table_].table == JcampTable::evenX ? evenLine(line, number)
                                                             : pairLine(line, number);
}

bool Reader::evenLine(std::string_view line, std::int64_t number) {
  JcampSpectrum& spectrum = content_.spectra[table_];
  const bool yCheck = state_.last == AsdfForm::difference;
  const double previous = state_.value;
  const auto room = static_cast<std::size_t>(tableLimit_ - spectrum.points) + (yCheck ? 1 : 0);
  const AsdfValues wanted = sink_ != nullptr ? AsdfValues::all : AsdfValues::countOnly;
  if (std::string problem = decodeAsdfLine(line, state_, decoded_, room, wanted);
      !problem.empty()) {
    if (decoded_.reached > 0) {
      return fail(number, tooManyPoints(spectrum.points + decoded_.reached - (yCheck ? 1 : 0),
                                        spectrum.declaredPoints, limits_));
    }
    return fail(number, problem);
  }
  std::size_t skip = 0;
  if (yCheck && decoded_.count > 0) {
    skip = 1;
    if (!sameValue(decoded_.front(), previous)) {
      if (yCheckLines_++ == 0) {
        yCheckFirst_ =
            JcampNote{number, "Y check: the line begins with " + shownNumber(decoded_.front()) +
                                  ", the line before ended with " + shownNumber(previous)};
      }
    }
  }
  const double x = decoded_.x * xFactor_;
  const std::int64_t first = spectrum.points - static_cast<std::int64_t>(skip);
  const bool recorded = xLines_.size() < recordedLines;
  if (recorded) xLines_.push_back({number, x, first});
  if (step_ != 0) {
    if (std::optional<JcampNote> off = xCheck(number, x, first, step_)) {
      if (xCheckLines_++ == 0) xCheckFirst_ = off;
      if (!recorded && xBeyondLines_++ == 0) xBeyondFirst_ = std::move(off);
    }
  }
  lastLineX_ = x;
  lastLineCount_ = decoded_.count;
  lastLineNumber_ = number;
  spectrum.points += decoded_.count - static_cast<std::int64_t>(skip);
  if (sink_ != nullptr) {
    decoded_.expand(static_cast<std::int64_t>(skip), [&](const double* y, std::size_t count) {
      values_.resize(count);
      for (std::size_t i = 0; i < count; ++i) values_[i] = static_cast<float>(yFactor_ * y[i]);
      sink_->values(table_, values_.data(), count);
    });
  }
  return true;
}

bool Reader::pairLine(std::string_view line, std::int64_t number) {
  JcampSpectrum& spectrum = content_.spectra[table_];
  if (std::string problem = decodeAffnNumbers(line, numbers_); !problem.empty()) {
    return fail(number, problem);
  }
  for (const double value : numbers_) {
    if (!pairHalf_) {
      pairX_ = value;
      pairHalf_ = true;
      continue;
    }
    pairHalf_ = false;
    if (spectrum.points >= tableLimit_) {
      return fail(number, tooManyPoints(spectrum.points + 1, spectrum.declaredPoints, limits_));
    }
    ++spectrum.points;
    if (spectrum.points == 1) spectrum.firstX = pairX_ * xFactor_;
    spectrum.lastX = pairX_ * xFactor_;
    if (sink_ != nullptr) {
      sink_->point(table_, pairX_ * xFactor_, static_cast<float>(yFactor_ * value));
    }
  }
  lastLineNumber_ = number;
  return true;
}

void Reader::endTable() {
  if (reading_ != Reading::spectrum) {
    if (reading_ == Reading::skipped) reading_ = Reading::nothing;
    return;
  }
  reading_ = Reading::nothing;
  JcampSpectrum& spectrum = content_.spectra[table_];
  spectrum.tableEnd = tableEnd_;
  if (labelsOnly_) {
    spans_.push_back({table_, tableBegin_, tableEnd_, step_, xFactor_, yFactor_});
    return;
  }
  const std::int64_t line = spectrum.tableLine;
  auto more = [](std::int64_t lines) {
    if (lines < 2) return std::string();
    return " (and " + std::to_string(lines - 1) + (lines == 2 ? " more line)" : " more lines)");
  };
  const bool even = spectrum.table == JcampTable::evenX;
  const double step = even ? spectrum.increment() : 0;
  if (even && step != step_) {
    // The grid is not the one the lines were checked against as they came.
    xCheckLines_ = 0;
    xCheckFirst_.reset();
    if (step != 0) {
      for (const LineX& lineX : xLines_) {
        if (std::optional<JcampNote> off = xCheck(lineX.line, lineX.x, lineX.first, step)) {
          if (xCheckLines_++ == 0) xCheckFirst_ = std::move(off);
        }
      }
      xCheckLines_ += xBeyondLines_;
      if (!xCheckFirst_) xCheckFirst_ = xBeyondFirst_;
    }
  }
  xLines_.clear();
  xLines_.shrink_to_fit();
  if (xCheckFirst_) warn(xCheckFirst_->line, xCheckFirst_->text + more(xCheckLines_));
  if (yCheckFirst_) warn(yCheckFirst_->line, yCheckFirst_->text + more(yCheckLines_));
  if (pairHalf_) warn(lastLineNumber_, "the table ends with an X that has no Y: it is left out");
  if (spectrum.declaredPoints >= 0 && spectrum.declaredPoints != spectrum.points) {
    warn(line, "##NPOINTS=" + std::to_string(spectrum.declaredPoints) + ", the table holds " +
                   std::to_string(spectrum.points) + " points");
  }
  if (even && spectrum.points == 1) {
    warn(line, "the table holds one point: the grid's increment is 0");
  }
  if (even && deltaDisagrees(spectrum)) {
    warn(line, "##DELTAX=" + shownNumber(spectrum.deltaX) + ", the grid from ##FIRSTX=" +
                   shownNumber(spectrum.firstX) + " to ##LASTX=" + shownNumber(spectrum.lastX) +
                   " over the " + std::to_string(spectrum.points) + " points decoded steps by " +
                   shownNumber(step));
  }
  if (even && step != 0 && std::isfinite(spectrum.lastX) && lastLineCount_ > 0) {
    const double last = lastLineX_ + static_cast<double>(lastLineCount_ - 1) * step;
    if (!(std::abs(last - spectrum.lastX) <= xCheckTolerance * std::abs(step))) {
      warn(lastLineNumber_, "##LASTX=" + shownNumber(spectrum.lastX) +
                                ", the last point decoded lies at " + shownNumber(last));
    }
  }
}

}  // namespace

std::string jcampTitleOf(std::string_view value) { return asUtf8(trimmed(value)); }

std::int64_t jcampPointLimit(std::int64_t declaredPoints, const JcampLimits& limits) {
  const std::int64_t declared = std::clamp<std::int64_t>(declaredPoints, 0, std::int64_t{1} << 60);
  return std::min(limits.pointsPerTable, std::max(2 * declared, limits.leastPointLimit));
}

// Makes spellings of a label comparable by dropping blanks, tabs, '-', '/' and '_' and raising the
// case: "Peak Table" and "PEAK_TABLE" both give "PEAKTABLE". Other characters stay.
std::string jcampLabelName(std::string_view label) {
  std::string name;
  for (const char byte : label) {
    if (byte == ' ' || byte == '\t' || byte == '-' || byte == '/' || byte == '_') continue;
    name += static_cast<char>(std::toupper(static_cast<unsigned char>(byte)));
  }
  return name;
}

bool JcampSpectrum::deltaReachesLast(std::int64_t count) const {
  if (count < 2 || !std::isfinite(deltaX) || !std::isfinite(lastX)) return false;
  const double last = firstX + static_cast<double>(count - 1) * deltaX;
  return std::abs(last - lastX) <= deltaTolerance * std::abs(deltaX);
}

double JcampSpectrum::step(std::int64_t count) const {
  if (count == 1) return 0;
  if (count < 1 || !std::isfinite(lastX)) return std::isfinite(deltaX) ? deltaX : 0;
  if (deltaReachesLast(count)) return deltaX;
  return (lastX - firstX) / static_cast<double>(count - 1);
}

std::string decodeJcampSegment(std::string_view bytes, const JcampResume& from,
                               std::vector<double>& values) {
  values.clear();
  return decodeJcampSegment(
      bytes, from, std::numeric_limits<std::int32_t>::max(),
      [&](const double* y, std::size_t count) { values.insert(values.end(), y, y + count); });
}

std::string decodeJcampSegment(std::string_view bytes, const JcampResume& from,
                               std::int64_t maxValues,
                               const std::function<void(const double*, std::size_t)>& chunk) {
  std::int64_t decodedCount = 0;
  AsdfState state = from.state;
  AsdfLine decoded;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = at;
    while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') ++end;
    const std::string_view body = trimmed(withoutComment(bytes.substr(at, end - at)));
    at = end + 1;
    if (end < bytes.size() && bytes[end] == '\r' && at < bytes.size() && bytes[at] == '\n') ++at;
    // A label without '=' inside a table is left out there too.
    if (body.empty() || body.starts_with("##")) continue;
    const bool yCheck = state.last == AsdfForm::difference;
    const auto room = static_cast<std::size_t>(std::max<std::int64_t>(maxValues - decodedCount, 0));
    if (std::string problem = decodeAsdfLine(body, state, decoded, room + (yCheck ? 1 : 0));
        !problem.empty()) {
      return problem;
    }
    const std::int64_t skip = yCheck && decoded.count > 0 ? 1 : 0;
    decodedCount += decoded.count - skip;
    decoded.expand(skip, chunk);
  }
  return {};
}

std::string decodeJcampSegment(std::string_view bytes, const JcampResume& from, double yFactor,
                               std::vector<float>& values) {
  std::vector<double> decoded;
  std::string problem = decodeJcampSegment(bytes, from, decoded);
  values.resize(decoded.size());
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    // Multiplied as double and then narrowed, as in evenLine, so a stretch decoded again gives the
    // same floats as the whole reading. After a problem the values before it are still converted.
    values[i] = static_cast<float>(yFactor * decoded[i]);
  }
  return problem;
}

// With a null sink the file is still checked and its points counted, but no values are given out.
JcampContent readJcamp(ByteInput& source, JcampSink* sink, const JcampLimits& limits) {
  Reader reader(source, sink, limits);
  return reader.read();
}

namespace {

// How far past its stretch a chunk or a part reads to find where its last line ends, and how far
// before it a part begins decoding to know what the lines before carry into its first one. A
// line longer than this across a boundary sends the file to the whole reading.
constexpr std::int64_t reachBytes = 4096;

// Bytes [begin, end) of the source, with line starts found as JcampLines finds lines: after an
// LF, after a CR that no LF follows, and at the file's start.
struct Window {
  // After a short read this holds just the bytes that came, so end() tells how far the window
  // really reaches.
  std::string bytes;
  std::int64_t begin = 0;
  std::int64_t fileSize = 0;

  bool read(const JcampRandomInput& source, std::int64_t from, std::int64_t to) {
    begin = from;
    bytes.resize(static_cast<std::size_t>(to - from));
    const std::size_t got = source.readAt(from, bytes.data(), bytes.size());
    bytes.resize(got);
    return got == static_cast<std::size_t>(to - from);
  }
  std::int64_t end() const { return begin + static_cast<std::int64_t>(bytes.size()); }
  char at(std::int64_t offset) const { return bytes[static_cast<std::size_t>(offset - begin)]; }

  // The first line start at or after `from` and at most `limit`, or -1 where the window does not
  // tell. `first` and `last` are known line starts (a table's first line and the one after it).
  std::int64_t lineStart(std::int64_t from, std::int64_t limit, std::int64_t first = -1,
                         std::int64_t last = -1) const {
    for (std::int64_t p = from; p <= limit; ++p) {
      if (p == first || p == last || p == 0 || p == fileSize) return p;
      if (p - 1 < begin || p > end() || (p == end() && p != fileSize)) return -1;
      const char before = at(p - 1);
      if (before == '\n' || (before == '\r' && at(p) != '\n')) return p;
    }
    return -1;
  }
  // The line from `from` (a line start): its text, and where the next one begins.
  std::string_view line(std::int64_t from, std::int64_t& next) const {
    const auto start = static_cast<std::size_t>(from - begin);
    const std::string_view rest = std::string_view(bytes).substr(start);
    const std::string_view beforeLineFeed = rest.substr(0, rest.find('\n'));
    const std::size_t stop = start + std::min(beforeLineFeed.find('\r'), beforeLineFeed.size());
    std::size_t after = stop;
    if (after < bytes.size()) {
      ++after;
      if (bytes[stop] == '\r' && after < bytes.size() && bytes[after] == '\n') ++after;
    }
    next = begin + static_cast<std::int64_t>(after);
    return std::string_view(bytes).substr(start, stop - start);
  }
};

// Works on the raw line and still agrees with Reader::read, which cuts the comment first: a "$$"
// in front of "##" fails both tests.
bool isLabel(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  return line.substr(at).starts_with("##");
}

struct ChunkLabels {
  bool clean = true;
  std::int64_t lines = 0;
  bool dataBeforeLabel = false;   // a line with content before the chunk's first label
  std::vector<LabelLine> labels;  // numbered within the chunk, from 1
};

ChunkLabels findLabels(const JcampRandomInput& source, std::int64_t from, std::int64_t to,
                       const JcampLimits& limits) {
  ChunkLabels chunk;
  Window window;
  window.fileSize = source.size();
  const std::int64_t readFrom = std::max<std::int64_t>(from - 1, 0);
  const std::int64_t readTo = std::min(window.fileSize, to + reachBytes);
  // The chunk's lines are those that begin from `from` up to where the next chunk's begin.
  const std::int64_t first =
      window.read(source, readFrom, readTo) ? window.lineStart(from, readTo) : -1;
  const std::int64_t stop = to == window.fileSize ? to : window.lineStart(to, readTo);
  if (first < 0 || stop < 0) {
    chunk.clean = false;
    return chunk;
  }
  std::int64_t at = first;
  while (at < stop) {
    std::int64_t next = 0;
    std::string_view line = window.line(at, next);
    if (at == 0) line = withoutByteOrderMark(line);
    ++chunk.lines;
    if (line.size() > limits.lineBytes || next > stop) {
      chunk.clean = false;
      return chunk;
    }
    if (isLabel(line)) {
      chunk.labels.push_back({std::string(line), chunk.lines, at, next});
    } else if (chunk.labels.empty() && !trimmed(withoutComment(line)).empty()) {
      chunk.dataBeforeLabel = true;
    }
    at = next;
  }
  return chunk;
}

// A line before the part, decoded only for the state the part starts from: once known, every
// line must decode; before, a line that decodes with values makes it known. False where a line
// that must decode does not.
bool warmUp(std::string_view body, std::size_t room, AsdfState& state, bool& known,
            AsdfLine& decoded) {
  AsdfState trial = known ? state : AsdfState{};
  const bool decodes = decodeAsdfLine(body, trial, decoded, room, AsdfValues::countOnly).empty();
  if (known && !decodes) return false;
  if (decodes && (known || decoded.count > 0)) {
    state = trial;
    known = true;
  }
  return true;
}

// The part's first line: where it resumes, and the point its X gives on an even grid; false
// where that X lies beyond any point.
bool startAt(std::int64_t lineStart, double x, std::size_t skip, const AsdfState& before,
             const JcampSpectrum& spectrum, const JcampTableSpan& span, JcampPartCount& part) {
  part.hasLines = true;
  std::int64_t guess = 0;
  if (span.step != 0) {
    const double index = std::round((x - spectrum.firstX) / span.step);
    if (!(std::abs(index) < 9e15)) return false;
    guess = static_cast<std::int64_t>(index) + static_cast<std::int64_t>(skip);
  }
  part.resume = {lineStart, guess, before};
  return true;
}

// Where the part's lines begin and end, and where the lines before it that it reads for its
// starting state begin, with the bytes read into the window; nullopt where they cannot be read.
struct PartLines {
  std::int64_t warm = -1;
  std::int64_t begin = -1;
  std::int64_t end = -1;
};

std::optional<PartLines> readPartLines(const JcampRandomInput& source, const JcampTableSpan& span,
                                       std::int64_t from, std::int64_t to, Window& window) {
  window.fileSize = source.size();
  const std::int64_t readFrom = std::max(span.begin, from - reachBytes);
  const std::int64_t readTo = std::min(span.end, to + reachBytes);
  // (One byte more before, to tell whether a line begins at readFrom.)
  if (!window.read(source, readFrom > span.begin ? readFrom - 1 : readFrom, readTo)) {
    return std::nullopt;
  }
  PartLines lines;
  lines.begin = window.lineStart(from, span.end, span.begin, span.end);
  lines.warm = window.lineStart(readFrom, span.end, span.begin, span.end);
  lines.end = to >= span.end ? span.end : window.lineStart(to, span.end, span.begin, span.end);
  if (lines.begin < 0 || lines.warm < 0 || lines.end < 0) return std::nullopt;
  return lines;
}

// One part's lines from `from` to `to`, with what comes before them back to reachBytes.
JcampPartCount countPart(const JcampRandomInput& source, const JcampSpectrum& spectrum,
                         const JcampTableSpan& span, std::int64_t from, std::int64_t to,
                         const JcampLimits& limits, std::vector<double>* values) {
  JcampPartCount part;
  if (values != nullptr) values->clear();
  Window window;
  const std::optional<PartLines> lines = readPartLines(source, span, from, to, window);
  if (!lines) {
    part.clean = false;
    return part;
  }
  const std::int64_t begin = lines->begin;
  const std::int64_t warm = lines->warm;
  const std::int64_t end = lines->end;
  // From the table's first line the state is known; elsewhere it is once a line decodes on its
  // own (its first value is not a difference or a repeat, which need the line before).
  bool known = warm == span.begin;
  AsdfState state;
  AsdfLine decoded;
  std::int64_t at = warm;
  const std::int64_t tableLimit = jcampPointLimit(spectrum.declaredPoints, limits);
  const auto room = static_cast<std::size_t>(tableLimit) + 1;
  while (at < end) {
    std::int64_t next = 0;
    const std::string_view body = trimmed(withoutComment(window.line(at, next)));
    const std::int64_t lineStart = at;
    at = next;
    if (body.empty()) continue;
    if (lineStart < begin) {
      if (!warmUp(body, room, state, known, decoded)) {
        part.clean = false;
        return part;
      }
      continue;
    }
    if (!known) {
      part.clean = false;
      return part;
    }
    const bool yCheck = state.last == AsdfForm::difference;
    const double previous = state.value;
    const AsdfState before = state;
    const AsdfValues wanted = values != nullptr ? AsdfValues::all : AsdfValues::countOnly;
    if (!decodeAsdfLine(body, state, decoded, room, wanted).empty()) {
      part.clean = false;
      return part;
    }
    std::size_t skip = 0;
    if (yCheck && decoded.count > 0) {
      skip = 1;
      if (!sameValue(decoded.front(), previous)) {
        part.clean = false;
        return part;
      }
    }
    const double x = decoded.x * span.xFactor;
    if (!part.hasLines && !startAt(lineStart, x, skip, before, spectrum, span, part)) {
      part.clean = false;
      return part;
    }
    const std::int64_t first = part.resume.point + part.points - static_cast<std::int64_t>(skip);
    if (span.step != 0) {
      const double expected = spectrum.firstX + static_cast<double>(first) * span.step;
      if (!(std::abs(x - expected) <= xCheckTolerance * std::abs(span.step))) {
        part.clean = false;
        return part;
      }
    }
    part.lastLineX = x;
    part.lastLineCount = decoded.count;
    part.points += decoded.count - static_cast<std::int64_t>(skip);
    // More than the table may hold is refused by the whole reading; more values than a part's
    // share of memory are left to the readings that hand them on as they decode them.
    if (part.points > tableLimit || (values != nullptr && part.points > limits.valuesPerPart)) {
      part.clean = false;
      return part;
    }
    if (values != nullptr) decoded.appendTo(*values, static_cast<std::int64_t>(skip));
  }
  return part;
}

// Runs job(0) .. job(count - 1) on up to `threads` threads.
void runEach(std::int64_t count, int threads, const std::function<void(std::int64_t)>& job) {
  std::atomic<std::int64_t> next = 0;
  auto work = [&] {
    // The shared counter hands out each index once, to whichever thread is free. Jobs run at the
    // same time and in no set order, so a job must write only to its own slot, and an exception
    // that leaves it on a helper thread would end the program.
    for (std::int64_t k = next++; k < count; k = next++) job(k);
  };
  std::vector<std::thread> helpers;
  // The calling thread works too, hence one helper fewer. A count of 0 gives -1, and no helper
  // starts.
  const std::int64_t wanted = std::min<std::int64_t>(threads, count) - 1;
  for (std::int64_t t = 0; t < wanted; ++t) helpers.emplace_back(work);
  work();
  // Joining makes the jobs' results complete and visible to the caller before this returns.
  for (std::thread& helper : helpers) helper.join();
}

// Lets the whole reading run over a random-access source by keeping the read position itself. The
// source is held by reference and must outlive it.
class SequentialInput final : public ByteInput {
 public:
  explicit SequentialInput(const JcampRandomInput& source) : source_(source) {}
  std::size_t read(char* into, std::size_t size) override {
    const std::size_t got = source_.readAt(offset_, into, size);
    offset_ += static_cast<std::int64_t>(got);
    return got;
  }

 private:
  const JcampRandomInput& source_;
  std::int64_t offset_ = 0;
};

}  // namespace

std::optional<JcampPlan> planJcamp(const JcampRandomInput& source, int threads,
                                   const JcampLimits& limits) {
  const std::int64_t size = source.size();
  const std::int64_t chunkBytes = std::max<std::int64_t>(limits.scanChunkBytes, 1);
  // Rounded up: 250 bytes in chunks of 100 give 3, the last one [200, 250). An empty source still
  // gets one chunk, which finds no label and so leads to no plan.
  const std::int64_t chunkCount = std::max<std::int64_t>((size + chunkBytes - 1) / chunkBytes, 1);
  std::vector<ChunkLabels> chunks(static_cast<std::size_t>(chunkCount));
  runEach(chunkCount, std::max(threads, 1), [&](std::int64_t k) {
    chunks[static_cast<std::size_t>(k)] =
        findLabels(source, k * chunkBytes, std::min(size, (k + 1) * chunkBytes), limits);
  });
  std::vector<LabelLine> labels;
  std::int64_t lines = 0;
  for (ChunkLabels& chunk : chunks) {
    // Content before the first label: not a JCAMP-DX file, which the whole reading says.
    if (!chunk.clean || (labels.empty() && chunk.dataBeforeLabel)) return std::nullopt;
    for (LabelLine& label : chunk.labels) {
      label.number += lines;
      labels.push_back(std::move(label));
    }
    lines += chunk.lines;
  }
  chunks.clear();

  // The Reader needs an input to be built, but followLabels does not read from it.
  MemoryInput nothing({});
  Reader reader(nothing, nullptr, limits);
  if (!reader.followLabels(labels, size)) return std::nullopt;
  JcampPlan plan;
  plan.content = std::move(reader.content());
  plan.spans = reader.spans();
  const std::int64_t spacing = std::max<std::int64_t>(limits.resumeSpacing, 1);
  for (std::size_t k = 0; k < plan.spans.size(); ++k) {
    const JcampTableSpan& span = plan.spans[k];
    // The cuts may fall inside a line; countPart moves both ends to line starts. A span of [1000,
    // 3500) with a spacing of 1000 gives [1000, 2000), [2000, 3000) and [3000, 3500), and an empty
    // span gives no part.
    for (std::int64_t from = span.begin; from < span.end; from += spacing) {
      plan.parts.push_back({k, from, std::min(span.end, from + spacing)});
    }
  }
  return plan;
}

// Reads the plan without changing it, so parts may be counted in any order and at the same time.
// `part` must be a valid index into plan.parts. Values, where asked for, come without YFACTOR.
JcampPartCount countJcampPart(const JcampRandomInput& source, const JcampPlan& plan,
                              std::size_t part, const JcampLimits& limits,
                              std::vector<double>* values) {
  const JcampPart& stretch = plan.parts[part];
  const JcampTableSpan& span = plan.spans[stretch.span];
  return countPart(source, plan.content.spectra[span.spectrum], span, stretch.from, stretch.to,
                   limits, values);
}

bool JcampTally::add(const JcampPartCount& count) {
  if (nextPart_ >= plan_.parts.size()) return false;
  const JcampPart& part = plan_.parts[nextPart_++];
  if (!closeSpansBefore(part.span) || !count.clean) return false;
  if (!count.hasLines) return true;
  const JcampTableSpan& span = plan_.spans[part.span];
  JcampSpectrum& spectrum = plan_.content.spectra[span.spectrum];
  // The part's first point was guessed from its X; a wrong guess is a file the whole reading
  // warns of.
  if (span.step != 0 && count.resume.point != spectrum.points) return false;
  JcampResume resume = count.resume;
  resume.point = spectrum.points;
  spectrum.resumes.push_back(resume);
  spectrum.points += count.points;
  if (spectrum.points > jcampPointLimit(spectrum.declaredPoints, limits_)) return false;
  lastLineX_ = count.lastLineX;
  lastLineCount_ = count.lastLineCount;
  return true;
}

// True only if every part has been added and the remaining tables pass their checks, including
// those at the end that have no parts.
bool JcampTally::finish() {
  return nextPart_ == plan_.parts.size() && closeSpansBefore(plan_.spans.size());
}

// The tables before `span` are whole: each checked as the whole reading checks a table's end.
bool JcampTally::closeSpansBefore(std::size_t span) {
  for (; openSpan_ < span; ++openSpan_) {
    const JcampTableSpan& closing = plan_.spans[openSpan_];
    const JcampSpectrum& spectrum = plan_.content.spectra[closing.spectrum];
    const double lastLineX = lastLineX_;
    const std::int64_t lastLineCount = lastLineCount_;
    lastLineX_ = 0;
    lastLineCount_ = 0;
    if (spectrum.declaredPoints >= 0 && spectrum.declaredPoints != spectrum.points) return false;
    // The whole reading judges the lines again against another grid, or warns of the grid.
    if (spectrum.increment() != closing.step || spectrum.points == 1 || deltaDisagrees(spectrum)) {
      return false;
    }
    if (closing.step != 0 && std::isfinite(spectrum.lastX) && lastLineCount > 0) {
      const double last = lastLineX + static_cast<double>(lastLineCount - 1) * closing.step;
      if (!(std::abs(last - spectrum.lastX) <= xCheckTolerance * std::abs(closing.step))) {
        return false;
      }
    }
  }
  return true;
}

JcampContent scanJcamp(const JcampRandomInput& source, int threads, const JcampLimits& limits) {
  return scanJcamp(source, planJcamp(source, threads, limits), threads, limits);
}

JcampContent scanJcamp(const JcampRandomInput& source, std::optional<JcampPlan> plan, int threads,
                       const JcampLimits& limits) {
  if (plan) {
    std::vector<JcampPartCount> counts(plan->parts.size());
    runEach(static_cast<std::int64_t>(counts.size()), std::max(threads, 1), [&](std::int64_t k) {
      // Each job writes to the slot of its own part, so the results need no lock and stand in plan
      // order for the tally.
      counts[static_cast<std::size_t>(k)] =
          countJcampPart(source, *plan, static_cast<std::size_t>(k), limits);
    });
    JcampTally tally(*plan, limits);
    bool clean = true;
    // After the first false the tally gets no further counts, as the test of `clean` comes first.
    for (const JcampPartCount& count : counts) clean = clean && tally.add(count);
    if (clean && tally.finish()) return std::move(plan->content);
  }
  // Starts again from the first byte. Nothing of the parallel try is carried over, so problems and
  // warnings come out as in a plain readJcamp.
  SequentialInput whole(source);
  return readJcamp(whole, nullptr, limits);
}

}  // namespace specrange
