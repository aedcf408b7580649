"""Repeated turns of a loop, folded: runs of rows that say the same, period
after period, found so that a long run's page shows one turn in full and
says how many more there were.

    periodic_runs(keys, fewest) -> [Run(start, period, repeats)]

A key stands for all a row shows (its sentence, its lane cells); rows whose
keys are equal read the same, so a run folded keeps every fact it showed.
None never repeats: a row that must stay (an output line) has None.
"""

from typing import List, NamedTuple

LONGEST_PERIOD = 32   # rows in one turn, at most


class Run(NamedTuple):
    """keys[start:start + period] repeated `repeats` times from start."""
    start: int
    period: int
    repeats: int


def repeats_at(keys, i, period):
    """How many times keys[i:i + period] comes one after another from i."""
    n, k = len(keys), 1
    while i + (k + 1) * period <= n and all(keys[i + j] == keys[i + k * period + j] for j in range(period)):
        k += 1
    return k


def periodic_runs(keys, fewest=3) -> List[Run]:
    """The runs of at least `fewest` equal periods, left to right, each the one that covers the most rows
    from where it starts (the shorter period of two that cover as many)."""
    runs, i, n = [], 0, len(keys)
    while i < n:
        best = None
        if keys[i] is not None:
            for period in range(1, min(LONGEST_PERIOD, (n - i) // fewest) + 1):
                if keys[i + period] != keys[i] or None in keys[i:i + period]:
                    continue
                k = repeats_at(keys, i, period)
                if k >= fewest and (best is None or k * period > best.repeats * best.period):
                    best = Run(i, period, k)
        if best is None:
            i += 1
        else:
            runs.append(best)
            i += best.period * best.repeats
    return runs
