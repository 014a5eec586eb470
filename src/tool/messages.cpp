#include "tool/messages.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "text/safe_text.h"
#include "tool/any_source.h"
#include "tool/command.h"
#include "tool/output_file.h"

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

std::int64_t shortFillLimit(std::int64_t fileBytes) {
  // A file cut short tells how large it was meant to be only through its header, which costs
  // a few bytes whatever it claims. One zero per byte of the file (and a least limit that keeps
  // small cut files usable) lets a file of instrument-like values, nine bytes or so each, cut
  // anywhere past a tenth of them through, while the output stays a small multiple of the input.
  constexpr std::int64_t leastLimit = std::int64_t{1} << 24;
  return std::max(leastLimit, fileBytes);
}

std::string spectraObstacle(const SpectrumReader& reader, bool allowShort,
                            std::string_view allowed) {
  const SpectrumLayout& layout = reader.layout();
  if (!layout.fullLayout() && layout.spectra() < 1) {
    return "the file holds only a header (its first value is not 2 and no values follow INC)";
  }
  if (layout.spectra() < 1) {
    return "the file holds no spectra (N is " + std::to_string(layout.spectra()) + ")";
  }
  // Without points every spectrum is only a title, and titles past the end of the file are
  // empty: N of them would be written from nothing.
  if (layout.points() < 1) {
    return "the spectra hold no points (M is " + std::to_string(layout.points()) + ")";
  }
  if (layout.missingValues() <= 0) return {};
  std::string text = "the file holds " + std::to_string(layout.valuesPresent) + " of the " +
                     std::to_string(layout.valueCount) + " values its header claims (" +
                     std::to_string(layout.spectra()) + " x " + std::to_string(layout.points()) +
                     ")";
  if (allowShort) {
    const std::int64_t limit = shortFillLimit(reader.file().size());
    if (layout.missingValues() <= limit) return {};
    text += "; --allow-short fills in at most " + std::to_string(limit) +
            " missing values for a file of " + std::to_string(reader.file().size()) + " bytes";
    return text;
  }
  const std::int64_t first = layout.valuesPresent;
  text += "; from spectrum " + std::to_string(first / layout.points() + 1) + " point " +
          std::to_string(first % layout.points() + 1) + " on they would read as 0 (--allow-short ";
  text.append(allowed);
  text += ')';
  return text;
}

int writeWholeOutput(const std::string& output, std::span<const std::string> inputs,
                     std::string_view text) {
  OutputFile out;
  if (const int error = out.open(output, inputs); error != 0) {
    reportProblem(out.name(), outputErrorText(error));
    return exitFailure;
  }
  out.write(text);
  if (const int error = out.finish(); error != 0) {
    reportError(out.name(), error);
    return exitFailure;
  }
  return exitClean;
}

bool openReader(std::string_view name, SpectrumReader& reader) {
  return openAnySource(name, reader, SourceChoice{});
}

bool openReader(std::string_view name, SpectrumReader& reader, const SourceChoice& choice) {
  return openAnySource(name, reader, choice);
}

}  // namespace specrange
