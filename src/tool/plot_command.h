#pragma once

#include <memory>

#include "tool/command.h"

namespace specrange {

// `spectra plot`: the chosen spectra reduced to their per-column envelopes as they are read,
// then drawn as a text chart on standard output or as an SVG, PNG or PDF file.
std::unique_ptr<Command> makePlotCommand();

}  // namespace specrange
