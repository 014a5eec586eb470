#include "tool/netcdf_export.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "tool/ordered_work.h"

namespace specrange {
namespace {

// Values per unit of work, as for the text formats.
constexpr std::int64_t valuesPerUnit = 65536;
constexpr std::int64_t titlesPerWrite = 4096;

// The values arrive in file order and leave as the writer's pieces, each one chunk: a part of
// one spectrum, or whole short spectra.
class PieceWriter {
 public:
  PieceWriter(NetcdfWriter& writer, std::int64_t points)
      : writer_(writer), points_(points),
        piece_(writer.chunkSpectra() > 1 ? writer.chunkSpectra() * points : writer.chunkPoints()) {
    buffer_.reserve(static_cast<std::size_t>(piece_));
  }

  std::string take(const float* values, std::int64_t count) {
    while (count > 0) {
      const auto held = static_cast<std::int64_t>(buffer_.size());
      std::int64_t room = piece_ - held;
      // A part of a spectrum never runs into the next one.
      if (writer_.chunkSpectra() == 1) room = std::min(room, points_ - (next_ + held) % points_);
      const std::int64_t taken = std::min(room, count);
      buffer_.insert(buffer_.end(), values, values + taken);
      values += taken;
      count -= taken;
      if (taken == room) {
        if (std::string problem = flush(); !problem.empty()) return problem;
      }
    }
    return {};
  }

  std::string flush() {
    if (buffer_.empty()) return {};
    const auto length = static_cast<std::int64_t>(buffer_.size());
    std::string problem = writer_.writeValues(next_, buffer_.data(), length);
    next_ += length;
    buffer_.clear();
    return problem;
  }

 private:
  NetcdfWriter& writer_;
  std::int64_t points_;
  std::int64_t piece_;
  std::int64_t next_ = 0;  // the first value in the buffer
  std::vector<float> buffer_;
};

std::string writeWavelengths(const SpectrumReader& reader, NetcdfWriter& writer) {
  const std::int64_t points = reader.layout().points();
  std::vector<float> wavelengths;
  for (std::int64_t first = 0; first < points; first += writer.chunkPoints()) {
    const std::int64_t count = std::min(writer.chunkPoints(), points - first);
    wavelengths.resize(static_cast<std::size_t>(count));
    for (std::int64_t k = 0; k < count; ++k) {
      wavelengths[static_cast<std::size_t>(k)] =
          reader.wavelength(static_cast<std::int32_t>(first + k));
    }
    if (std::string problem = writer.writeWavelengths(first, wavelengths.data(), count);
        !problem.empty()) {
      return problem;
    }
  }
  return {};
}

std::string writeTitles(const SpectrumLayout& layout, NetcdfWriter& writer) {
  for (std::int64_t first = 0; first < layout.spectra(); first += titlesPerWrite) {
    const std::int64_t count = std::min<std::int64_t>(titlesPerWrite, layout.spectra() - first);
    std::vector<std::string> titles;
    titles.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = first; i < first + count; ++i) titles.emplace_back(layout.title(i));
    if (std::string problem = writer.writeTitles(first, titles); !problem.empty()) return problem;
  }
  return {};
}

std::string writeValues(const SpectrumReader& reader, NetcdfWriter& writer, int threads) {
  const SpectrumLayout& layout = reader.layout();
  const std::int64_t count = layout.valueCount;
  if (count == 0) return {};
  const std::int64_t units = (count + valuesPerUnit - 1) / valuesPerUnit;
  const int workers =
      static_cast<int>(std::clamp<std::int64_t>(threads, 1, std::max<std::int64_t>(units, 1)));
  std::vector<std::unique_ptr<ValueCursor>> cursors(static_cast<std::size_t>(workers));
  PieceWriter pieces(writer, layout.points());
  std::string problem;
  // A unit's text holds its values' bytes.
  runOrdered(
      units, workers,
      [&](int worker, std::int64_t unit, std::string& text) {
        std::unique_ptr<ValueCursor>& cursor = cursors[static_cast<std::size_t>(worker)];
        const std::int64_t first = unit * valuesPerUnit;
        const std::int64_t length = std::min(valuesPerUnit, count - first);
        if (cursor == nullptr) {
          cursor = std::make_unique<ValueCursor>(reader.valuesFrom(first));
        } else {
          reader.moveTo(*cursor, first);
        }
        text.resize(static_cast<std::size_t>(length) * sizeof(float));
        std::vector<float> values(static_cast<std::size_t>(length));
        cursor->read(values.data(), length);
        std::memcpy(text.data(), values.data(), text.size());
      },
      [&](std::string& text) {
        std::vector<float> values(text.size() / sizeof(float));
        std::memcpy(values.data(), text.data(), values.size() * sizeof(float));
        problem = pieces.take(values.data(), static_cast<std::int64_t>(values.size()));
        return problem.empty();
      });
  if (problem.empty()) problem = pieces.flush();
  return problem;
}

}  // namespace

std::string writeNetcdfExport(const SpectrumReader& reader, const NetcdfDescription& description,
                              const std::string& path, int threads) {
  NetcdfWriter writer;
  std::string problem = writer.create(path, description);
  if (problem.empty()) problem = writeWavelengths(reader, writer);
  if (problem.empty()) problem = writeTitles(reader.layout(), writer);
  if (problem.empty()) problem = writeValues(reader, writer, threads);
  if (problem.empty()) problem = writer.finish();
  return problem;
}

}  // namespace specrange
