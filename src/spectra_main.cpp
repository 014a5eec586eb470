#include <csignal>

#include "scan/floating_point_environment.h"
#include "tool/command_line.h"
#include "tool/commands.h"

int main(int argc, char** argv) {
  // The same arithmetic as the report's, so that the end wavelength and every point's come out
  // the same.
  specrange::setFloatingPointEnvironment();
  // A reader that goes away shows as a failed write, which ends the run cleanly.
  std::signal(SIGPIPE, SIG_IGN);
  return specrange::runCommandLine(argc, argv, specrange::allCommands());
}
