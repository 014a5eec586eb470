#include "plot/html_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "plot/display_text.h"
#include "plot/html_chart_page.h"
#include "plot/peak_labels.h"

namespace specrange::plot {

namespace {

// The order of the digits is the code itself: a digit's position is the six-bit value it stands
// for, and the script's atob decodes by this same standard order.
constexpr char base64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Appends to text rather than replacing it, so binary arrays can be written straight into the
// growing JSON. The digits, '+', '/' and '=' need no JSON or HTML escape, which is why callers put
// only the quotes around them. A size of 0 appends nothing.
void appendBase64(std::string& text, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t at = 0; at < size; at += 3) {
    // Between 1 and 3 bytes remain for this group; the bytes past the end are never read and count
    // as zero bits. A lone byte 0x01 gives the group 0x010000, whose first two digits are 0 and
    // 16, so the output is "AQ==".
    const std::size_t left = std::min<std::size_t>(3, size - at);
    std::uint32_t group = std::uint32_t{bytes[at]} << 16;
    if (left > 1) group |= std::uint32_t{bytes[at + 1]} << 8;
    if (left > 2) group |= bytes[at + 2];
    text += base64Digits[(group >> 18) & 63];
    text += base64Digits[(group >> 12) & 63];
    // Padding keeps each group four characters long: one byte left ends in "==", two end in "=".
    text += left > 1 ? base64Digits[(group >> 6) & 63] : '=';
    text += left > 2 ? base64Digits[group & 63] : '=';
  }
}

// Text as HTML: the markup characters as references, and the colon too, so that no text taken
// from a file can read as an address the page refers to.
std::string htmlText(std::string_view utf8) {
  // Works byte by byte, which is sound for UTF-8: the bytes of a multi-byte character are all 0x80
  // or above and so never match one of the ASCII cases. "a<b: c" becomes "a&lt;b&#58; c". Single
  // quotes pass unchanged, so the result fits element text and attributes in double quotes, not
  // attributes in single quotes.
  std::string text;
  for (const char c : utf8) {
    switch (c) {
      case '&': text += "&amp;"; break;
      case '<': text += "&lt;"; break;
      case '>': text += "&gt;"; break;
      case '"': text += "&quot;"; break;
      case ':': text += "&#58;"; break;
      default: text += c;
    }
  }
  return text;
}

// A JSON string inside a script element: besides the JSON escapes, '<' and ':' as \u escapes
// so that neither "</script>" nor an address can appear in the page.
std::string jsonString(std::string_view utf8) {
  std::string text = "\"";
  for (const char c : utf8) {
    // The unsigned copy matters where char is signed: a UTF-8 byte such as 0xC3 would be negative
    // there, pass the test for below 0x20 and be escaped as a control character.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      text += '\\';
      text += c;
    } else if (byte < 0x20 || c == '<' || c == ':' || c == '>' || c == '&') {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      text += escape;
    } else {
      text += c;
    }
  }
  return text + "\"";
}

