#include "term/terminal_signals.h"

#include <array>
#include <atomic>
#include <cstddef>

#include "term/terminal_takeover.h"

namespace specrange {
namespace {

constexpr std::array<int, 7> terminatingSignals = {SIGABRT, SIGFPE, SIGILL, SIGSEGV,
                                                   SIGTERM, SIGINT, SIGQUIT};
std::array<struct sigaction, terminatingSignals.size()> savedDispositions{};

std::atomic<bool> resizePending{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the resize flag is set in a handler");

// A fault handler that returned into the faulting instruction would fault again at once, so a
// fault signal always leaves with the default action, whatever was installed before.
bool isFault(int signalNumber) {
  return signalNumber == SIGSEGV || signalNumber == SIGILL || signalNumber == SIGFPE;
}

void putBackDisposition(int signalNumber) {
  for (std::size_t i = 0; i < terminatingSignals.size(); ++i) {
    if (terminatingSignals[i] == signalNumber)
      sigaction(signalNumber, &savedDispositions[i], nullptr);
  }
  if (isFault(signalNumber)) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signalNumber, &fallback, nullptr);
  }
}

// Only what gives the terminal back. It does not wait for the background thread: the signal
// may have interrupted the main thread while it holds the takeover lock that the thread is
// waiting for, or may be running on that thread itself. The thread ends by itself once it sees
// the takeover inactive; the raised signal usually ends the process before that.
void onTerminatingSignal(int signalNumber) {
  putBackDisposition(signalNumber);
  endTakeoverFromSignal();
  // Blocked until the handler returns, then it acts with the disposition put back.
  raise(signalNumber);
}

void onResize(int) { resizePending.store(true); }

void install(int signalNumber, void (*handler)(int), struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = takeoverSignals();  // no handler of the takeover interrupts another
  action.sa_flags = SA_RESTART;
  sigaction(signalNumber, &action, previous);
}

}  // namespace

sigset_t takeoverSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signalNumber : terminatingSignals) sigaddset(&signals, signalNumber);
  sigaddset(&signals, SIGWINCH);
  return signals;
}

void guardTerminatingSignals() {
  for (std::size_t i = 0; i < terminatingSignals.size(); ++i) {
    install(terminatingSignals[i], onTerminatingSignal, &savedDispositions[i]);
  }
}

void installResizeHandler() { install(SIGWINCH, onResize, nullptr); }

void applyPendingResize() {
  if (resizePending.exchange(false)) refreshScreenSize();
}

}  // namespace specrange
