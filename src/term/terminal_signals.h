#pragma once

#include <signal.h>

#include <initializer_list>

namespace specrange {

// The signals of the takeover. A terminating signal (SIGABRT, SIGFPE, SIGILL, SIGSEGV, SIGTERM,
// SIGINT, SIGQUIT) puts the terminal back and then takes its effect; a window-size change is
// only noted in its handler, and measured at the next safe point on the main thread. The stop
// from the terminal's suspend key (SIGTSTP) gives the terminal back before the process stops,
// and the continue (SIGCONT) takes it again and has the screen measured again.

void guardTerminatingSignals();
void guardJobControlSignals();
void installResizeHandler();

// What the signals left to the main thread: waiting for the foreground while the terminal is
// given back, and measuring the screen again when the window size may have changed since the
// last measurement. The key reads and cursor operations call it first; it must run on the main
// thread, without the takeover lock held, since the measurement reads the terminal's replies.
void applyPendingTerminalChanges();

// How often the process has gone on after a stop; a wait that spans a stop can tell by it.
unsigned continuedCount();

// The signals whose handlers act on the terminal. The background thread blocks them all, so
// that the platform hands them to the main thread.
sigset_t takeoverSignals();

// Signals held back on the calling thread for the lifetime of the object.
class SignalsBlocked {
 public:
  explicit SignalsBlocked(std::initializer_list<int> signalNumbers);
  explicit SignalsBlocked(const sigset_t& signals);
  ~SignalsBlocked();
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

  const sigset_t& previous() const { return previous_; }

 private:
  sigset_t previous_;
};

}  // namespace specrange
