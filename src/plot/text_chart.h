#pragma once

#include <string>

#include "plot/chart.h"
#include "plot/display_text.h"
#include "plot/dot_canvas.h"
#include "plot/terminal_colours.h"

namespace specrange::plot {

// The chart as lines of text for a terminal or a log: the heading, the spectra drawn in dots
// with the value axis on the left and the wavelength axis below, and a legend of the titles.
// Exactly `height` lines of at most `width` columns, each ended by LF, without trailing blanks.

struct TextChartStyle {
  CanvasGlyphs glyphs = CanvasGlyphs::braille;
  TextEncoding encoding = TextEncoding::utf8;  // of the heading, titles and axis lines
  ColourEscapes colours;                       // none: plain text
};

inline constexpr int smallestTextChartWidth = 20;
inline constexpr int smallestTextChartHeight = 7;
inline constexpr int largestTextChartSide = 1000;  // cells; the canvas is held whole

// False, with the reason in `error`, when a stored spectrum cannot be read back.
bool composeTextChart(const Chart& chart, int width, int height, const TextChartStyle& style,
                      std::string& text, std::string& error);

}  // namespace specrange::plot
