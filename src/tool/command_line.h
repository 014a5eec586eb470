#pragma once

#include <memory>
#include <vector>

#include "tool/command.h"

namespace specrange {

// Parses `spectra SUBCOMMAND [OPTIONS] FILE...` and runs the subcommand. --help and --version
// print to standard output and give 0; a usage error prints one message and the hint to
// --help on standard error and gives 2.
int runCommandLine(int argumentCount, char** arguments,
                   std::vector<std::unique_ptr<Command>> commands);

}  // namespace specrange
