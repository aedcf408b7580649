#!/usr/bin/python3
"""Comparison benchmark: how long the comparison pages of tour/pairs.txt take to make from a build's
traces, and how many times the outputs and the events of a pair are aligned (once a pair, for both
languages).

    bench/comparisons.py [--build DIR] [--repeat N]

DIR is a build of the tour preset (default build/default): its suite_programs.txt and the traces in
DIR/tour. It says the median time of N makings (default 3) of every comparison page, and the
alignments each made. It is a benchmark, not a test: it fails only when a step fails.
"""

import argparse
import statistics
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tour"))
from pages import compare, inputs  # noqa: E402  (the tour's own modules)


def counted(function, counts, key):
    """function, counting its calls in counts[key]."""
    def call(*args, **kwargs):
        counts[key] += 1
        return function(*args, **kwargs)
    return call


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=str(ROOT / "build" / "default"))
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    build = Path(args.build)
    programs = inputs.read_programs(ROOT, build / "suite_programs.txt", build / "tour")
    pairs = inputs.read_pairs(inputs.PAIRS, {program.name for program in programs})
    glossary = inputs.read_glossary()
    counts = {"lines": 0, "events": 0}
    compare.align_lines = counted(compare.align_lines, counts, "lines")
    compare.align_events = counted(compare.align_events, counts, "events")
    times = []
    for _ in range(args.repeat):
        started = time.perf_counter()
        compare.Writer(pairs, programs, glossary).pages()
        times.append(time.perf_counter() - started)
    made = {key: n // args.repeat for key, n in counts.items()}
    print("comparisons: %d pairs in %.2f s (median of %d; slowest %.2f s); each making aligned the outputs "
          "%d times and the events %d times" % (len(pairs), statistics.median(times), args.repeat, max(times),
                                                 made["lines"], made["events"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
