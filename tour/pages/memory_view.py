"""The data the memory panels of the pages replay (their markup is in
assets/parts.html and compare.html): the trace's model of memory (world.py)
handed on to assets/memory.js as it is, in a compact form. Nothing here
decides what exists or parses a name: the cells, their parents and areas,
the snapshots and moments are the tracer's, and the words are explain.py's
(words["memory"]).

    data(trace, rows, words) -> the JSON-ready data, or None for a trace without a model

The data is compact (cells by shape, snapshots by what changed, calls by
their function), for a long run's page; memview.js's expand() reads it back.
"""

import json

AREA_KEYS = {"global": lambda a: "g", "static": lambda a: "s%d" % a["function"],
             "frame": lambda a: "f%d" % a["call"], "heap": lambda a: "h%d" % a["block"]}


def cell_name(storage, c):
    """What a reader calls a cell, from the labels of the cells it is part of: tanaka.phone.telno,
    jugyoin[2]; a base part by its whole's name."""
    cell = storage[c]
    label = cell["label"] or "(%s)" % cell["type"]   # an object on the heap no name of the program's reaches
    if cell["parent"] is None:
        return label
    whole = cell_name(storage, cell["parent"])
    if cell["base"]:
        return whole
    return whole + label if label.startswith("[") else whole + "." + label


def cell(c, trace):
    """[parent, label, type, kind, class, base, area key, parameter of] of one cell; parameter of: the
    signature of the function whose by-value parameter the cell holds, where it lies in another's frame
    (the caller makes it there, before the call, and it ends after)."""
    functions = {trace["objects"][o]["role"].get("function") for o in c.get("objects", [])
                 if trace["objects"][o]["role"]["kind"] == "parameter"}
    functions.discard(None)
    area = c["area"]
    own = trace["calls"][area["call"]]["function"] if area["kind"] == "frame" else None
    parameter = trace["functions"][functions.pop()]["signature"] if len(functions) == 1 and own not in functions else None
    return [c["parent"], c["label"], c["type"], c["kind"], c["class"], 1 if c["base"] else 0,
            AREA_KEYS[area["kind"]](area), parameter]


def row_moments(trace, rows, told_first=None):
    """[moment, the moment its marks compare with] of each row of the page (rows, in the page's order): a
    line's just after it was written, an event's just after it, a call's at its entry; each compared with
    the moment just before it (the event of the last event row before it, told_first for the first (the
    event told before it elsewhere, or None), where that one began or ends in this row's statement, else the
    statement's start; a whole's construction with the last of its parts a call built, told before it),
    so that a mark says what this row's statement did that no row before it told, and an assignment
    marks its target, not its source."""
    steps, events = trace["steps"], trace["events"]
    last_step = {}   # each call's last statement: an event that ran as that call ends in its stretch
    for s, step in enumerate(steps):
        last_step[step["call"]] = s

    def ends_in(event):
        return last_step.get(event["call"], event.get("step")) if event.get("call") is not None else event.get("step")

    def within(event, k):
        """Whether an event ran within event k (a part built by its whole's constructor): k ends after it."""
        parent = event.get("parent")
        while parent is not None and parent != k:
            parent = events[parent].get("parent")
        return parent == k

    def told_before(k, item, is_event, step):
        """Whether event k, told before this row, began in this row's statement, or ended there before it;
        never a construction this row's event is part of, which ends after it."""
        if is_event and within(item, k):
            return False
        return events[k].get("step") == step or ends_in(events[k]) == step

    def whole_of(k):
        """The outermost construction event k is a part of (k itself where it is none's)."""
        while events[k].get("parent") is not None:
            k = events[k]["parent"]
        return k

    last_part = {}   # a construction's last part built by a call before it: its row, just before the
    for k, event in enumerate(events):   # whole's, marked what that call wrote
        whole = event.get("parent")
        if whole is not None and event.get("call") is not None and events[whole]["kind"] in (
                "constructor", "copy_constructor"):
            last_part[whole] = k

    def start(step):
        """The moment just before a statement ran: the one after the statement before it; before the first,
        the run's opening moment (nothing of the program alive yet), so that the first row marks what it made."""
        if step:
            return steps[step - 1]["moment"]
        return 0 if trace["moments"] and steps and steps[0]["moment"] > 0 else None

    out, told = [], told_first
    for what, index in rows:
        item = trace[{"line": "lines", "event": "events", "call": "calls"}[what]][index]
        # a part built by its whole's constructor belongs to the statement that makes the whole, whose
        # object that constructor's entry (no row of its own) showed: compared with that statement's start
        whole = whole_of(index) if what == "event" else None
        step = events[whole].get("step") if whole is not None and whole != index else item.get("step")
        before = start(step) if step is not None else None
        if told is not None and told_before(told, item, what == "event", step):
            before = events[told]["moment"]
        if whole is not None and whole != index and told is not None and told != whole and whole_of(told) == whole:
            before = events[told]["moment"]   # a part told before it, of the same whole
        if what == "event" and index in last_part:
            before = events[last_part[index]]["moment"]
        if what == "event":
            told = index
        out.append([item.get("moment"), before])
    return out


