#pragma once

#include <optional>
#include <string>

#include "term/reply_scanner.h"

namespace specrange {

// The bytes that come from the taken-over terminal: the keys, and the replies to the queries,
// which arrive on the same line. Every reply is matched to its own query (reply_scanner.h);
// keys read on the way are kept here for the key decoder, in the order typed. readTerminalByte
// and askTerminal (terminal_takeover.h) are its main operations.
//
// Everything here runs on the main thread with the takeover's signals held back, except the
// waits themselves, so that a handler that drains the replies finds the count and the kept keys
// between two bytes.

// The takeover's own descriptor of the terminal, which does not block; set once it is active.
void startTerminalInput(int terminalDescriptor);

// Sends the query and waits for its own reply, at most waitMilliseconds (negative: no limit).
// Nothing when the time passed first: the reply is then late, and dropped whenever it comes.
// A stop during the wait throws the terminal's unread input away, so the query is asked again
// once the process has the terminal again.
std::optional<TerminalReply> askQuery(const char* query, int waitMilliseconds);

// Sleeps until the terminal has sent something, at most that long; a signal cuts it short.
void waitForTerminalInput(int milliseconds);

// Whether the terminal has ever answered a query.
bool terminalHasAnswered();

// What happens to keys that come while the replies are drained.
enum class DrainedKeys {
  kept,      // for the key decoder, once the process goes on (a stop)
  returned,  // put back into the terminal's input for the next reader where the platform
             // allows it, else dropped (the end, a terminating signal)
};

// Before the terminal is given back: reads the replies still owed, within one second in all,
// and not at all when none is owed or the terminal let its first query go unanswered, so that no
// reply is echoed or left for the shell. A fence goes out first, since an interrupt or stop key may
// have thrown some of them away. Safe in a signal handler: it only polls, reads and writes.
void drainReplies(DrainedKeys keys);

// For a terminal handed back before any line was edited, while its settings are still the
// takeover's: the keys kept so far, and those still waiting, go back into its input ahead of
// anything typed later, so that its own line editing has them and lets them be edited.
void returnKeptKeys();
// What that handed back, which the terminal has not shown (it did not echo them), and what the
// platform did not take back, which belongs at the start of the line; asked for once.
struct ReturnedKeys {
  std::string returned;
  std::string notTaken;
};
ReturnedKeys takeReturnedKeys();

}  // namespace specrange
