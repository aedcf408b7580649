#!/usr/bin/python3
"""How the tour grows with a run: a loop that makes two objects on every turn
and writes five lines in all, toured at 250, 500, 1000 and 2000 turns.

For each it tours the program with tour/tour --stats and says

  - the stops gdb made and how long the run took under gdb and memcheck;
  - how long building the trace took after gdb ended (the target: linear in
    the stops, 1000 turns no slower than 4 times 250 turns);
  - the page's size (the target: under 2 MB) and how long it takes to load in
    headless Chromium (the median of three loads; the target: under 2 s).

    bench/loop_turns.py [--turns 250 500 1000 2000] [--keep DIR]

Needs what bench/long_page.py needs. It is a benchmark, not a test: it fails
only when a step fails.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from long_page import ROOT, browser  # noqa: E402

PROGRAM = """// A loop that makes two objects on every turn and writes five lines in all.
#include <iostream>

struct Point {
    int x;
    int y;
    Point(int x_, int y_) : x(x_), y(y_) {}
    Point(const Point& other) : x(other.x), y(other.y) {}
    ~Point() {}
};

int main() {
    std::cout << "start\\n";
    long total = 0;
    for (int i = 0; i < TURNS; ++i) {
        Point p(i, i + 1);
        Point q = p;
        total += q.x;
    }
    std::cout << "total " << total << '\\n';
    std::cout << "turns " << TURNS << '\\n';
    std::cout << "last\\n";
    std::cout << "end\\n";
    return 0;
}
"""
STATS = re.compile(r"(\d+) recorded stops in ([\d.]+) s under gdb .*the trace made in ([\d.]+) s")


def tour(work, turns):
    """Tours the loop of that many turns: (stops, gdb seconds, trace seconds, the page's path)."""
    name = "loop_%d" % turns
    source = os.path.join(work, name + ".cpp")
    with open(source, "w", encoding="utf-8") as f:
        f.write(PROGRAM.replace("TURNS", str(turns)))
    out = os.path.join(work, name)
    result = subprocess.run([sys.executable, "-B", os.path.join(ROOT, "tour", "tour"), source, "--out", out,
                             "--stats", "--timeout", "600"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    found = STATS.search(result.stderr)
    if result.returncode != 0 or not found:
        sys.exit(result.stderr.strip())
    return int(found.group(1)), float(found.group(2)), float(found.group(3)), os.path.join(out, name + ".html")


def load_ms(page):
    """The median of three loads of the page, in ms."""
    chrome = browser(1366, 768)
    try:
        loads = []
        for _ in range(3):
            chrome.get("file://" + page)
            loads.append(chrome.execute_script(
                "var n = performance.getEntriesByType('navigation')[0]; return n.loadEventEnd - n.startTime;"))
        return statistics.median(loads)
    finally:
        chrome.quit()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--turns", type=int, nargs="+", default=[250, 500, 1000, 2000])
    parser.add_argument("--keep", help="keep the programs, traces and pages in this folder")
    args = parser.parse_args()
    work = args.keep or tempfile.mkdtemp(prefix="tour-loop-")
    os.makedirs(work, exist_ok=True)
    print("%6s %7s %9s %9s %9s %10s %9s" % ("turns", "stops", "gdb s", "ms/stop", "trace s", "page KB", "load ms"))
    try:
        for turns in args.turns:
            stops, gdb, built, page = tour(work, turns)
            print("%6d %7d %9.1f %9.2f %9.2f %10.0f %9.0f" % (turns, stops, gdb, 1000 * gdb / stops, built,
                                                            os.path.getsize(page) / 1000, load_ms(page)), flush=True)
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
