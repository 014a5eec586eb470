#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "plot/envelope_reduction.h"

namespace specrange::plot {

// The reduced spectra of a chart, each with the same number of bins, kept from the reading to
// the drawing (the value axis is known only when the last spectrum has been read). The first
// ones stay in memory up to a budget; the rest go to an unnamed temporary file, so that a chart
// of a thousand spectra takes no more memory than one of ten.
class EnvelopeStore {
 public:
  static constexpr std::size_t defaultMemoryBudget = std::size_t{1} << 20;

  // The temporary file is made in `folder`, or in TMPDIR, or in /tmp.
  explicit EnvelopeStore(int binsPerSpectrum, std::size_t memoryBudget = defaultMemoryBudget,
                         std::string folder = {});
  ~EnvelopeStore();
  EnvelopeStore(const EnvelopeStore&) = delete;
  EnvelopeStore& operator=(const EnvelopeStore&) = delete;

  // False, with the reason in `error`, when the temporary file cannot be made or written.
  bool append(std::span<const ColumnEnvelope> bins, std::string& error);
  int count() const { return count_; }
  int binsPerSpectrum() const { return binsPerSpectrum_; }
  // Spectrum `index` (0 <= index < count) into `bins`; false with the reason when the
  // temporary file cannot be read.
  bool read(int index, std::vector<ColumnEnvelope>& bins, std::string& error) const;

 private:
  bool openTemporaryFile(std::string& error);

  int binsPerSpectrum_;
  std::size_t memoryBudget_;
  std::string folder_;
  int count_ = 0;
  int inMemory_ = 0;
  std::vector<ColumnEnvelope> memory_;
  int file_ = -1;
};

}  // namespace specrange::plot