// Seventeen significant digits are enough for a double to come back from JSON.parse as exactly the
// same value. The value must be finite: JSON has no form for NaN or infinity, and a single bad
// token would make the script's JSON.parse reject the whole object. The longest result, with sign
// and exponent, is well within 40 characters.
std::string jsonNumber(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// Each part must lie from 0 to 1. The buffer holds exactly '#', six digits and the null, so a
// channel above 255 would need a third digit and push the last ones out. Rounding to nearest turns
// 0.5 into 127.5, then 128, written as 80.
std::string hexColour(Rgb colour) {
  char text[8];
  const auto channel = [](double part) { return static_cast<int>(std::lround(part * 255)); };
  std::snprintf(text, sizeof text, "#%02x%02x%02x", channel(colour.red), channel(colour.green),
                channel(colour.blue));
  return text;
}

// What a page may spend, in bytes: the whole page, what the script, styles, heading, labels and
// note take at most, the titles together, and the peaks together.
constexpr double pageBytes = 8e6;
constexpr double fixedBytes = 200e3;
constexpr double titleBytes = 1e6;
constexpr double peakBytes = 1e6;
constexpr std::size_t longestTitle = 4096;
constexpr std::size_t longestLabel = 300;  // the heading and the axis labels
constexpr std::size_t mostPeaks = 10000;   // each at most 80 bytes of the data
constexpr std::int64_t mostSpectra = 10000;
// A bin of one spectrum: its two float32 values and its break bit, in base64; the shared
// wavelength of a bin, a float64 in base64; and a spectrum's own title quotes and colour.
constexpr double bytesPerSpectrumBin = (8 + 1.0 / 8) * 4 / 3;
constexpr double bytesPerBin = 8.0 * 4 / 3 + 1;
constexpr double bytesPerSpectrum = 16;

// The bytes each title may take in the page (JSON-escaped), among `spectra`.
std::size_t titleBudget(std::int64_t spectra) {
  const double each = titleBytes / static_cast<double>(std::max<std::int64_t>(1, spectra));
  return static_cast<std::size_t>(std::min<double>(longestTitle, each));
}

// How many spectra of `bins` bins fit beside the rest.
std::int64_t spectraThatFit(int bins, std::int64_t spectra) {
  const double left = pageBytes - fixedBytes - titleBytes - peakBytes - bins * bytesPerBin;
  const double each = bins * bytesPerSpectrumBin + bytesPerSpectrum;
  const auto fit = static_cast<std::int64_t>(std::max(0.0, std::floor(left / each)));
  return std::clamp<std::int64_t>(fit, 1, std::min(spectra, mostSpectra));
}

// The bytes a byte of text takes in the page's JSON.
std::size_t jsonBytes(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (c == '"' || c == '\\') return 2;
  if (byte < 0x20 || c == '<' || c == ':' || c == '>' || c == '&') return 6;
  return 1;
}

// The text, or as much of it as takes at most `budget` bytes of the page's JSON with the mark
// "\u2026" that says it was cut, cut between characters.
std::string cutToBudget(std::string_view utf8, std::size_t budget, bool& cut) {
  std::size_t whole = 0;
  for (const char c : utf8) whole += jsonBytes(c);
  if (whole <= budget) return std::string(utf8);
  cut = true;
  constexpr std::string_view mark = "\u2026";
  std::size_t used = mark.size();
  std::size_t end = 0;
  for (std::size_t at = 0; at < utf8.size() && used + jsonBytes(utf8[at]) <= budget; ++at) {
    used += jsonBytes(utf8[at]);
    // A cut falls before a byte that starts a character.
    if (at + 1 == utf8.size() || (static_cast<unsigned char>(utf8[at + 1]) & 0xC0) != 0x80) {
      end = at + 1;
    }
  }
  return std::string(utf8.substr(0, end)) + std::string(mark);
}

std::string counted(std::int64_t count) {
  std::string digits = std::to_string(count);
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<std::size_t>(at), ",");
  }
  return digits;
}

}  // namespace

HtmlPagePlan planHtmlPage(int width, std::int64_t spectra) {
  // About 3 MB of values, from twice to sixteen times the width, so that a page of a few spectra
  // zooms in far and opens quickly; fewer bins, down to 48, where that many would not keep
  // every spectrum within the page.
  constexpr double valueBytes = 3e6;
  const std::int64_t wanted = std::clamp<std::int64_t>(spectra, 1, mostSpectra);
  const double each = bytesPerBin + static_cast<double>(wanted) * bytesPerSpectrumBin;
  const double fitting = (pageBytes - fixedBytes - titleBytes - peakBytes -
                          static_cast<double>(wanted) * bytesPerSpectrum) /
                         each;
  const double affordable = std::clamp(valueBytes / each, 2.0 * width, 16.0 * width);
  const int bins = static_cast<int>(std::max(48.0, std::floor(std::min(affordable, fitting))));
  return {bins, spectraThatFit(bins, wanted)};
}

