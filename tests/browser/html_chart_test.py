"""The HTML chart in a real browser: spectra plot writes pages that a headless chromium opens
offline, and the page draws, zooms, reads out and hides spectra as a user would have it.

Usage: html_chart_test.py SPECTRA EXAMPLES. Exit status 77 (skipped) when chromium is missing.
"""
import json
import math
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import devtools  # noqa: E402

SPECTRA = EXAMPLES = None


def write_page(folder, name, arguments):
    page = os.path.join(folder, name)
    run = subprocess.run([SPECTRA, "plot", "-o", page] + arguments, capture_output=True,
                         timeout=60)
    if run.returncode != 0:
        raise AssertionError("spectra plot failed: %r" % run.stderr)
    return page


class HtmlChartInTheBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="spectra-html-")
        # One spectrum of 1001 points, flat at 1 but for one point of 50 at 600.
        values = ["1"] * 1001
        values[600] = "50"
        cls.spike = os.path.join(cls.folder, "spike.txt")
        with open(cls.spike, "w") as file:
            file.write("2\n1 1001\n" + " ".join(values) + "\n0\n1\nOne point high\n")
        # An infrared grid, 4000 down to 400 cm-1, and the same risen, each with a gap at 2000.
        wave = ["%.4f" % (1 + math.sin(k / 150)) for k in range(3601)]
        wave[2000] = "nan."
        cls.falling = os.path.join(cls.folder, "falling.txt")
        with open(cls.falling, "w") as file:
            file.write("2\n1 3601\n" + " ".join(wave) + "\n4000\n-1\nFalling\n")
        cls.rising = os.path.join(cls.folder, "rising.txt")
        with open(cls.rising, "w") as file:
            file.write("2\n1 3601\n" + " ".join(reversed(wave)) + "\n400\n1\nRising\n")

    def setUp(self):
        self.browser = devtools.Browser()
        self.addCleanup(self.browser.close)

    def open(self, page, width=1400):
        self.browser.open_page("file://" + page, width=width)
        self.addCleanup(lambda: self.assertEqual(self.browser.exceptions(), []))
        return self.browser

    def runs(self, browser):
        """Each spectrum's line as drawn, in plot coordinates: its runs of joined points, and the
        plot area's left, top, right and bottom."""
        return browser.evaluate("""(() => {
          const area = document.querySelector('[data-plot-area]');
          const edge = name => Number(area.getAttribute(name));
          const lines = {};
          for (const path of document.querySelectorAll('path[data-series]')) {
            const runs = [];
            for (const m of path.getAttribute('d').matchAll(/([ML])([-0-9.]+) ([-0-9.]+)/g)) {
              if (m[1] === 'M') runs.push([]);
              runs[runs.length - 1].push([Number(m[2]), Number(m[3])]);
            }
            lines[path.dataset.series] = runs;
          }
          return {lines: lines, area: [edge('x'), edge('y'), edge('x') + edge('width'),
                                       edge('y') + edge('height')]};
        })()""")

    def chart(self, browser):
        return browser.evaluate("""(() => {
          const root = document.querySelector('[data-chart]');
          const area = document.querySelector('[data-plot-area]').getBoundingClientRect();
          const drawn = [...document.querySelectorAll('path[data-series]')]
              .filter(p => /[0-9]/.test(p.getAttribute('d'))).length;
          const ticks = [...document.querySelectorAll('text[data-tick=x]')]
              .map(t => [t.getBoundingClientRect().left, Number(t.textContent)])
              .sort((a, b) => a[0] - b[0]).map(t => t[1]);
          return {xMin: Number(root.dataset.xMin), xMax: Number(root.dataset.xMax),
                  spectra: Number(root.dataset.spectra), drawn: drawn, ticks: ticks,
                  area: [area.left, area.top, area.width, area.height],
                  readout: document.querySelector('[role=status]').textContent};
        })()""")

    def test_the_page_stands_alone(self):
        page = write_page(self.folder, "uv.html", [os.path.join(EXAMPLES, "uv_vis_absorbance.txt")])
        with open(page, "rb") as file:
            text = file.read()
        self.assertNotIn(b"http:", text)
        self.assertNotIn(b"https:", text)
        browser = self.open(page)
        state = self.chart(browser)
        self.assertEqual((state["xMin"], state["xMax"]), (200, 400))
        self.assertEqual((state["spectra"], state["drawn"]), (3, 3))
        asked = [url for url in browser.requests() if not url.startswith(("file:", "data:"))]
        self.assertEqual(asked, [])

    def test_drag_zooms_and_double_click_resets(self):
        page = write_page(self.folder, "uv.html", [os.path.join(EXAMPLES, "uv_vis_absorbance.txt")])
        browser = self.open(page)
        left, top, width, height = self.chart(browser)["area"]
        middle = top + height / 2
        browser.drag(left + width * 0.25, middle, left + width * 0.5, middle)
        zoomed = self.chart(browser)
        self.assertAlmostEqual(zoomed["xMin"], 250, delta=0.5)
        self.assertAlmostEqual(zoomed["xMax"], 300, delta=0.5)
        self.assertEqual(zoomed["drawn"], 3)
        self.assertTrue(all(250 <= tick <= 300 for tick in zoomed["ticks"]), zoomed["ticks"])
        browser.click(left + width / 2, middle, clicks=2)
        reset = self.chart(browser)
        self.assertEqual((reset["xMin"], reset["xMax"]), (200, 400))

    def test_a_one_point_peak_reads_out_at_every_zoom(self):
        page = write_page(self.folder, "spike.html", [self.spike])
        browser = self.open(page)
        for zoom in ("whole", "zoomed"):
            with self.subTest(zoom=zoom):
                state = self.chart(browser)
                left, top, width, height = state["area"]
                along = (600 - state["xMin"]) / (state["xMax"] - state["xMin"])
                # Near the top of the plot, where only the peak reaches.
                browser.mouse("mouseMoved", left + width * along, top + height * 0.08)
                readout = self.chart(browser)["readout"]
                match = re.fullmatch(r"Wavelength ([-0-9.e]+), Value ([-0-9.e]+): One point high",
                                     readout)
                self.assertIsNotNone(match, readout)
                # The point's own wavelength and value, not where the pointer is.
                self.assertEqual((match.group(1), match.group(2)), ("600", "50"))
            browser.drag(left + width * 0.5, top + height / 2, left + width * 0.7, top + height / 2)

    def test_a_legend_entry_hides_and_shows_its_spectrum(self):
        page = write_page(self.folder, "uv.html", [os.path.join(EXAMPLES, "uv_vis_absorbance.txt")])
        browser = self.open(page)
        entry = browser.evaluate("""(() => {
          const box = document.querySelector('.legend li[data-series="1"]').getBoundingClientRect();
          return [box.left + box.width / 2, box.top + box.height / 2];
        })()""")
        browser.click(*entry)
        hidden = self.chart(browser)
        self.assertEqual((hidden["spectra"], hidden["drawn"]), (2, 2))
        self.assertEqual(browser.evaluate(
            "document.querySelectorAll('path[data-series=\"1\"]').length"), 0)
        browser.click(*entry)
        self.assertEqual(self.chart(browser)["spectra"], 3)

    def test_peaks_are_marked_and_labelled_apart(self):
        uv = os.path.join(EXAMPLES, "uv_vis_absorbance.txt")
        listed = subprocess.run([SPECTRA, "peaks", "--csv", "--prominence", "0.02", uv],
                                capture_output=True, text=True, timeout=60).stdout
        reported = [line.split(",")[2] for line in listed.splitlines()[1:]]
        browser = self.open(write_page(self.folder, "peaks.html", ["--peaks", "0.02", uv]))
        peaks = """(() => {
          const area = document.querySelector('[data-plot-area]').getBoundingClientRect();
          const box = e => { const b = e.getBoundingClientRect();
                             return [b.left, b.top, b.right, b.bottom]; };
          return {area: [area.left, area.top, area.right, area.bottom],
                  marks: document.querySelectorAll('path.peak').length,
                  labels: [...document.querySelectorAll('text.peak-label')]
                      .map(t => [t.textContent, box(t)])};
        })()"""
        state = browser.evaluate(peaks)
        self.assertEqual(state["marks"], len(reported))
        texts = [text for text, _ in state["labels"]]
        self.assertIn("204", texts)  # the highest peak's label always has its place
        left, top, right, bottom = state["area"]
        for at, (text, (l, t, r, b)) in enumerate(state["labels"]):
            self.assertIn(text, reported)
            self.assertTrue(left <= l and r <= right and top <= t and b <= bottom, text)
            for other, (ol, ot, o_r, ob) in state["labels"][:at]:
                self.assertFalse(l < o_r and ol < r and t < ob and ot < b,
                                 "%s overlaps %s" % (text, other))
        entry = browser.evaluate("""(() => {
          const box = document.querySelector('.legend li[data-series="1"]').getBoundingClientRect();
          return [box.left + box.width / 2, box.top + box.height / 2];
        })()""")
        browser.click(*entry)
        self.assertEqual(browser.evaluate(peaks)["marks"], len(reported) - 2)

    def test_a_gap_breaks_the_line_there_only_on_either_grid(self):
        for name, source in (("falling", self.falling), ("rising", self.rising)):
            with self.subTest(name):
                browser = self.open(write_page(self.folder, name + ".html", [source]))
                for view in ("whole", "zoomed"):
                    drawn = self.runs(browser)
                    left, top, right, bottom = drawn["area"]
                    state = self.chart(browser)
                    along = (2000 - state["xMin"]) / (state["xMax"] - state["xMin"])
                    gap = left + (1 - along if name == "falling" else along) * (right - left)
                    runs = drawn["lines"]["0"]
                    # Two runs, one either side of the gap, that reach the frame: no join
                    # across it, no break between finite points, no end left out.
                    self.assertEqual(len(runs), 2, (view, [len(r) for r in runs]))
                    sides = sorted(runs, key=lambda run: min(x for x, _ in run))
                    self.assertLess(max(x for x, _ in sides[0]), gap, view)
                    self.assertGreater(min(x for x, _ in sides[1]), gap, view)
                    self.assertLessEqual(min(x for x, _ in sides[0]), left + 1, view)
                    self.assertGreaterEqual(max(x for x, _ in sides[1]), right - 1, view)
                    middle = (top + bottom) / 2
                    browser.drag(left + (right - left) * 0.3, middle, left + (right - left) * 0.7,
                                 middle)

    def test_a_zoomed_line_runs_to_the_frame(self):
        browser = self.open(write_page(self.folder, "uv.html",
                                       [os.path.join(EXAMPLES, "uv_vis_absorbance.txt")]))
        for start, end in ((0.3, 0.6), (0.4, 0.45), (0.2, 0.25)):
            left, top, right, bottom = self.runs(browser)["area"]
            state = self.chart(browser)
            box_left, box_top = state["area"][0], state["area"][1]
            browser.drag(box_left + (right - left) * start, box_top + (bottom - top) / 2,
                         box_left + (right - left) * end, box_top + (bottom - top) / 2)
            drawn = self.runs(browser)
            left, top, right, bottom = drawn["area"]
            for series, runs in drawn["lines"].items():
                # One run, from beyond one edge to beyond the other: no stray dot, no gap.
                self.assertEqual(len(runs), 1, (series, [run[:2] for run in runs]))
                xs = [x for x, _ in runs[0]]
                self.assertLessEqual(min(xs), left, series)
                self.assertGreaterEqual(max(xs), right, series)

    def test_the_page_follows_the_window_width(self):
        page = write_page(self.folder, "nir.html", [os.path.join(EXAMPLES, "nir_descending.txt")])
        browser = self.open(page, width=1200)
        for width in (1200, 800, 1600):
            with self.subTest(width=width):
                browser.resize(width, 900)
                # The page redraws on the window's resize event, dispatched with the next frame.
                browser.evaluate("new Promise(done => requestAnimationFrame(() => "
                                 "requestAnimationFrame(done)))")
                seen = browser.evaluate("""(() => {
                  const ticks = [...document.querySelectorAll('text[data-tick=x]')]
                      .map(t => t.getBoundingClientRect().right);
                  return {scroll: document.documentElement.scrollWidth,
                          window: document.documentElement.clientWidth,
                          svg: document.querySelector('svg').getBoundingClientRect().width,
                          lastTick: Math.max(...ticks)};
                })()""")
                self.assertLessEqual(seen["scroll"], seen["window"], seen)
                self.assertLessEqual(seen["lastTick"], seen["window"], seen)
                self.assertGreater(seen["svg"], seen["window"] - 60, seen)

    def test_peak_labels_keep_off_the_lines(self):
        cases = [("nir_descending.txt", "0.05", "5184"), ("uv_vis_absorbance.txt", "0.02", "204")]
        for example, prominence, label in cases:
            with self.subTest(example):
                browser = self.open(write_page(self.folder, "labels.html",
                                               ["--peaks", prominence,
                                                os.path.join(EXAMPLES, example)]))
                seen = browser.evaluate("""(() => {
                  const paths = [...document.querySelectorAll('path[data-series]')];
                  const svg = document.querySelector('svg').getBoundingClientRect();
                  return [...document.querySelectorAll('text.peak-label')].map(t => {
                    const b = t.getBoundingClientRect();
                    const box = [b.left - svg.left + 1, b.top - svg.top + 1,
                                 b.right - svg.left - 1, b.bottom - svg.top - 1];
                    let touched = 0;
                    for (const p of paths) {
                      const length = p.getTotalLength();
                      for (let at = 0; at <= length; at += 0.5) {
                        const q = p.getPointAtLength(at);
                        if (q.x > box[0] && q.x < box[2] && q.y > box[1] && q.y < box[3]) ++touched;
                      }
                    }
                    return [t.textContent, touched];
                  });
                })()""")
                self.assertIn(label, [text for text, _ in seen])
                self.assertEqual([text for text, touched in seen if touched], [], seen)

    def test_the_readout_names_points_or_bins_of_the_spectra_shown(self):
        cases = [
            # Each bin a point: the point's own wavelength.
            ("points", [], r"(600)"),
            # More points than the page keeps bins: the bin's stretch of wavelengths.
            ("bins", ["--size", "201x300"], "([0-9.]+)\u2013([0-9.]+)"),
        ]
        many = os.path.join(self.folder, "many.txt")
        values = ["1"] * 10001
        values[6000] = "50"
        with open(many, "w") as file:
            file.write("2\n1 10001\n" + " ".join(values) + "\n0\n0.1\nOne point high\n")
        for name, arguments, where in cases:
            with self.subTest(name):
                browser = self.open(write_page(self.folder, name + ".html", arguments + [many]))
                state = self.chart(browser)
                left, top, width, height = state["area"]
                along = (600 - state["xMin"]) / (state["xMax"] - state["xMin"])
                browser.mouse("mouseMoved", left + width * along, top + height * 0.08)
                readout = self.chart(browser)["readout"]
                match = re.fullmatch("Wavelength " + where + ", Value 50: One point high", readout)
                self.assertIsNotNone(match, readout)
                if name == "bins":
                    self.assertLess(float(match.group(1)), 600)
                    self.assertGreater(float(match.group(2)), 600)
        # A spectrum hidden from the legend is never named.
        browser = self.open(write_page(self.folder, "uv.html",
                                       [os.path.join(EXAMPLES, "uv_vis_absorbance.txt")]))
        left, top, width, height = self.chart(browser)["area"]
        at = (left + width * 0.02, top + height * 0.02)  # the highest band's start
        browser.mouse("mouseMoved", *at)
        named = self.chart(browser)["readout"].split(": ", 1)[1]
        entry = browser.evaluate("""(title => {
          const li = [...document.querySelectorAll('.legend li')]
              .find(e => e.textContent === title);
          const box = li.getBoundingClientRect();
          return [box.left + box.width / 2, box.top + box.height / 2];
        })(%s)""" % json.dumps(named))
        browser.click(*entry)
        browser.mouse("mouseMoved", *at)
        readout = self.chart(browser)["readout"]
        self.assertTrue(readout and not readout.endswith(": " + named), readout)

    def test_a_page_of_many_spectra_stays_within_8_mb_and_says_so(self):
        # 2,000 spectra of 1,000 points with long titles: 22 MB as every point.
        source = os.path.join(self.folder, "large.txt")
        with open(source, "w") as file:
            file.write("2\n2000 1000\n")
            row = " ".join("%.3f" % (1 + math.sin(k / 40)) for k in range(1000))
            for spectrum in range(2000):
                file.write(row + "\n")
            file.write("400\n0.5\n")
            for spectrum in range(2000):
                file.write("Sample %d %s\n" % (spectrum + 1, ":" * 2000))
        for size in ("1200x700", "16384x16384"):
            with self.subTest(size=size):
                page = write_page(self.folder, "large.html", ["--size", size, source])
                self.assertLess(os.path.getsize(page), 8_000_000)
                browser = self.open(page)
                state = self.chart(browser)
                self.assertEqual((state["spectra"], state["drawn"]), (2000, 2000))
                note = browser.evaluate("document.querySelector('[data-thinned]').textContent")
                self.assertRegex(note, r"drawn from [0-9,]+ bins of its 1,000 points")
                self.assertIn("Titles too long for the page are cut", note)

    def test_a_spectrum_keeps_its_colour_by_its_number(self):
        uv = os.path.join(EXAMPLES, "uv_vis_absorbance.txt")
        colours = """(() => ({
          lines: [...document.querySelectorAll('path[data-series]')].map(p => p.getAttribute('stroke')),
          legend: [...document.querySelectorAll('.legend .swatch')].map(s => s.style.background)
        }))()"""
        every = self.open(write_page(self.folder, "all.html", [uv])).evaluate(colours)
        chosen = self.open(write_page(self.folder, "chosen.html", ["--spectra", "2,3", uv]))
        self.assertEqual(chosen.evaluate(colours),
                         {"lines": every["lines"][1:], "legend": every["legend"][1:]})

    def test_axes_follow_the_options(self):
        cases = [
            ("a falling grid falls", [os.path.join(EXAMPLES, "nir_descending.txt")], True),
            ("forced to rise", ["--x-axis", "rising", os.path.join(EXAMPLES, "nir_descending.txt")],
             False),
        ]
        for name, arguments, falling in cases:
            with self.subTest(name):
                browser = self.open(write_page(self.folder, "axis.html", arguments))
                ticks = self.chart(browser)["ticks"]
                self.assertGreaterEqual(len(ticks), 3)
                self.assertEqual(ticks, sorted(ticks, reverse=falling))
        browser = self.open(write_page(
            self.folder, "log.html",
            ["--log-y", os.path.join(EXAMPLES, "fluorescence_hex_counts.txt")]))
        labels = browser.evaluate(
            "[...document.querySelectorAll('text[data-tick=y]')].map(t => Number(t.textContent))")
        self.assertIn(1000, labels)
        self.assertIn(10000, labels)
        for label in labels:
            mantissa = label / 10 ** int(f"{label:e}".split("e")[1])
            self.assertIn(round(mantissa, 9), (1, 2, 5), label)


if __name__ == "__main__":
    SPECTRA, EXAMPLES = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    try:
        devtools.Browser().close()
    except devtools.BrowserMissing as missing:
        print("skipped: %s" % missing)
        sys.exit(77)
    program = unittest.main(argv=[sys.argv[0], "-v"], exit=False)
    sys.exit(0 if program.result.wasSuccessful() else 1)
