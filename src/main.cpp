#include "app/report_flow.h"
#include "term/terminal_takeover.h"

int main(int argc, char** argv) {
  specrange::startTakeover();  // also arranges closeAllFiles and endTakeover at exit
  specrange::runReport(specrange::commandLineText(argc, argv));
  return 0;
}
