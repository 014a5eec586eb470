#include "app/report_flow.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "entry/prompted_entry.h"
#include "files/file_table.h"
#include "files/slot_reader.h"
#include "output/console_writer.h"
#include "output/picture_formatter.h"
#include "scan/field_scanner.h"
#include "scan/field_skip.h"
#include "scan/layout_walker.h"
#include "scan/numeric_conversion.h"
#include "scan/spectrum_layout.h"
#include "scan/whole_line.h"

namespace specrange {
namespace {

constexpr std::string_view fileNamePrompt = "FILENAME OF ASCII SPECTR(A) (*)";
constexpr std::string_view finalPrompt = "ok";
constexpr std::string_view reportMask = "SWL=####.# EWL=####.# INC=#.#";
constexpr int spectrumFile = 2;

// The spectrum file as the report reads it. Every header number is read with a fresh start of
// file input on the spectrum file: when the file did not open the start fails and the number
// comes from whatever source was active before (the rest of the typed line); that is intended,
// not an accident to guard against.
class SpectrumFileSource final : public LayoutSource {
 public:
  void cutNumber(LayoutField, CutNumber& number) override {
    startFileInput(spectrumFile);
    number.field = readField(number.text, numericFieldMaximum, FieldKind::numeric, false);
  }
  // The values are skipped as one run of N x M fields. Reading them one by one would start the
  // spectrum file before each value, but only the first start can change anything: a success
  // makes slot 2 the source and later ones find it so (the put-back store is kept), and a
  // failure leaves the source as it was every time.
  void passValues(std::int64_t count) override {
    startFileInput(spectrumFile);
    skipNumericFields(count);
  }
  // Once the file can give nothing more (at its end, in error, or never opened), every title
  // still to come is empty, and reading each would only find that again.
  bool readTitle(std::string& line) override {
    readWholeLine(spectrumFile, line);
    return !line.empty() || !slotExhausted(*slotForNumber(spectrumFile));
  }
};

// The same bytes as count empty lines printed one by one, in a few large writes.
void printEmptyLines(std::int64_t count) {
  constexpr std::int64_t blockLines = 65536;
  const std::string lineEnds(static_cast<std::size_t>(std::min(count, blockLines)), '\n');
  for (std::int64_t left = count; left > 0; left -= blockLines) {
    const auto lines = static_cast<std::size_t>(std::min(left, blockLines));
    printLine(consoleFileNumber, std::string_view(lineEnds).substr(0, lines), LineEnd::omitted);
  }
}

// The report line after SWL and INC, then a line per title.
class ReportPrinter final : public LayoutEvents {
 public:
  void headerRead(const SpectrumHeader& header) override {
    startPicture(reportMask);
    formatSingle(consoleFileNumber, header.startWavelength, 0);
    formatSingle(consoleFileNumber, header.endWavelength, 0);
    formatSingle(consoleFileNumber, header.increment, lastItem | endTheLine);
  }
  void title(std::string_view line) override { printLine(consoleFileNumber, line, LineEnd::added); }
  void emptyTitles(std::int64_t count) override { printEmptyLines(count); }
};

}  // namespace

std::string commandLineText(int argumentCount, const char* const* arguments) {
  std::string text;
  for (int i = 1; i < argumentCount; ++i) {
    if (i > 1) text += ' ';
    text += arguments[i];
  }
  return text;
}

void runReport(std::string_view commandLine) {
  std::string fileName(commandLine);
  if (fileName.empty()) {
    promptedEntry(fileNamePrompt, QuestionMark::shown, AnswerLineEnd::written);
    readStringField(fileName, true);
    if (fileName.empty()) return;
  }
  printLine(consoleFileNumber, fileName, LineEnd::added);
  openForReading(spectrumFile, fileName);

  SpectrumFileSource source;
  ReportPrinter printer;
  walkLayout(source, printer);
  closeFile(spectrumFile);

  std::string answer;
  promptedEntry(finalPrompt, QuestionMark::shown, AnswerLineEnd::written);
  readStringField(answer, true);
}

}  // namespace specrange
