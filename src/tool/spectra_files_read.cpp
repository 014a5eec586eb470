/*
 * Brings a file of spectra, whichever reader it needs, into one LoadedSpectra. loadSpectra clears
 * the result, settles the format from the request or from the file's first bytes, and hands a
 * spectrum file to loadSpectrumFile, a JCAMP-DX file to loadJcamp, and other formats to their row
 * in tableReaders. The JCAMP-DX and table paths meet in takeTable, which keeps the chosen spectra
 * and decides whether the x values form an even grid. Problems come back as a FileProblem: a
 * system error number for a failed open or read, zero with a message for bad content. The only
 * shared state is the mutex behind netcdfLock.
 */
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "data/source_file.h"
#include "formats/cgats_reader.h"
#include "formats/jcamp_reader.h"
#include "formats/netcdf_reader.h"
#include "formats/source_format.h"
#include "scan/spectrum_layout.h"
#include "tool/jcamp_import.h"
#include "tool/messages.h"
#include "tool/spectra_files.h"
#include "tool/spectrum_import.h"
#include "tool/text_fields.h"

namespace specrange {
namespace {

// The readers of whole tables, by the name --from gives them. A reader of another format joins
// with one row here: bytes in (or a path, for a library that opens the file itself), a
// SpectrumTable or the first problem out.
using BytesReader = ImportProblem (*)(std::string_view bytes, SpectrumTable& table);
using PathReader = ImportProblem (*)(const std::string& path, SpectrumTable& table);
// A row sets one of the two function pointers and leaves the other null. loadSpectra tests
// fromPath first and otherwise calls fromBytes without a check, so a row with neither would crash.
// Every path reader runs under netcdfLock.
struct TableReader {
  std::string_view name;
  BytesReader fromBytes = nullptr;
  PathReader fromPath = nullptr;
};
// (Each through a lambda, so that a reader's options beyond these two keep their defaults.)
constexpr std::array tableReaders{
    TableReader{"csv", [](std::string_view bytes,
                          SpectrumTable& table) { return readCsvSpectra(bytes, table); }},
    TableReader{"cgats", [](std::string_view bytes,
                            SpectrumTable& table) { return readCgatsSpectra(bytes, table); }},
    TableReader{"netcdf", nullptr,
                [](const std::string& path, SpectrumTable& table) {
                  return readNetcdfSpectra(path, table);
                }},
};
// The spectrum file and JCAMP-DX have readers of their own below (the one walks the file's
// values with cursors, the other chooses among blocks).
constexpr std::string_view spectrumName = "spectrum";
constexpr std::string_view jcampName = "jcamp";

std::string located(std::string_view name, std::int64_t line) {
  return line > 0 ? std::string(name) + ":" + std::to_string(line) : std::string(name);
}

FileProblem systemProblem(std::string_view name, int error) {
  return {error, std::string(name) + ": " + errorText(error)};
}

FileProblem formatProblem(std::string_view name, std::string_view text) {
  return {0, std::string(name) + ": " + std::string(text)};
}

// The ending must be given in lower case, since only the path's tail is folded. Setting bit 0x20
// turns 'C' (0x43) into 'c' (0x63) and leaves '.' (0x2E) and the lower-case letters as they are.
bool endsWith(std::string_view path, std::string_view ending) {
  if (path.size() < ending.size()) return false;
  std::string tail(path.substr(path.size() - ending.size()));
  std::transform(tail.begin(), tail.end(), tail.begin(),
                 [](unsigned char c) { return static_cast<char>(c | 0x20); });
  return tail == ending;
}

// What the first bytes say; a file that looks like none of the tables is a spectrum file unless
// its name says CSV (whose reader then says what is wrong with it).
std::string_view formatOf(const std::string& path, const SourceFile& file) {
  unsigned char head[4096];
  // A failed read can give a negative count, which is clamped to 0 below so that it never becomes
  // a huge size.
  const std::int64_t got = file.readAt(0, head, sizeof head);
  const SourceFormat detected = detectSourceFormat(
      std::string_view(reinterpret_cast<const char*>(head),
                       static_cast<std::size_t>(std::max<std::int64_t>(got, 0))));
  // An answer of csv is not taken at its word: the name has to confirm it, or the file goes to the
  // spectrum reader. Any other answer wins over the name, so a file called x.csv whose bytes say
  // CGATS is read as CGATS.
  if (detected != SourceFormat::csv) return sourceFormatName(detected);
  return endsWith(path, ".csv") || endsWith(path, ".tsv") ? std::string_view("csv") : spectrumName;
}

// The spectra to keep, 0-based: the request's, checked against the count, or all of them.
std::string chooseSpectra(const LoadRequest& request, std::int64_t count,
                          std::vector<std::int64_t>& chosen) {
  // `chosen` must arrive empty, because the request's numbers are appended to it. They keep the
  // order asked for: {3, 1} in a file of three spectra gives {2, 0}. The returned text is empty on
  // success.
  if (request.spectra.empty()) {
    chosen.resize(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) chosen[static_cast<std::size_t>(i)] = i;
    return {};
  }
  for (const std::int64_t number : request.spectra) {
    if (number < 1 || number > count) {
      return "spectrum " + std::to_string(number) + ": the file holds " + std::to_string(count) +
             (count == 1 ? " spectrum" : " spectra");
    }
    chosen.push_back(number - 1);
  }
  return {};
}

// The points are computed from start and increment, not copied from the source, so they match bit
// for bit what a spectrum file with this grid gives. Three points call endWavelength with 1, 2 and
// 3. The end passed in is replaced by the last point computed, and stands only when there are no
// points.
void fillGrid(LoadedSpectra& spectra, const EvenGrid& grid, std::size_t points) {
  spectra.grid = grid;
  spectra.wavelengths.resize(points);
  for (std::size_t k = 0; k < points; ++k) {
    spectra.wavelengths[k] =
        endWavelength(grid.start, static_cast<std::int32_t>(k + 1), grid.increment);
  }
  if (points > 0) spectra.grid->end = spectra.wavelengths.back();
}

FileProblem loadSpectrumFile(const std::string& path, const std::string& shown,
                             const LoadRequest& request, LoadedSpectra& spectra) {
  SpectrumReader reader;
  if (const int error = reader.open(path); error != 0) return systemProblem(shown, error);
  // The reader can open a file and still have met a read error on the way; testing it first keeps
  // a disk failure from being reported as a fault in the file's content.
  if (const int error = reader.file().readError(); error != 0) return systemProblem(shown, error);
  if (const std::string obstacle = spectraObstacle(reader, request.allowShort, "reads them so");
      !obstacle.empty()) {
    return formatProblem(shown, obstacle);
  }
  const SpectrumLayout& layout = reader.layout();
  std::vector<std::int64_t> chosen;
  if (const std::string problem = chooseSpectra(request, layout.spectra(), chosen);
      !problem.empty()) {
    return formatProblem(shown, problem);
  }
  const std::int64_t points = layout.points();
  if (request.values) spectra.values.resize(chosen.size() * static_cast<std::size_t>(points));
  // One cursor serves all the spectra while they are asked for in rising order. Going back needs a
  // new one: with 100 points and chosen {4, 0}, the second spectrum starts at value 0 while the
  // cursor already stands beyond 400.
  std::optional<ValueCursor> cursor;
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    spectra.titles.emplace_back(layout.title(chosen[i]));
    if (!request.values) continue;
    const std::int64_t first = chosen[i] * points;
    if (!cursor || cursor->index() > first) {
      cursor.emplace(reader.valuesFrom(first));
    } else {
      reader.moveTo(*cursor, first);
    }
    // Row i of the result starts at i * points, whatever the spectrum's place in the file, so
    // values stay in step with titles.
    cursor->read(spectra.values.data() + i * static_cast<std::size_t>(points), points);
  }
  // Reading the values reports nothing itself, so a failure during the loop shows up only here;
  // without this test a partly filled array would pass as good.
  if (const int error = reader.file().readError(); error != 0) return systemProblem(shown, error);
  const SpectrumHeader& header = layout.header;
  fillGrid(spectra, {header.startWavelength, header.increment, header.endWavelength},
           static_cast<std::size_t>(points));
  spectra.flag = header.flag;
  spectra.format = spectrumName;
  return {};
}

// The values of every block, as they are decoded.
class BlockCollector final : public JcampSink {
 public:
  struct Block {
    std::vector<double> x;  // a table of pairs' own
    std::vector<float> y;
  };
  // A block's values may arrive over several calls, so each run is appended to what the block
  // already holds.
  void values(std::size_t spectrum, const float* y, std::size_t count) override {
    std::vector<float>& values = block(spectrum).y;
    values.insert(values.end(), y, y + count);
  }
  void point(std::size_t spectrum, double x, float y) override {
    block(spectrum).x.push_back(x);
    block(spectrum).y.push_back(y);
  }
  // Grows the list on demand: asking for spectrum 2 of an empty collector makes blocks 0 to 2. A
  // block that received no values therefore reads as empty instead of out of range. The reference
  // holds only until a later call grows the list.
  Block& block(std::size_t spectrum) {
    if (spectrum >= blocks_.size()) blocks_.resize(spectrum + 1);
    return blocks_[spectrum];
  }

