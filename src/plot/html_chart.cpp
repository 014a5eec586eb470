#include "plot/html_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "plot/display_text.h"
#include "plot/peak_labels.h"

namespace specrange::plot {

namespace {

// The page's styles and script. They are part of the program, so the page works with nothing
// but itself; the script builds the SVG from markup (the HTML parser puts it in the SVG
// namespace), so the page names no namespace address either.
constexpr const char* pageStyle = R"css(
body { margin: 0; font: 13px "DejaVu Sans", Verdana, sans-serif; color: #262626; background: #fff; }
[data-chart] { padding: 12px 16px; display: inline-block; }
h1 { font-size: 17px; text-align: center; margin: 0 0 6px; }
svg { display: block; user-select: none; }
svg text { fill: #262626; font-size: 13px; }
.grid { stroke: #e0e0e0; stroke-width: 1; }
.frame { stroke: #404040; fill: none; stroke-width: 1; }
.spectrum { fill: none; stroke-width: 1.5; stroke-linejoin: round; stroke-linecap: round; }
.selection { fill: rgba(0, 114, 178, 0.15); stroke: rgba(0, 114, 178, 0.6); }
[data-plot-area] { fill: transparent; cursor: crosshair; }
.peak-label { font-size: 12px; }
.legend { list-style: none; margin: 8px 0 0; padding: 0; display: flex; flex-wrap: wrap; gap: 4px 18px; }
.legend li { cursor: pointer; display: flex; align-items: center; gap: 6px; }
.legend li.hidden { opacity: 0.35; text-decoration: line-through; }
.legend .swatch { width: 24px; height: 3px; display: inline-block; }
[role=status] { min-height: 1.4em; margin-top: 6px; font-variant-numeric: tabular-nums; }
)css";

constexpr const char* pageScript = R"js(
(function () {
  'use strict';
  const data = JSON.parse(document.getElementById('chart-data').textContent);
  const root = document.querySelector('[data-chart]');
  const holder = document.getElementById('drawing');
  const readout = root.querySelector('[role=status]');

  function bytesOf(text) {
    const raw = atob(text);
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; ++i) bytes[i] = raw.charCodeAt(i);
    return bytes.buffer;
  }
  const wavelengths = new Float64Array(bytesOf(data.wavelengths));
  const series = data.series.map(function (s) {
    return {
      title: s.title, colour: s.colour, hidden: false,
      low: new Float32Array(bytesOf(s.low)), high: new Float32Array(bytesOf(s.high)),
      breaks: new Uint8Array(bytesOf(s.breaks))
    };
  });
  const binCount = wavelengths.length;
  const full = { low: data.xMin, high: data.xMax };
  let view = { low: full.low, high: full.high };

  const width = data.width, height = data.height;
  const plot = { left: 78, top: 10, right: width - 18, bottom: height - 52 };
  const columns = Math.max(1, Math.round(plot.right - plot.left));

  function axisValue(v) {
    if (!data.log) return v;
    return v > 0 ? Math.log10(v) : NaN;
  }
  function xOf(w) {
    const along = (w - view.low) / (view.high - view.low);
    return plot.left + (data.falling ? 1 - along : along) * (plot.right - plot.left);
  }
  function wavelengthAt(x) {
    let along = (x - plot.left) / (plot.right - plot.left);
    if (data.falling) along = 1 - along;
    return view.low + along * (view.high - view.low);
  }
  function firstBinAtOrAbove(w) {
    let lo = 0, hi = binCount;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (wavelengths[mid] < w) lo = mid + 1; else hi = mid;
    }
    return lo;
  }
  function firstBinAbove(w) {
    let lo = 0, hi = binCount;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (wavelengths[mid] <= w) lo = mid + 1; else hi = mid;
    }
    return lo;
  }
  function breaksAt(s, bin) { return (s.breaks[bin >> 3] >> (bin & 7)) & 1; }

  // Each spectrum's bins in view merged into the columns on screen: the lowest and highest
  // value of each, and whether its line comes from the column before.
  function columnsOf(s) {
    const low = new Float64Array(columns).fill(NaN);
    const high = new Float64Array(columns).fill(NaN);
    const linked = new Uint8Array(columns);
    const first = firstBinAtOrAbove(view.low);
    const end = firstBinAbove(view.high);
    let previous = -1, broken = true;
    for (let bin = first; bin < end; ++bin) {
      const a = axisValue(s.low[bin]), b = axisValue(s.high[bin]);
      const lo = isNaN(a) ? b : a, hi = isNaN(b) ? a : b;
      if (isNaN(hi)) { broken = true; continue; }
      let column = Math.floor((wavelengths[bin] - view.low) / (view.high - view.low) * columns);
      column = Math.min(columns - 1, Math.max(0, column));
      if (data.falling) column = columns - 1 - column;
      if (breaksAt(s, bin)) broken = true;
      if (isNaN(high[column])) {
        low[column] = lo; high[column] = hi;
        linked[column] = !broken && previous >= 0 ? 1 : 0;
      } else {
        low[column] = Math.min(low[column], lo); high[column] = Math.max(high[column], hi);
      }
      previous = column; broken = false;
    }
    return { low: low, high: high, linked: linked };
  }

  function niceTicks(low, high, count) {
    const span = high - low;
    if (!(span > 0)) return [];
    let step = Math.pow(10, Math.floor(Math.log10(span / count)));
    for (const m of [1, 2, 5, 10]) {
      if (span / (step * m) <= count) { step *= m; break; }
    }
    const decimals = Math.max(0, -Math.floor(Math.log10(step) + 1e-9));
    const ticks = [];
    for (let i = Math.ceil(low / step - 1e-9); i * step <= high + step * 1e-9; ++i) {
      const v = i * step;
      ticks.push({ value: v, label: Math.abs(v) >= 1e6 || (step < 1e-5 && v !== 0)
        ? v.toExponential() : v.toFixed(decimals) });
    }
    return ticks;
  }
  function logTicks(low, high, count) {
    const first = Math.ceil(low - 1e-9), last = Math.floor(high + 1e-9);
    if (last - first + 1 < 2) {
      return niceTicks(Math.pow(10, low), Math.pow(10, high), count)
        .filter(function (t) { return t.value > 0; })
        .map(function (t) { return { value: Math.log10(t.value), label: t.label }; });
    }
    const powers = last - first + 1;
    const between = 3 * powers <= count, every = Math.ceil(powers / count);
    const ticks = [];
    for (let e = first - 1; e <= last; ++e) {
      for (const m of [1, 2, 5]) {
        if (m !== 1 && !between) continue;
        if (m === 1 && ((e - first) % every + every) % every !== 0) continue;
        const p = e + Math.log10(m);
        if (p < low - 1e-9 || p > high + 1e-9) continue;
        const v = m * Math.pow(10, e);
        ticks.push({ value: p, label: e >= -4 && e <= 5 ? v.toFixed(Math.max(0, -e))
          : m + 'e' + e });
      }
    }
    return ticks;
  }

  function escaped(text) {
    return String(text).replace(/[&<>"]/g, function (c) {
      return { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' }[c];
    });
  }
  function shown(v) { return Number(v.toPrecision(6)).toString(); }

  // The peaks of the spectra shown that lie in view: a small triangle over each pointing down at
  // it, and its wavelength above it. Higher peaks place their labels first; a lower peak's
  // label moves up, then below its marker, and is left out where neither fits, so labels never
  // overlap and never leave the plot.
  function peakMarks(yOf) {
    const size = 7, lineHeight = 14, charWidth = 7.7;
    const marks = [], requests = [];
    for (const p of data.peaks) {
      const s = series[p[2]];
      if (s.hidden || p[0] < view.low || p[0] > view.high) continue;
      const x = xOf(p[0]), y = yOf(axisValue(p[1]));
      if (!(y >= plot.top && y <= plot.bottom)) continue;
      const tip = y - size / 2;
      marks.push('<path class="peak" data-peak="' + p[2] + '" fill="' + s.colour + '" d="M' +
                 x.toFixed(1) + ' ' + tip.toFixed(1) + 'l' + (-size / 2) + ' ' + (-size) + 'h' +
                 size + 'z"/>');
      requests.push({ x: x, y: tip - size, text: p[3], value: p[1], colour: s.colour,
                      width: p[3].length * charWidth });
    }
    const order = requests.map(function (r, i) { return i; });
    order.sort(function (a, b) { return requests[b].value - requests[a].value || a - b; });
    const taken = [];
    for (const i of order) {
      const r = requests[i];
      if (r.width > plot.right - plot.left) continue;
      const left = Math.min(Math.max(r.x - r.width / 2, plot.left), plot.right - r.width);
      const tops = [r.y - 1 - lineHeight, r.y - 1 - 2 * lineHeight, r.y - 1 - 3 * lineHeight,
                    r.y + size + 1];
      for (const top of tops) {
        const box = { left: left, top: top, right: left + r.width, bottom: top + lineHeight };
        if (box.top < plot.top || box.bottom > plot.bottom) continue;
        if (taken.some(function (o) {
          return box.left < o.right && o.left < box.right && box.top < o.bottom && o.top < box.bottom;
        })) continue;
        taken.push(box);
        marks.push('<text class="peak-label" fill="' + r.colour + '" x="' + left.toFixed(1) +
                   '" y="' + (top + lineHeight - 3).toFixed(1) + '">' + r.text + '</text>');
        break;
      }
    }
    return marks.join('');
  }

  let drawn = [], valueSpan = { low: 0, high: 1 };
  function render() {
    drawn = series.map(function (s) { return s.hidden ? null : columnsOf(s); });
    let low = Infinity, high = -Infinity;
    for (const c of drawn) {
      if (!c) continue;
      for (let i = 0; i < columns; ++i) {
        if (isNaN(c.high[i])) continue;
        low = Math.min(low, c.low[i]); high = Math.max(high, c.high[i]);
      }
    }
    if (!(low <= high)) { low = 0; high = 1; }
    if (low === high) { const d = low === 0 ? 1 : Math.abs(low) / 10; low -= d; high += d; }
    const pad = (high - low) * 0.05;
    low -= pad; high += pad;
    if (data.yLow !== null) low = axisValue(data.yLow);
    if (data.yHigh !== null) high = axisValue(data.yHigh);
    if (!(low < high)) high = low + 1;
    valueSpan = { low: low, high: high };
    const yOf = function (v) {
      return plot.top + (high - v) / (high - low) * (plot.bottom - plot.top);
    };
    const parts = [];
    parts.push('<svg width="' + width + '" height="' + height + '" viewBox="0 0 ' + width + ' ' +
               height + '"><defs><clipPath id="plot-clip"><rect x="' + plot.left + '" y="' +
               plot.top + '" width="' + (plot.right - plot.left) + '" height="' +
               (plot.bottom - plot.top) + '"/></clipPath></defs>');
    const xTicks = niceTicks(view.low, view.high, Math.max(2, Math.floor(columns / 90)));
    const yTicks = data.log ? logTicks(low, high, Math.max(2, Math.floor((plot.bottom - plot.top) / 40)))
                            : niceTicks(low, high, Math.max(2, Math.floor((plot.bottom - plot.top) / 40)));
    for (const t of xTicks) {
      const x = xOf(t.value).toFixed(1);
      parts.push('<line class="grid" x1="' + x + '" x2="' + x + '" y1="' + plot.top + '" y2="' +
                 plot.bottom + '"/><text data-tick="x" x="' + x + '" y="' + (plot.bottom + 18) +
                 '" text-anchor="middle">' + t.label + '</text>');
    }
    for (const t of yTicks) {
      const y = yOf(t.value).toFixed(1);
      parts.push('<line class="grid" x1="' + plot.left + '" x2="' + plot.right + '" y1="' + y +
                 '" y2="' + y + '"/><text data-tick="y" x="' + (plot.left - 8) + '" y="' + y +
                 '" dy="0.35em" text-anchor="end">' + t.label + '</text>');
    }
    parts.push('<g clip-path="url(#plot-clip)">');
    const columnWidth = (plot.right - plot.left) / columns;
    drawn.forEach(function (c, index) {
      if (!c) return;
      let d = '', lastY = NaN;
      for (let i = 0; i < columns; ++i) {
        if (isNaN(c.high[i])) continue;
        const x = (plot.left + (i + 0.5) * columnWidth).toFixed(1);
        const yl = yOf(c.low[i]), yh = yOf(c.high[i]);
        // In at the end nearer where the line comes from.
        const fromLow = !isNaN(lastY) && Math.abs(lastY - yl) < Math.abs(lastY - yh);
        const a = fromLow ? yl : yh, b = fromLow ? yh : yl;
        d += (c.linked[i] && d !== '' ? 'L' : 'M') + x + ' ' + a.toFixed(1) + 'L' + x + ' ' + b.toFixed(1);
        lastY = b;
      }
      parts.push('<path class="spectrum" data-series="' + index + '" stroke="' +
                 series[index].colour + '" d="' + d + '"/>');
    });
    parts.push('</g>');
    parts.push(peakMarks(yOf));
    parts.push('<rect class="frame" x="' + plot.left + '" y="' + plot.top + '" width="' +
               (plot.right - plot.left) + '" height="' + (plot.bottom - plot.top) + '"/>');
    parts.push('<text x="' + ((plot.left + plot.right) / 2) + '" y="' + (height - 8) +
               '" text-anchor="middle">' + escaped(data.xLabel) + '</text>');
    parts.push('<text transform="translate(16 ' + ((plot.top + plot.bottom) / 2) +
               ') rotate(-90)" text-anchor="middle">' + escaped(data.yLabel) + '</text>');
    parts.push('<rect class="selection" visibility="hidden" y="' + plot.top + '" height="' +
               (plot.bottom - plot.top) + '"/>');
    parts.push('<rect data-plot-area x="' + plot.left + '" y="' + plot.top + '" width="' +
               (plot.right - plot.left) + '" height="' + (plot.bottom - plot.top) + '"/></svg>');
    holder.innerHTML = parts.join('');
    root.dataset.xMin = shown(view.low);
    root.dataset.xMax = shown(view.high);
    root.dataset.spectra = String(drawn.filter(function (c) { return c; }).length);
    attach();
  }

  // The nearest drawn point to the pointer: the column under it (or the nearest with a value)
  // of each spectrum shown, and of those the one nearest in height.
  function nearest(x, y) {
    const column = Math.min(columns - 1, Math.max(0, Math.floor((x - plot.left) /
                                                     (plot.right - plot.left) * columns)));
    const value = valueSpan.high - (y - plot.top) / (plot.bottom - plot.top) *
                  (valueSpan.high - valueSpan.low);
    let best = null;
    drawn.forEach(function (c, index) {
      if (!c) return;
      for (let offset = 0; offset < columns; ++offset) {
        for (const i of [column - offset, column + offset]) {
          if (i < 0 || i >= columns || isNaN(c.high[i])) continue;
          const v = Math.abs(c.high[i] - value) < Math.abs(c.low[i] - value) ? c.high[i] : c.low[i];
          const distance = offset * 1e6 + Math.abs(v - value);
          if (!best || distance < best.distance) best = { index: index, column: i, value: v, distance: distance };
          offset = columns;
          break;
        }
      }
    });
    return best;
  }

  function attach() {
    const area = holder.querySelector('[data-plot-area]');
    const selection = holder.querySelector('.selection');
    const svg = holder.querySelector('svg');
    let start = null;
    function local(event) {
      const box = svg.getBoundingClientRect();
      return { x: event.clientX - box.left, y: event.clientY - box.top };
    }
    area.addEventListener('mousedown', function (event) {
      start = local(event).x;
      event.preventDefault();
    });
    area.addEventListener('mousemove', function (event) {
      const at = local(event);
      if (start !== null) {
        selection.setAttribute('x', Math.min(start, at.x));
        selection.setAttribute('width', Math.abs(at.x - start));
        selection.setAttribute('visibility', 'visible');
      }
      const point = nearest(at.x, at.y);
      if (!point) { readout.textContent = ''; return; }
      const centre = plot.left + (point.column + 0.5) / columns * (plot.right - plot.left);
      const value = data.log ? Math.pow(10, point.value) : point.value;
      readout.textContent = data.xLabel + ' ' + shown(wavelengthAt(centre)) + ', ' + data.yLabel +
                            ' ' + shown(value) + ': ' + series[point.index].title;
    });
    area.addEventListener('mouseup', function (event) {
      if (start === null) return;
      const end = local(event).x;
      const from = start;
      start = null;
      if (Math.abs(end - from) < 3) { selection.setAttribute('visibility', 'hidden'); return; }
      const a = wavelengthAt(Math.max(plot.left, Math.min(from, end)));
      const b = wavelengthAt(Math.min(plot.right, Math.max(from, end)));
      view = { low: Math.min(a, b), high: Math.max(a, b) };
      render();
    });
    area.addEventListener('dblclick', function () {
      view = { low: full.low, high: full.high };
      render();
    });
  }

  root.querySelectorAll('.legend li').forEach(function (entry) {
    entry.addEventListener('click', function () {
      const s = series[Number(entry.dataset.series)];
      s.hidden = !s.hidden;
      entry.classList.toggle('hidden', s.hidden);
      render();
    });
  });
  render();
})();
)js";

constexpr char base64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void appendBase64(std::string& text, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t at = 0; at < size; at += 3) {
    const std::size_t left = std::min<std::size_t>(3, size - at);
    std::uint32_t group = std::uint32_t{bytes[at]} << 16;
    if (left > 1) group |= std::uint32_t{bytes[at + 1]} << 8;
    if (left > 2) group |= bytes[at + 2];
    text += base64Digits[(group >> 18) & 63];
    text += base64Digits[(group >> 12) & 63];
    text += left > 1 ? base64Digits[(group >> 6) & 63] : '=';
    text += left > 2 ? base64Digits[group & 63] : '=';
  }
}

// Text as HTML: the markup characters as references, and the colon too, so that no text taken
// from a file can read as an address the page refers to.
std::string htmlText(std::string_view utf8) {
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

std::string jsonNumber(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string hexColour(Rgb colour) {
  char text[8];
  const auto channel = [](double part) { return static_cast<int>(std::lround(part * 255)); };
  std::snprintf(text, sizeof text, "#%02x%02x%02x", channel(colour.red), channel(colour.green),
                channel(colour.blue));
  return text;
}

}  // namespace

int htmlBinBudget(int width, std::int64_t spectra) {
  // About 11 bytes a bin and spectrum in the page (two float32 values in base64 and a bit),
  // within 3 MB of data; from twice to sixteen times the width.
  constexpr double dataBytes = 3e6;
  const double affordable =
      dataBytes / (11.0 * static_cast<double>(std::max<std::int64_t>(1, spectra)));
  return static_cast<int>(std::clamp(affordable, 2.0 * width, 16.0 * width));
}

FileChartStatus writeHtmlChart(const Chart& chart, int width, int height, const ByteWriter& write,
                               std::string& error) {
  const BinLayout& layout = chart.layout;
  const int bins = layout.binCount();
  const std::string heading = utf8ForDrawing(chart.heading);

  std::vector<double> wavelengths(static_cast<std::size_t>(bins));
  for (int bin = 0; bin < bins; ++bin)
    wavelengths[static_cast<std::size_t>(bin)] = layout.binWavelength(bin);

  std::string json =
      "{\"width\":" + std::to_string(width) +
      ",\"height\":" + std::to_string(std::max(100, height - 90)) +
      ",\"xMin\":" + jsonNumber(layout.axis().low) + ",\"xMax\":" + jsonNumber(layout.axis().high) +
      ",\"falling\":" + (chart.wavelengthDirection == AxisDirection::falling ? "true" : "false") +
      ",\"log\":" + (chart.valueScale == ValueScale::logarithmic ? "true" : "false") +
      ",\"yLow\":" + (chart.valueLimits.low ? jsonNumber(*chart.valueLimits.low) : "null") +
      ",\"yHigh\":" + (chart.valueLimits.high ? jsonNumber(*chart.valueLimits.high) : "null") +
      ",\"xLabel\":" + jsonString(utf8ForDrawing(chart.wavelengthLabel)) +
      ",\"yLabel\":" + jsonString(utf8ForDrawing(chart.valueLabel)) + ",\"wavelengths\":\"";
  appendBase64(json, wavelengths.data(), wavelengths.size() * sizeof(double));
  json += "\",\"series\":[";
  std::vector<ColumnEnvelope> envelopes;
  std::vector<float> low, high;
  std::vector<unsigned char> breaks;
  std::string legend;
  for (int series = 0; series < chart.envelopes->count(); ++series) {
    if (!chart.envelopes->read(series, envelopes, error)) return FileChartStatus::failed;
    low.assign(envelopes.size(), std::numeric_limits<float>::quiet_NaN());
    high.assign(envelopes.size(), std::numeric_limits<float>::quiet_NaN());
    breaks.assign((envelopes.size() + 7) / 8, 0);
    for (std::size_t bin = 0; bin < envelopes.size(); ++bin) {
      const ColumnEnvelope& envelope = envelopes[bin];
      if (!envelope.filled) continue;
      low[bin] = envelope.low;
      high[bin] = envelope.high;
      if (!envelope.joinsLeft)
        breaks[bin / 8] = static_cast<unsigned char>(breaks[bin / 8] | (1u << (bin % 8)));
    }
    const std::string title = utf8ForDrawing(chart.titles[static_cast<std::size_t>(series)]);
    const std::string colour = hexColour(seriesColour(colourOf(chart, series)));
    json += series > 0 ? ",{" : "{";
    json += "\"title\":" + jsonString(title) + ",\"colour\":\"" + colour + "\",\"low\":\"";
    // The values as the machine holds them: little-endian on every machine a browser runs on.
    appendBase64(json, low.data(), low.size() * sizeof(float));
    json += "\",\"high\":\"";
    appendBase64(json, high.data(), high.size() * sizeof(float));
    json += "\",\"breaks\":\"";
    appendBase64(json, breaks.data(), breaks.size());
    json += "\"}";
    legend += "<li data-series=\"" + std::to_string(series) +
              "\"><span class=\"swatch\" style=\"background:" + colour + "\"></span>" +
              htmlText(title) + "</li>";
  }
  json += "],\"peaks\":[";
  // Each as [wavelength, value, spectrum, label]: the label made here, so it reads as the
  // file's value does everywhere else.
  for (std::size_t at = 0; at < chart.peaks.size(); ++at) {
    const PeakMark& peak = chart.peaks[at];
    json += at > 0 ? ",[" : "[";
    json += jsonNumber(static_cast<double>(peak.wavelength)) + "," +
            jsonNumber(static_cast<double>(peak.value)) + "," + std::to_string(peak.series) + "," +
            jsonString(peakLabel(peak.wavelength)) + "]";
  }
  json += "]}";

  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
  page += htmlText(heading);
  page += "</title>\n<style>";
  page += pageStyle;
  page +=
      "</style>\n</head>\n<body>\n<div data-chart data-x-min=\"\" data-x-max=\"\" "
      "data-spectra=\"0\">\n<h1>";
  page += htmlText(heading);
  page += "</h1>\n<div id=\"drawing\"></div>\n<ul class=\"legend\">";
  page += legend;
  page +=
      "</ul>\n<div role=\"status\" aria-live=\"polite\"></div>\n</div>\n"
      "<script type=\"application/json\" id=\"chart-data\">";
  page += json;
  page += "</script>\n<script>";
  page += pageScript;
  page += "</script>\n</body>\n</html>\n";
  return write(page) ? FileChartStatus::drawn : FileChartStatus::writeFailed;
}

}  // namespace specrange::plot
