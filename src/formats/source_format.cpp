#include "formats/source_format.h"

#include <array>

#include "formats/jcamp_reader.h"
#include "formats/opus_reader.h"
#include "formats/spc_reader.h"

namespace specrange {
namespace {

constexpr std::string_view hdf5Signature("\x89HDF\r\n\x1a\n", 8);

bool isBlank(char byte) { return byte == ' ' || byte == '\t'; }
bool isLineEnd(char byte) { return byte == '\n' || byte == '\r'; }

std::string_view withoutBlanks(std::string_view text) {
  while (!text.empty() && (isBlank(text.front()) || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (isBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// The non-empty lines of the head, at most `count` of them; a last line cut by the end of the
// head is kept, since a short file ends there too.
template <std::size_t count>
std::size_t firstLines(std::string_view head, std::array<std::string_view, count>& lines) {
  std::size_t found = 0;
  while (!head.empty() && found < count) {
    std::size_t end = 0;
    while (end < head.size() && !isLineEnd(head[end])) ++end;
    const std::string_view line = withoutBlanks(head.substr(0, end));
    if (!line.empty()) lines[found++] = line;
    head.remove_prefix(end < head.size() ? end + 1 : end);
  }
  return found;
}

bool isUpper(char byte) { return byte >= 'A' && byte <= 'Z'; }
bool isDigit(char byte) { return byte >= '0' && byte <= '9'; }

// A sheet type is one word: letters, digits and . / - _ (CGATS.17, IT8.7/2, CTI3, SPECT).
bool isSheetType(std::string_view line) {
  if (line.empty() || !isUpper(line.front())) return false;
  for (const char byte : line) {
    if (!isUpper(byte) && !isDigit(byte) && byte != '.' && byte != '/' && byte != '-' &&
        byte != '_') {
      return false;
    }
  }
  return true;
}

// A keyword line: an upper-case name (ORIGINATOR, NUMBER_OF_FIELDS, BEGIN_DATA_FORMAT, ...),
// alone or followed by a blank and its value; a # comment counts too.
bool isKeywordLine(std::string_view line) {
  if (line.front() == '#') return true;
  std::size_t at = 0;
  while (at < line.size() && (isUpper(line[at]) || isDigit(line[at]) || line[at] == '_')) ++at;
  return at > 0 && isUpper(line.front()) && (at == line.size() || isBlank(line[at]));
}

// The first line that is not blank or a $$ comment is ##TITLE=, the label in any spelling.
bool beginsWithJcampTitle(std::string_view head) {
  std::array<std::string_view, 1> line;
  while (firstLines(head, line) == 1 && line[0].starts_with("$$")) {
    head.remove_prefix(static_cast<std::size_t>(line[0].data() - head.data()) + line[0].size());
  }
  if (!line[0].starts_with("##")) return false;
  const std::size_t equals = line[0].find('=');
  return equals != std::string_view::npos &&
         jcampLabelName(line[0].substr(2, equals - 2)) == "TITLE";
}

}  // namespace

SourceFormat detectSourceFormat(std::string_view head, std::int64_t fileSize) {
  if (head.starts_with(hdf5Signature)) return SourceFormat::netcdf;
  // netCDF-3: classic, 64-bit offsets, 64-bit data.
  for (const std::string_view classic :
       {std::string_view("CDF\x01", 4), std::string_view("CDF\x02", 4),
        std::string_view("CDF\x05", 4)}) {
    if (head.starts_with(classic)) return SourceFormat::netcdf;
  }
  if (looksLikeOpus(head, fileSize)) return SourceFormat::opus;
  if (looksLikeSpc(head, fileSize)) return SourceFormat::spc;
  if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
  if (beginsWithJcampTitle(head)) return SourceFormat::jcamp;
  std::array<std::string_view, 2> lines;
  const std::size_t found = firstLines(head, lines);
  if (found == 0) return SourceFormat::csv;
  if (found == 2 && isSheetType(lines[0]) && isKeywordLine(lines[1])) return SourceFormat::cgats;
  return SourceFormat::csv;
}

std::string_view sourceFormatName(SourceFormat format) {
  switch (format) {
    case SourceFormat::csv: return "csv";
    case SourceFormat::cgats: return "cgats";
    case SourceFormat::jcamp: return "jcamp";
    case SourceFormat::netcdf: return "netcdf";
    case SourceFormat::spc: return "spc";
    case SourceFormat::opus: return "opus";
  }
  return "csv";
}

bool sourceFormatNamed(std::string_view name, SourceFormat& format) {
  for (const SourceFormat candidate :
       {SourceFormat::csv, SourceFormat::cgats, SourceFormat::jcamp, SourceFormat::netcdf,
        SourceFormat::spc, SourceFormat::opus}) {
    if (sourceFormatName(candidate) == name) {
      format = candidate;
      return true;
    }
  }
  return false;
}

}  // namespace specrange
