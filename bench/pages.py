#!/usr/bin/python3
"""Page benchmark: what opening a program's page and clicking its rows cost the browser.

For each page named (default: the largest, employee_polymorphic, and pass_by_value) of a built
tour (default build/default/tour), in headless Chromium as the page tests open it, it says the
median over --runs of

  - opening the page: the renderer's busy time (the tasks of the page's process, from Chromium's
    own performance metrics), and how many times style was recalculated and layout run;
  - a click on each of its first --rows output rows, one after the other: the same, per click.

    bench/pages.py [--tour DIR] [--runs 5] [--rows 20] [PAGE...]

Run it on two builds (another checkout's build/default/tour) to compare them. It is a benchmark,
not a test: it fails only when a step fails.
"""

import argparse
import os
import shutil
import statistics
import sys
import tempfile
from pathlib import Path

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

ROOT = Path(__file__).resolve().parent.parent
KEYS = ("TaskDuration", "RecalcStyleCount", "LayoutCount")


def browser(profile):
    """Headless Chromium as the page tests start it."""
    options = webdriver.ChromeOptions()
    options.binary_location = os.environ.get("SUITE_CHROMIUM") or shutil.which("chromium") or "chromium"
    for arg in ("--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-features=WebUIOmniboxPopup,WebUIOmniboxAimPopup", "--window-size=1280,1000",
                f"--user-data-dir={profile}"):
        options.add_argument(arg)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver = os.environ.get("SUITE_CHROMEDRIVER") or shutil.which("chromedriver") or "chromedriver"
    found = webdriver.Chrome(service=Service(executable_path=driver), options=options)
    found.execute_cdp_cmd("Performance.enable", {})
    return found


def metrics(b):
    return {m["name"]: m["value"] for m in b.execute_cdp_cmd("Performance.getMetrics", {})["metrics"]}


def cost(b, action):
    """What an action cost the page's renderer: {busy ms, style recalculations, layouts}."""
    before = metrics(b)
    action()
    b.execute_script("return new Promise(function (r) { requestAnimationFrame(function () { setTimeout(r, 0); }); })")
    after = metrics(b)
    return {k: after[k] - before[k] for k in KEYS}


def measure(b, page, rows):
    """(opening's cost, a click's costs) of one run."""
    b.get("about:blank")
    opened = cost(b, lambda: b.get(page.as_uri()))
    count = b.execute_script("return document.querySelectorAll('#output li.out').length")
    clicks = [cost(b, lambda i=i: b.execute_script(
        "document.querySelectorAll('#output li.out')[arguments[0]].click()", i)) for i in range(min(rows, count))]
    return opened, clicks


def said(costs):
    """Median busy ms, style recalculations and layouts of some costs."""
    return "%5.0f ms  %4.1f styles  %4.1f layouts" % tuple(
        statistics.median(c[k] for c in costs) * (1000 if k == "TaskDuration" else 1) for k in KEYS)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("pages", nargs="*", default=["employee_polymorphic", "pass_by_value"])
    parser.add_argument("--tour", default=str(ROOT / "build" / "default" / "tour"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--rows", type=int, default=20)
    args = parser.parse_args()
    profile = tempfile.mkdtemp(prefix="bench-pages-")
    b = browser(profile)
    try:
        for name in args.pages:
            page = Path(args.tour) / f"{name}.html"
            runs = [measure(b, page, args.rows) for _ in range(args.runs + 1)][1:]   # the first warms up
            print(f"{name}: opening {said([o for o, _ in runs])}; a click {said([c for _, cs in runs for c in cs])}")
    finally:
        b.quit()
        shutil.rmtree(profile, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