 private:
  std::vector<Block> blocks_;
};

// A table of pairs brings its own x values; for the others they are worked out from the first x
// and the step. Each is a product, not a running sum, so rounding does not build up: from 400 with
// a step of 5, point 3 is 400 + 3 * 5 = 415.
std::vector<double> xValuesOf(const JcampSpectrum& spectrum, const BlockCollector::Block& block) {
  if (spectrum.table == JcampTable::xyPairs) return block.x;
  std::vector<double> x;
  const double step = spectrum.increment();
  for (std::int64_t k = 0; k < spectrum.points; ++k) {
    x.push_back(spectrum.firstX + static_cast<double>(k) * step);
  }
  return x;
}

std::string gridText(const JcampSpectrum& spectrum) {
  std::string text = std::to_string(spectrum.points) + " points from ";
  appendNumber(text, static_cast<float>(spectrum.firstX));
  text += " to ";
  appendNumber(text, static_cast<float>(spectrum.lastX));
  return text;
}

FileProblem takeTable(SpectrumTable& table, const std::string& shown, const LoadRequest& request,
                      LoadedSpectra& spectra);

FileProblem loadJcamp(const std::string& shown, const SourceFile& file, const LoadRequest& request,
                      LoadedSpectra& spectra) {
  BlockCollector collector;
  SourceFileBytes bytes(file);
  // Every block is decoded into the collector, even when one block or only the titles are wanted;
  // the choice is made afterwards.
  const JcampContent content = readJcamp(bytes, &collector);
  if (const int error = file.readError(); error != 0) return systemProblem(shown, error);
  if (content.failed())
    return formatProblem(located(shown, content.problem.line), content.problem.text);
  const std::vector<JcampSpectrum>& blocks = content.spectra;
  std::vector<std::size_t> taken;
  // Blocks count from 1 in the request and from 0 here, so block 2 takes index 1.
  if (request.block > 0) {
    if (request.block > static_cast<std::int64_t>(blocks.size())) {
      return formatProblem(shown, "block " + std::to_string(request.block) + ": the file holds " +
                                      std::to_string(blocks.size()) +
                                      (blocks.size() == 1 ? " spectrum" : " spectra"));
    }
    taken.push_back(static_cast<std::size_t>(request.block - 1));
  } else {
    for (std::size_t k = 0; k < blocks.size(); ++k) taken.push_back(k);
  }
  SpectrumTable table;
  for (const std::size_t k : taken) {
    std::vector<double> x = xValuesOf(blocks[k], collector.block(k));
    // The first block taken sets the grid, and the others must equal it exactly, as doubles,
    // because the table has room for one set of x values. The message lists every block in the
    // file with its number, so that the user can pick one.
    if (k == taken.front()) {
      table.wavelengths = std::move(x);
    } else if (x != table.wavelengths) {
      std::string text = "the spectra lie on different grids (block K takes one):";
      for (std::size_t b = 0; b < blocks.size(); ++b) {
        text += (b == 0 ? " " : "; ") + std::to_string(b + 1) + " '" + blocks[b].title + "' " +
                gridText(blocks[b]);
      }
      return formatProblem(shown, text);
    }
    table.titles.push_back(blocks[k].title);
    const std::vector<float>& y = collector.block(k).y;
    table.values.insert(table.values.end(), y.begin(), y.end());
  }
  // The labels as the file states them: they become unit names only through the program's
  // unit vocabulary, which a reader of the table applies.
  if (!taken.empty()) {
    if (!blocks[taken.front()].xUnits.empty()) {
      table.metadata.emplace_back("XUNITS", blocks[taken.front()].xUnits);
    }
    if (!blocks[taken.front()].yUnits.empty()) {
      table.metadata.emplace_back("YUNITS", blocks[taken.front()].yUnits);
    }
  }
  // What import warns of, one line each, under one name.
  std::string warnings;
  for (const JcampNote& note : content.warnings) {
    warnings += (warnings.empty() ? "" : "\n") + located(shown, note.line) + ": " + note.text;
  }
  if (!warnings.empty()) table.metadata.emplace_back("warnings", warnings);
  // An even table states its grid as the import writes it: FIRSTX and the step.
  const bool even = !taken.empty() && blocks[taken.front()].table == JcampTable::evenX;
  // Stating the grid spares takeTable from having to find it in the x values. It is still only a
  // proposal, which statedGridFits checks point by point.
  if (even) {
    table.gridStated = true;
    table.statedStart = static_cast<float>(blocks[taken.front()].firstX);
    table.statedIncrement = static_cast<float>(blocks[taken.front()].increment());
  }
  LoadRequest rest = request;
  // The request's spectra are numbered among the blocks taken, not those in the file: once a block
  // has been chosen the table holds one spectrum, and only number 1 is valid.
  FileProblem problem = takeTable(table, shown, rest, spectra);
  spectra.format = jcampName;
  return problem;
}

// The grid a table states, where it gives every one of its x values bit for bit.
bool statedGridFits(const SpectrumTable& table) {
  // Both sides are compared as floats, the precision the result is kept in. A table without points
  // fits any stated grid.
  if (!table.gridStated) return false;
  for (std::size_t k = 0; k < table.wavelengths.size(); ++k) {
    if (endWavelength(table.statedStart, static_cast<std::int32_t>(k + 1), table.statedIncrement) !=
        static_cast<float>(table.wavelengths[k])) {
      return false;
    }
  }
  return true;
}

// Uses the table up: titles, units and metadata are moved out of it, so callers must not read them
// afterwards. It leaves the format name for the caller to set.
FileProblem takeTable(SpectrumTable& table, const std::string& shown, const LoadRequest& request,
                      LoadedSpectra& spectra) {
  const std::size_t points = table.wavelengths.size();
  std::vector<std::int64_t> chosen;
  if (const std::string problem =
          chooseSpectra(request, static_cast<std::int64_t>(table.titles.size()), chosen);
      !problem.empty()) {
    return formatProblem(shown, problem);
  }
  if (request.values) spectra.values.resize(chosen.size() * points);
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    spectra.titles.push_back(std::move(table.titles[static_cast<std::size_t>(chosen[i])]));
    if (!request.values) continue;
    // The table holds its values spectrum after spectrum, so with 31 points the spectrum at index
    // 2 starts at value 62.
    const auto from = table.values.begin() +
                      static_cast<std::ptrdiff_t>(static_cast<std::size_t>(chosen[i]) * points);
    std::copy(from, from + static_cast<std::ptrdiff_t>(points),
              spectra.values.begin() + static_cast<std::ptrdiff_t>(i * points));
  }
  // On an even grid the points are the spectrum file's, as the import writes it; else the
  // table's own x values.
  EvenGrid grid;
  // The stated grid is tried before gridOf, so that a source's own start and step are kept where
  // they reproduce its points. The 0 is a placeholder for the end, which fillGrid sets. Only the
  // last branch leaves spectra.grid empty, which marks the x values as uneven.
  if (statedGridFits(table)) {
    fillGrid(spectra, {table.statedStart, table.statedIncrement, 0}, points);
  } else if (points > 0 && gridOf(table.wavelengths, grid.start, grid.increment).text.empty()) {
    fillGrid(spectra, grid, points);
  } else {
    for (const double x : table.wavelengths) spectra.wavelengths.push_back(static_cast<float>(x));
  }
  spectra.xUnits = std::move(table.xUnits);
  spectra.yUnits = std::move(table.yUnits);
  spectra.metadata = std::move(table.metadata);
  return {};
}

}  // namespace

