#include "formats/cgats_reader.h"

#include <lcms2.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "formats/cgats_preparse.h"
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

// --- The parsed sheet. ---

// One table of the parsed sheet, with the empty strings the parser does not read as empty.
struct Table {
  cmsHANDLE sheet;
  const CgatsPreparse& text;
  int index;
  std::int64_t fields;

  std::string_view property(const char* name) const {
    const char* value = cmsIT8GetProperty(sheet, name);
    if (value == nullptr || text.emptyKeyword(index, name)) return {};
    return value;
  }
  std::string cell(int row, int column) const {
    const char* value = cmsIT8GetDataRowCol(sheet, row, column);
    if (value == nullptr || text.emptyCell(index, row * fields + column)) return {};
    return value;
  }
};

bool spectralColumn(std::string_view name, double& nanometres) {
  return name.starts_with("SPEC_") && parseWholeNumber(name.substr(5), nanometres);
}

// The spectral columns in the order of their wavelengths, which need not be the file's.
struct Columns {
  std::vector<int> spectral;
  std::vector<std::string> spectralNames;
  std::vector<double> named;  // the wavelengths the SPEC_nnn names give
  int name = -1;
  int id = -1;
  std::int64_t count = 0;
};

Columns columnsOf(cmsHANDLE sheet) {
  Columns columns;
  char** names = nullptr;
  const int count = cmsIT8EnumDataFormat(sheet, &names);
  // A table without a data format has a count and no names.
  if (names == nullptr) return columns;
  columns.count = count;
  struct Band {
    double nanometres;
    int column;
    std::string name;
  };
  std::vector<Band> bands;
  for (int c = 0; c < count; ++c) {
    const std::string_view name = names[c] == nullptr ? std::string_view() : names[c];
    double nanometres = 0;
    if (spectralColumn(name, nanometres)) {
      bands.push_back({nanometres, c, std::string(name)});
    } else if (name == "SAMPLE_NAME") {
      columns.name = c;
    } else if (name == "SAMPLE_ID") {
      columns.id = c;
    }
  }
  std::stable_sort(bands.begin(), bands.end(),
                   [](const Band& a, const Band& b) { return a.nanometres < b.nanometres; });
  for (Band& band : bands) {
    columns.spectral.push_back(band.column);
    columns.spectralNames.push_back(std::move(band.name));
    columns.named.push_back(band.nanometres);
  }
  return columns;
}

std::string shortNumber(double value) {
  char digits[32];
  return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// Writers round the SPEC_nnn names to whole nanometres, or cut them: a name within a
// nanometre of its band's stated wavelength agrees with it.
bool namesAgree(double named, double stated) { return std::abs(named - stated) < 1; }

// The wavelengths of the bands: the stated grid where SPECTRAL_START_NM, SPECTRAL_END_NM and
// SPECTRAL_BANDS are there and count the columns (the SPEC_nnn names of a grid in steps of
// 3.333 nm are rounded and would not read as an even grid), else the names. A name that
// contradicts the stated grid is refused rather than guessed past: one of the two puts every
// value at the wrong wavelength.
ImportProblem wavelengthsOf(const Table& table, const Columns& columns,
                            std::vector<double>& wavelengths) {
  const std::size_t count = columns.spectral.size();
  for (std::size_t k = 1; k < count; ++k) {
    if (columns.named[k] == columns.named[k - 1]) {
      return {0, "the columns " + columns.spectralNames[k - 1] + " and " +
                     columns.spectralNames[k] + " name the same wavelength"};
    }
  }
  double start = 0;
  double end = 0;
  double bands = 0;
  const bool startStated =
      parseWholeNumber(table.property("SPECTRAL_START_NM"), start) && std::isfinite(start);
  const bool endStated =
      parseWholeNumber(table.property("SPECTRAL_END_NM"), end) && std::isfinite(end);
  const bool bandsStated = parseWholeNumber(table.property("SPECTRAL_BANDS"), bands) &&
                           bands == static_cast<double>(count);
  wavelengths = columns.named;
  // What the keywords put at each band: the whole grid, or the ends that are stated, which
  // are then checks on the names.
  std::vector<double> stated = columns.named;
  if (startStated) stated.front() = start;
  if (endStated) stated.back() = end;
  if (startStated && endStated && bandsStated && count > 1) {
    const double step = (end - start) / static_cast<double>(count - 1);
    for (std::size_t k = 1; k + 1 < count; ++k) {
      stated[k] = start + static_cast<double>(k) * step;
    }
  }
  for (std::size_t k = 0; k < count; ++k) {
    if (namesAgree(columns.named[k], stated[k])) continue;
    std::string keywords;
    if (startStated) keywords += "SPECTRAL_START_NM " + shortNumber(start);
    if (endStated)
      keywords +=
          (keywords.empty() ? "" : ", ") + std::string("SPECTRAL_END_NM ") + shortNumber(end);
    if (bandsStated) keywords += ", SPECTRAL_BANDS " + std::to_string(count);
    wavelengths.clear();
    return {0, "the column " + columns.spectralNames[k] + " is at " +
                   shortNumber(columns.named[k]) + " nm, where " + keywords + " put band " +
                   std::to_string(k + 1) + " of " + std::to_string(count) + " at " +
                   shortNumber(stated[k]) + " nm"};
  }
  if (startStated && endStated && bandsStated) wavelengths = stated;
  return {};
}

ImportProblem readRows(const Table& table, const Columns& columns, SpectrumTable& spectra) {
  const double stated = cmsIT8GetPropertyDbl(table.sheet, "NUMBER_OF_SETS");
  const int sets =
      stated > 0 && stated < std::numeric_limits<int>::max() ? static_cast<int>(stated) : 0;
  const int titleColumn = columns.name >= 0 ? columns.name : columns.id;
  const std::string_view fileTitle =
      !table.property("DISPLAY").empty() ? table.property("DISPLAY") : table.property("DESCRIPTOR");
  spectra.values.reserve(static_cast<std::size_t>(sets) * columns.spectral.size());
  for (int row = 0; row < sets; ++row) {
    if (titleColumn >= 0) {
      spectra.titles.push_back(table.cell(row, titleColumn));
    } else {
      spectra.titles.push_back(sets == 1 ? std::string(fileTitle) : std::string());
    }
    for (std::size_t k = 0; k < columns.spectral.size(); ++k) {
      const std::string cell = table.cell(row, columns.spectral[k]);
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
  CgatsPreparse prepared(bytes);
  const std::string text = prepared.run();
  if (prepared.claimsTooMuch()) {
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
  for (cmsUInt32Number index = 0; index < tables; ++index) {
    if (cmsIT8SetTable(sheet.get(), index) < 0) break;
    const Columns columns = columnsOf(sheet.get());
    if (columns.spectral.empty()) continue;
    const Table table{sheet.get(), prepared, static_cast<int>(index), columns.count};
    ImportProblem problem = wavelengthsOf(table, columns, spectra.wavelengths);
    if (problem.text.empty()) problem = readRows(table, columns, spectra);
    if (!problem.text.empty()) spectra = SpectrumTable{};
    return problem;
  }
  return {0, "no table with SPEC_nnn columns"};
}

}  // namespace specrange
