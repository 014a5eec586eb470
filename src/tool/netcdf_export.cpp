/*
 * Writes the chosen spectra to a netCDF file in a fixed order: wavelengths, titles, then the
 * values chunk by chunk. Each step returns an empty string or a problem text, and the first
 * problem ends the export. Wavelengths and titles are written on the calling thread in pieces of
 * bounded size. The values go through runOrdered, whose workers read and compress while the
 * calling thread alone uses the writer.
 */
#include "tool/netcdf_export.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "tool/ordered_work.h"

namespace specrange {
namespace {

// Bounds the title strings built at one time: 10000 titles go out as 4096, 4096 and 1808.
constexpr std::int64_t titlesPerWrite = 4096;
// What the chunks being read and compressed take together, however many processors there are:
// each worker holds a chunk, its shuffled copy and its compressed text, and as many compressed
// texts again wait to be written.
constexpr std::int64_t chunkBudget = std::int64_t{16} << 20;

std::string writeWavelengths(const SpectrumReader& reader, const SpectrumSelection& selection,
                             NetcdfWriter& writer) {
  const std::int64_t points = selection.points;
  std::vector<float> wavelengths;
  // One chunk's width per write, the last one shorter. The loop advances by this amount, so it
  // must be positive.
  const std::int64_t piece = writer.chunkShape().points;
  for (std::int64_t first = 0; first < points; first += piece) {
    const std::int64_t count = std::min(piece, points - first);
    wavelengths.resize(static_cast<std::size_t>(count));
    for (std::int64_t k = 0; k < count; ++k) {
      wavelengths[static_cast<std::size_t>(k)] = reader.wavelength(selection.filePoint(first + k));
    }
    if (std::string problem = writer.writeWavelengths(first, wavelengths.data(), count);
        !problem.empty()) {
      return problem;
    }
  }
  return {};
}

std::string writeTitles(const SpectrumLayout& layout, const SpectrumSelection& selection,
                        NetcdfWriter& writer) {
  for (std::int64_t first = 0; first < selection.count(); first += titlesPerWrite) {
    const std::int64_t count = std::min<std::int64_t>(titlesPerWrite, selection.count() - first);
    std::vector<std::string> titles;
    titles.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = first; i < first + count; ++i) {
      titles.emplace_back(layout.title(selection.spectrum(i)));
    }
    if (std::string problem = writer.writeTitles(first, titles); !problem.empty()) return problem;
  }
  return {};
}

// One unit of work per chunk: the workers read and compress chunks side by side, and the
// chunks are written in order as they come.
std::string writeValues(const SpectrumReader& reader, const SpectrumSelection& selection,
                        NetcdfWriter& writer, int threads) {
  const std::int64_t spectra = selection.count();
  const std::int64_t points = selection.points;
  // With nothing to write there are no units, and the clamp below would get an upper bound under
  // its lower one.
  if (spectra * points == 0) return {};
  const ChunkShape shape = writer.chunkShape();
  // Both divisions round up, so partly filled chunks at the edges count too. With 2500 points and
  // chunks 1000 wide, across is 3, and unit 4 is the second chunk of the second row, starting at
  // point 1000.
  const std::int64_t across = (points + shape.points - 1) / shape.points;  // chunks per row
  const std::int64_t rows = (spectra + shape.spectra - 1) / shape.spectra;
  const std::int64_t units = rows * across;
  // The factor 4 stands for the chunk, its shuffled copy, its compressed text and one more text
  // waiting. A chunk of 256 x 1024 floats is 1 MiB, so a worker counts as 4 MiB and the budget
  // admits four.
  const std::int64_t perWorker = 4 * shape.spectra * shape.points * std::int64_t{sizeof(float)};
  const int workers = static_cast<int>(
      std::clamp<std::int64_t>(std::min<std::int64_t>(threads, chunkBudget / perWorker), 1, units));
  // Cursors and chunk buffers are indexed by worker number, so no two threads share one and they
  // need no lock.
  std::vector<std::unique_ptr<ValueCursor>> cursors(static_cast<std::size_t>(workers));
  std::vector<std::vector<float>> chunks(static_cast<std::size_t>(workers));
  // Changed only in the write callback, which runs in unit order, so its value is the number of
  // the unit being written.
  std::int64_t written = 0;
  std::string problem;
  // A chunk is work enough for a hand-over: one per batch.
  runOrdered(
      {units, workers, 1},
      [&](int worker, std::int64_t unit, std::string& text) {
        const std::int64_t firstSpectrum = unit / across * shape.spectra;
        const std::int64_t firstPoint = unit % across * shape.points;
        const std::int64_t width = std::min(shape.points, points - firstPoint);
        const std::int64_t height = std::min(shape.spectra, spectra - firstSpectrum);
        std::vector<float>& chunk = chunks[static_cast<std::size_t>(worker)];
        // Past the file's edge a chunk is zeros, as the fill would be.
        chunk.assign(static_cast<std::size_t>(shape.spectra * shape.points), 0.0f);
        std::unique_ptr<ValueCursor>& cursor = cursors[static_cast<std::size_t>(worker)];
        for (std::int64_t row = 0; row < height; ++row) {
          const std::int64_t first = selection.valueIndex(firstSpectrum + row, firstPoint);
          // Made at the worker's first row and moved from then on, so a worker keeps one cursor
          // for all its chunks.
          if (cursor == nullptr) {
            cursor = std::make_unique<ValueCursor>(reader.valuesFrom(first));
          } else {
            reader.moveTo(*cursor, first);
          }
          // Rows lie a full chunk width apart even where fewer points are read, so the rest of an
          // edge row keeps its zeros.
          cursor->read(chunk.data() + row * shape.points, width);
        }
        compressChunk(chunk, text);
      },
      [&](std::string& text) {
        const std::int64_t unit = written++;
        problem =
            writer.writeChunk(unit / across * shape.spectra, unit % across * shape.points, text);
        // Returning false stops the remaining work, so the first problem is not overwritten by a
        // later chunk.
        return problem.empty();
      });
  return problem;
}

}  // namespace

std::string writeNetcdfExport(const SpectrumReader& reader, const NetcdfDescription& description,
                              const std::string& path, int threads,
                              const std::optional<SpectrumSelection>& chosen) {
  const SpectrumSelection selection = selectionOf(reader, chosen);
  NetcdfWriter writer;
  std::string problem = writer.create(path, description);
  if (problem.empty()) problem = writeWavelengths(reader, selection, writer);
  if (problem.empty()) problem = writeTitles(reader.layout(), selection, writer);
  if (problem.empty()) problem = writeValues(reader, selection, writer, threads);
  // Reached only when every earlier step succeeded.
  if (problem.empty()) problem = writer.finish();
  return problem;
}

}  // namespace specrange
