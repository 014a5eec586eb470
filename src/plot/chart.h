#pragma once

#include <memory>
#include <string>
#include <vector>

#include "plot/bin_layout.h"
#include "plot/envelope_reduction.h"
#include "plot/envelope_store.h"

namespace specrange::plot {

// What both drawings are made from: the reduced spectra, their titles and the axes. Texts are
// the file's bytes; each drawing makes them showable in its own way.
struct Chart {
  std::string heading;  // the file name, or the title the user gave
  std::string wavelengthLabel = "Wavelength";
  std::string valueLabel = "Value";
  BinLayout layout;                 // the wavelength axis and the bins on it
  ValueExtent values;               // over every finite value drawn
  std::vector<std::string> titles;  // one per stored spectrum, in drawing order
  std::unique_ptr<EnvelopeStore> envelopes;
};

// The value axis that just holds the values (a single value widened around it; 0 to 1 when
// there is no finite value to show).
AxisSpan valueSpan(const ValueExtent& values);

// Gathers a chart spectrum by spectrum: each is reduced by a reducer of its own (so spectra can
// be reduced side by side) and then stored, in drawing order.
class ChartBuilder {
 public:
  explicit ChartBuilder(BinLayout layout,
                        std::size_t memoryBudget = EnvelopeStore::defaultMemoryBudget);

  const BinLayout& layout() const { return chart_.layout; }
  EnvelopeReducer reducer() const { return EnvelopeReducer(chart_.layout); }
  // A reduced spectrum's bins; false, with the reason, when they cannot be kept.
  bool store(std::span<const ColumnEnvelope> bins, std::string title, std::string& error);

  Chart& chart() { return chart_; }

 private:
  Chart chart_;
};

}  // namespace specrange::plot
