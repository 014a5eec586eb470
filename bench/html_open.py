"""Seconds from asking a headless chromium to open an HTML chart to the page drawn (its load
event, which follows the page's script), the median of RUNS fresh tabs.
Usage: html_open.py PAGE [RUNS]"""
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "browser"))
import devtools  # noqa: E402

page, runs = os.path.abspath(sys.argv[1]), int(sys.argv[2]) if len(sys.argv) > 2 else 5
browser = devtools.Browser(timeout=60)
try:
    times = []
    for _ in range(runs + 1):
        start = time.monotonic()
        browser.open_page("file://" + page)
        spectra = browser.evaluate("document.querySelector('[data-chart]').dataset.spectra")
        times.append(time.monotonic() - start)
        browser.send("Target.closeTarget", {"targetId": browser.send("Target.getTargetInfo")["targetInfo"]["targetId"]},
                     session=False)
        browser.session = None
    print("%.3f %s" % (statistics.median(times[1:]), spectra))
finally:
    browser.close()
