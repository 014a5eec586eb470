"""The HTML chart in a real browser: spectra plot writes pages that a headless chromium opens
offline, and the page draws, zooms, reads out and hides spectra as a user would have it.

Usage: html_chart_test.py SPECTRA EXAMPLES. Exit status 77 (skipped) when chromium is missing.
"""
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

    def setUp(self):
        self.browser = devtools.Browser()
        self.addCleanup(self.browser.close)

    def open(self, page):
        self.browser.open_page("file://" + page)
        return self.browser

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
                self.assertAlmostEqual(float(match.group(1)), 600, delta=(state["xMax"] - state["xMin"]) / 200)
                self.assertEqual(float(match.group(2)), 50)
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