std::vector<std::string_view> readerNames() {
  std::vector<std::string_view> names{spectrumName, jcampName};
  for (const TableReader& reader : tableReaders) names.push_back(reader.name);
  return names;
}

std::mutex& netcdfLock() {
  // Built once, on first use, which C++ makes thread-safe for a local static. The mutex is not
  // recursive: a thread that holds it must not call loadSpectra or saveSpectra on a netCDF file,
  // since both lock it themselves.
  static std::mutex lock;
  return lock;
}

FileProblem readerFor(const std::string& path, const std::string& shownName, std::string& reader) {
  SourceFile file;
  if (const int error = file.open(path); error != 0) {
    return systemProblem(shownName.empty() ? path : shownName, error);
  }
  reader = formatOf(path, file);
  return {};
}

FileProblem loadSpectra(const std::string& path, const LoadRequest& request,
                        LoadedSpectra& spectra) {
  // Nothing from an earlier load survives. After a problem the result may be partly filled, so
  // callers have to look at the returned problem first.
  spectra = {};
  const std::string shown = request.shownName.empty() ? path : request.shownName;
  std::string_view format = request.format;
  if (!format.empty()) {
    const std::vector<std::string_view> names = readerNames();
    if (std::find(names.begin(), names.end(), format) == names.end()) {
      std::string text = "the format '" + request.format + "' has no reader (there are ";
      for (const std::string_view name : names) text += std::string(name) + ", ";
      // Drops the last ", ". The list has at least the two names readerNames starts with, so the
      // size cannot fall below zero.
      text.resize(text.size() - 2);
      return formatProblem(shown, text + ")");
    }
  }
  if (format == spectrumName) return loadSpectrumFile(path, shown, request, spectra);
  SourceFile file;
  if (const int error = file.open(path); error != 0) return systemProblem(shown, error);
  // Detection looks only at the head of the file. A spectrum file found this way is opened again
  // by path in loadSpectrumFile, which needs a SpectrumReader and not this SourceFile.
  if (format.empty()) format = formatOf(path, file);
  if (format == spectrumName) return loadSpectrumFile(path, shown, request, spectra);
  if (request.block != 0 && format != jcampName) {
    return formatProblem(shown, "block takes a spectrum of a JCAMP-DX file");
  }
  if (format == jcampName) return loadJcamp(shown, file, request, spectra);
  const TableReader* reader = nullptr;
  for (const TableReader& row : tableReaders) {
    if (row.name == format) reader = &row;
  }
  // Reached when detection names a format that has no row in tableReaders; a name given in the
  // request was checked against readerNames above.
  if (reader == nullptr) return formatProblem(shown, "no reader for " + std::string(format));
  SpectrumTable table;
  ImportProblem problem;
  if (reader->fromPath != nullptr) {
    // Held only while the library reads; takeTable works on the finished table after the lock is
    // released.
    const std::lock_guard<std::mutex> held(netcdfLock());
    problem = reader->fromPath(path, table);
  } else {
    std::string bytes(static_cast<std::size_t>(file.size()), '\0');
    const std::int64_t got =
        file.readAt(0, reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
    if (const int error = file.readError(); error != 0) return systemProblem(shown, error);
    // A file may give fewer bytes than its size promised; without the cut the parser would see the
    // zero bytes the buffer was filled with.
    bytes.resize(static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
    problem = reader->fromBytes(bytes, table);
  }
  if (!problem.text.empty()) return formatProblem(located(shown, problem.line), problem.text);
  FileProblem taken = takeTable(table, shown, request, spectra);
  spectra.format = reader->name;
  return taken;
}

}  // namespace specrange
