#include "tool/messages.h"

#include <cstdio>
#include <string>

#include "text/safe_text.h"

namespace specrange {

std::string_view shownName(std::string_view name) {
  return name == "-" ? std::string_view("standard input") : name;
}

void reportLine(std::string_view text) {
  // It may carry bytes of a file or an argument, which must not reach the terminal as
  // controls.
  std::string line = "spectra: ";
  appendSafeText(line, text, environmentEncoding());
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void reportProblem(std::string_view name, std::string_view text) {
  std::string line(name);
  line += ": ";
  line.append(text);
  reportLine(line);
}

void reportError(std::string_view name, int error) { reportProblem(name, errorText(error)); }

std::string spectraObstacle(const SpectrumLayout& layout, bool allowShort,
                            std::string_view allowed) {
  if (!layout.fullLayout()) return "the file holds no spectra (its first value is not 2)";
  if (layout.spectra() < 1) {
    return "the file holds no spectra (N is " + std::to_string(layout.spectra()) + ")";
  }
  if (layout.missingValues() <= 0 || allowShort) return {};
  const std::int64_t first = layout.valuesPresent;
  std::string text = "the file holds " + std::to_string(layout.valuesPresent) + " of the " +
                     std::to_string(layout.valueCount) + " values its header claims (" +
                     std::to_string(layout.spectra()) + " x " + std::to_string(layout.points()) +
                     "); from spectrum " + std::to_string(first / layout.points() + 1) +
                     " point " + std::to_string(first % layout.points() + 1) +
                     " on they would read as 0 (--allow-short ";
  text.append(allowed);
  text += ')';
  return text;
}

bool openReader(std::string_view name, SpectrumReader& reader) {
  const int error = reader.open(name);
  if (error != 0) {
    reportError(shownName(name), error);
    return false;
  }
  if (reader.file().readError() != 0) {
    reportError(shownName(name), reader.file().readError());
    return false;
  }
  return true;
}

}  // namespace specrange