namespace {

// Every spectrum's lows, then its highs, then where its line breaks, as base64 of the bytes.
bool appendValues(std::string& json, const Chart& chart, std::int64_t written, int bins,
                  std::string& error) {
  std::vector<ColumnEnvelope> envelopes;
  std::vector<float> values(static_cast<std::size_t>(bins));
  std::vector<unsigned char> breaks;
  breaks.reserve(static_cast<std::size_t>(written) * static_cast<std::size_t>((bins + 7) / 8));
  // The values as the machine holds them: little-endian on every machine a browser runs on.
  // Base64 groups of three bytes: each spectrum's floats are whole groups only with four of
  // them, so the text is made of the whole run at once.
  for (const bool highs : {false, true}) {
    json += highs ? "\",\"high\":\"" : ",\"low\":\"";
    std::string pending;
    for (std::int64_t series = 0; series < written; ++series) {
      if (!chart.envelopes->read(static_cast<int>(series), envelopes, error)) {
        return false;
      }
      for (std::size_t bin = 0; bin < envelopes.size(); ++bin) {
        const ColumnEnvelope& envelope = envelopes[bin];
        values[bin] = !envelope.filled ? std::numeric_limits<float>::quiet_NaN()
                      : highs          ? envelope.high
                                       : envelope.low;
      }
      pending.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float));
      // Whole groups go out as they come, so that only a spectrum's bytes are held.
      const std::size_t whole = pending.size() / 3 * 3;
      appendBase64(json, pending.data(), whole);
      pending.erase(0, whole);
      if (highs) continue;
      const std::size_t start = breaks.size();
      breaks.resize(start + (envelopes.size() + 7) / 8, 0);
      for (std::size_t bin = 0; bin < envelopes.size(); ++bin) {
        if (envelopes[bin].filled && !envelopes[bin].joinsLeft) {
          unsigned char& byte = breaks[start + bin / 8];
          byte = static_cast<unsigned char>(byte | (1u << (bin % 8)));
        }
      }
    }
    appendBase64(json, pending.data(), pending.size());
  }
  json += "\",\"breaks\":\"";
  appendBase64(json, breaks.data(), breaks.size());
  return true;
}

struct MarkedPeaks {
  std::size_t marked = 0;
  std::size_t found = 0;
};

MarkedPeaks appendPeaks(std::string& json, const Chart& chart, std::int64_t written) {
  json += "\",\"peaks\":[";
  // Each as [wavelength, value, spectrum, label]: the label made here, so it reads as the
  // file's value does everywhere else. Where there are more than a page holds, the highest.
  std::vector<const PeakMark*> peaks;
  for (const PeakMark& peak : chart.peaks) {
    if (peak.series < written) peaks.push_back(&peak);
  }
  const std::size_t peaksFound = peaks.size();
  if (peaks.size() > mostPeaks) {
    std::stable_sort(peaks.begin(), peaks.end(),
                     [](const PeakMark* a, const PeakMark* b) { return a->value > b->value; });
    peaks.resize(mostPeaks);
    std::sort(peaks.begin(), peaks.end(), std::less<const PeakMark*>());
  }
  for (std::size_t at = 0; at < peaks.size(); ++at) {
    const PeakMark& peak = *peaks[at];
    json += at > 0 ? ",[" : "[";
    json += jsonNumber(static_cast<double>(peak.wavelength)) + "," +
            jsonNumber(static_cast<double>(peak.value)) + "," + std::to_string(peak.series) + "," +
            jsonString(peakLabel(peak.wavelength)) + "]";
  }
  json += "]}";
  return {peaks.size(), peaksFound};
}

// The page around the chart's data: its heading, what it left out, its style and its script.
std::string htmlPage(const std::string& heading, const std::string& thinned,
                     const std::string& json) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width\">\n<title>";
  page += htmlText(heading);
  page += "</title>\n<style>";
  page += page::style;
  page +=
      "</style>\n</head>\n<body>\n<div data-chart data-x-min=\"\" data-x-max=\"\" "
      "data-spectra=\"0\">\n<h1>";
  page += htmlText(heading);
  page += "</h1>\n<div id=\"drawing\"></div>\n<ul class=\"legend\"></ul>\n";
  if (!thinned.empty()) page += "<p data-thinned>" + htmlText(thinned) + "</p>\n";
  page +=
      "<div role=\"status\" aria-live=\"polite\"></div>\n</div>\n"
      "<script type=\"application/json\" id=\"chart-data\">";
  page += json;
  page += "</script>\n<script>";
  page += page::script;
  page += "</script>\n</body>\n</html>\n";
  return page;
}

}  // namespace