def row_steps(trace, rows):
    """The step of each row of the page."""
    return [trace[{"line": "lines", "event": "events", "call": "calls"}[what]][index].get("step")
            for what, index in rows]


def row_cells(trace, rows):
    """The cells of the objects each row of the page is about, for the panel to outline: a line's writers'
    objects (its pieces'), an event's object, a call's object; [] where a row is about none."""
    cells_of = {}
    for c, storage in enumerate(trace["storage"]):
        for o in storage.get("objects", []):
            cells_of.setdefault(o, []).append(c)
    out = []
    for what, index in rows:
        if what == "line":
            objects = [piece["object"] for piece in trace["lines"][index]["pieces"]]
        else:
            objects = [trace["events" if what == "event" else "calls"][index].get("object")]
        out.append(sorted({c for o in objects if o is not None for c in cells_of.get(o, [])}))
    return out


def names(trace):
    """What a call's frame, a static's function and an ended object are called on the panel."""
    functions = trace["functions"]
    calls = {i: functions[c["function"]]["signature"] for i, c in enumerate(trace["calls"])}
    statics = {i: f["signature"] for i, f in enumerate(functions)}
    ended = []
    for o in trace["objects"]:
        end = trace["events"][o["destroyed"]] if o["destroyed"] is not None else None
        ended.append([o["name"], end["line"] if end else None])
    return calls, statics, ended


def compact_cells(cells):
    """The cells, each distinct shape once (its parent as a distance back, so that the frames of a
    loop's thousand calls share theirs): (shapes, [[shape, area key] per cell]); memview.js's expand()
    makes them whole again."""
    shapes, index, out = [], {}, []
    for c, (parent, *rest) in enumerate(cells):
        area = rest.pop(5)
        shape = json.dumps([None if parent is None else c - parent] + rest)
        if shape not in index:
            index[shape] = len(shapes)
            shapes.append(json.loads(shape))
        out.append([index[shape], area])
    return shapes, out


def snapshot_names(snapshots):
    """How the program reaches the heap's objects at each snapshot that says: each distinct list of
    names once ("names"), and the snapshots' by their number ("snapshot_names")."""
    names, index, of = [], {}, {}
    for k, s in enumerate(snapshots):
        if s.get("names"):
            key = json.dumps(s["names"])
            if key not in index:
                index[key] = len(names)
                names.append(s["names"])
            of[k] = index[key]
    return {"names": names, "snapshot_names": of}


def compact_snapshots(snapshots):
    """The snapshots, each after the first as what changed since the one before ([set, blocks,
    removed]) where that is shorter; their cells are in the order of their ids, as expand() puts them."""
    out, before = [], None
    for s in snapshots:
        now = dict(s["cells"])
        if before is not None:
            changed = [[c, v] for c, v in s["cells"] if before.get(c, -1) != v]
            removed = [c for c in before if c not in now]
            if len(changed) + len(removed) < len(s["cells"]):
                out.append([changed, s["blocks"], removed])
                before = now
                continue
        out.append([s["cells"], s["blocks"]])
        before = now
    return out


def data(trace, rows, words):
    """The panel's data for one page; rows: the timeline's rows, in the order of the page's."""
    if not trace.get("moments"):
        return None
    _calls, statics, objects = names(trace)
    used_statics = {c["area"]["function"] for c in trace["storage"] if c["area"]["kind"] == "static"}
    steps = [[s["line"], s["call"], s["moment"], s["lines"], s["events"], s["calls"], s.get("passes", [])]
             for s in trace["steps"]]
    shapes, cells = compact_cells([cell(c, trace) for c in trace["storage"]])
    return {"shapes": shapes, "cells": cells, "values": trace["values"],
            "snapshots": compact_snapshots(trace["snapshots"]),
            **snapshot_names(trace["snapshots"]),
            "moments": [m["snapshot"] for m in trace["moments"]],
            "blocks": [[b["size"], (b.get("allocated") or {}).get("line"), (b.get("released") or {}).get("line")]
                       for b in trace["blocks"]],
            "rows": row_moments(trace, rows), "row_steps": row_steps(trace, rows), "row_cells": row_cells(trace, rows),
            "steps": steps,
            "call_info": [[c["parent"], c["line"]] for c in trace["calls"]],
            "functions": [f["signature"] for f in trace["functions"]],
            "call_functions": [c["function"] for c in trace["calls"]],
            "statics": {k: v for k, v in statics.items() if k in used_statics},
            "objects": objects, "words": words}
