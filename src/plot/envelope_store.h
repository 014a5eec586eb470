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
// of a thousand spectra takes no more memory than one of ten. The file is written and read in
// blocks of many spectra, since a spectrum of a few points is far smaller than a system call is
// worth.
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
  // temporary file cannot be written or read. Fastest in ascending order.
  bool read(int index, std::vector<ColumnEnvelope>& bins, std::string& error) const;

 private:
  bool openTemporaryFile(std::string& error);
  bool flush(std::string& error) const;

  static constexpr std::size_t blockBytes = std::size_t{1} << 16;

  int binsPerSpectrum_;
  std::size_t memoryBudget_;
  std::string folder_;
  int count_ = 0;
  int inMemory_ = 0;
  std::vector<ColumnEnvelope> memory_;
  int file_ = -1;
  // Spectra appended and not yet in the file, and the block of the file read last (spectra
  // counted from the first one in the file).
  mutable std::vector<ColumnEnvelope> pending_;
  mutable std::vector<ColumnEnvelope> readBlock_;
  mutable int readFirst_ = 0;
  mutable int readCount_ = 0;
  mutable int inFile_ = 0;
};

}  // namespace specrange::plot
