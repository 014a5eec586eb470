#pragma once

#include <functional>
#include <string>
#include <vector>

#include "plot/bin_layout.h"

namespace specrange::plot {

// Axis ticks at round values: steps of 1, 2 or 5 times a power of ten, every tick a whole
// multiple of the step, labelled with just the decimals the step needs.
struct Tick {
  double value = 0;
  std::string label;
};

struct TickStep {
  int mantissa = 1;  // 1, 2 or 5
  int exponent = 0;  // the step is mantissa x 10^exponent
  double size() const;
};

// The finest step that puts at most maximumCount ticks within the span (ends included), or, in
// the rare span where that step would leave no tick at all, the one before it.
TickStep niceStep(AxisSpan span, int maximumCount);
// The next coarser step: 1 -> 2 -> 5 -> 10.
TickStep coarser(TickStep step);

// The multiples of the step within the span, labelled in fixed point with the decimals the
// step needs, or all in exponent form when that would be long (a tick of a million or more, or
// a step below 10^-5).
std::vector<Tick> ticksWithin(AxisSpan span, TickStep step);

// The ticks of the finest step (from at most maximumCount) that `fit` accepts, coarser and
// coarser; where no coarser step has a tick within the span any more, the first tick alone.
std::vector<Tick> ticksThatFit(AxisSpan span, int maximumCount,
                               const std::function<bool(const std::vector<Tick>&)>& fit);

// Ticks for a log axis, whose span is in decades (log10 of the value): each tick's value is in
// decades too, its label the value itself. At the powers of ten, every one or every few so
// that at most maximumCount fit, with 2 and 5 times each power between where all three fit;
// where the span holds fewer than two powers, at round values as a linear axis has them.
std::vector<Tick> logTicks(AxisSpan decades, int maximumCount);

// The span with each end moved out onto the nearest multiple of the step where that lies
// within `fraction` of the span's width.
AxisSpan snappedToTicks(AxisSpan span, TickStep step, double fraction);

// The span widened by a fraction of its width at either end, so that a line at an extreme does
// not run along the frame.
AxisSpan padded(AxisSpan span, double fraction);

}  // namespace specrange::plot
