#!/usr/bin/python3
"""Long-run benchmark: the tour of a loop that makes and destroys a thousand
objects and writes two thousand lines (tour/tests/fixtures/programs/loop_objects.cpp).

It tours the program with tour/tour --stats and says how long the trace took
and how many stops gdb made (time per stop), then opens the page in headless
Chromium, as the page tests do, and says

  - the page's size (the target: under 2 MB);
  - how long the page takes to load (navigation start to the end of its load
    event, the median of five loads; the target: under 2 s);
  - how long a click on an output line takes to be answered (the click and
    the layout it causes, the median and the slowest of 20 rows spread over the
    page; the target: under 100 ms);
  - whether the page fits a 400 px wide phone screen.

    bench/long_page.py [--keep DIR] [--source FILE.cpp]

--source tours another program (tour/tests/fixtures/programs/large_output.cpp:
100,000 equal lines written by one statement).

Needs what the tour's page tests need: Python 3 with Selenium (Debian
python3-selenium), chromium and chromedriver (or SUITE_CHROMIUM and
SUITE_CHROMEDRIVER). It is a benchmark, not a test: it fails only when a step fails.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE = os.path.join(ROOT, "tour", "tests", "fixtures", "programs", "loop_objects.cpp")


def browser(width, height):
    """A headless Chromium of that window size, mobile below 600 px."""
    options = webdriver.ChromeOptions()
    options.binary_location = os.environ.get("SUITE_CHROMIUM") or shutil.which("chromium") or "chromium"
    for arg in ("--headless", "--disable-gpu", "--no-first-run", f"--window-size={width},{height}"):
        options.add_argument(arg)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver = os.environ.get("SUITE_CHROMEDRIVER") or shutil.which("chromedriver") or "chromedriver"
    chrome = webdriver.Chrome(service=Service(executable_path=driver), options=options)
    chrome.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": width < 600})
    return chrome


def tour(source, out):
    """Tours the program; the tracer's own line of figures and the seconds taken."""
    start = time.monotonic()
    result = subprocess.run([sys.executable, "-B", os.path.join(ROOT, "tour", "tour"), source, "--out", out,
                             "--stats"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        sys.exit(result.stderr.strip())
    stats = [line for line in result.stderr.splitlines() if "recorded stops" in line]
    return (stats[0] if stats else ""), time.monotonic() - start


def load_and_clicks(page):
    """Median load in ms of five loads; the median and slowest click in ms."""
    chrome = browser(1366, 768)
    try:
        loads = []
        for _ in range(5):
            chrome.get("file://" + page)
            loads.append(chrome.execute_script(
                "var n = performance.getEntriesByType('navigation')[0]; return n.loadEventEnd - n.startTime;"))
        clicks = chrome.execute_script("""
            var rows = document.querySelectorAll('#output li'), out = [];
            for (var k = 0; k < 20; k++) {
              var row = rows[Math.floor(k * (rows.length - 1) / 19)];
              var start = performance.now();
              row.click();
              document.body.getBoundingClientRect();   // the layout the click causes
              out.push(performance.now() - start);
            }
            return out;""")
        return statistics.median(loads), statistics.median(clicks), max(clicks)
    finally:
        chrome.quit()


def phone_width(page):
    """The page's width on a 400 px screen, with a line tapped."""
    chrome = browser(400, 800)
    try:
        chrome.get("file://" + page)
        chrome.execute_script("var rows = document.querySelectorAll('#output li'); rows[rows.length >> 1].click()")
        return chrome.execute_script("return document.documentElement.scrollWidth")
    finally:
        chrome.quit()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--keep", help="write the trace and the page here rather than in a temporary folder")
    parser.add_argument("--source", default=SOURCE, help="the program to tour (default: %(default)s)")
    args = parser.parse_args()
    name = os.path.splitext(os.path.basename(args.source))[0]
    out = args.keep or tempfile.mkdtemp(prefix="tour-long-")
    try:
        stats, seconds = tour(args.source, out)
        page = os.path.join(out, name + ".html")
        load, click, slowest = load_and_clicks(page)
        width = phone_width(page)
        print(f"{name}: toured in {seconds:.1f} s")
        print(f"  {stats.replace('tracer: ', '')}")
        print(f"  page {os.path.getsize(page) / 1e6:.2f} MB (target: under 2 MB)")
        print(f"  load {load:.0f} ms (median of 5; target: under 2000 ms)")
        print(f"  click {click:.1f} ms median, {slowest:.1f} ms slowest of 20 (target: under 100 ms)")
        print(f"  width on a 400 px phone: {width} px")
    finally:
        if not args.keep:
            shutil.rmtree(out, ignore_errors=True)


if __name__ == "__main__":
    main()
