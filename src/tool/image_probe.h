#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace specrange {

// Asks the terminal what a picture needs: whether it shows one (a kitty graphics query and the
// Primary Device Attributes query) and, where the platform does not say, the window's size in
// pixels ("\e[14t"). The status query "\e[5n" goes last as a fence: terminals answer in the
// order they are asked, so once its reply has come every reply asked for has been read, and
// nothing is left for the shell to take as keys. Keys typed meanwhile go back into the
// terminal's input where the platform allows it.

enum class ImageSupport { none, sixel, kitty };

struct WindowPixels {
  int width = 0;
  int height = 0;
  friend bool operator==(const WindowPixels&, const WindowPixels&) = default;
};

struct ProbeResult {
  ImageSupport support = ImageSupport::none;  // none unless the attributes came within the bound
  std::optional<WindowPixels> pixels;         // the reply to "\e[14t", where it was asked
};

// Whether the terminal may be asked anything: not where TERM is unset, is "dumb", or names no
// terminal description, since such a terminal (or a pipe posing as one) shows the queries as
// garbage and never answers them.
bool terminalTakesQueries();

enum class SupportQuery { ask, skip };
enum class PixelQuery { ask, skip };

// On the terminal of standard input and output, both a terminal; nothing elsewhere. The
// support counts only when its replies come within `bound`; the fence is waited for about a
// second in all, for a terminal that answers late. Signals that end or stop the program wait
// until the terminal's settings are back.
ProbeResult probeTerminal(std::chrono::milliseconds bound, SupportQuery support, PixelQuery pixels);

// What the bytes read so far hold: the replies recognised, and the bytes that are none (keys
// typed meanwhile). `pending` is a tail that may yet become a reply.
struct ImageReplies {
  bool complete = false;  // the attributes' reply is among them
  ImageSupport support = ImageSupport::none;
  std::optional<WindowPixels> pixels;
  bool fenced = false;  // the status reply is among them
  std::string keys;
  std::string pending;
};
ImageReplies readImageReplies(std::string_view bytes);

}  // namespace specrange
