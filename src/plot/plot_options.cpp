/*
 * Reads option texts strictly: a parser either accepts its whole text or returns nothing, with no
 * partial result and no message. The two number readers at the top check digits and overflow for
 * sizes, spectrum lists and wavelength ranges, which add their own separators and limits. File
 * names go through their lower-cased extension to the same name table as a format given by name.
 */
#include "plot/plot_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace specrange::plot {

namespace {

// A whole decimal number, all of the text.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
  std::int64_t value = 0;
  // from_chars would take a minus sign, so signs are turned away first; a number too large for 64
  // bits comes back as an error.
  if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> decimalNumber(std::string_view text) {
  double value = 0;
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also reads inf and nan, which the finite check refuses.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace

std::optional<ChartSize> parseSize(std::string_view text) {
  const std::size_t cross = text.find_first_of("xX");
  if (cross == std::string_view::npos) return std::nullopt;
  const auto width = wholeNumber(text.substr(0, cross));
  const auto height = wholeNumber(text.substr(cross + 1));
  // The limit also keeps the casts to int below lossless.
  constexpr std::int64_t largest = 100000;
  if (!width || !height || *width < 1 || *height < 1 || *width > largest || *height > largest) {
    return std::nullopt;
  }
  return ChartSize{static_cast<int>(*width), static_cast<int>(*height)};
}

std::optional<std::vector<NumberRun>> parseSpectrumList(std::string_view text) {
  std::vector<NumberRun> runs;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    const std::size_t dash = item.find('-');
    const auto first = wholeNumber(item.substr(0, dash));
    // A lone number is a run of one: "5" gives 5 to 5. "3-" and an empty item, as after a trailing
    // comma, fail because wholeNumber refuses empty text.
    const auto last = dash == std::string_view::npos ? first : wholeNumber(item.substr(dash + 1));
    if (!first || !last || *first < 1 || *last < *first) return std::nullopt;
    runs.push_back({*first, *last});
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  std::sort(runs.begin(), runs.end(),
            [](const NumberRun& a, const NumberRun& b) { return a.first < b.first; });
  // With the runs sorted by start, only the last merged run can touch the next one: "4-6,1-3,5"
  // sorts to 1-3, 4-6, 5-5; 4 - 1 is within 3, giving 1-6, which then absorbs 5.
  std::vector<NumberRun> merged;
  for (const NumberRun& run : runs) {
    // first - 1 rather than last + 1: a run may end at the largest number there is.
    if (!merged.empty() && run.first - 1 <= merged.back().last) {
      merged.back().last = std::max(merged.back().last, run.last);
    } else {
      merged.push_back(run);
    }
  }
  return merged;
}

std::optional<WavelengthRange> parseRange(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  WavelengthRange range;
  for (const auto& [part, end] : {std::pair{text.substr(0, colon), &range.low},
                                  std::pair{text.substr(colon + 1), &range.high}}) {
    // An empty side leaves its end unset, so ":" alone is accepted with neither end given.
    if (part.empty()) continue;
    *end = decimalNumber(part);
    if (!*end) return std::nullopt;
  }
  if (range.low && range.high && !(*range.low < *range.high)) return std::nullopt;
  return range;
}

std::optional<FileFormat> formatNamed(std::string_view name) {
  if (name == "svg") return FileFormat::svg;
  if (name == "png") return FileFormat::png;
  if (name == "pdf") return FileFormat::pdf;
  if (name == "html") return FileFormat::html;
  return std::nullopt;
}

std::optional<FileFormat> formatOfFileName(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  const std::size_t slash = name.rfind('/');
  // A dot before the last slash belongs to a directory: "out.d/chart" has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return std::nullopt;
  }
  return formatNamed(lowerCase(name.substr(dot + 1)));
}

const char* formatName(FileFormat format) {
  switch (format) {
    case FileFormat::svg: return "svg";
    case FileFormat::png: return "png";
    case FileFormat::pdf: return "pdf";
    case FileFormat::html: return "html";
  }
  return "";
}

}  // namespace specrange::plot
