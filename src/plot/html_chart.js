// The HTML chart's own script: it draws the spectra from the page's data as SVG markup (the HTML
// parser puts it in the SVG namespace, so the page names no namespace address), redraws it at
// the window's width, zooms on a drag, reads out the point nearest the pointer and hides
// spectra from the legend. Built into the program: the page needs nothing but itself.
(function () {
  'use strict';
  const data = JSON.parse(document.getElementById('chart-data').textContent);
  const root = document.querySelector('[data-chart]');
  const holder = document.getElementById('drawing');
  const readout = root.querySelector('[role=status]');
  const legend = root.querySelector('.legend');

  function bytesOf(text) {
    const raw = atob(text);
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; ++i) bytes[i] = raw.charCodeAt(i);
    return bytes.buffer;
  }

  // Every spectrum's bins end to end, from the short wavelengths up; a bin without a finite
  // value holds NaN. A set bit in a spectrum's breaks says its line does not come to that bin
  // from the filled bin before it.
  const binCount = data.bins;
  const lows = new Float32Array(bytesOf(data.low));
  const highs = new Float32Array(bytesOf(data.high));
  const breakBits = new Uint8Array(bytesOf(data.breaks));
  const breakStride = (binCount + 7) >> 3;
  const binStep = (data.xMax - data.xMin) / binCount;
  // Where each bin lies: the point's own wavelength where a bin is one point, else the middle
  // of its equal slice of the axis.
  const wavelengths = data.exact ? new Float64Array(bytesOf(data.wavelengths))
                                 : Float64Array.from({ length: binCount }, function (_, bin) {
                                     return data.xMin + (bin + 0.5) * binStep;
                                   });
  const series = data.titles.map(function (title, index) {
    return {
      title: title, colour: data.palette[data.colours[index]], hidden: false,
      offset: index * binCount, breaks: index * breakStride
    };
  });
  const full = { low: data.xMin, high: data.xMax };
  let view = { low: full.low, high: full.high };
  const height = data.height;
  let width = data.width, plot = null, columns = 1;

  // The chart takes the width the window gives it, so that the page never scrolls sideways;
  // --size gives the width the page is written with and its height.
  function measure() {
    const style = window.getComputedStyle(root);
    const inner = root.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    width = inner > 0 ? Math.max(160, Math.floor(inner)) : data.width;
    plot = { left: 78, top: 10, right: width - 24, bottom: height - 52 };
    columns = Math.max(1, Math.round(plot.right - plot.left));
  }

  function axisValue(v) {
    if (!data.log) return v;
    return v > 0 ? Math.log10(v) : NaN;
  }
  function alongView(w) { return (w - view.low) / (view.high - view.low); }
  function xOf(w) {
    const along = alongView(w);
    return plot.left + (data.falling ? 1 - along : along) * (plot.right - plot.left);
  }
  function wavelengthAt(x) {
    let along = (x - plot.left) / (plot.right - plot.left);
    if (data.falling) along = 1 - along;
    return view.low + along * (view.high - view.low);
  }
  // Column c of the plot, counted from the short wavelengths: its middle on screen.
  function columnX(c) {
    const along = (c + 0.5) / columns;
    return plot.left + (data.falling ? 1 - along : along) * (plot.right - plot.left);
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
  function breaksAt(s, bin) { return (breakBits[s.breaks + (bin >> 3)] >> (bin & 7)) & 1; }
  // A bin's lowest and highest value in axis units, or null where it has none to show.
  function binValues(s, bin) {
    const a = axisValue(lows[s.offset + bin]), b = axisValue(highs[s.offset + bin]);
    if (isNaN(a) && isNaN(b)) return null;
    return [isNaN(a) ? b : a, isNaN(b) ? a : b];
  }

  // A spectrum's bins in view merged into the plot's columns, in wavelength order: the lowest
  // and highest value of each, the bins it holds, and whether its line comes from the filled
  // column before it. The filled bins just outside the view that the line runs to are kept
  // too, so that a zoomed line runs on to the frame.
  function columnsOf(s) {
    const low = new Float64Array(columns).fill(NaN);
    const high = new Float64Array(columns).fill(NaN);
    const linked = new Uint8Array(columns);
    const firstBin = new Int32Array(columns).fill(-1);
    const lastBin = new Int32Array(columns).fill(-1);
    const first = firstBinAtOrAbove(view.low);
    const end = firstBinAbove(view.high);
    let before = null, after = null, broken = true;
    for (let bin = first - 1; bin >= 0; --bin) {
      const v = binValues(s, bin);
      if (v) { before = { x: xOf(wavelengths[bin]), low: v[0], high: v[1] }; broken = false; break; }
      if (!isNaN(lows[s.offset + bin])) break;  // a value the scale cannot show: a gap
    }
    for (let bin = first; bin < end; ++bin) {
      const v = binValues(s, bin);
      if (!v) { if (!isNaN(lows[s.offset + bin]) || breaksAt(s, bin)) broken = true; continue; }
      if (breaksAt(s, bin)) broken = true;
      const column = Math.min(columns - 1, Math.max(0, Math.floor(alongView(wavelengths[bin]) * columns)));
      if (isNaN(high[column])) {
        low[column] = v[0]; high[column] = v[1];
        linked[column] = broken ? 0 : 1;
        firstBin[column] = bin;
      } else {
        low[column] = Math.min(low[column], v[0]); high[column] = Math.max(high[column], v[1]);
      }
      lastBin[column] = bin;
      broken = false;
    }
    for (let bin = end; bin < binCount; ++bin) {
      const v = binValues(s, bin);
      if (v) {
        if (!broken && !breaksAt(s, bin)) after = { x: xOf(wavelengths[bin]), low: v[0], high: v[1] };
        break;
      }
      if (!isNaN(lows[s.offset + bin])) break;
    }
    return { low: low, high: high, linked: linked, firstBin: firstBin, lastBin: lastBin,
             before: before, after: after };
  }

  // The stretches a spectrum's line is drawn through, in wavelength order: each a vertical
  // stroke from one value to another at x, joined to the one before where `linked`.
  function strokesOf(c, yOf) {
    const strokes = [];
    if (c.before) strokes.push({ x: c.before.x, low: yOf(c.before.low), high: yOf(c.before.high), linked: false });
    for (let i = 0; i < columns; ++i) {
      if (isNaN(c.high[i])) continue;
      strokes.push({ x: columnX(i), low: yOf(c.low[i]), high: yOf(c.high[i]),
                     linked: c.linked[i] === 1 && strokes.length > 0 });
    }
    if (c.after && strokes.length > 0) {
      strokes.push({ x: c.after.x, low: yOf(c.after.low), high: yOf(c.after.high), linked: true });
    }
    // In at the end nearer where the line comes from.
    let lastY = NaN;
    for (const stroke of strokes) {
      const fromLow = stroke.linked && !isNaN(lastY) &&
                      Math.abs(lastY - stroke.low) < Math.abs(lastY - stroke.high);
      stroke.a = fromLow ? stroke.low : stroke.high;
      stroke.b = fromLow ? stroke.high : stroke.low;
      lastY = stroke.b;
    }
    return strokes;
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
  // A value the file holds as a single-precision number, in the fewest digits that read back
  // as it: the point at 284 reads 284, not 283.99.
  function exactText(v) {
    const single = Math.fround(v);
    for (let digits = 1; digits < 10; ++digits) {
      const text = single.toPrecision(digits);
      if (Math.fround(Number(text)) === single) return Number(text).toString();
    }
    return single.toString();
  }

  // Which plot pixels each drawn line passes through: for every pixel column, the spans of
  // heights the strokes and their joins take, so that labels can keep off them.
  function inkOf(strokeLists) {
    const ink = [];
    const add = function (x0, y0, x1, y1) {
      if (x1 < x0) { let t = x0; x0 = x1; x1 = t; t = y0; y0 = y1; y1 = t; }
      const from = Math.max(Math.floor(plot.left), Math.floor(x0));
      const to = Math.min(Math.ceil(plot.right), Math.floor(x1));
      for (let px = from; px <= to; ++px) {
        const ya = x1 > x0 ? y0 + (y1 - y0) * (Math.max(px, x0) - x0) / (x1 - x0) : y0;
        const yb = x1 > x0 ? y0 + (y1 - y0) * (Math.min(px + 1, x1) - x0) / (x1 - x0) : y1;
        (ink[px] = ink[px] || []).push([Math.min(ya, yb) - 1, Math.max(ya, yb) + 1]);
      }
    };
    for (const strokes of strokeLists) {
      let previous = null;
      for (const s of strokes) {
        if (s.linked && previous) add(previous.x, previous.b, s.x, s.a);
        add(s.x, s.low, s.x, s.high);
        previous = s;
      }
    }
    return ink;
  }
  function inked(ink, box) {
    for (let px = Math.floor(box.left); px <= Math.ceil(box.right); ++px) {
      for (const span of ink[px] || []) {
        if (span[0] < box.bottom && box.top < span[1]) return true;
      }
    }
    return false;
  }

  let measuring = null;
  function labelWidth(text) {
    if (!measuring) {
      measuring = document.createElement('canvas').getContext('2d');
      measuring.font = '12px "DejaVu Sans", Verdana, sans-serif';
    }
    return Math.ceil(measuring.measureText(text).width) + 2;
  }

  // The peaks of the spectra shown that lie in view: a small triangle over each pointing down at
  // it, and its wavelength near it. Higher peaks place their labels first; a label goes above
  // its marker, higher up, beside it or below it, wherever it covers no line, no marker and no
  // other label, and is left out where none of these is free.
  function peakMarks(yOf, inkNeeded) {
    const size = 7, lineHeight = 14;
    const marks = [], requests = [], taken = [];
    for (const p of data.peaks) {
      const s = series[p[2]];
      if (s.hidden || p[0] < view.low || p[0] > view.high) continue;
      const x = xOf(p[0]), y = yOf(axisValue(p[1]));
      if (!(y >= plot.top && y <= plot.bottom)) continue;
      const tip = y - size / 2;
      marks.push('<path class="peak" data-peak="' + p[2] + '" fill="' + s.colour + '" d="M' +
                 x.toFixed(1) + ' ' + tip.toFixed(1) + 'l' + (-size / 2) + ' ' + (-size) + 'h' +
                 size + 'z"/>');
      taken.push({ left: x - size / 2, top: tip - size, right: x + size / 2, bottom: tip });
      requests.push({ x: x, tip: tip, text: p[3], value: p[1], colour: s.colour,
                      width: labelWidth(p[3]) });
    }
    if (requests.length === 0) return '';
    const ink = inkNeeded();
    const order = requests.map(function (r, i) { return i; });
    order.sort(function (a, b) { return requests[b].value - requests[a].value || a - b; });
    const overlaps = function (box) {
      return taken.some(function (o) {
        return box.left < o.right && o.left < box.right && box.top < o.bottom && o.top < box.bottom;
      });
    };
    for (const i of order) {
      const r = requests[i];
      if (r.width > plot.right - plot.left) continue;
      const centred = Math.min(Math.max(r.x - r.width / 2, plot.left), plot.right - r.width);
      const markTop = r.tip - size;
      const places = [];
      for (let up = 1; up <= 4; ++up) places.push([centred, markTop - 1 - up * lineHeight]);
      places.push([r.x + size, markTop - lineHeight / 2], [r.x - size - r.width, markTop - lineHeight / 2]);
      for (let up = 5; up <= 8; ++up) places.push([centred, markTop - 1 - up * lineHeight]);
      for (let down = 0; down < 3; ++down) places.push([centred, r.tip + size + 1 + down * lineHeight]);
      for (const place of places) {
        const box = { left: place[0], top: place[1], right: place[0] + r.width, bottom: place[1] + lineHeight };
        if (box.left < plot.left || box.right > plot.right) continue;
        if (box.top < plot.top || box.bottom > plot.bottom) continue;
        if (overlaps(box) || inked(ink, box)) continue;
        taken.push(box);
        marks.push('<text class="peak-label" fill="' + r.colour + '" x="' + box.left.toFixed(1) +
                   '" y="' + (box.top + lineHeight - 3).toFixed(1) + '">' + escaped(r.text) + '</text>');
        break;
      }
    }
    return marks.join('');
  }

  let drawn = [], valueSpan = { low: 0, high: 1 }, pointer = null;
  function render() {
    measure();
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
    const valueTickCount = Math.max(2, Math.floor((plot.bottom - plot.top) / 40));
    const yTicks = data.log ? logTicks(low, high, valueTickCount) : niceTicks(low, high, valueTickCount);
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
    const strokeLists = [];
    drawn.forEach(function (c, index) {
      if (!c) return;
      const strokes = strokesOf(c, yOf);
      strokeLists.push(strokes);
      let d = '';
      for (const s of strokes) {
        const x = s.x.toFixed(1);
        d += (s.linked ? 'L' : 'M') + x + ' ' + s.a.toFixed(1) + 'L' + x + ' ' + s.b.toFixed(1);
      }
      parts.push('<path class="spectrum" data-series="' + index + '" stroke="' +
                 series[index].colour + '" d="' + d + '"/>');
    });
    parts.push('</g>');
    parts.push(peakMarks(yOf, function () { return inkOf(strokeLists); }));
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
    showReadout();
  }

  // The point nearest the pointer among the spectra shown: in each, the column under the
  // pointer (or the nearest with a value) and of its bins the one whose value is nearest in
  // height; of those, the nearest. Where each bin is a point of the file, the point's own
  // wavelength and value; else the bin's stretch of wavelengths and the extreme it holds.
  function nearest(x, y) {
    let along = (x - plot.left) / (plot.right - plot.left);
    if (data.falling) along = 1 - along;
    const column = Math.min(columns - 1, Math.max(0, Math.floor(along * columns)));
    let best = null;
    drawn.forEach(function (c, index) {
      const s = series[index];
      if (!c || s.hidden) return;
      for (let offset = 0; offset < columns; ++offset) {
        const found = [column - offset, column + offset].filter(function (i) {
          return i >= 0 && i < columns && !isNaN(c.high[i]);
        });
        if (found.length === 0) continue;
        for (const i of found) {
          for (let bin = c.firstBin[i]; bin <= c.lastBin[i]; ++bin) {
            const v = binValues(s, bin);
            if (!v) continue;
            const lowY = yAt(v[0]), highY = yAt(v[1]);
            const useHigh = Math.abs(highY - y) <= Math.abs(lowY - y);
            const distance = offset * 1e6 + Math.abs((useHigh ? highY : lowY) - y);
            if (!best || distance < best.distance) {
              best = { index: index, bin: bin, distance: distance,
                       value: useHigh ? highs[s.offset + bin] : lows[s.offset + bin] };
            }
          }
        }
        break;
      }
    });
    return best;
  }
  function yAt(v) {
    return plot.top + (valueSpan.high - v) / (valueSpan.high - valueSpan.low) * (plot.bottom - plot.top);
  }
  function showReadout() {
    const point = pointer ? nearest(pointer.x, pointer.y) : null;
    if (!point) { readout.textContent = ''; return; }
    const w = wavelengths[point.bin];
    const where = data.exact ? exactText(w)
                             : shown(w - binStep / 2) + '\u2013' + shown(w + binStep / 2);
    readout.textContent = data.xLabel + ' ' + where + ', ' + data.yLabel + ' ' +
                          exactText(point.value) + ': ' + series[point.index].title;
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
      pointer = at;
      showReadout();
    });
    area.addEventListener('mouseleave', function () {
      pointer = null;
      showReadout();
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

  series.forEach(function (s, index) {
    const entry = document.createElement('li');
    entry.dataset.series = String(index);
    const swatch = document.createElement('span');
    swatch.className = 'swatch';
    swatch.style.background = s.colour;
    entry.appendChild(swatch);
    entry.appendChild(document.createTextNode(s.title));
    entry.addEventListener('click', function () {
      s.hidden = !s.hidden;
      entry.classList.toggle('hidden', s.hidden);
      render();
    });
    legend.appendChild(entry);
  });
  window.addEventListener('resize', function () {
    const before = width;
    measure();
    if (width !== before) render();
  });
  render();
})();
