#include "tool/command_line.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>

namespace specrange {
namespace {

void addOptions(CLI::App& app, CommandDescription& description) {
  for (CommandDescription::Option& option : description.options) {
    if (option.flag != nullptr) {
      app.add_flag(option.names, *option.flag, option.help);
      continue;
    }
    CLI::Option* added = app.add_option(option.names, *option.text, option.help);
    if (!option.choices.empty()) added->check(CLI::IsMember(option.choices));
  }
  if (description.fileTarget != nullptr) {
    CLI::Option* files = app.add_option("FILE", *description.fileTarget, description.fileHelp)
                             ->required();
    if (!description.manyFiles) files->expected(1);
  }
}

}  // namespace

int runCommandLine(int argumentCount, char** arguments,
                   std::vector<std::unique_ptr<Command>> commands) {
  CLI::App app("Lists, exports, imports, checks, plots and processes ASCII spectrum files, "
               "reading them exactly as specrange does.",
               "spectra");
  app.set_version_flag("--version", std::string("spectra " SPECRANGE_VERSION));
  app.require_subcommand(1);
  std::vector<CommandDescription> descriptions(commands.size());
  for (std::size_t i = 0; i < commands.size(); ++i) {
    CLI::App* sub = app.add_subcommand(commands[i]->name(), commands[i]->summary());
    commands[i]->describe(descriptions[i]);
    addOptions(*sub, descriptions[i]);
  }
  try {
    app.parse(argumentCount, arguments);
  } catch (const CLI::Success& success) {
    return app.exit(success);
  } catch (const CLI::ParseError& error) {
    std::cerr << "spectra: " << error.what() << "\n"
              << "Try 'spectra --help' for more information.\n";
    return exitFailure;
  }
  for (const std::unique_ptr<Command>& command : commands) {
    if (app.got_subcommand(command->name())) return command->run();
  }
  return exitFailure;
}

}  // namespace specrange
