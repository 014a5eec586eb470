// Preloaded into spectra by the signal test of -o: the first fsync, made once the whole output
// is in the temporary file and just before it is renamed into place, writes a byte to the
// descriptor named by SPECTRA_HOLD_FD and then waits (at most 20 s) for a signal to end the
// process, so that the signal provably arrives while the temporary file exists.

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>

extern "C" int fsync(int descriptor) {
  using Real = int (*)(int);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "fsync"));
  static bool held = false;
  const char* announce = std::getenv("SPECTRA_HOLD_FD");
  if (!held && announce != nullptr) {
    held = true;
    const char marker = '!';
    if (write(std::atoi(announce), &marker, 1) == 1) {
      for (int waited = 0; waited < 20000; ++waited) usleep(1000);
    }
  }
  return real(descriptor);
}
