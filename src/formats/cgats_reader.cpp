#include "formats/cgats_reader.h"

#include <lcms2.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "formats/number_text.h"

namespace specrange {
namespace {

// The parser's messages, kept for the one the user sees. LittleCMS reports through a handler
// of the context; the context's user data is where it lands.
struct ParserMessages {
  std::int64_t line = 0;
  std::string text;
};

void keepMessage(cmsContext context, cmsUInt32Number, const char* text) {
  auto* messages = static_cast<ParserMessages*>(cmsGetContextUserData(context));
  if (messages == nullptr || !messages->text.empty()) return;
  // "<file>: Line N, what" with the file name empty for a sheet read from memory.
  std::string_view said(text);
  if (const std::size_t at = said.find("Line "); at != std::string_view::npos) {
    std::size_t end = at + 5;
    std::int64_t line = 0;
    while (end < said.size() && said[end] >= '0' && said[end] <= '9') {
      line = std::min<std::int64_t>(line * 10 + (said[end] - '0'), 1 << 30);
      ++end;
    }
    messages->line = line;
    said.remove_prefix(end);
    if (said.starts_with(", ")) said.remove_prefix(2);
  }
  while (!said.empty() && (said.back() == '\n' || said.back() == ' ')) said.remove_suffix(1);
  messages->text = std::string(said);
}

struct ContextDeleter {
  void operator()(cmsContext context) const { cmsDeleteContext(context); }
};
struct SheetDeleter {
  void operator()(void* sheet) const { cmsIT8Free(sheet); }
};
using Context = std::unique_ptr<std::remove_pointer_t<cmsContext>, ContextDeleter>;
using Sheet = std::unique_ptr<void, SheetDeleter>;

std::string quotedForMessage(std::string_view text) {
  std::string shown = "'";
  for (const char byte : text.substr(0, 40)) {
    const auto code = static_cast<unsigned char>(byte);
    shown += code < 0x20 || code == 0x7f ? '?' : byte;
  }
  if (text.size() > 40) shown += "...";
  return shown + "'";
}

// --- Counts the parser needs and many files leave out. ---

// LittleCMS allocates the table from NUMBER_OF_FIELDS and NUMBER_OF_SETS and refuses a data
// format or data without them; many writers leave them out, since the sections end with
// END_DATA_FORMAT and END_DATA. Where a table lacks one, it is counted here and stated on the
// section's own first line, so that the parser's line numbers still point into the file.
class CountStater {
 public:
  explicit CountStater(std::string_view bytes) : bytes_(bytes) {}

  // After run: a table states more cells than the file could hold.
  bool claimsTooMuch() const { return claimsTooMuch_; }

  std::string run() {
    std::string out;
    out.reserve(bytes_.size() + 64);
    std::size_t at = 0;
    while (at < bytes_.size()) {
      std::size_t end = bytes_.find_first_of("\r\n", at);
      if (end == std::string_view::npos) end = bytes_.size();
      const std::string_view line = bytes_.substr(at, end - at);
      lineStart_ = out.size();
      out.append(line);
      look(line, out);
      // The line end as it was: LF, CR LF or CR.
      if (end < bytes_.size()) {
        const std::size_t next =
            bytes_[end] == '\r' && end + 1 < bytes_.size() && bytes_[end + 1] == '\n' ? end + 2
                                                                                      : end + 1;
        out.append(bytes_.substr(end, next - end));
        end = next;
      }
      at = end;
    }
    finish(out);
    return out;
  }

 private:
  enum class Part { keywords, format, data };

  static std::string_view unquoted(std::string_view word) {
    if (word.size() >= 2 && (word.front() == '"' || word.front() == '\'')) {
      return word.substr(1, word.size() - 2);
    }
    return word;
  }

  // Blank-parted words and "quoted strings", up to a # comment.
  static std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> found;
    std::size_t i = 0;
    while (i < line.size()) {
      const char byte = line[i];
      if (byte == ' ' || byte == '\t') {
        ++i;
      } else if (byte == '#') {
        break;
      } else if (byte == '"' || byte == '\'') {
        const std::size_t close = line.find(byte, i + 1);
        const std::size_t stop = close == std::string_view::npos ? line.size() : close + 1;
        found.push_back(line.substr(i, stop - i));
        i = stop;
      } else {
        std::size_t stop = line.find_first_of(" \t", i);
        if (stop == std::string_view::npos) stop = line.size();
        found.push_back(line.substr(i, stop - i));
        i = stop;
      }
    }
    return found;
  }

