#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tool/command.h"

namespace specrange {

// Parses `spectra SUBCOMMAND [OPTIONS] FILE...` and runs the subcommand. --help and --version
// print to standard output and give 0 (2 with a message when that cannot be written); a usage
// error prints one line on standard error and gives 2: an unknown command or option named,
// with the nearest known one when there is one.
int runCommandLine(int argumentCount, char** arguments,
                   std::vector<std::unique_ptr<Command>> commands);

// The candidate a mistyped name most likely meant, or "": the only one it begins, else the
// nearest (the first of equals) within one edit of a short name or two of a longer one, a
// swap of neighbours counting as one edit.
std::string nearestName(std::string_view given, const std::vector<std::string>& candidates);

}  // namespace specrange
