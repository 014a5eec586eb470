#include "tool/jcamp_export.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "tool/ordered_work.h"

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
