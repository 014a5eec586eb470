/*
 * Builds the list of commands that the command line parses against, each owned by the returned
 * vector. The order matters: runCommandLine() sorts the list stably by group, so it settles the
 * order within a group in --help, while the message for a missing command lists the names exactly
 * as here.
 */
#include "tool/commands.h"

#include "tool/plot_command.h"

namespace specrange {

std::vector<std::unique_ptr<Command>> allCommands() {
  std::vector<std::unique_ptr<Command>> commands;
  commands.push_back(makeInfoCommand());
  commands.push_back(makeExportCommand());
  commands.push_back(makeImportCommand());
  commands.push_back(makeCheckCommand());
  // This factory is declared in plot_command.h, not with the others in commands.h.
  commands.push_back(makePlotCommand());
  commands.push_back(makeSmoothCommand());
  commands.push_back(makeResampleCommand());
  commands.push_back(makeBaselineCommand());
  commands.push_back(makePeaksCommand());
  commands.push_back(makeFitCommand());
  commands.push_back(makeArithCommand());
  commands.push_back(makeMeanCommand());
  commands.push_back(makeNormalizeCommand());
  commands.push_back(makeAxisCommand());
  commands.push_back(makeAbsorbanceCommand());
  commands.push_back(makeTransmittanceCommand());
  commands.push_back(makeKubelkaMunkCommand());
  commands.push_back(makeDespikeCommand());
  commands.push_back(makeConvertCommand());
  commands.push_back(makeStackCommand());
  return commands;
}

}  // namespace specrange
