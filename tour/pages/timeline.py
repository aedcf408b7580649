"""The lifetime view: the rows beside the output, and a lane per object.

The rows are the output lines and, between them, a row for each event and
each call that wrote nothing, in the order they ran. An event that wrote
lines is marked on the first line it wrote itself (the last, for a
destructor). One that wrote none has a row of its own: where it began, or,
for a construction, once everything that ran inside it is done, since an
object is complete only when its bases and members are. What ran inside what
comes from the trace's `parent` of events and calls, and the order from
`at_line` and `at_call`.

Each object's bar runs from the row of its construction to the row of its
destruction, or on to the end for an object still alive when the program
ends.
"""

from typing import NamedTuple, Optional

BUILDING = ("constructor", "copy_constructor")


class Span(NamedTuple):
    """An object's bar: its first and last rows, and how each end looks."""
    first: int
    last: int
    begin: int                 # the event that begins it
    end: Optional[int]         # the event that ends it; None: alive at the end, unless gone
    gone: bool = False         # never destroyed, but gone before the end (its constructor threw, ...)


class Timeline:
    """rows: ("line", i), ("event", e) or ("call", c); spans, marks and the row of each event."""

    def __init__(self, trace):
        """The rows, spans and marks of one trace."""
        self.trace = trace
        printed, own = written(trace)
        self.ancestors = [event_ancestors(trace, e) for e in range(len(trace["events"]))]
        self.rows = self.order_rows(printed, own)
        self.row_of_event = self.place_events(own)
        self.events_of = {}
        for e, event in enumerate(trace["events"]):
            self.events_of.setdefault(event["object"], []).append(e)
        self.spans = [self.span(o) for o in range(len(trace["objects"]))]
        self.marks = {}
        for e, event in enumerate(trace["events"]):
            self.marks.setdefault((self.row_of_event[e], event["object"]), []).append(e)

    def order_rows(self, printed, own):
        """The rows in the order they ran: sort keys (output lines done, 0, when) against (line, 1)."""
        last = self.last_inside()
        keyed = [((i, 1), ("line", i)) for i in range(len(self.trace["lines"]))]
        for e, event in enumerate(self.trace["events"]):
            if e in own:
                continue
            if event["kind"] in BUILDING:   # once all that ran inside it is done, innermost first
                key = (event["end_line"], 0, last[e], 1, -len(self.ancestors[e]))
            else:
                key = (event["at_line"], 0, self.rank(e), 0, 0)
            keyed.append((key, ("event", e)))
        for c, call in enumerate(self.trace["calls"]):
            if c not in printed and call["event"] is None:
                keyed.append(((call["at_line"], 0, (c, 1), 0, 0), ("call", c)))
        keyed.sort(key=lambda pair: pair[0])
        return [row for _key, row in keyed]

    def rank(self, e):
        """When an event began, among the events and calls: its call's place, or after at_call calls."""
        event = self.trace["events"][e]
        return (event["call"], 1) if event["call"] is not None else (event["at_call"], 0, e)

    def last_inside(self):
        """Per event: the rank of the last event or call that began inside it (or its own)."""
        events, calls = self.trace["events"], self.trace["calls"]
        last = [self.rank(e) for e in range(len(events))]
        for e in range(len(events)):
            for a in self.ancestors[e]:
                last[a] = max(last[a], self.rank(e))
        for c in range(len(calls)):
            for a in call_ancestors(self.trace, c):
                last[a] = max(last[a], (c, 1))
        return last

    def place_events(self, own):
        """The row of each event: its own row, or its first own line (a destructor's last)."""
        row_of_line = {index: row for row, (what, index) in enumerate(self.rows) if what == "line"}
        row_of_event = {index: row for row, (what, index) in enumerate(self.rows) if what == "event"}
        for e, lines_written in own.items():
            destructor = self.trace["events"][e]["kind"] == "destructor"
            row_of_event[e] = row_of_line[lines_written[-1] if destructor else lines_written[0]]
        return row_of_event

    def span(self, o):
        """The bar of object o; one whose beginning the run did not show starts at its first event."""
        obj = self.trace["objects"][o]
        begin = obj["constructed"] if obj["constructed"] is not None else self.events_of[o][0]
        first = self.row_of_event[begin]
        end = obj["destroyed"]
        gone = (obj.get("no_end") or {}).get("event")   # never destroyed, and gone after that event
        last = self.row_of_event[end if end is not None else gone] if end is not None or gone is not None \
            else len(self.rows) - 1
        return Span(min(first, last), max(first, last), begin, end, gone is not None)

    def before(self, row):
        """The output line that the row comes before (the line count if none)."""
        return self.befores()[row]

    def befores(self):
        """The output line each row comes before (the line count if none), found once."""
        if getattr(self, "_befores", None) is None:
            self._befores, after = [0] * len(self.rows), len(self.trace["lines"])
            for row in range(len(self.rows) - 1, -1, -1):
                what, index = self.rows[row]
                after = index if what == "line" else after
                self._befores[row] = after
        return self._befores

    def cell(self, row, o):
        """(the cell's states, its events) for a row's lane of object o."""
        span, states = self.spans[o], []
        events = self.trace["events"]
        if span.first <= row <= span.last:
            states.append("bar")
            if row == span.first:
                states.append("first")
            if row == span.last:
                states.append("last" if span.end is not None or span.gone else "open")
            if row == span.last and span.end is not None and events[span.end]["trivial"]:
                states.append("trivial-end")
        return states, self.marks.get((row, o), [])


def written(trace):
    """The calls that wrote output, and per event the lines it wrote itself (in order)."""
    printed, own = set(), {}
    for i, line in enumerate(trace["lines"]):
        for piece in line["pieces"]:
            printed.update(frame["call"] for frame in piece["calls"])
            if piece["event"] is not None:
                lines_written = own.setdefault(piece["event"], [])
                if not lines_written or lines_written[-1] != i:
                    lines_written.append(i)
    return printed, own


def call_ancestors(trace, c):
    """The events of the calls that call c is made in (its own event not included)."""
    calls, found = trace["calls"], []
    parent = calls[c]["parent"]
    while parent is not None:
        if calls[parent]["event"] is not None:
            found.append(calls[parent]["event"])
        parent = calls[parent]["parent"]
    return found


def event_ancestors(trace, e):
    """The events that event e ran inside: its parents, and the events of the calls its call is made in."""
    events, found = trace["events"], []
    parent, seen = events[e]["parent"], {e}
    while parent is not None and parent not in seen:
        found.append(parent)
        seen.add(parent)
        parent = events[parent]["parent"]
    if events[e]["call"] is not None:
        found += [a for a in call_ancestors(trace, events[e]["call"]) if a not in seen]
    return found
