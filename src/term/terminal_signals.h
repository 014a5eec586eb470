#pragma once

#include <signal.h>

namespace specrange {

// The signals of the takeover. A terminating signal (SIGABRT, SIGFPE, SIGILL, SIGSEGV, SIGTERM,
// SIGINT, SIGQUIT) puts the terminal back and then takes its effect; a window-size change is
// only noted in its handler, and measured at the next safe point on the main thread.

void guardTerminatingSignals();
void installResizeHandler();

// Measures the screen again when the window size changed since the last measurement. The key
// reads and cursor operations call it first; it must run on the main thread, without the
// takeover lock held, since the measurement reads the terminal's replies.
void applyPendingResize();

// The signals whose handlers act on the terminal. The background thread blocks them all, so
// that the platform hands them to the main thread.
sigset_t takeoverSignals();

}  // namespace specrange