  void look(std::string_view line, std::string& out) {
    const std::vector<std::string_view> found = words(line);
    for (std::size_t w = 0; w < found.size(); ++w) {
      const std::string_view word = found[w];
      switch (part_) {
        case Part::keywords:
          if (word == "NUMBER_OF_FIELDS" || word == "NUMBER_OF_SETS") {
            const bool fields = word == "NUMBER_OF_FIELDS";
            (fields ? fieldsStated_ : setsStated_) = true;
            double stated = 0;
            if (w + 1 < found.size() && parseWholeNumber(unquoted(found[w + 1]), stated)) {
              (fields ? statedFields_ : statedSets_) = stated;
            }
            // Every cell takes at least a byte and a separator: a table that claims more than
            // the file holds would have the parser allocate for the claim.
            if (statedFields_ * statedSets_ > static_cast<double>(bytes_.size()))
              claimsTooMuch_ = true;
          }
          if (word == "BEGIN_DATA_FORMAT") {
            part_ = Part::format;
            formatAt_ = lineStart_;
            fieldCount_ = 0;
          } else if (word == "BEGIN_DATA") {
            part_ = Part::data;
            dataAt_ = lineStart_;
            cellCount_ = 0;
          }
          break;
        case Part::format:
          if (word == "END_DATA_FORMAT") {
            part_ = Part::keywords;
            if (!fieldsStated_)
              insert(out, formatAt_, "NUMBER_OF_FIELDS " + std::to_string(fieldCount_) + " ");
            fieldsStated_ = true;
          } else {
            ++fieldCount_;
          }
          break;
        case Part::data:
          if (word == "END_DATA") {
            endData(out);
          } else {
            ++cellCount_;
          }
          break;
      }
    }
  }

  void endData(std::string& out) {
    if (!setsStated_ && fieldCount_ > 0) {
      insert(
          out, dataAt_,
          "NUMBER_OF_SETS " + std::to_string((cellCount_ + fieldCount_ - 1) / fieldCount_) + " ");
    }
    // The next table states its own counts, or has them counted.
    part_ = Part::keywords;
    fieldsStated_ = false;
    setsStated_ = false;
    statedFields_ = 0;
    statedSets_ = 0;
  }

  void finish(std::string& out) {
    if (part_ == Part::data) endData(out);  // a file that ends without END_DATA
  }

  void insert(std::string& out, std::size_t at, const std::string& text) {
    out.insert(at, text);
    if (at <= lineStart_) lineStart_ += text.size();
    if (at < dataAt_) dataAt_ += text.size();
  }

