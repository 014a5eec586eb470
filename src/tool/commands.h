/*
 * Declares the registry of subcommands and the factories it is filled from. The factories return
 * the Command interface, so a command's class can stay local to its source file, as ConvertCommand
 * does, and callers need nothing but command.h.
 */
#pragma once

#include <memory>
#include <vector>

#include "tool/command.h"

namespace specrange {

// Every subcommand of `spectra`, in the order --help lists them. A new one is one line in
// commands.cpp.
std::vector<std::unique_ptr<Command>> allCommands();

// Each factory passes ownership to its caller; declaring one here does not register it, which
// takes a push_back in allCommands().
std::unique_ptr<Command> makeInfoCommand();
std::unique_ptr<Command> makeExportCommand();
std::unique_ptr<Command> makeImportCommand();
std::unique_ptr<Command> makeCheckCommand();
std::unique_ptr<Command> makeSmoothCommand();
std::unique_ptr<Command> makeResampleCommand();
std::unique_ptr<Command> makeBaselineCommand();
std::unique_ptr<Command> makePeaksCommand();
std::unique_ptr<Command> makeFitCommand();
std::unique_ptr<Command> makeArithCommand();
std::unique_ptr<Command> makeMeanCommand();
std::unique_ptr<Command> makeNormalizeCommand();
std::unique_ptr<Command> makeAxisCommand();
std::unique_ptr<Command> makeAbsorbanceCommand();
std::unique_ptr<Command> makeTransmittanceCommand();
std::unique_ptr<Command> makeKubelkaMunkCommand();
std::unique_ptr<Command> makeDespikeCommand();
std::unique_ptr<Command> makeConvertCommand();
std::unique_ptr<Command> makeStackCommand();

}  // namespace specrange
