// The terminal description through libtinfo's terminfo calls. term.h defines many short macros
// (columns, lines, ...), so it is included here and nowhere else. libtinfo is loaded when a
// chart for a terminal first asks for the description, so that the commands that draw none do
// not load it at start; without it the chart has no description, as with an unknown TERM.
#include <curses.h>
#include <dlfcn.h>
#include <term.h>

#include <mutex>
#include <type_traits>

#include "plot/terminal_colours.h"

namespace specrange::plot {

namespace {

struct Terminfo {
  decltype(&::setupterm) setupterm = nullptr;
  decltype(&::set_curterm) set_curterm = nullptr;
  decltype(&::del_curterm) del_curterm = nullptr;
  decltype(&::tigetnum) tigetnum = nullptr;
  decltype(&::tigetstr) tigetstr = nullptr;
  decltype(&::tiparm) tiparm = nullptr;
};

// The functions, all or none (by the soname the build linked against, so that the same version
// is taken).
const Terminfo& terminfo() {
  static Terminfo functions;
  static std::once_flag loaded;
  std::call_once(loaded, [] {
    void* library = ::dlopen(SPECRANGE_TINFO_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return;
    Terminfo found;
    const auto take = [library](const char* name, auto& function) {
      void* symbol = ::dlsym(library, name);
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(symbol);
      return symbol != nullptr;
    };
    if (take("setupterm", found.setupterm) && take("set_curterm", found.set_curterm) &&
        take("del_curterm", found.del_curterm) && take("tigetnum", found.tigetnum) &&
        take("tigetstr", found.tigetstr) && take("tiparm", found.tiparm)) {
      functions = found;
    }
  });
  return functions;
}

class LoadedDescription final : public TerminalDescription {
 public:
  explicit LoadedDescription(TERMINAL* loaded) : terminal_(loaded) {}
  ~LoadedDescription() override { terminfo().del_curterm(terminal_); }
  LoadedDescription(const LoadedDescription&) = delete;
  LoadedDescription& operator=(const LoadedDescription&) = delete;

  int colours() const override {
    terminfo().set_curterm(terminal_);
    return terminfo().tigetnum("colors");
  }
  std::string foreground(int colour) const override {
    terminfo().set_curterm(terminal_);
    const char* pattern = capability("setaf");
    if (pattern == nullptr) return {};
    const char* instantiated = terminfo().tiparm(pattern, colour);
    return instantiated == nullptr ? std::string() : std::string(instantiated);
  }
  std::string colourReset() const override {
    terminfo().set_curterm(terminal_);
    const char* reset = capability("op");
    if (reset == nullptr) reset = capability("sgr0");
    return reset == nullptr ? std::string() : std::string(reset);
  }

 private:
  // tigetstr gives (char*)-1 for a name that is not a string capability.
  static const char* capability(const char* name) {
    const char* value = terminfo().tigetstr(name);
    return value == reinterpret_cast<const char*>(-1) ? nullptr : value;
  }

  TERMINAL* terminal_;
};

}  // namespace

std::unique_ptr<TerminalDescription> loadTerminalDescription() {
  // With an error slot, setupterm reports a missing or unknown TERM instead of ending the
  // process. It only asks the descriptor for its size and settings; nothing is sent.
  const Terminfo& functions = terminfo();
  if (functions.setupterm == nullptr) return nullptr;
  int error = 0;
  if (functions.setupterm(nullptr, 1, &error) != OK) return nullptr;
  // The description setupterm made current, read back from the exchange that keeps it current.
  TERMINAL* const loaded = functions.set_curterm(nullptr);
  functions.set_curterm(loaded);
  if (loaded == nullptr) return nullptr;
  return std::make_unique<LoadedDescription>(loaded);
}

}  // namespace specrange::plot
