#include "tool/commands.h"

namespace specrange {

std::vector<std::unique_ptr<Command>> allCommands() {
  std::vector<std::unique_ptr<Command>> commands;
  commands.push_back(makeInfoCommand());
  commands.push_back(makeExportCommand());
  commands.push_back(makeImportCommand());
  commands.push_back(makeCheckCommand());
  return commands;
}

}  // namespace specrange
