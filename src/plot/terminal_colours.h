#pragma once

#include <memory>
#include <string>
#include <vector>

namespace specrange::plot {

// The colours of the terminal chart: whether to colour it at all, and the escape strings that
// set each spectrum's colour and put the terminal's own colours back. The strings come from the
// terminal description (through libtinfo, as everything else reads the terminal).

// What a terminal description offers for colour.
class TerminalDescription {
 public:
  virtual ~TerminalDescription() = default;
  virtual int colours() const = 0;                       // "colors"; 0 or less: none
  virtual std::string foreground(int colour) const = 0;  // "setaf" for that colour, or ""
  virtual std::string colourReset() const = 0;           // "op", else "sgr0", or ""
};

// The description TERM names, or nullptr when there is none to be had.
std::unique_ptr<TerminalDescription> loadTerminalDescription();

enum class ColourChoice { automatic, always, never };

struct ColourEscapes {
  std::vector<std::string> starts;  // one per colour of the cycle; none: no colour at all
  std::string end;

  bool active() const { return !starts.empty(); }
  const std::string& start(int series) const {
    return starts[static_cast<std::size_t>(series) % starts.size()];
  }
};

// `automatic` colours only a terminal whose description has colours, and not when NO_COLOR is
// set; `always` colours even without a description, with the common ANSI sequences.
// The cycle is the colour-blind-safe palette of the drawn files (without black and yellow,
// which disappear on dark and light backgrounds), or its nearest eight-colour names.
ColourEscapes chooseColours(ColourChoice choice, bool outputIsTerminal, bool noColourRequested,
                            const TerminalDescription* description);

}  // namespace specrange::plot
