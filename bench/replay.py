#!/usr/bin/python3
"""Replay benchmark: the pages' size with every step of the run, and how long a
step takes to be selected and drawn.

For each page of build/default/tour (made by `cmake --build --preset tour`)
it says its size and its steps; then, in headless Chromium as the page tests
open it, it selects every step of employee_polymorphic (the largest page), and 300
steps spread over a long run's page where one is given, each drawn with its
arrows and laid out, and says the median and the slowest time.

Targets: the largest page of the suite at most 250 KB with every step; a step
selected and drawn in at most 16 ms, median; the thousand-object loop's page
(bench/long_page.py --keep DIR makes it) at most 2 MB.

    bench/replay.py [--tour DIR] [--page PAGE.html ...]

It is a benchmark, not a test: it fails only when a step fails.
"""

import argparse
import json
import os
import re
import statistics
import sys
import tempfile

from selenium import webdriver

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

TIME_STEPS = """
var times = [], n = window.tourReplay ? JSON.parse(document.getElementById('memory-data').textContent).steps.length : 0;
var every = Math.max(1, Math.floor(n / 300));   // a long run: 300 steps spread over it
for (var s = 0; s < n; s += every) {
  var start = performance.now();
  window.tourReplay.show(s);
  document.body.getBoundingClientRect();   // the layout the drawing caused
  times.push(performance.now() - start);
}
return times;"""


def browser():
    options = webdriver.ChromeOptions()
    for arg in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--window-size=1280,1000",
                "--user-data-dir=" + tempfile.mkdtemp(prefix="bench-chromium-")):
        options.add_argument(arg)
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    return webdriver.Chrome(options=options)


def steps_of(page):
    text = open(page, encoding="utf-8").read()
    found = re.search(r'<script type="application/json" id="memory-data">(.*?)</script>', text, re.S)
    return len(json.loads(found.group(1))["steps"]) if found else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tour", default=os.path.join(ROOT, "build", "default", "tour"))
    parser.add_argument("--page", action="append", default=[], help="another page to time")
    args = parser.parse_args()
    pages = sorted(p for p in os.listdir(args.tour) if p.endswith(".html") and "-vs-" not in p and p != "index.html")
    sizes = sorted(((os.path.getsize(os.path.join(args.tour, p)), p) for p in pages), reverse=True)
    for size, page in sizes[:5]:
        print("%-32s %7.1f KB, %d steps" % (page, size / 1024, steps_of(os.path.join(args.tour, page))))
    print("largest page: %s, %.1f KB (target: at most 250 KB)" % (sizes[0][1], sizes[0][0] / 1024))
    driver = browser()
    try:
        for page in [os.path.join(args.tour, "employee_polymorphic.html")] + args.page:
            driver.get("file://" + os.path.abspath(page))
            times = driver.execute_script(TIME_STEPS)
            if not times:
                print("%s: no steps" % page, file=sys.stderr)
                return 1
            print("%s: %.1f KB, %d steps selected and drawn: median %.1f ms, slowest %.1f ms (target: median at most 16 ms)"
                  % (os.path.basename(page), os.path.getsize(page) / 1024, len(times), statistics.median(times), max(times)))
    finally:
        driver.quit()
    return 0


if __name__ == "__main__":
    sys.exit(main())
