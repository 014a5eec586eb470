#include "term/terminal_signals.h"

#include <pthread.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>

#include "term/terminal_takeover.h"

namespace specrange {
namespace {

constexpr std::array<int, 7> terminatingSignals = {SIGABRT, SIGFPE, SIGILL, SIGSEGV,
                                                   SIGTERM, SIGINT, SIGQUIT};
std::array<struct sigaction, terminatingSignals.size()> savedDispositions{};

std::atomic<bool> resizePending{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the resize flag is set in a handler");
std::atomic<unsigned> continues{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "the count is raised in a handler");

// A handler that returns leaves errno as the interrupted code had it, which may be about to
// look at it.
class ErrnoKept {
 public:
  ErrnoKept() : saved_(errno) {}
  ~ErrnoKept() { errno = saved_; }
  ErrnoKept(const ErrnoKept&) = delete;
  ErrnoKept& operator=(const ErrnoKept&) = delete;

 private:
  int saved_;
};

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
  const ErrnoKept errnoKept;
  putBackDisposition(signalNumber);
  endTakeoverFromSignal();
  // Blocked until the handler returns, then it acts with the disposition put back.
  raise(signalNumber);
}

void onResize(int) { resizePending.store(true); }

// The default action of the stop, with the terminal given back first and this handler back in
// place afterwards. When the platform does not stop the process (an orphaned group), or once
// it is continued in the foreground, the terminal is taken again at once.
void onStop(int signalNumber) {
  const ErrnoKept errnoKept;
  giveTerminalBackFromSignal();
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction handler {};
  sigaction(signalNumber, &stop, &handler);
  sigset_t stopOnly;
  sigemptyset(&stopOnly);
  sigaddset(&stopOnly, signalNumber);
  sigset_t previous;
  raise(signalNumber);  // blocked while this handler runs: it acts when unblocked just below
  pthread_sigmask(SIG_UNBLOCK, &stopOnly, &previous);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  sigaction(signalNumber, &handler, nullptr);
  takeTerminalAgainFromSignal();
  ++continues;
}

// The window may have changed size while the process was stopped: the platform only tells
// the foreground group.
void onContinue(int) {
  const ErrnoKept errnoKept;
  takeTerminalAgainFromSignal();
  resizePending.store(true);
  ++continues;
}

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
  sigaddset(&signals, SIGTSTP);
  sigaddset(&signals, SIGCONT);
  return signals;
}

namespace {

// A signal that the parent chose to ignore stays ignored: a shell without job control, or
// nohup, starts a program that way so that the key or the kill cannot end it. A handler that
// put the terminal back and raised the ignored signal again would leave the program running
// on a terminal it no longer holds.
bool inheritedAsIgnored(int signalNumber) {
  struct sigaction current {};
  sigaction(signalNumber, nullptr, &current);
  return (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

void guardTerminatingSignals() {
  for (std::size_t i = 0; i < terminatingSignals.size(); ++i) {
    if (inheritedAsIgnored(terminatingSignals[i])) continue;
    install(terminatingSignals[i], onTerminatingSignal, &savedDispositions[i]);
  }
}

void guardJobControlSignals() {
  if (!inheritedAsIgnored(SIGTSTP)) install(SIGTSTP, onStop, nullptr);
  install(SIGCONT, onContinue, nullptr);
}

void installResizeHandler() { install(SIGWINCH, onResize, nullptr); }

unsigned continuedCount() { return continues.load(); }

SignalsBlocked::SignalsBlocked(std::initializer_list<int> signalNumbers) {
  sigset_t blocked;
  sigemptyset(&blocked);
  for (const int signalNumber : signalNumbers) sigaddset(&blocked, signalNumber);
  pthread_sigmask(SIG_BLOCK, &blocked, &previous_);
}

SignalsBlocked::SignalsBlocked(const sigset_t& signals) {
  pthread_sigmask(SIG_BLOCK, &signals, &previous_);
}

SignalsBlocked::~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

void applyPendingTerminalChanges() {
  waitForTheForeground();
  if (resizePending.exchange(false)) refreshScreenSize();
}

}  // namespace specrange
