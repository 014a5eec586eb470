// The terminal description through libtinfo's terminfo calls. term.h defines many short macros
// (columns, lines, ...), so it is included here and nowhere else.
#include <curses.h>
#include <term.h>

#include "plot/terminal_colours.h"

namespace specrange::plot {

namespace {

class LoadedDescription final : public TerminalDescription {
 public:
  explicit LoadedDescription(TERMINAL* loaded) : terminal_(loaded) {}
  ~LoadedDescription() override { del_curterm(terminal_); }
  LoadedDescription(const LoadedDescription&) = delete;
  LoadedDescription& operator=(const LoadedDescription&) = delete;

  int colours() const override {
    set_curterm(terminal_);
    return tigetnum("colors");
  }
  std::string foreground(int colour) const override {
    set_curterm(terminal_);
    const char* pattern = capability("setaf");
    if (pattern == nullptr) return {};
    const char* instantiated = tiparm(pattern, colour);
    return instantiated == nullptr ? std::string() : std::string(instantiated);
  }
  std::string colourReset() const override {
    set_curterm(terminal_);
    const char* reset = capability("op");
    if (reset == nullptr) reset = capability("sgr0");
    return reset == nullptr ? std::string() : std::string(reset);
  }

 private:
  // tigetstr gives (char*)-1 for a name that is not a string capability.
  static const char* capability(const char* name) {
    const char* value = tigetstr(name);
    return value == reinterpret_cast<const char*>(-1) ? nullptr : value;
  }

  TERMINAL* terminal_;
};

}  // namespace

std::unique_ptr<TerminalDescription> loadTerminalDescription() {
  // With an error slot, setupterm reports a missing or unknown TERM instead of ending the
  // process. It only asks the descriptor for its size and settings; nothing is sent.
  int error = 0;
  if (setupterm(nullptr, 1, &error) != OK || cur_term == nullptr) return nullptr;
  TERMINAL* loaded = cur_term;
  return std::make_unique<LoadedDescription>(loaded);
}

}  // namespace specrange::plot
