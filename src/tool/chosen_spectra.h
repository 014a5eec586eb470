#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
    std::size_t run = 0;
    while (run + 1 < starts_.size() && starts_[run + 1] <= drawn) ++run;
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

}  // namespace specrange
