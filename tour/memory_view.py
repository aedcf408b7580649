"""The memory panel of a program's page: what memory held after each output
line and each event, drawn by assets/memory.js from the data made here.

The trace's states are embedded once each and the rows refer to them by
index; a value that several states hold alike is embedded once too, and a
state lists its values by index. The words come from explain.py
(words["memory"]); this module chooses none.

    panel(say) -> the panel's markup (empty until a row is selected)
    data(trace, rows, words) -> the JSON-ready data, or None for a trace
                                without states (words: {language: words["memory"]})
"""

import json

# The fields of a value the panel reads (a null target is a null pointer).
FIELDS = ("name", "type", "scope", "call", "function", "kind", "value", "indeterminate", "target",
          "unnamed", "text", "dangling", "block", "dynamic_type", "last", "count", "object_block")
AREA_OF_ROLE = {"local": "frame", "parameter": "frame", "global": "global",
                "static_member": "global", "static_local": "static"}


def panel(say):
    """The panel: a heading and an empty body that memory.js fills; say(key): a word as HTML."""
    return ('<section id="memory" class="memory idle" aria-labelledby="memory-head">'
            f'<h3 id="memory-head" class="mem-head">{say("heading")} '
            '<span class="mem-when" aria-live="polite"></span></h3>'
            f'<div class="mem-body"><p class="mem-intro">{say("intro")}</p></div></section>')


def compact(value):
    """A value with the fields the panel reads, nulls left out (but a null pointer's target)."""
    return {k: value[k] for k in FIELDS if k in value and (value[k] is not None or k == "target")}


def paths(name):
    """A name and every name it is a member or element of: a.b[2].c -> a, a.b, a.b[2], a.b[2].c."""
    out, depth = [], 0
    for i, ch in enumerate(name):
        if ch in ".[" and depth == 0 and i:
            out.append(name[:i])
        depth += {"[": 1, "]": -1}.get(ch, 0)
    return out + [name]


def stand_in(trace, state, target):
    """[name, class, area, key] of a box for a pointer's target that holds no value of its own
    (an object without data members), or None where its place is not certain."""
    found = [o for o in trace["objects"] if o["name"] == target and o["role"]["kind"] != "base"]
    roles = {(o["role"]["kind"], o["role"].get("function"), o["class"]) for o in found}
    if len(roles) != 1:
        return None
    kind, function, cls = roles.pop()
    area = AREA_OF_ROLE.get(kind)
    if area == "frame":
        # Only where its function is called once in the whole run, so that its frame is certain.
        calls = [c for c, call in enumerate(trace["calls"]) if call["function"] == function]
        shown = {v["call"] for v in state["values"] if v["scope"] == "frame"}
        return [target, cls, "frame", calls[0]] if len(calls) == 1 and calls[0] in shown else None
    if area == "static":
        return [target, cls, "static", function]
    return [target, cls, "global", None] if area else None


def data(trace, rows, words):
    """The panel's data for one page; rows: the timeline's rows, in the order of the page's."""
    states = trace.get("states") or []
    if not states:
        return None
    values, seen = [], {}

    def value_index(value):
        key = json.dumps(compact(value), sort_keys=True, ensure_ascii=False)
        if key not in seen:
            seen[key] = len(values)
            values.append(compact(value))
        return seen[key]

    out_states, calls, statics = [], {}, {}
    for state in states:
        entry = {"v": [value_index(v) for v in state["values"]]}
        if state.get("blocks"):
            entry["b"] = [[b["id"], b.get("text"), bool(b.get("released"))] for b in state["blocks"]]
        named = {p for v in state["values"] for p in paths(v["name"])}
        extra = []
        for v in state["values"]:
            if v.get("call") is not None:
                calls[v["call"]] = trace["functions"][trace["calls"][v["call"]]["function"]]["signature"]
            if v.get("function") is not None:
                statics[v["function"]] = trace["functions"][v["function"]]["signature"]
            target = v.get("target")
            if (isinstance(target, str) and not target.startswith("block:") and v.get("block") is None
                    and target not in named and target not in (x[0] for x in extra)):
                box = stand_in(trace, state, target)
                if box:
                    extra.append(box)
        if extra:
            entry["x"] = extra
        out_states.append(entry)

    lines, events = trace["lines"], trace["events"]
    row_states, previous = [], None
    for what, index in rows:
        if what == "line":
            before = lines[index - 1]["state"] if index else None
            row_states.append([lines[index]["state"], before])
            previous = lines[index]["state"]
        elif what == "event":
            row_states.append([events[index]["state"], previous])
            previous = events[index]["state"]
        else:
            row_states.append(None)
    blocks = [[b["size"], (b.get("allocated") or {}).get("line"), (b.get("released") or {}).get("line")]
              for b in trace.get("blocks", [])]
    return {"values": values, "states": out_states, "blocks": blocks, "rows": row_states,
            "calls": calls, "statics": statics, "words": words}
