/*
 * Decides first whether to colour, then where the escapes come from. A usable terminal description
 * supplies them, from the 256-colour or the eight-colour cycle; fixed ANSI sequences stand in only
 * when colour is forced without one. An empty starts list tells the caller that nothing is to be
 * coloured.
 */
#include "plot/terminal_colours.h"

#include <array>

namespace specrange::plot {

namespace {

// Blue, vermilion, bluish green, reddish purple, orange, sky blue: nearest xterm 256-colour
// cells, and the eight-colour names closest to them.
constexpr std::array<int, 6> cycleOf256 = {25, 166, 36, 175, 214, 74};
constexpr std::array<int, 6> cycleOf8 = {4, 1, 2, 5, 3, 6};

bool usable(const TerminalDescription* description) {
  return description != nullptr && description->colours() >= 8 &&
         !description->foreground(1).empty() && !description->colourReset().empty();
}

}  // namespace

ColourEscapes chooseColours(ColourChoice choice, bool outputIsTerminal, bool noColourRequested,
                            const TerminalDescription* description) {
  ColourEscapes escapes;
  if (choice == ColourChoice::never) return escapes;
  const bool described = usable(description);
  if (choice == ColourChoice::automatic && (!outputIsTerminal || noColourRequested || !described)) {
    return escapes;
  }
  // Only ColourChoice::always gets here undescribed, and returning inside keeps a null description
  // from being dereferenced below. Colour 4 becomes "\x1b[34m"; 39 restores the default
  // foreground.
  if (!described) {
    for (const int colour : cycleOf8) {
      escapes.starts.push_back("\x1b[3" + std::to_string(colour) + "m");
    }
    escapes.end = "\x1b[39m";
    return escapes;
  }
  const auto& cycle = description->colours() >= 256 ? cycleOf256 : cycleOf8;
  for (const int colour : cycle) escapes.starts.push_back(description->foreground(colour));
  escapes.end = description->colourReset();
  return escapes;
}

}  // namespace specrange::plot
