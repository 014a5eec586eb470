#include "app/report_flow.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "files/file_table.h"
#include "files/slot_reader.h"
#include "scan/field_scanner.h"
#include "scan/field_skip.h"
#include "scan/numeric_conversion.h"
#include "entry/prompted_entry.h"
#include "scan/spectrum_layout.h"
#include "scan/whole_line.h"
#include "output/console_writer.h"
#include "output/picture_formatter.h"

namespace specrange {
namespace {

constexpr std::string_view fileNamePrompt = "FILENAME OF ASCII SPECTR(A) (*)";
constexpr std::string_view finalPrompt = "ok";
constexpr std::string_view reportMask = "SWL=####.# EWL=####.# INC=#.#";
constexpr int spectrumFile = 2;

// Every header value is read with a fresh start on the spectrum file. When the file did not
// open the start fails and the value comes from whatever source was active before; that is
// intended, not an accident to guard against.
float nextSingle() {
  float value = 0;
  startFileInput(spectrumFile);
  readSingle(value);
  return value;
}

std::int32_t nextInteger() {
  std::int32_t value = 0;
  startFileInput(spectrumFile);
  readInteger(value);
  return value;
}

// The same bytes as count empty lines printed one by one, in a few large writes.
void printEmptyLines(std::int64_t count) {
  constexpr std::int64_t blockLines = 65536;
  const std::string lineEnds(static_cast<std::size_t>(std::min(count, blockLines)), '\n');
  for (std::int64_t left = count; left > 0; left -= blockLines) {
    const auto lines = static_cast<std::size_t>(std::min(left, blockLines));
    printLine(consoleFileNumber, std::string_view(lineEnds).substr(0, lines), LineEnd::omitted);
  }
}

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

  SpectrumHeader header;
  header.flag = nextSingle();
  if (header.flag == fullLayoutFlag) header.spectrumCount = nextInteger();
  header.pointCount = nextInteger();
  const std::int32_t spectra = header.spectrumCount;
  const std::int32_t points = header.pointCount;
  // The values are skipped as one run of N x M fields (below 2^62, so the product fits in 64
  // bits). Reading them one by one would start the spectrum file before each value, but only
  // the first start can change anything: a success makes slot 2 the source and later ones find
  // it so (the put-back store is kept), and a failure leaves the source as it was every time.
  // Neither bound changes inside the loops.
  if (spectra >= 1 && points >= 1) {
    startFileInput(spectrumFile);
    skipNumericFields(std::int64_t{spectra} * points);
  }
  header.startWavelength = nextSingle();
  header.increment = nextSingle();
  header.endWavelength =
      endWavelength(header.startWavelength, header.pointCount, header.increment);

  startPicture(reportMask);
  formatSingle(consoleFileNumber, header.startWavelength, 0);
  formatSingle(consoleFileNumber, header.endWavelength, 0);
  formatSingle(consoleFileNumber, header.increment, lastItem | endTheLine);

  std::string title;
  for (std::int64_t i = 1; i <= spectra; ++i) {
    readWholeLine(spectrumFile, title);
    printLine(consoleFileNumber, title, LineEnd::added);
    // Once the file can give nothing more (at its end, in error, or never opened), every title
    // still to come is empty, and reading each would only find that again.
    if (title.empty() && slotExhausted(*slotForNumber(spectrumFile))) {
      printEmptyLines(spectra - i);
      break;
    }
  }
  closeFile(spectrumFile);

  std::string answer;
  promptedEntry(finalPrompt, QuestionMark::shown, AnswerLineEnd::written);
  readStringField(answer, true);
}

}  // namespace specrange