  std::string_view bytes_;
  Part part_ = Part::keywords;
  bool fieldsStated_ = false;
  bool setsStated_ = false;
  double statedFields_ = 0;
  double statedSets_ = 0;
  bool claimsTooMuch_ = false;
  std::size_t lineStart_ = 0;
  std::size_t formatAt_ = 0;
  std::size_t dataAt_ = 0;
  std::int64_t fieldCount_ = 0;
  std::int64_t cellCount_ = 0;
};

// --- The parsed sheet. ---

std::string_view propertyOf(cmsHANDLE sheet, const char* name) {
  const char* value = cmsIT8GetProperty(sheet, name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

bool spectralColumn(std::string_view name, double& nanometres) {
  return name.starts_with("SPEC_") && parseWholeNumber(name.substr(5), nanometres);
}

struct Columns {
  std::vector<int> spectral;
  std::vector<std::string> spectralNames;
  std::vector<double> named;  // the wavelengths the SPEC_nnn names give
  int name = -1;
  int id = -1;
};

Columns columnsOf(cmsHANDLE sheet) {
  Columns columns;
  char** names = nullptr;
  const int count = cmsIT8EnumDataFormat(sheet, &names);
  // A table without a data format has a count and no names.
  if (names == nullptr) return columns;
  for (int c = 0; c < count; ++c) {
    const std::string_view name = names[c] == nullptr ? std::string_view() : names[c];
    double nanometres = 0;
    if (spectralColumn(name, nanometres)) {
      columns.spectral.push_back(c);
      columns.spectralNames.emplace_back(name);
      columns.named.push_back(nanometres);
    } else if (name == "SAMPLE_NAME") {
      columns.name = c;
    } else if (name == "SAMPLE_ID") {
      columns.id = c;
    }
  }
  return columns;
}

// The stated grid where SPECTRAL_START_NM, SPECTRAL_END_NM and SPECTRAL_BANDS are there and
// agree with the columns: the SPEC_nnn names of a grid in steps of 3.333 nm are rounded and
// would not read as an even grid.
std::vector<double> wavelengthsOf(cmsHANDLE sheet, const Columns& columns) {
  double start = 0;
  double end = 0;
  double bands = 0;
  const std::size_t count = columns.spectral.size();
  if (!parseWholeNumber(propertyOf(sheet, "SPECTRAL_START_NM"), start) ||
      !parseWholeNumber(propertyOf(sheet, "SPECTRAL_END_NM"), end) ||
      !parseWholeNumber(propertyOf(sheet, "SPECTRAL_BANDS"), bands) ||
      bands != static_cast<double>(count) || !std::isfinite(start) || !std::isfinite(end)) {
    return columns.named;
  }
  std::vector<double> wavelengths(count, start);
  if (count < 2) return wavelengths;
  const double step = (end - start) / static_cast<double>(count - 1);
  for (std::size_t k = 1; k + 1 < count; ++k) {
    wavelengths[k] = start + static_cast<double>(k) * step;
  }
  wavelengths.back() = end;
  return wavelengths;
}

std::string cellOf(cmsHANDLE sheet, int row, int column) {
  const char* text = cmsIT8GetDataRowCol(sheet, row, column);
  return text == nullptr ? std::string() : std::string(text);
}

ImportProblem readRows(cmsHANDLE sheet, const Columns& columns, SpectrumTable& spectra) {
  const double stated = cmsIT8GetPropertyDbl(sheet, "NUMBER_OF_SETS");
  const int sets =
      stated > 0 && stated < std::numeric_limits<int>::max() ? static_cast<int>(stated) : 0;
  const int titleColumn = columns.name >= 0 ? columns.name : columns.id;
  const std::string_view fileTitle = !propertyOf(sheet, "DISPLAY").empty()
                                         ? propertyOf(sheet, "DISPLAY")
                                         : propertyOf(sheet, "DESCRIPTOR");
  spectra.values.reserve(static_cast<std::size_t>(sets) * columns.spectral.size());
  for (int row = 0; row < sets; ++row) {
    if (titleColumn >= 0) {
      spectra.titles.push_back(cellOf(sheet, row, titleColumn));
    } else {
      spectra.titles.push_back(sets == 1 ? std::string(fileTitle) : std::string());
    }
    for (std::size_t k = 0; k < columns.spectral.size(); ++k) {
      const std::string cell = cellOf(sheet, row, columns.spectral[k]);
      float value = 0;
      if (!parseWholeNumber(cell, value)) {
        std::string where = "set " + std::to_string(row + 1);
        if (titleColumn >= 0) where += " (" + quotedForMessage(spectra.titles.back()) + ")";
        return {0, where + ": the value " + quotedForMessage(cell) + " under " +
                       columns.spectralNames[k] + " is not a number"};
      }
      spectra.values.push_back(value);
    }
  }
  return {};
}

}  // namespace

ImportProblem readCgatsSpectra(std::string_view bytes, SpectrumTable& spectra) {
  spectra = SpectrumTable{};
  // The parser asserts on an empty buffer, which would end the process.
  if (bytes.empty()) return {0, "the file is empty"};
  if (bytes.size() > std::numeric_limits<cmsUInt32Number>::max() / 2) {
    return {0, "larger than the CGATS parser reads (2 GiB)"};
  }
  CountStater counts(bytes);
  const std::string text = counts.run();
  if (counts.claimsTooMuch()) {
    return {0, "NUMBER_OF_FIELDS x NUMBER_OF_SETS claims more cells than the file holds"};
  }
  ParserMessages messages;
  const Context context(cmsCreateContext(nullptr, &messages));
  if (!context) return {0, "the CGATS parser could not start"};
  cmsSetLogErrorHandlerTHR(context.get(), keepMessage);
  const Sheet sheet(
      cmsIT8LoadFromMem(context.get(), text.data(), static_cast<cmsUInt32Number>(text.size())));
  if (!sheet) {
    if (messages.text.find("too much data") != std::string::npos) {
      return {messages.line,
              "the table has more than the 32765 fields or sets that the CGATS "
              "parser holds (use csv for it)"};
    }
    return {messages.line, messages.text.empty() ? "not a CGATS file" : messages.text};
  }
  // The first table with spectral columns: a CTI3 file may hold device values first.
  const cmsUInt32Number tables = cmsIT8TableCount(sheet.get());
  for (cmsUInt32Number table = 0; table < tables; ++table) {
    if (cmsIT8SetTable(sheet.get(), table) < 0) break;
    const Columns columns = columnsOf(sheet.get());
    if (columns.spectral.empty()) continue;
    spectra.wavelengths = wavelengthsOf(sheet.get(), columns);
    ImportProblem problem = readRows(sheet.get(), columns, spectra);
    if (!problem.text.empty()) spectra = SpectrumTable{};
    return problem;
  }
  return {0, "no table with SPEC_nnn columns"};
}

}  // namespace specrange
