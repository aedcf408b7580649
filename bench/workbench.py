#!/usr/bin/python3
"""How long the workbench takes from Run to the page shown, on 2 cores.

    bench/workbench.py [--runs N] [--cores 0,1] [--pages build/default/tour]

Pins itself, and so the server, gdb, valgrind and Chromium it starts, to the
given cores; starts tour/tour --serve; opens the workbench with the lesson
pass_by_value in headless Chromium; changes Show to take `const Jugyoin&`;
and N times presses Run and waits until the run's page has drawn its output
in the frame beside the editor. It prints each time, the median and the
slowest, and the server's own share (the POST to its last answer). A
benchmark, not a test: nothing fails on a time.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

ROOT = Path(__file__).resolve().parents[1]

SHOWN = """
var frame = document.getElementById('run-frame');
if (frame.hidden || !frame.contentDocument) return false;
var rows = frame.contentDocument.querySelectorAll('#output li.out');
return frame.getAttribute('src') !== arguments[0] && rows.length > 0 && frame.contentDocument.readyState === 'complete'
    ? frame.getAttribute('src') : false;
"""


def start_server(pages, editor):
    command = [sys.executable, "-B", str(ROOT / "tour" / "tour"), "--serve", "--pages", str(pages)]
    if editor:
        command += ["--editor", editor]
    server = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
    return server, server.stdout.readline().split()[1]


def browser():
    profile = tempfile.mkdtemp(prefix="bench-chromium-")
    options = webdriver.ChromeOptions()
    options.binary_location = os.environ.get("SUITE_CHROMIUM") or shutil.which("chromium")
    for arg in ("--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                f"--user-data-dir={profile}", "--window-size=1600,1000"):
        options.add_argument(arg)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver = os.environ.get("SUITE_CHROMEDRIVER") or shutil.which("chromedriver")
    return webdriver.Chrome(service=Service(executable_path=driver), options=options), profile


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cores", default="0,1")
    parser.add_argument("--pages", default=str(ROOT / "build" / "default" / "tour"))
    parser.add_argument("--editor", help="the editor's files, if not in tour/node_modules")
    args = parser.parse_args()
    os.sched_setaffinity(0, {int(core) for core in args.cores.split(",")})
    server, url = start_server(args.pages, args.editor)
    b, profile = browser()
    try:
        b.get(url + "?lesson=pass_by_value&lang=en")
        WebDriverWait(b, 30).until(lambda b: b.execute_script(
            "return window.ace && ace.edit('editor').getValue().length > 0"))
        b.execute_script("var e = ace.edit('editor'); e.setValue(e.getValue().replace("
                         "'void Show(Jugyoin j)', 'void Show(const Jugyoin& j)'), -1);")
        shown, server_seconds, last = [], [], None
        for k in range(args.runs + 1):     # the first run warms the caches and is not counted
            started = time.monotonic()
            b.find_element(By.ID, "run").click()
            last = WebDriverWait(b, 300, poll_frequency=0.02).until(lambda b: b.execute_script(SHOWN, last))
            seconds = time.monotonic() - started
            said = b.find_element(By.ID, "status").text
            if k:
                shown.append(seconds)
                server_seconds.append(float(said.split()[2]))
            print("run %d: page shown after %.2f s (%s)%s" % (k, seconds, said, "" if k else ", not counted"))
        print("Run → page shown, pass_by_value taking const Jugyoin&, cores %s: median %.2f s, slowest %.2f s "
              "(the server's share: median %.2f s)" % (args.cores, statistics.median(shown), max(shown),
                                                      statistics.median(server_seconds)))
    finally:
        b.quit()
        shutil.rmtree(profile, ignore_errors=True)
        server.terminate()
        server.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
