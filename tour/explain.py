"""Every sentence of the pages, worded from the trace's structure.

Who wrote a line, for which object, on which occasion; what an object is;
what happened in an event that wrote nothing. The words come from one table
per language (EN below); a sentence is assembled from the trace's fields
(role, occasion, effect, parent, via), never from the program's source text.
A second language is a second table with the same keys, passed to
Explainer(trace, words=...).

A template names its values in braces. A value is HTML (a name in <code>,
a number); a template whose value is missing (a null in the trace) gives way
to the next one tried, so that the page says less rather than guess.
"""

import html
import re
import string

EN = {
    "role": {
        "local": "local of {function}",
        "parameter": "parameter of {function}",
        "global": "global",
        "static_local": "static local of {function}",
        "static_member": "static data member",
        "member": "member {member} of {whole}",
        "member.bare": "a member",
        "element": "element {index} of {whole}",
        "element.bare": "an array element",
        "base": "the {class} part of {whole}",
        "pointee": "the object {pointer} points to",
        "pointee.bare": "an object reached through a pointer",
        "heap": "the object on the heap that {pointer} points to",
        "heap.bare": "an object on the heap",
        "temporary": "temporary returned by {function}",
        "temporary.bare": "a temporary",
    },
    # What an event did, by its kind (and move): the verb, the noun, the special member.
    "act": {"constructor": "constructed", "copy_constructor": "copied", "move_constructor": "moved",
            "destructor": "destroyed", "assignment": "assigned", "move_assignment": "move-assigned"},
    "act_noun": {"constructor": "construction", "copy_constructor": "copy", "move_constructor": "move",
                 "destructor": "destruction", "assignment": "assignment", "move_assignment": "move assignment"},
    "member_noun": {"constructor": "constructor", "copy_constructor": "copy constructor",
                    "move_constructor": "move constructor", "destructor": "destructor",
                    "assignment": "assignment operator", "move_assignment": "move assignment operator"},
    "from": " from {source}",
    "by": " by {function}",
    "generated": "the compiler-generated {function}",
    "generated_adjective": "compiler-generated ",
    "occasion": {
        "definition.before_main": "before {main} starts, at its definition (line {line})",
        "definition": "at its definition in {caller} (line {line})",
        "definition.bare": "at its definition (line {line})",
        "argument": "for the call of {callee} at line {line}",
        "argument.bare": "for the call at line {line}",
        "return": "as the value {caller} returns (line {line})",
        "return.bare": "as a function's value (line {line})",
        "copy_elision": ", built in place by {caller} (line {line}) as {name}: no copy, no assignment",
        "copy_elision.bare": ", built in place as {name} (line {line}): no copy, no assignment",
        "temporary": "as a temporary in {caller} (line {line})",
        "temporary.bare": "as a temporary (line {line})",
        "new": "by {new} in {caller} (line {line})",
        "new.bare": "by {new} (line {line})",
        "owner.after_by": "called by {parent_function}, the {parent_generated}{parent_member} of {parent_object}",
        "owner": "by {parent_function}, the {parent_generated}{parent_member} of {parent_object}",
        "owner.bare": "as part of its owner",
        "assignment": "at the assignment in {caller} (line {line})",
        "assignment.bare": "at the assignment (line {line})",
        "scope_end": "at the closing brace of its block in {caller} (line {line})",
        "scope_end.bare": "at the closing brace of its block (line {line})",
        "call_end": "when the call of {callee} at line {line} ended",
        "call_end.bare": "when the call at line {line} ended",
        "full_expression_end": "at the end of the full-expression at line {line}",
        "delete": "by {delete} in {caller} (line {line})",
        "delete.bare": "by {delete} (line {line})",
        "exit": "after {main}, by the exit machinery",
    },
    "effect": {
        "indeterminate": "no code runs, its members are indeterminate",
        "zero_filled": "zero-filled, no code runs",
        "aggregate": "aggregate initialisation, every member set from the braces",
        "member_copy": "no code runs, every member copied as it is",
        "no_code": "no code runs",
        "no_code.destructor": "no code runs at its end",
    },
    "via": {
        "this": " for {object}",
        "reference": ", where {parameter} refers to {object}",
        "reference.bare": ", where its reference parameter refers to {object}",
        "pointer": ", where {parameter} points to {object}",
        "pointer.bare": ", where its pointer parameter points to {object}",
        "object": " for {object}",
    },
    "phase": {"before_main": "before {main} started", "after_main": "after {main} returned"},
    "phase_tag": {"before_main": "before main", "after_main": "after main"},
    "lifetimes": " · lifetimes",
    "line": {
        "written": "Written{phase} by {writer}",
        "writer": "{function} (line {line}){object}",
        "own_event": ", {act}{from}{occasion}{effect}",
        "during": ", during the {act_noun} of {object} by {function}{occasion}{effect}",
        "during.bare": ", during the {act_noun} of {object}{occasion}{effect}",
        "pieces": "Written{phase} in {count} pieces:",
        "piece": "{text} by {writer}",
        "line_feed": "the line feed",
        "callers": "Called from {chain}.",
        "piece_callers": "; called from {chain}",
        "chain_join": ", called from ",
        "outside": "Written{phase} outside the program's own source.",
    },
    "event": "{subject}, {act}{from}{by}{occasion}{effect}.",
    "call": "{function} called by {caller} at line {line}{object}; it wrote no output.",
    "call.bare": "{function} called{object}; it wrote no output.",
    "alive": "still alive when the program ends",
    "lane": "{name}: {class}",
    "lane_title": "{name} ({class}, {role})",
    "count": {"line": ("{n} line", "{n} lines"), "object": ("{n} object", "{n} objects")},
    # Comparison pages (compare.py): two lessons, their sources and their runs side by side.
    "compare": {
        "title": "{a} vs {b}",
        "vs": "vs",
        "noun": {"constructor": ("{n} construction", "{n} constructions"),
                 "copy_constructor": ("{n} copy", "{n} copies"), "move_constructor": ("{n} move", "{n} moves"),
                 "assignment": ("{n} assignment", "{n} assignments"),
                 "move_assignment": ("{n} move assignment", "{n} move assignments"),
                 "destructor": ("{n} destruction", "{n} destructions")},
        "more": "{count} more",
        "fewer": "{count} fewer",
        "and": " and ",
        "comma": ", ",
        "counts": "{b} makes {changes} than {a}.",
        "both": "Both make {same}.",
        "both_all": "Both make the same events: {same}.",
        "none": "Neither run makes or ends an object of the program's own classes.",
        "only_events": "Only {name} has {events}.",
        "event_item": "the {act_noun} of {object}",
        "event_object": "{name} ({role})",
        "how": "In {b}, the {act_noun} of {b_object} is {b_how}; in {a}, that of {a_object} is {a_how}.",
        "how_more": ("1 more of their events runs differently: see the list below.",
                     "{n} more of their events run differently: see the list below."),
        "how_by": "by {function}",
        "how_trivial": "by {function}, where no code runs",
        "how_bare": "{effect}",
        "lines": "{a} writes {na}, {b} {nb}; {same} the same.",
        "lines_all": "Both write the same {n}.",
        "only_lines": "Only {name} writes {lines}.",
        "line_item": "line {n} ({text})",
        "line_item.empty": "line {n} (an empty line)",
        "changed_lines": "{a}'s {a_line} becomes {b_line} in {b}.",
        "more_items": "{n} more",
        "source": "In the source, {changes}.",
        "source_same": "The sources are the same.",
        "source_count": {"changed": ("{n} line differs", "{n} lines differ"),
                         "removed": ("{n} line of {a} is not in {b}", "{n} lines of {a} are not in {b}"),
                         "added": ("{n} line of {b} is not in {a}", "{n} lines of {b} are not in {a}")},
        "status": {"same": "the same in both", "changed": "differs", "a": "only in {a}", "b": "only in {b}"},
        "no_line": "no such line in {name}",
        "no_event": "no such event in {name}",
        "side_line": "{name}, line {n}:",
        "side_event": "{name}:",
        "headings": {"summary": "What changed", "source": "Source", "output": "Output",
                     "events": "Constructions, copies, assignments and destructions"},
        "select": "Select an output line or an event to see who wrote it in each program and light up "
                  "its lines in both sources.",
        "hint": "Click a row, or use ↑ ↓ Home End.",
        "legend": {"a": "only in {a}", "b": "only in {b}", "changed": "changed (the differing characters marked)"},
        "links": "Compare with {links}",
        "index_heading": "Two lessons compared",
        "index_intro": "What changes in the code, and what changes in the run.",
        "back": "All programs",
    },
}

