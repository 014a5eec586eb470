#pragma once

#include <cstdio>

namespace specrange {

// The bytes that come from the taken-over terminal: the keys, and the replies to the queries,
// which arrive on the same line. Keys that a query reads while it waits for its reply are kept
// here for the key decoder, in the order typed; replies that come too late for their query are
// dropped. readTerminalByte and askTerminal (terminal_takeover.h) are its operations.

// The takeover's terminal stream, read without blocking; set once the takeover is active.
void startTerminalInput(std::FILE* keyStream);

}  // namespace specrange
