#include "plot/chart.h"

namespace specrange::plot {

AxisSpan valueSpan(const ValueExtent& values) {
  if (!values.any) return {0, 1};
  return widenedIfDegenerate({values.low, values.high});
}

ChartBuilder::ChartBuilder(BinLayout layout, std::size_t memoryBudget) {
  chart_.layout = std::move(layout);
  chart_.envelopes = std::make_unique<EnvelopeStore>(chart_.layout.binCount(), memoryBudget);
}

bool ChartBuilder::store(std::span<const ColumnEnvelope> bins, std::string_view title,
                         std::string& error) {
  if (!chart_.envelopes->append(bins, error)) return false;
  chart_.values.include(bins);
  chart_.titles.add(title);
  return true;
}

}  // namespace specrange::plot