WORDS = {"en": EN}


def code(text):
    """A name of the program, as HTML."""
    return "<code>" + html.escape(str(text), quote=True) + "</code>"


def plain(markup):
    """The text of a piece of HTML made here (for a title attribute)."""
    return html.unescape(re.sub(r"<[^>]+>", "", markup))


def fill(template, **values):
    """The template with its values, or None if a value it names is missing."""
    names = [name for _text, name, _spec, _conv in string.Formatter().parse(template) if name]
    if any(values.get(name) is None for name in names):
        return None
    return template.format(**{name: values[name] for name in names})


def choose(table, keys, **values):
    """The first of the keys whose template the values fill ("" if none does)."""
    for key in keys:
        if key in table:
            text = fill(table[key], **values)
            if text is not None:
                return text
    return ""


class Explainer:
    """Sentences, as HTML, about one trace's lines, events, calls and objects."""

    def __init__(self, trace, words=EN):
        """The explainer of one trace, in the language of `words`."""
        self.trace, self.w = trace, words
        self.functions, self.objects = trace["functions"], trace["objects"]
        self.events, self.calls = trace["events"], trace["calls"]

    # ------------------------------------------------------------ names

    def function(self, f):
        """A function by its full signature."""
        return None if f is None else code(self.functions[f]["signature"])

    def generated(self, f):
        """A function, marked if the compiler generated it."""
        name = self.function(f)
        return self.w["generated"].format(function=name) if name and self.functions[f]["implicit"] else name

    def name(self, o):
        """An object by its name."""
        return None if o is None else code(self.objects[o]["name"])

    def role(self, o):
        """What an object is: local of main(), member phone of tanaka, ..."""
        obj = self.objects[o]
        role = obj["role"]
        whole = self.objects[role["owner"]]["name"] if role.get("owner") is not None else role.get("whole")
        values = {"function": self.function(role.get("function")), "whole": whole and code(whole),
                  "member": role.get("member") and code(role["member"]), "index": role.get("index"),
                  "pointer": role.get("pointer") and code(role["pointer"]), "class": code(obj["class"])}
        return choose(self.w["role"], [role["kind"], role["kind"] + ".bare"], **values)

    def object(self, o):
        """An object with what it is: `j`, parameter of `Show(Jugyoin)`."""
        if self.objects[o]["role"]["kind"] == "base":
            return self.role(o)   # "the Jugyoin part of yakuin" names it already
        return f"{self.name(o)}, {self.role(o)}"

    def lane_label(self, o):
        """A lane's heading: the name, with the class where two objects share it."""
        obj = self.objects[o]
        twins = {other["class"] for other in self.objects if other["name"] == obj["name"]}
        return fill(self.w["lane"], name=obj["name"], **{"class": obj["class"]}) if len(twins) > 1 else obj["name"]

    def lane_title(self, o):
        """A lane's tooltip: name, class and role."""
        obj = self.objects[o]
        return fill(self.w["lane_title"], name=obj["name"], role=plain(self.role(o)), **{"class": obj["class"]})

    def count(self, n, noun):
        """3 lines, 1 object."""
        one, many = self.w["count"][noun]
        return (one if n == 1 else many).format(n=n)

    # ------------------------------------------------------------ events

    @staticmethod
    def act_key(event):
        """The event's kind, told apart from a move."""
        if event["move"]:
            return {"copy_constructor": "move_constructor", "assignment": "move_assignment"}.get(
                event["kind"], event["kind"])
        return event["kind"]

    def occasion(self, e, after_by=False):
        """Why the event happened: at the closing brace of its block (line 40), ...

        after_by: the sentence has just named the function that ran ("constructed by F").
        """
        event = self.events[e]
        role = self.objects[event["object"]]["role"]
        values = {"line": event["line"], "caller": self.function(event["caller"]),
                  "callee": self.function(role.get("function")), "name": self.name(event["object"]),
                  "main": code("main"), "new": code("new"), "delete": code("delete")}
        parent = event["parent"]
        if parent is not None:
            owner = self.events[parent]
            values.update(parent_function=self.function(owner["function"]), parent_object=self.name(owner["object"]),
                          parent_member=self.w["member_noun"][self.act_key(owner)],
                          parent_generated=self.w["generated_adjective"] if owner["implicit"] else "")
        occasion = event["occasion"]
        keys = [f"{occasion}.{event['phase']}", f"{occasion}.after_by" if after_by else None,
                occasion, occasion + ".bare"]
        return choose(self.w["occasion"], [k for k in keys if k], **values)

    def effect(self, e):
        """What an event where no code runs means, after a colon; else ''."""
        event = self.events[e]
        effect = event["effect"]
        return ": " + choose(self.w["effect"], [f"{effect}.{event['kind']}", effect]) if effect else ""

    def event_parts(self, e, with_by=True):
        """The pieces a sentence about an event is made of (with_by: one that names the function that ran)."""
        event = self.events[e]
        source = event["source"]
        by = fill(self.w["by"], function=self.generated(event["function"])) if with_by and not event["trivial"] else None
        occasion = self.occasion(e, after_by=bool(by))
        return {"act": self.w["act"][self.act_key(event)], "act_noun": self.w["act_noun"][self.act_key(event)],
                "from": fill(self.w["from"], source=self.name(source)) if source is not None else "",
                "by": by or "", "occasion": ("" if occasion[:1] in ",:" else " ") + occasion, "effect": self.effect(e),
                "function": self.generated(event["function"]), "object": self.object(event["object"])}

    def event(self, e):
        """A whole sentence about an event: `first`, local of `main()`, destroyed ..."""
        parts = self.event_parts(e)
        return fill(self.w["event"], subject=parts["object"], **{k: v for k, v in parts.items() if k != "object"})

    def event_cell(self, e):
        """What an event did, without its subject (for the table of objects)."""
        if e is None:
            return self.w["alive"]
        parts = self.event_parts(e)
        return (parts["act"] + parts["from"] + parts["by"] + parts["occasion"] + parts["effect"]).strip()

    def mark_title(self, e):
        """The tooltip of an event's mark in a lane."""
        return plain(self.event(e))

    # ------------------------------------------------------------ calls and lines

    def designated(self, call, obj):
        """The object a frame works on: for `tanaka`; where `p` points to `jugyoin[1]`."""
        if obj is None:
            return ""
        via = call.get("via") or {}
        how = via.get("how", "object")
        parameter = via.get("parameter")
        return choose(self.w["via"], [how, how + ".bare"], object=self.object(obj),
                      parameter=parameter and code(parameter))

    def frame(self, frame):
        """A frame: `Maru::Draw() const` (line 14) for `maru`, local of `main()`."""
        call = self.calls[frame["call"]]
        return fill(self.w["line"]["writer"], function=self.generated(frame["function"]), line=frame["line"],
                    object=self.designated(call, frame["object"]))

    def chain(self, frames):
        """The callers of a piece, innermost first."""
        return self.w["line"]["chain_join"].join(self.frame(f) for f in frames)

    def writer(self, piece):
        """Who wrote a piece: the innermost frame, and the event it was part of."""
        words, frames = self.w["line"], piece["calls"]
        text = self.frame(frames[0])
        if piece["event"] is None:
            return text
        event = self.events[piece["event"]]
        if event["call"] == frames[0]["call"]:
            return text + words["own_event"].format(**self.event_parts(piece["event"], with_by=False))
        return text + choose(words, ["during", "during.bare"], **self.event_parts(piece["event"]))

    def phase(self, phase):
        """' before `main` started' for a line outside main, else ''."""
        text = self.w["phase"].get(phase)
        return " " + text.format(main=code("main")) if text else ""

    def phase_tag(self, phase):
        """The tag of a line written outside main ("before main"), or None."""
        return self.w["phase_tag"].get(phase)

    def line(self, i):
        """HTML: who wrote output line i, for which object, on which occasion."""
        line, words = self.trace["lines"][i], self.w["line"]
        phase = self.phase(line["phase"])
        pieces = writers(line["pieces"])
        if not any(p["calls"] for p in pieces):
            return f'<p class="who">{words["outside"].format(phase=phase)}</p>'
        if len(pieces) == 1:
            piece = pieces[0]
            out = f'<p class="who">{words["written"].format(phase=phase, writer=self.writer(piece))}.</p>'
            if len(piece["calls"]) > 1:
                out += f'<p class="chain">{words["callers"].format(chain=self.chain(piece["calls"][1:]))}</p>'
            return out
        items = "".join(f"<li>{self.piece(p)}</li>" for p in pieces)
        head = words["pieces"].format(phase=phase, count=len(pieces))
        return f'<p class="who">{head}</p><ol class="pieces">{items}</ol>'

    def piece(self, piece):
        """One writer of a line written by several."""
        words = self.w["line"]
        text = piece["text"].rstrip("\n")
        shown = code(text) if text else words["line_feed"]
        if not piece["calls"]:
            return shown
        out = words["piece"].format(text=shown, writer=self.writer(piece))
        if len(piece["calls"]) > 1:
            out += f'<span class="chain">{words["piece_callers"].format(chain=self.chain(piece["calls"][1:]))}</span>'
        return out

    def call(self, c):
        """A sentence about a call that wrote nothing."""
        call = self.calls[c]
        caller = self.calls[call["parent"]]["function"] if call["parent"] is not None else None
        values = {"function": self.generated(call["function"]), "caller": self.function(caller),
                  "line": call["line"], "object": self.designated(call, call["object"])}
        return choose(self.w, ["call", "call.bare"], **values)


def writers(pieces):
    """The pieces of a line, those next to each other with the same writer joined."""
    joined = []
    for piece in pieces:
        key = [(f["call"], f["line"]) for f in piece["calls"]], piece["event"]
        if joined and joined[-1][0] == key:
            joined[-1][1]["text"] += piece["text"]
        else:
            joined.append((key, dict(piece)))
    return [piece for _key, piece in joined]
