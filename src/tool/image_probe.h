#pragma once

#include <chrono>
#include <string_view>

namespace specrange {

// Asks the terminal whether it shows pictures: a kitty graphics query followed by the Primary
// Device Attributes query. Terminals answer in the order they are asked, so the attributes'
// reply comes last; once it has come every reply asked for has been read, and nothing is left
// for the shell to take as keys. A terminal that does not answer costs at most the bound.

enum class ImageSupport { none, sixel, kitty };

// On the terminal of standard input and output, both a terminal; `none` elsewhere. Signals
// that end or stop the program wait until the terminal's settings are back.
ImageSupport probeImageSupport(std::chrono::milliseconds bound);

// What the replies read so far say; `complete` once the attributes' reply is among them.
struct ImageReplies {
  bool complete = false;
  ImageSupport support = ImageSupport::none;
};
ImageReplies readImageReplies(std::string_view bytes);

}  // namespace specrange
