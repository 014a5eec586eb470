/*
 * Turns column envelopes into one vertical stretch per column in a single left-to-right pass. A
 * filled column first adds its own extremes; when it joins left, the straight link from the last
 * filled column is added to the columns it crosses, so a column already visited can still grow.
 * Columns that no line reaches keep inked false.
 */
#include "plot/ink_spans.h"

#include <algorithm>

namespace specrange::plot {

namespace {

void include(InkSpan& span, double low, double high) {
  if (low > high) std::swap(low, high);
  span.top = span.inked ? std::min(span.top, low) : low;
  span.bottom = span.inked ? std::max(span.bottom, high) : high;
  span.inked = true;
}

}  // namespace

std::vector<InkSpan> inkSpans(std::span<const ColumnEnvelope> columns,
                              const std::function<double(float)>& heightOf) {
  std::vector<InkSpan> spans(columns.size());
  std::ptrdiff_t previous = -1;
  for (std::ptrdiff_t index = 0; index < static_cast<std::ptrdiff_t>(columns.size()); ++index) {
    const ColumnEnvelope& column = columns[static_cast<std::size_t>(index)];
    if (!column.filled) continue;
    include(spans[static_cast<std::size_t>(index)], heightOf(column.low), heightOf(column.high));
    if (column.joinsLeft && previous >= 0) {
      // The link runs between the centres of the two columns; each column it crosses takes
      // the heights where it enters and leaves that column.
      const double from = heightOf(columns[static_cast<std::size_t>(previous)].right);
      const double to = heightOf(column.left);
      const auto length = static_cast<double>(index - previous);
      // From column 2 at height 10 to column 4 at height 30, length is 2: column 2 takes 10 to 15,
      // column 3 takes 15 to 25 and column 4 takes 25 to 30. The clamps end the line at the two
      // centres.
      for (std::ptrdiff_t crossed = previous; crossed <= index; ++crossed) {
        const double enter = std::max(0.0, static_cast<double>(crossed - previous) - 0.5);
        const double leave = std::min(length, static_cast<double>(crossed - previous) + 0.5);
        include(spans[static_cast<std::size_t>(crossed)], from + (to - from) * enter / length,
                from + (to - from) * leave / length);
      }
    }
    previous = index;
  }
  return spans;
}

}  // namespace specrange::plot