FileChartStatus writeHtmlChart(const Chart& chart, int width, int height, const ByteWriter& write,
                               std::string& error) {
  const BinLayout& layout = chart.layout;
  const int bins = layout.binCount();
  bool labelCut = false;
  const std::string heading = cutToBudget(utf8ForDrawing(chart.heading), longestLabel, labelCut);
  const std::int64_t stored = chart.envelopes->count();
  const std::int64_t written = spectraThatFit(bins, stored);
  const std::int64_t leftOut = stored - written + chart.spectraLeftOut;

  std::string json =
      "{\"width\":" + std::to_string(width) +
      ",\"height\":" + std::to_string(std::max(100, height - 90)) +
      ",\"xMin\":" + jsonNumber(layout.axis().low) + ",\"xMax\":" + jsonNumber(layout.axis().high) +
      ",\"falling\":" + (chart.wavelengthDirection == AxisDirection::falling ? "true" : "false") +
      ",\"log\":" + (chart.valueScale == ValueScale::logarithmic ? "true" : "false") +
      ",\"yLow\":" + (chart.valueLimits.low ? jsonNumber(*chart.valueLimits.low) : "null") +
      ",\"yHigh\":" + (chart.valueLimits.high ? jsonNumber(*chart.valueLimits.high) : "null") +
      ",\"xLabel\":" +
      jsonString(cutToBudget(utf8ForDrawing(chart.wavelengthLabel), longestLabel, labelCut)) +
      ",\"yLabel\":" +
      jsonString(cutToBudget(utf8ForDrawing(chart.valueLabel), longestLabel, labelCut)) +
      ",\"bins\":" + std::to_string(bins) +
      ",\"exact\":" + (layout.binsArePoints() ? "true" : "false") + ",\"palette\":[";
  for (int colour = 0; colour < seriesColourCount(); ++colour) {
    json += (colour > 0 ? ",\"" : "\"") + hexColour(seriesColour(colour)) + "\"";
  }
  json += "]";
  if (layout.binsArePoints()) {
    std::vector<double> wavelengths(static_cast<std::size_t>(bins));
    for (int bin = 0; bin < bins; ++bin)
      wavelengths[static_cast<std::size_t>(bin)] = layout.binWavelength(bin);
    json += ",\"wavelengths\":\"";
    appendBase64(json, wavelengths.data(), wavelengths.size() * sizeof(double));
    json += "\"";
  }

  // The titles and colours, then every spectrum's values end to end.
  const std::size_t titleCap = titleBudget(written);
  bool titlesCut = false;
  std::string titles = ",\"titles\":[";
  std::string colours = "],\"colours\":[";
  for (std::int64_t series = 0; series < written; ++series) {
    const std::string title = cutToBudget(
        utf8ForDrawing(chart.titles[static_cast<std::size_t>(series)]), titleCap, titlesCut);
    titles += (series > 0 ? "," : "") + jsonString(title);
    colours += (series > 0 ? "," : "") +
               std::to_string(colourOf(chart, static_cast<int>(series)) % seriesColourCount());
  }
  json += titles + colours + "]";
  if (!appendValues(json, chart, written, bins, error)) return FileChartStatus::failed;
  const MarkedPeaks peaks = appendPeaks(json, chart, written);

  // What the page leaves out to stay within its size, said under the chart.
  std::string thinned;
  const std::int64_t points = layout.endPoint() - layout.firstPoint();
  if (!layout.binsArePoints() && bins < points) {
    thinned += "Each spectrum is drawn from " + counted(bins) + " bins of its " + counted(points) +
               " points (each bin keeps its lowest and highest value). ";
  }
  if (leftOut > 0) {
    thinned += "The first " + counted(written) + " of " + counted(written + leftOut) +
               " spectra are drawn; choose others with --spectra. ";
  }
  if (titlesCut || labelCut) thinned += "Titles too long for the page are cut (\u2026). ";
  if (peaks.marked < peaks.found) {
    thinned += "The " + counted(static_cast<std::int64_t>(peaks.marked)) + " highest of " +
               counted(static_cast<std::int64_t>(peaks.found)) + " peaks are marked. ";
  }
  if (!thinned.empty()) thinned.pop_back();

  const std::string page = htmlPage(heading, thinned, json);
  return write(page) ? FileChartStatus::drawn : FileChartStatus::writeFailed;
}

}  // namespace specrange::plot
