#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "data/spectrum_reader.h"
#include "tool/any_source.h"
#include "tool/chosen_spectra.h"
#include "tool/command.h"
#include "tool/output_file.h"

namespace specrange {

// What the processing commands share: the file read as the report reads it, the spectra that
// --spectra chooses, each one read into double precision on a worker, and a layout-2 spectrum
// file of the results written in order (the source's titles, every value rounded once to
// single precision) to standard output or atomically to -o.
//
// The workers hold a few copies of a spectrum each, so their number follows the spectrum's
// length to keep the whole run within a fixed budget of memory; a spectrum longer than
// `largestHeldSpectrum` is not held at all (the local operations stream it instead).

// The options every processing command takes.
struct PassOptions {
  std::string spectra;
  std::string output;
  bool allowShort = false;
  std::vector<std::string> files;
  SourceChoice source;  // --input-format, --block

  // Declares --spectra, -o, --allow-short, the source's options and the file.
  void describe(CommandDescription& description);
};

// The grid of the spectra written.
struct OutputGrid {
  std::int64_t points = 0;
  float start = 0;
  float increment = 0;
};

// Turns one spectrum (its number in the file from 0, its values) into the values written, or
// says why it cannot ("" when it could).
using SpectrumTransform = std::function<std::string(
    std::int64_t spectrum, std::span<const double> values, std::vector<double>& result)>;

class SpectrumPass {
 public:
  // The stretch in which streamed spectra are read and written.
  static constexpr std::int64_t stretchPoints = 1 << 16;

  static constexpr std::int64_t largestHeldSpectrum = 1 << 20;

  // Opens the file and checks it holds spectra and that --spectra fits; false after saying why.
  bool open(const PassOptions& options);

  const SpectrumReader& reader() const { return reader_; }
  const SpectrumLayout& layout() const { return reader_.layout(); }
  const ChosenSpectra& chosen() const { return *chosen_; }
  const std::string& fileName() const { return fileName_; }
  // Another file this pass's output depends on (an operand): -o may not name it either.
  void alsoReads(const SpectrumPass& other) {
    inputs_.insert(inputs_.end(), other.inputs_.begin(), other.inputs_.end());
  }
  OutputGrid sourceGrid() const;

  // Says, and gives false, when the spectra are too long to hold for `command`.
  bool heldSpectraFit(std::string_view command) const;

  // What a worker holds per point of a spectrum: its copies in single and double precision, in
  // and out, and its text, twice over for the texts waiting to be written. An operation with
  // working space of its own adds that.
  static constexpr std::int64_t heldBytesPerPoint = 4 + 8 + 8 + 2 * 16;

  // Workers for spectra of `points` values, each holding `bytesPerPoint` for each, within the
  // memory budget.
  int workersFor(std::int64_t points, std::int64_t bytesPerPoint = heldBytesPerPoint) const;

  // Spectrum `spectrum` (from 0) of the file into values, in double precision.
  void read(std::int64_t spectrum, std::vector<float>& scratch, std::vector<double>& values) const;

  // Every chosen spectrum through transform into a spectrum file of `grid`; the exit status.
  int writeSpectra(const std::string& output, const OutputGrid& grid,
                   const SpectrumTransform& transform,
                   std::int64_t bytesPerPoint = heldBytesPerPoint) const;

  // The same for spectra too long to hold, one after the other on this thread: produce computes
  // spectrum `spectrum` (from 0) a stretch at a time, handing the stretches in order to write
  // (false once the output failed), and returns "" or why it stopped.
  using StretchWriter = std::function<bool(std::span<const double> values)>;
  using StretchProducer =
      std::function<std::string(std::int64_t spectrum, const StretchWriter& write)>;
  int streamSpectra(const std::string& output, const OutputGrid& grid,
                    const StretchProducer& produce) const;

  // Values [first, first + count) of spectrum `spectrum` into values, in double precision.
  void readStretch(std::int64_t spectrum, std::int64_t first, std::int64_t count,
                   std::vector<float>& scratch, std::vector<double>& values) const;

  // Reports "spectrum N: TEXT" against the file.
  void reportSpectrumProblem(std::int64_t spectrum, std::string_view text) const;

 private:
  // The titles of the chosen spectra, or why one cannot be written ("").
  std::string titlesObstacle() const;
  // SWL, INC and the chosen spectra's titles, then the output finished; the exit status.
  int finishSpectrumFile(OutputFile& out, const OutputGrid& grid) const;
  // What a spectrum file of these spectra on the grid cannot hold, or an output that cannot be
  // opened, said on standard error (false); otherwise out is open.
  bool startSpectrumFile(const std::string& output, const OutputGrid& grid, OutputFile& out) const;

  SpectrumReader reader_;
  std::optional<ChosenSpectra> chosen_;
  std::string fileName_;
  std::vector<std::string> inputs_;  // every file read, which -o may not name
};

// "point K is nan; ..." for the first value that is not
// finite (K from 1, counted from `firstPoint` for a stretch of a spectrum), or "".
std::string nonFiniteProblem(std::span<const double> values, std::int64_t firstPoint = 0);

// Parses a whole number or decimal option; false after saying why.
bool parseNumberOption(std::string_view option, const std::string& text, double& value);
// Parses a whole number from lowest to highest; false after saying why (what is not a whole
// number, or which range one lies outside).
bool parseCountOption(std::string_view option, const std::string& text, int& value, int lowest = 0,
                      int highest = std::numeric_limits<int>::max());
bool parseCountOption(std::string_view option, const std::string& text, std::int64_t& value,
                      std::int64_t lowest, std::int64_t highest);

}  // namespace specrange
