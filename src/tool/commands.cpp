#include "tool/commands.h"

#include "tool/plot_command.h"

namespace specrange {

std::vector<std::unique_ptr<Command>> allCommands() {
  std::vector<std::unique_ptr<Command>> commands;
  commands.push_back(makeInfoCommand());
  commands.push_back(makeExportCommand());
  commands.push_back(makeImportCommand());
  commands.push_back(makeCheckCommand());
  commands.push_back(makePlotCommand());
  commands.push_back(makeSmoothCommand());
  commands.push_back(makeResampleCommand());
  commands.push_back(makeBaselineCommand());
  commands.push_back(makePeaksCommand());
  commands.push_back(makeFitCommand());
  commands.push_back(makeArithCommand());
  commands.push_back(makeMeanCommand());
  commands.push_back(makeNormalizeCommand());
  return commands;
}

}  // namespace specrange
