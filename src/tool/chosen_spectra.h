#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/spectrum_reader.h"
#include "plot/plot_options.h"

namespace specrange {

// Which spectrum the n-th chosen one is (0-based), through the runs of --spectra; without
// them, every spectrum of the file.
class ChosenSpectra {
 public:
  ChosenSpectra(const std::optional<std::vector<plot::NumberRun>>& runs, std::int64_t spectra) {
    if (!runs) {
      runs_.push_back({1, spectra});
    } else {
      runs_ = *runs;
    }
    for (const plot::NumberRun& run : runs_) {
      starts_.push_back(count_);
      count_ += run.last - run.first + 1;
    }
  }
  std::int64_t count() const { return count_; }
  std::int64_t largest() const { return runs_.back().last; }
  std::int64_t spectrum(std::int64_t drawn) const {
    // The last run that starts at or before `drawn`: a list of single numbers is many runs.
    const auto run = static_cast<std::size_t>(
        std::upper_bound(starts_.begin() + 1, starts_.end(), drawn) - starts_.begin() - 1);
    return runs_[run].first - 1 + (drawn - starts_[run]);
  }
  // Where spectrum `spectrum` (0-based) is first drawn, or count() where it is not chosen.
  std::int64_t firstDrawn(std::int64_t spectrum) const {
    for (std::size_t run = 0; run < runs_.size(); ++run) {
      if (spectrum + 1 >= runs_[run].first && spectrum + 1 <= runs_[run].last) {
        return starts_[run] + (spectrum + 1 - runs_[run].first);
      }
    }
    return count_;
  }

 private:
  std::vector<plot::NumberRun> runs_;
  std::vector<std::int64_t> starts_;
  std::int64_t count_ = 0;
};

// Parses --spectra (empty: every spectrum) and checks it against the file's N; false after
// saying why on standard error.
bool chooseSpectra(const std::string& list, std::int64_t spectra, const std::string& fileName,
                   std::optional<ChosenSpectra>& chosen);

// The part of a file a command writes: the chosen spectra in the file's order, and of each the
// points [firstPoint, firstPoint + points) whose wavelengths lie within --range (the grid is
// even, so they are one run). Spectra and points keep the file's numbers wherever they are
// shown, and each point its wavelength in the file.
struct SpectrumSelection {
  ChosenSpectra spectra;
  std::int64_t filePoints = 0;  // M of the file
  std::int64_t firstPoint = 0;
  std::int64_t points = 0;

  // Every spectrum and point of the file.
  static SpectrumSelection everything(const SpectrumLayout& layout);

  std::int64_t count() const { return spectra.count(); }
  std::int64_t spectrum(std::int64_t chosen) const { return spectra.spectrum(chosen); }
  bool wholeFile(const SpectrumLayout& layout) const {
    return count() == layout.spectra() && points == filePoints;
  }
  // Where point k of the chosen spectrum `chosen` is among the file's values.
  std::int64_t valueIndex(std::int64_t chosen, std::int64_t k) const {
    return spectrum(chosen) * filePoints + firstPoint + k;
  }
  // The file's point of the selection's point k.
  std::int32_t filePoint(std::int64_t k) const { return static_cast<std::int32_t>(firstPoint + k); }
  // The header of what is written: N and M of the selection, SWL and EWL its first and last
  // wavelengths; the file's own, every bit, where the whole file is taken.
  SpectrumHeader header(const SpectrumReader& reader) const;
};

// A request's selection, or the whole file where it has none.
SpectrumSelection selectionOf(const SpectrumReader& reader,
                              const std::optional<SpectrumSelection>& selection);

// Parses --spectra and --range (either empty: all of them) against the file; false after
// saying why on standard error.
bool selectSpectra(const std::string& list, const std::string& range, const SpectrumReader& reader,
                   const std::string& fileName, std::optional<SpectrumSelection>& selection);

}  // namespace specrange
