#include "tool/messages.h"

#include <cstdio>
#include <string>

namespace specrange {

std::string_view shownName(std::string_view name) {
  return name == "-" ? std::string_view("standard input") : name;
}

void reportProblem(std::string_view name, std::string_view text) {
  std::string line = "spectra: ";
  line.append(name);
  line += ": ";
  line.append(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void reportError(std::string_view name, int error) { reportProblem(name, errorText(error)); }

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
