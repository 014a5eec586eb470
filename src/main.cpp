#include <cstdlib>

#include "app/report_flow.h"
#include "files/file_table.h"
#include "scan/floating_point_environment.h"
#include "term/terminal_takeover.h"

int main(int argc, char** argv) {
  // The conversions and the end wavelength rely on this arithmetic; the takeover's thread and
  // the skip's counting threads inherit it.
  specrange::setFloatingPointEnvironment();
  // At normal exit: the open files closed, then the terminal given back as it was.
  std::atexit([] {
    specrange::closeAllFiles();
    specrange::endTakeover();
  });
  specrange::startTakeover();
  specrange::runReport(specrange::commandLineText(argc, argv));
  return 0;
}
