/*
 * Flows the legend and the peak list greedily into lines, measured in screen columns. Both walk
 * their entries in order, add each to the current line while it fits, otherwise open a new one,
 * and stop at the first that has no place, so what they return is a prefix of the input. Neither
 * writes the "+N more" text: they only set columns aside for it, and the number left out is the
 * total less the entries returned.
 */
#include "plot/chart_lists.h"

#include <algorithm>
#include <cstdio>

#include "plot/peak_labels.h"

namespace specrange::plot {

// Formatted from one text: a short literal appended on its own ends up in the binary as pieces
// of instructions, which the package checker reads as misspelt words.
std::string leftOut(int count) {
  char text[32];
  std::snprintf(text, sizeof text, "+%d more", count);
  return text;
}

std::string spectrumTag(const Chart& chart, int series) {
  const auto at = static_cast<std::size_t>(series);
  // Numbers are stored from 0 and shown from 1, so a stored 1 gives "#2"; a series with no stored
  // number falls back to its place in drawing order.
  const std::int64_t number =
      at < chart.numbers.size() ? chart.numbers[at] : static_cast<std::int64_t>(series);
  return "#" + std::to_string(number + 1);
}

std::vector<std::vector<LegendEntry>> legendLines(const Chart& chart, int width, int maximumLines,
                                                  TextEncoding encoding, bool tagged) {
  constexpr int gap = 3;
  const int count = static_cast<int>(chart.titles.size());
  // Measured with the full count, which has at least as many digits as any count really left out:
  // for 12 entries, 3 + 8 = 11 columns.
  const int moreWidth = gap + static_cast<int>(leftOut(count).size());
  std::vector<std::vector<LegendEntry>> lines;
  int used = 0;
  for (int series = 0; series < count; ++series) {
    // The mark and a blank, and the tag and a blank.
    const int tagWidth = tagged ? static_cast<int>(spectrumTag(chart, series).size()) + 1 : 0;
    const int markWidth = 3 + tagWidth;
    const std::string_view title = chart.titles[static_cast<std::size_t>(series)];
    const bool othersFollow = series + 1 < count;
    // On the last line, room stays for the count of the entries left out.
    const auto room = [&](bool lastLine) {
      return width - (lastLine && othersFollow ? moreWidth : 0);
    };
    const bool onLastLine = static_cast<int>(lines.size()) == maximumLines;
    // Cut only to what a whole line could hold, so a title that would fit on a fresh line is not
    // shortened to squeeze into this one.
    const TerminalText whole = fittedTerminalText(title, encoding, std::max(0, width - markWidth));
    if (!lines.empty() && used + gap + markWidth + whole.width <= room(onLastLine)) {
      lines.back().push_back({series, whole});
      used += gap + markWidth + whole.width;
      continue;
    }
    if (onLastLine) break;
    const bool startsLastLine = static_cast<int>(lines.size()) + 1 == maximumLines;
    const TerminalText fitted =
        fittedTerminalText(title, encoding, std::max(0, room(startsLastLine) - markWidth));
    lines.push_back({{series, fitted}});
    used = markWidth + fitted.width;
  }
  return lines;
}

std::vector<std::vector<PeakEntry>> peakLines(const Chart& chart,
                                              const std::vector<const PeakMark*>& peaks, int width,
                                              int maximumLines, bool tagged) {
  constexpr int gap = 3;
  constexpr int lead = 7;  // "Peaks: "
  const int count = static_cast<int>(peaks.size());
  const int moreWidth = gap + static_cast<int>(leftOut(count).size());
  std::vector<std::vector<PeakEntry>> lines;
  int used = 0;
  for (int at = 0; at < count; ++at) {
    const PeakMark& peak = *peaks[static_cast<std::size_t>(at)];
    // Only the neighbour before is compared, so peaks of one spectrum must be adjacent or they
    // open a second group.
    const bool newGroup = at == 0 || peaks[static_cast<std::size_t>(at) - 1]->series != peak.series;
    const int tagWidth = tagged ? static_cast<int>(spectrumTag(chart, peak.series).size()) + 1 : 0;
    const int markWidth = 1 + tagWidth;
    PeakEntry entry{peak.series, peakLabel(peak.wavelength), newGroup};
    // Bytes count as columns here, which holds only while labels are plain ASCII.
    const int labelWidth = static_cast<int>(entry.label.size());
    const bool othersFollow = at + 1 < count;
    const auto room = [&](bool lastLine) {
      return width - (lastLine && othersFollow ? moreWidth : 0);
    };
    const bool onLastLine = static_cast<int>(lines.size()) == maximumLines;
    const int along = newGroup ? gap + markWidth + 1 + labelWidth : 1 + labelWidth;
    if (!lines.empty() && used + along <= room(onLastLine)) {
      lines.back().push_back(std::move(entry));
      used += along;
      continue;
    }
    if (onLastLine) break;
    const bool startsLastLine = static_cast<int>(lines.size()) + 1 == maximumLines;
    // The lead is counted on every line, not just the first. With tags, "#1" and "204" take 7 + 4
    // + 1 + 3 = 15 columns, and "272" after it 4 more.
    const int first = lead + markWidth + 1 + labelWidth;
    // Unlike a title, a wavelength is never cut, so the list ends here, possibly with no lines at
    // all.
    if (first > room(startsLastLine)) break;
    entry.opensGroup = true;
    lines.push_back({std::move(entry)});
    used = first;
  }
  return lines;
}

}  // namespace specrange::plot
