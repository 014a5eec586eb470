#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plot/chart.h"

namespace specrange::plot {

// The chart as an image for a terminal that shows pictures: the drawing of the PNG at the
// window's size in pixels, sent as Sixel or through the kitty graphics protocol. The bytes are
// escape sequences for the terminal, meant only for one.

enum class TerminalImageKind { sixel, kitty };

// Where the cursor is left is under the picture, at the start of a line.
// False, with the reason, when the chart cannot be drawn or encoded.
bool composeTerminalImage(const Chart& chart, TerminalImageKind kind, int width, int height,
                          std::string& bytes, std::string& error);

// The parts, for the tests as well: the PNG of a picture in the kitty protocol's chunks of at
// most 4096 base64 digits, and RGB pixels (three bytes each, row after row) as Sixel.
std::string kittyImage(const std::string& png);
bool sixelImage(const std::vector<std::uint8_t>& rgb, int width, int height, std::string& bytes,
                std::string& error);

}  // namespace specrange::plot
