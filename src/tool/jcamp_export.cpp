#include "tool/jcamp_export.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "formats/jcamp_reader.h"
#include "text/safe_text.h"
#include "tool/ordered_work.h"
#include "tool/text_fields.h"

namespace specrange {
namespace {

// What the spectra in flight may hold together: each worker keeps a spectrum's values, their
// shortest digits or whole numbers and its text (about 24 bytes a point), and as many texts
// again wait to be written. Fewer workers for long spectra keep the memory the same for any
// file: 100 spectra of 120,000 points export on eleven workers in 50 to 58 MB at most.
constexpr std::size_t inFlightBudget = std::size_t{64} << 20;
constexpr std::size_t bytesPerPoint = 24;

int workersFor(std::int32_t points, int threads, std::int32_t spectra) {
  const std::size_t perSpectrum =
      std::max<std::size_t>(1, static_cast<std::size_t>(points) * bytesPerPoint);
  const auto fitting = static_cast<int>(std::min<std::size_t>(inFlightBudget / perSpectrum, 1024));
  return std::clamp(std::min(threads, fitting / 2), 1, std::max(spectra, 1));
}

// "FILE: warning: TEXT" on standard error, escaped for the terminal.
void warn(std::string_view file, std::string_view text) {
  std::string line;
  appendSafeText(line, std::string(file) + ": warning: " + std::string(text),
                 environmentEncoding());
  line += '\n';
  std::fputs(line.c_str(), stderr);
}

std::string named(std::int64_t spectrum, std::string_view title) {
  return "spectrum " + std::to_string(spectrum + 1) + " '" + std::string(title) + "'";
}

// What of a title a JCAMP-DX file cannot give back, or "".
std::string titleChange(std::string_view title) {
  if (title.empty()) return {};  // (written as "spectrum K", as the manual says)
  std::string written(title);
  bool control = false;
  for (char& byte : written) {
    const auto code = static_cast<unsigned char>(byte);
    if (code < 0x20 || code == 0x7F) {
      byte = ' ';
      control = true;
    }
  }
  const std::string back = jcampTitleOf(written);
  if (back == title) return {};
  const std::size_t first = written.find_first_not_of(" \t");
  const std::size_t last = written.find_last_not_of(" \t");
  const std::string_view inner = first == std::string::npos
                                     ? std::string_view()
                                     : std::string_view(written).substr(first, last - first + 1);
  std::string why;
  auto add = [&](std::string_view reason) {
    why += (why.empty() ? "" : ", ") + std::string(reason);
  };
  if (control) add("control characters are written as blanks");
  if (inner.size() != written.size()) add("blanks at its ends are dropped");
  if (back != inner) add("bytes that are not UTF-8 are read as Latin-1");
  return "its title comes back from JCAMP-DX as '" + back + "' (" + why + ")";
}

}  // namespace

bool writeJcampExport(const SpectrumReader& reader, const JcampExportRequest& request,
                      OutputFile& out) {
  const SpectrumLayout& layout = reader.layout();
  const SpectrumSelection selection = selectionOf(reader, request.selection);
  const SpectrumHeader grid = selection.header(reader);
  const auto spectra = static_cast<std::int32_t>(selection.count());
  const auto points = static_cast<std::int32_t>(selection.points);
  const bool compound = spectra > 1;
  std::string text;
  if (compound) appendJcampLinkStart(text, request.fileName, spectra);
  out.write(text);

  // What the file cannot give back is said before it is written, spectrum by spectrum.
  if (points == 1 && layout.header.increment != 0) {
    std::string increment = "INC ";
    appendNumber(increment, layout.header.increment);
    warn(request.fileName, increment + " comes back from JCAMP-DX as 0: one point has no step");
  }
  std::vector<std::uint8_t> infinite(static_cast<std::size_t>(std::max(spectra, 0)), 0);
  std::int64_t next = 0;

  const int threads = workersFor(points, request.threads, spectra);
  std::vector<std::unique_ptr<ValueCursor>> cursors(static_cast<std::size_t>(threads));
  std::vector<std::vector<float>> values(static_cast<std::size_t>(threads));
  bool fine = true;
  // Many short spectra go to a worker in batches, so that handing them out costs less than
  // making them.
  runOrdered(
      {.units = spectra, .threads = threads, .batch = unitsPerBatch(16384, points)},
      [&](int worker, std::int64_t chosen, std::string& block) {
        const auto slot = static_cast<std::size_t>(worker);
        const std::int64_t spectrum = selection.spectrum(chosen);
        const std::int64_t first = selection.valueIndex(chosen, 0);
        if (cursors[slot] == nullptr) {
          cursors[slot] = std::make_unique<ValueCursor>(reader.valuesFrom(first));
        } else {
          reader.moveTo(*cursors[slot], first);
        }
        values[slot].resize(static_cast<std::size_t>(points));
        cursors[slot]->read(values[slot].data(), points);
        for (const float value : values[slot]) {
          if (std::isinf(value)) {
            infinite[static_cast<std::size_t>(spectrum)] = 1;
            break;
          }
        }
        const std::string_view title = layout.title(spectrum);
        const std::string fallback = "spectrum " + std::to_string(spectrum + 1);
        JcampBlockHeader header;
        header.title = title.empty() ? std::string_view(fallback) : title;
        header.blockId = compound ? chosen + 1 : 0;
        header.firstX = grid.startWavelength;
        header.increment = grid.increment;
        header.lastX = grid.endWavelength;
        appendJcampBlock(block, header, values[slot], request.form, request.labels);
      },
      [&](std::string& block) {
        const std::int64_t spectrum = next++;
        const std::string_view title = layout.title(spectrum);
        if (const std::string change = titleChange(title); !change.empty()) {
          warn(request.fileName, named(spectrum, title) + ": " + change);
        }
        if (infinite[static_cast<std::size_t>(spectrum)] != 0) {
          warn(request.fileName,
               named(spectrum, title) + ": its infinities are written as ? and come back as NaN");
        }
        out.write(block);
        fine = !out.failed();
        return fine;
      });
  text.clear();
  if (compound) appendJcampLinkEnd(text);
  out.write(text);
  return fine && !out.failed();
}

}  // namespace specrange
