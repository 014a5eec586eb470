#pragma once

#include <string>

#include "files/status.h"

namespace specrange {

// Whole-line reading from an open file slot: every byte of the line, with no field splitting,
// continuing exactly where the field reads of the same file stopped (put-back bytes first).
// ok when the number names an open slot, whatever the read found (the end of the file gives an
// empty line); invalidCall otherwise, and then target keeps its value.
Status readWholeLine(int fileNumber, std::string& target);

}  // namespace specrange
