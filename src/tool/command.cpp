/*
 * Records declared options and file arguments as pointers to the command's own variables, which
 * must therefore outlive the parsing.
 */
#include "tool/command.h"

#include <utility>

namespace specrange {

void CommandDescription::flag(std::string_view names, bool& target, std::string_view help) {
  options.push_back({std::string(names), std::string(help), &target, nullptr, {}});
}

void CommandDescription::text(std::string_view names, std::string& target, std::string_view help,
                              std::vector<std::string> choices) {
  // A null flag pointer marks an option that takes a value; addOptions tells the two kinds apart
  // by it.
  options.push_back({std::string(names), std::string(help), nullptr, &target, std::move(choices)});
}

void CommandDescription::files(std::vector<std::string>& target, bool many, std::string_view help) {
  fileTarget = &target;
  manyFiles = many;
  fileHelp = help;
}

}  // namespace specrange
