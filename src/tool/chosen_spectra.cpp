/*
 * Turns the text of --spectra and --range into the part of an open file that a command takes.
 * selectSpectra() has chooseSpectra() parse and check the numbers, then scans the file's
 * wavelengths for the points within the range. header() later describes that part from the same
 * selection.
 */
#include "tool/chosen_spectra.h"

#include "tool/messages.h"
#include "tool/text_fields.h"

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
  // Filled before the check against the file, so `chosen` is to be used only after a true return.
  // Without a list it covers all spectra and its largest number equals the file's count, which
  // passes.
  chosen.emplace(runs, spectra);
  if (chosen->largest() > spectra) {
    reportProblem(fileName, "--spectra names spectrum " + std::to_string(chosen->largest()) +
                                ", but the file holds " + std::to_string(spectra));
    return false;
  }
  return true;
}

SpectrumSelection SpectrumSelection::everything(const SpectrumLayout& layout) {
  // A negative point count is taken as no points.
  const std::int64_t points = std::max(layout.points(), 0);
  return {ChosenSpectra(std::nullopt, layout.spectra()), points, 0, points};
}

SpectrumHeader SpectrumSelection::header(const SpectrumReader& reader) const {
  SpectrumHeader header = reader.layout().header;
  if (wholeFile(reader.layout())) return header;
  header.spectrumCount = static_cast<std::int32_t>(count());
  header.pointCount = static_cast<std::int32_t>(points);
  // An empty selection has no first or last point to ask for, so the file's own ends stay.
  if (points > 0) {
    header.startWavelength = reader.wavelength(filePoint(0));
    header.endWavelength = reader.wavelength(filePoint(points - 1));
  }
  return header;
}

SpectrumSelection selectionOf(const SpectrumReader& reader,
                              const std::optional<SpectrumSelection>& selection) {
  return selection ? *selection : SpectrumSelection::everything(reader.layout());
}

bool selectSpectra(const std::string& list, const std::string& range, const SpectrumReader& reader,
                   const std::string& fileName, std::optional<SpectrumSelection>& selection) {
  const SpectrumLayout& layout = reader.layout();
  std::optional<ChosenSpectra> chosen;
  if (!chooseSpectra(list, layout.spectra(), fileName, chosen)) return false;
  SpectrumSelection taken = SpectrumSelection::everything(layout);
  // The points remain those of the whole file unless a range narrows them below.
  taken.spectra = *chosen;
  if (!range.empty()) {
    const std::optional<plot::WavelengthRange> wanted = plot::parseRange(range);
    if (!wanted) {
      reportProblem("--range", "'" + range + "' is not MIN:MAX with MIN below MAX");
      return false;
    }
    std::int64_t first = -1;
    std::int64_t last = -1;
    // The ends are taken in single precision, as the wavelengths are: an end written as the
    // file's wavelength is shown (its shortest digits) takes that point in.
    const auto single = [](const std::optional<double>& end) {
      return end ? std::optional<float>(static_cast<float>(*end)) : std::nullopt;
    };
    const std::optional<float> low = single(wanted->low);
    const std::optional<float> high = single(wanted->high);
    for (std::int64_t k = 0; k < taken.filePoints; ++k) {
      const float x = reader.wavelength(static_cast<std::int32_t>(k));
      // A missing end sets no limit. The comparisons are negated so that a NaN wavelength is
      // skipped, not taken in.
      if ((low && !(x >= *low)) || (high && !(x <= *high))) {
        continue;
      }
      // The first hit stays and the last moves on, whichever way the grid runs. With points at
      // 400, 410, 420 and so on, 415:445 takes in 420 to 440: first 2, last 4, 3 points.
      if (first < 0) first = k;
      last = k;
    }
    if (first < 0) {
      std::string extent = "from ";
      appendNumber(extent, layout.header.startWavelength);
      extent += " to ";
      appendNumber(extent, layout.header.endWavelength);
      reportProblem(fileName, "no point lies within --range " + range +
                                  " (the file's wavelengths run " + extent + ")");
      return false;
    }
    taken.firstPoint = first;
    taken.points = last - first + 1;
  }
  // Set only once everything has passed; a failed call leaves the caller's selection as it was.
  selection.emplace(std::move(taken));
  return true;
}

}  // namespace specrange
