// Preloaded into specrange by the start-up window test: the first change of the terminal
// settings to key-by-key input is held until SIGTERM has been sent to the process, so that the
// signal arrives between the change and whatever the program does next. The signal ends the
// process at once if it is not held back, and stays pending if it is.

#include <dlfcn.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

extern "C" int tcsetattr(int descriptor, int when, const termios* settings) {
  using Real = int (*)(int, int, const termios*);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "tcsetattr"));
  const int result = real(descriptor, when, settings);
  static bool held = false;
  if (!held && result == 0 && (settings->c_lflag & ICANON) == 0) {
    held = true;
    constexpr char marker[] = "[held]";
    if (write(STDERR_FILENO, marker, sizeof marker - 1) < 0) return result;
    for (int waited = 0; waited < 20000; ++waited) {  // at most 20 s
      sigset_t pending;
      sigpending(&pending);
      if (sigismember(&pending, SIGTERM) == 1) break;
      usleep(1000);
    }
  }
  return result;
}
