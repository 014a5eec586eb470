/*
 * Turns the --spectra text into a ChosenSpectra and refuses lists that do not parse or that go
 * past the end of the file.
 */
#include "tool/chosen_spectra.h"

#include "tool/messages.h"

namespace specrange {

bool chooseSpectra(const std::string& list, std::int64_t spectra, const std::string& fileName,
                   std::optional<ChosenSpectra>& chosen) {
  std::optional<std::vector<plot::NumberRun>> runs;
  if (!list.empty()) {
    runs = plot::parseSpectrumList(list);
    if (!runs) {
      reportProblem("--spectra", "'" + list + "' is not a list of spectrum numbers such as 1,3-5");
      return false;
    }
  }
  chosen.emplace(runs, spectra);
  // Without a list the single run ends at the file's own count, so this can fail only for a given
  // list.
  if (chosen->largest() > spectra) {
    reportProblem(fileName, "--spectra names spectrum " + std::to_string(chosen->largest()) +
                                ", but the file holds " + std::to_string(spectra));
    return false;
  }
  return true;
}

}  // namespace specrange
