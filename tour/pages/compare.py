"""Comparison pages: two lessons side by side, what changed in the code and in the run.

The pairs are data (pairs.txt, one `a | b` a line, read by inputs.py). For each pair the page
`<a>-vs-<b>.html` aligns the two sources line by line (difflib), marking
lines only one has and, within a changed line, the characters that differ;
it aligns the two outputs the same way, and the constructions, copies,
assignments and destructions, matched by kind, class and the kind of the
object's role. A short summary counts what one run makes more or fewer of,
from the traces; every word comes from explain.py's "compare" table.
A pair is aligned once (Comparison) and told in each language (Told); the
Writer makes its page with every language in it, from markup.py's parts
and compare.html's.
"""

import difflib
from typing import NamedTuple, Optional

from pages import memory_view
from pages.explain import LANGUAGES, WORDS, Explainer, choose, code, fill
from pages.glossary import lang_attribute
from pages.inputs import read_text
from pages.markup import (ASSETS, Token, both, bi_attr, description_html, esc, highlights, json_for_script,
                          load_parts, mark_classes, part, render, token_html, token_lines)
from pages.timeline import Timeline

TEMPLATE = ASSETS / "compare.html"
# Two lines at least this alike (difflib's ratio) are one line changed; of two changed
# lines at least MARKED alike the differing characters are marked, else the whole line.
# An equal stretch shorter than SPLIT between two marks is marked too: a word, not its letters.
ALIKE = 0.5
MARKED = 0.6
SPLIT = 3
# Summary lists of lines or events longer than this end with "and N more";
# of events that run differently, the summary tells this many.
LISTED = 3
TOLD = 2
KINDS = ("constructor", "copy_constructor", "move_constructor", "assignment", "move_assignment", "destructor")


class Row(NamedTuple):
    """One aligned row: the index on each side (None: that side has none), and how they differ."""
    a: Optional[int]
    b: Optional[int]
    status: str                # same, changed, a (only in a), b (only in b), ab (each only in its own)


def file_name(a, b):
    """The page of a pair."""
    return f"{a}-vs-{b}.html"


# ---------------------------------------------------------------- alignment

def ratio(x, y):
    """How alike two strings are, 0 to 1."""
    return difflib.SequenceMatcher(None, x, y, autojunk=False).ratio()


def pair_up(a, b, i1, i2, j1, j2, unpaired):
    """Rows of a block where a[i1:i2] was replaced by b[j1:j2].

    The most alike two lines are set side by side as changed, and the lines
    before and after them paired the same way. Lines left over are set side by
    side as `unpaired` ("ab": each only in its own program, on one row), or
    with `unpaired` None on rows of their own.
    """
    best, where = ALIKE, None
    for i in range(i1, i2):
        for j in range(j1, j2):
            r = ratio(a[i], b[j])
            if r >= best and (where is None or r > best):
                best, where = r, (i, j)
    if where is None:
        if unpaired is None:
            return [Row(i, None, "a") for i in range(i1, i2)] + [Row(None, j, "b") for j in range(j1, j2)]
        common = min(i2 - i1, j2 - j1)
        rows = [Row(i1 + k, j1 + k, unpaired) for k in range(common)]
        rows += [Row(i, None, "a") for i in range(i1 + common, i2)]
        return rows + [Row(None, j, "b") for j in range(j1 + common, j2)]
    i, j = where
    return (pair_up(a, b, i1, i, j1, j, unpaired) + [Row(i, j, "changed")] +
            pair_up(a, b, i + 1, i2, j + 1, j2, unpaired))


def matching(a, b):
    """The pairs (i, j) of a longest common subsequence of a and b, in order.

    difflib takes the longest run of equal items first, the right choice for
    code; in a short output that repeats its lines ("the destructor was
    called!") that run is one line long and often the wrong one of two, so a
    run's lines and events are matched as many as can be, by a table of
    common lengths. Among equally long matchings, items pair as early as they can.
    """
    n, m = len(a), len(b)
    length = [[0] * (m + 1) for _ in range(n + 1)]
    for i in range(n - 1, -1, -1):
        for j in range(m - 1, -1, -1):
            length[i][j] = (length[i + 1][j + 1] + 1 if a[i] == b[j]
                            else max(length[i + 1][j], length[i][j + 1]))
    pairs, i, j = [], 0, 0
    while i < n and j < m:
        if a[i] == b[j] and length[i][j] == length[i + 1][j + 1] + 1:
            pairs.append((i, j))
            i, j = i + 1, j + 1
        elif length[i + 1][j] >= length[i][j + 1]:
            i += 1
        else:
            j += 1
    return pairs


def opcodes(a, b, longest_runs):
    """(tag, i1, i2, j1, j2) as difflib gives them: by difflib's longest runs, or by `matching`."""
    if longest_runs:
        return difflib.SequenceMatcher(None, a, b, autojunk=False).get_opcodes()
    out, i, j = [], 0, 0
    for mi, mj in matching(a, b) + [(len(a), len(b))]:
        if mi > i or mj > j:
            out.append(("replace" if mi > i and mj > j else "delete" if mi > i else "insert", i, mi, j, mj))
        if mi < len(a):
            if out and out[-1][0] == "equal":
                out[-1] = ("equal", out[-1][1], mi + 1, out[-1][3], mj + 1)
            else:
                out.append(("equal", mi, mi + 1, mj, mj + 1))
        i, j = mi + 1, mj + 1
    return out


def align(a, b, source=False, keys=None):
    """Aligned rows of two lists of strings: of sources by difflib, with lines that
    differ wholly side by side ("ab"); of outputs by `matching`, such lines on rows of their own.
    keys: what the items are matched by, where not their text (a line by its writers too)."""
    rows = []
    keys_a, keys_b = keys or (a, b)
    for tag, i1, i2, j1, j2 in opcodes(keys_a, keys_b, longest_runs=source):
        if tag == "equal":
            rows += [Row(i, j, "same") for i, j in zip(range(i1, i2), range(j1, j2))]
        elif tag == "delete":
            rows += [Row(i, None, "a") for i in range(i1, i2)]
        elif tag == "insert":
            rows += [Row(None, j, "b") for j in range(j1, j2)]
        else:
            rows += pair_up(a, b, i1, i2, j1, j2, "ab" if source else None)
    return rows


def changed_chars(x, y):
    """The character ranges [(start, end)] of x and of y that differ; the whole line if they are not alike."""
    if ratio(x, y) < MARKED:
        return [(0, len(x))] if x else [], [(0, len(y))] if y else []
    codes = difflib.SequenceMatcher(None, x, y, autojunk=False).get_opcodes()
    marks_x, marks_y = [], []
    for k, (tag, i1, i2, j1, j2) in enumerate(codes):
        inner = 0 < k < len(codes) - 1
        if tag == "equal" and not (inner and i2 - i1 < SPLIT):
            continue
        for marks, start, end in ((marks_x, i1, i2), (marks_y, j1, j2)):
            if end > start:
                if marks and marks[-1][1] == start:
                    marks[-1] = (marks[-1][0], end)
                else:
                    marks.append((start, end))
    # A change of indentation alone is not worth a mark.
    return ([m for m in marks_x if x[m[0]:m[1]].strip()], [m for m in marks_y if y[m[0]:m[1]].strip()])


def partners(a, b):
    """Per object of each trace, its partner's number in the other, or None.

    Objects pair in the order they were made, by class and the kind of their
    role, as many as can be, those of one name first: so that one run's extra
    object has its own construction and its own destruction, not another object's.
    """
    def key(trace, o, named=False):
        obj = trace["objects"][o]
        return (obj["class"], obj["role"]["kind"]) + ((obj["name"],) if named else ())

    order = {}
    for side, trace in (("a", a), ("b", b)):
        made = {o: obj["constructed"] for o, obj in enumerate(trace["objects"])}
        order[side] = sorted(made, key=lambda o: (made[o] is None, made[o] if made[o] is not None else 0, o))
    named = matching([key(a, o, True) for o in order["a"]], [key(b, o, True) for o in order["b"]])
    pairs, i, j = [], 0, 0
    for mi, mj in named + [(len(order["a"]), len(order["b"]))]:
        # Between two pairs of one name, the others pair by class and role alone.
        gap = matching([key(a, o) for o in order["a"][i:mi]], [key(b, o) for o in order["b"][j:mj]])
        pairs += [(i + gi, j + gj) for gi, gj in gap]
        if mi < len(order["a"]):
            pairs.append((mi, mj))
        i, j = mi + 1, mj + 1
    found = {"a": dict.fromkeys(range(len(a["objects"]))), "b": dict.fromkeys(range(len(b["objects"])))}
    for k, (i, j) in enumerate(pairs):
        found["a"][order["a"][i]] = found["b"][order["b"][j]] = k
    return found


def line_keys(trace, partner, side):
    """Per output line: its text and who wrote it, each piece's object by its partner (see `partners`)
    and the kind of the event it was written in, so that a line pairs with the line the partner wrote."""
    keys = []
    for line in trace["lines"]:
        writers = []
        for piece in line["pieces"]:
            o = piece["object"]
            mate = None if o is None else partner[o] if partner[o] is not None else (side, o)
            event = trace["events"][piece["event"]] if piece["event"] is not None else None
            writers.append((mate, Explainer.act_key(event) if event else None))
        keys.append(LineKey(line["text"], tuple(w for w in writers if w[0] is not None)))
    return keys


class LineKey(NamedTuple):
    """A line's text and its writers' partners; where one side's line names no object (a free
    function with no reference or pointer parameter), the text alone decides: nothing says the writers differ."""
    text: str
    writers: tuple

    def __eq__(self, other):
        return self.text == other.text and (not self.writers or not other.writers or self.writers == other.writers)

    def __ne__(self, other):
        return not self == other

    __hash__ = None


def align_lines(a, b):
    """Aligned rows of two traces' output lines: the same text written by partners is the same; in a
    stretch between, lines alike are set side by side as changed (the same text by other writers too)."""
    mates = partners(a, b)
    keys = line_keys(a, mates["a"], "a"), line_keys(b, mates["b"], "b")
    return align([k.text for k in keys[0]], [k.text for k in keys[1]], keys=keys)


def released_in(trace, e):
    """How many heap blocks an event's call released, from the model of memory: those released just
    after it that were not at its call's entry."""
    event = trace["events"][e]
    if not trace.get("moments") or event["call"] is None or event.get("moment") is None:
        return 0
    before = trace["calls"][event["call"]].get("moment")
    if before is None:
        return 0

    def released(moment):
        return {b[0] for b in trace["snapshots"][trace["moments"][moment]["snapshot"]]["blocks"] if b[2]}
    return len(released(event["moment"]) - released(before))


def event_keys(trace, partner, side):
    """Per event: (what it is, how it ran). What it is matches events across runs:
    kind (a move told apart), class, the kind of the object's role and the object's
    partner (see `partners`); how it ran tells a matched pair apart: the function,
    written or generated, and whether code runs."""
    keys = []
    for event in trace["events"]:
        o = event["object"]
        obj = trace["objects"][o]
        function = trace["functions"][event["function"]] if event["function"] is not None else None
        mate = partner[o] if partner[o] is not None else (side, o)   # an object without partner matches none
        what = (Explainer.act_key(event), obj["class"], obj["role"]["kind"], mate)
        how = (function and function["signature"], function and function["implicit"], event["trivial"],
               released_in(trace, len(keys)))
        keys.append((what, how))
    return keys


def align_events(a, b):
    """Aligned rows of two traces' events: same what and how; in a replaced stretch, the same what is 'changed'."""
    mates = partners(a, b)
    keys_a, keys_b = event_keys(a, mates["a"], "a"), event_keys(b, mates["b"], "b")
    order_a, order_b = completion_order(a), completion_order(b)
    keys_a, keys_b = [keys_a[e] for e in order_a], [keys_b[e] for e in order_b]
    rows = []
    for tag, i1, i2, j1, j2 in opcodes(keys_a, keys_b, longest_runs=False):
        if tag == "equal":
            rows += [Row(i, j, "same") for i, j in zip(range(i1, i2), range(j1, j2))]
            continue
        j = j1
        for i in range(i1, i2):
            match = next((k for k in range(j, j2) if keys_b[k][0] == keys_a[i][0]), None)
            if match is None:
                rows.append(Row(i, None, "a"))
                continue
            rows += [Row(None, k, "b") for k in range(j, match)]
            rows.append(Row(i, match, "changed"))
            j = match + 1
        rows += [Row(None, k, "b") for k in range(j, j2)]
    return [Row(None if row.a is None else order_a[row.a], None if row.b is None else order_b[row.b], row.status)
            for row in rows]


def completion_order(trace):
    """A trace's events in the order the program page's rows show them: a construction once all that ran
    inside it is done, so that a base part is complete before its derived object."""
    rows = Timeline(trace).row_of_event
    return sorted(range(len(trace["events"])), key=lambda e: (rows[e], e))


# ---------------------------------------------------------------- markup of a line

def marked(tokens, marks, side):
    """A line's tokens as HTML, the characters in `marks` inside <mark class="a|b">."""
    cuts = sorted({0} | {edge for mark in marks for edge in mark})
    out, at, inside = [], 0, False
    for cls, text, _comment in tokens:
        end = at + len(text)
        points = sorted({at, end} | {c for c in cuts if at < c < end})
        for start, stop in zip(points, points[1:]):
            hit = any(m0 <= start < m1 for m0, m1 in marks)
            if hit != inside:
                out.append(f'<mark class="{side}">' if hit else "</mark>")
                inside = hit
            out.append(token_html(cls, text[start - at:stop - at]))
        at = end
    if inside:
        out.append("</mark>")
    return "".join(out)


# ---------------------------------------------------------------- one comparison

class Comparison:
    """Two programs compared: their sources, outputs and events aligned, once for every language."""

    def __init__(self, a, b):
        """a, b: inputs.Program."""
        self.a, self.b = a, b
        self.tokens = {"a": token_lines(a.source), "b": token_lines(b.source)}
        texts = {side: ["".join(t.text for t in line) for line in lines] for side, lines in self.tokens.items()}
        self.source_rows = align(texts["a"], texts["b"], source=True)
        self.source_texts = texts
        self.outputs = {"a": [line["text"] for line in a.trace["lines"]],
                        "b": [line["text"] for line in b.trace["lines"]]}
        self.output_rows = align_lines(a.trace, b.trace)
        self.event_rows = align_events(a.trace, b.trace)

    def program(self, side):
        """The Program of a side."""
        return self.a if side == "a" else self.b

    def told(self, words):
        """The comparison told in the language of an explain table."""
        return Told(self, words)


class Told:
    """A Comparison told in one language: its summary, and what selecting a row of it says."""

    def __init__(self, aligned, words):
        """aligned: the Comparison; words: an explain table."""
        self.aligned, self.a, self.b, self.words = aligned, aligned.a, aligned.b, words
        self.w = words["compare"]
        self.explain = {"a": Explainer(self.a.trace, words), "b": Explainer(self.b.trace, words)}

    def program(self, side):
        """The Program of a side."""
        return self.aligned.program(side)

    def names(self):
        """The two names, as HTML."""
        return {"a": code(self.a.name), "b": code(self.b.name)}

    def join(self, items, total=None, more="more_items"):
        """a, b and c; with `total` more than listed: a, b, c and 2 more (more: the words of those, by
        their counter)."""
        items = list(items)
        if total is not None and total > len(items):
            items.append(self.w[more].format(n=total - len(items)))
        if len(items) < 2:
            return "".join(items)
        return self.w["comma"].join(items[:-1]) + self.w["and"] + items[-1]

    def noun(self, kind, n):
        """1 copy, 2 constructions."""
        one, many = self.w["noun"][kind]
        return (one if n == 1 else many).format(n=n)

    # ------------------------------------------------------------ counts

    @staticmethod
    def counts(trace):
        """{kind: number of events} of a trace, a move told apart."""
        out = dict.fromkeys(KINDS, 0)
        for event in trace["events"]:
            out[Explainer.act_key(event)] += 1
        return out

    def event_item(self, side, e):
        """the copy of `j` (parameter of `Show(Jugyoin)`)."""
        explainer = self.explain[side]
        event = explainer.events[e]
        o = event["object"]
        kind = explainer.objects[o]["role"]["kind"]
        obj = choose(self.w, ["event_object." + kind, "event_object"], name=explainer.name(o), role=explainer.role(o),
                     **{"class": code(explainer.objects[o]["class"])})
        return fill(self.w["event_item"], act_noun=self.words["act_noun"][explainer.act_key(event)], object=obj)

    def how(self, side, e, releases=False):
        """How an event ran: by `F`; by the compiler-generated `F`, where no code runs; aggregate
        initialisation; releases: with how many heap blocks its call released."""
        explainer = self.explain[side]
        event = explainer.events[e]
        function = explainer.generated(event["function"])
        effect = explainer.effect_text(e)
        copied = event["effect"] == "member_copy" and explainer.names_function(e)
        key = ("how_copied" if copied else "how_trivial" if explainer.names_function(e) else "how_effect") \
            if event["trivial"] \
            else "how_releasing" if releases else "how_by"
        n = released_in(self.program(side).trace, e)
        released = self.w["released"][min(n, 2)].format(n=n)
        return choose(self.w, [key, "how_bare"], function=function, effect=effect, released=released)

    def event_summary(self):
        """Sentences on the events: more or fewer of each kind, what only one run has, what runs differently."""
        names = self.names()
        counts = {"a": self.counts(self.a.trace), "b": self.counts(self.b.trace)}
        changes, same = [], []
        for kind in KINDS:
            na, nb = counts["a"][kind], counts["b"][kind]
            if na != nb:
                key = "more" if nb > na else "fewer"
                changes.append(self.w[key].format(count=self.noun(kind, abs(nb - na))))
            elif na:
                same.append(self.noun(kind, na))
        out = []
        if changes:
            out.append(self.w["counts"].format(a=names["a"], b=names["b"], changes=self.join(changes)))
            if same:
                out.append(self.w["both"].format(same=self.join(same)))
        elif same:
            out.append(self.w["both_all"].format(same=self.join(same)))
        else:
            out.append(self.w["none"])
        for side in ("a", "b"):
            only = [getattr(row, side) for row in self.aligned.event_rows if row.status == side]
            if only:
                items = [self.event_item(side, e) for e in only[:LISTED]]
                out.append(self.w["only_events"].format(name=names[side], events=self.join(items, len(only))))
        changed = [row for row in self.aligned.event_rows if row.status == "changed"]
        for row in changed[:TOLD]:
            event = self.explain["b"].events[row.b]
            releases = released_in(self.a.trace, row.a) != released_in(self.b.trace, row.b)
            out.append(self.w["how"].format(
                act_noun=self.words["act_noun"][Explainer.act_key(event)], a=names["a"], b=names["b"],
                a_object=self.explain["a"].name(self.explain["a"].events[row.a]["object"]),
                b_object=self.explain["b"].name(event["object"]),
                a_how=self.how("a", row.a, releases), b_how=self.how("b", row.b, releases)))
        if len(changed) > TOLD:
            n = len(changed) - TOLD
            out.append(self.w["how_more"][0 if n == 1 else 1].format(n=n))
        return out

    def line_item(self, side, i):
        """line 6 (デストラクタが呼び出されました！)."""
        text = self.aligned.outputs[side][i]
        return choose(self.w, ["line_item" if text else "line_item.empty"], n=i + 1, text=esc(text))

    def writer(self, side, i):
        """Who wrote a line: the object of its first piece that names one, else its function."""
        explainer = self.explain[side]
        for piece in self.program(side).trace["lines"][i]["pieces"]:
            if piece["object"] is not None:
                return explainer.name(piece["object"])
        frames = self.program(side).trace["lines"][i]["pieces"][0]["calls"]
        return explainer.function(frames[0]["function"]) if frames else self.w["nobody"]

    def output_summary(self):
        """Sentences on the outputs: how many lines, which only one writes, which differ."""
        names, w = self.names(), self.w
        count = self.explain["a"].count
        na, nb = len(self.aligned.outputs["a"]), len(self.aligned.outputs["b"])
        same = sum(row.status == "same" for row in self.aligned.output_rows)
        if same == na == nb:
            return [w["lines_all"].format(n=count(na, "line"))]
        out = [w["lines"].format(a=names["a"], b=names["b"], na=count(na, "line"), nb=count(nb, "line"),
                                 same=same)]
        for side in ("a", "b"):
            only = [getattr(row, side) for row in self.aligned.output_rows if row.status == side]
            if only:
                items = [self.line_item(side, i) for i in only[:LISTED]]
                out.append(w["only_lines"].format(name=names[side], lines=self.join(items, len(only), "more_lines")))
        changed = [row for row in self.aligned.output_rows if row.status == "changed"]
        for row in changed[:LISTED]:
            if self.aligned.outputs["a"][row.a] == self.aligned.outputs["b"][row.b]:
                out.append(w["changed_writer"].format(
                    a=names["a"], b=names["b"], a_line=self.line_item("a", row.a), b_line=self.line_item("b", row.b),
                    a_writer=self.writer("a", row.a), b_writer=self.writer("b", row.b)))
                continue
            out.append(w["changed_lines"].format(a=names["a"], b=names["b"], a_line=self.line_item("a", row.a),
                                                 b_line=self.line_item("b", row.b)))
        if len(changed) > LISTED:
            n = len(changed) - LISTED
            out[-1] = fill(w["changed_more"], said=out[-1][:-1], more=w["more_changed"].format(n=n))
        return out

    def source_summary(self):
        """One sentence on the sources: how many lines differ, are only in one."""
        names = {"a": self.a.name, "b": self.b.name}
        changes = []
        for status in ("changed", "a", "b"):
            n = sum(row.status in (status, "ab") if status != "changed" else row.status == status
                    for row in self.aligned.source_rows)
            if n:
                key = {"a": "removed", "b": "added"}.get(status, status)
                one, many = self.w["source_count"][key]
                changes.append((one if n == 1 else many).format(n=n, a=code(names["a"]), b=code(names["b"])))
        return self.w["source"].format(changes=self.join(changes)) if changes else self.w["source_same"]

    def memory_summary(self):
        """Sentences on what memory held that one run shows and the other never
        does: names pointing into one heap block, a pointer to a released block."""
        facts = {side: memory_facts(self.program(side).trace) for side in ("a", "b")}
        names, out = self.names(), []
        for side, other in (("a", "b"), ("b", "a")):
            for (kind, held), line in sorted(facts[side].items(), key=lambda item: item[1]):
                if (kind, held) not in facts[other]:
                    out.append(self.w["memory_" + kind].format(
                        name=names[side], other=names[other], line=line + 1,
                        names=self.join([code(n) for n in held])))
        return out

    def summary(self):
        """The summary: [sentences on the events, on the output, on the source, on
        memory], as HTML."""
        return [self.event_summary(), self.output_summary(), [self.source_summary()], self.memory_summary()]

    # ------------------------------------------------------------ the page's data

    def line_data(self, side, i):
        """What selecting output line i of a side shows: its source lines' levels and who wrote it."""
        trace = self.program(side).trace
        return {"hl": highlights(trace["lines"][i]), "say": self.explain[side].line(i),
                "head": self.w["side_line"].format(name=code(self.program(side).name), n=i + 1)}

    def event_data(self, side, e):
        """What selecting an event shows: the function's line strongly, the line that caused it less."""
        explainer = self.explain[side]
        event = explainer.events[e]
        levels = {}
        if event["function"] is not None and explainer.functions[event["function"]]["line"]:
            levels[explainer.functions[event["function"]]["line"]] = 0
        if event["line"] is not None:
            levels.setdefault(event["line"], 1 if levels else 0)
        return {"hl": [[n, level] for n, level in levels.items()], "say": explainer.event(e),
                "head": self.w["side_event"].format(name=code(self.program(side).name))}


# ---------------------------------------------------------------- the page

def memory_facts(trace):
    """{("shared", names) or ("dangling", (name,)): the first output line where it
    holds} of a run's model of memory: which cells point into one heap block together,
    which point to a released one (a block its own object's destructor has just
    released is no hazard, and the model says so)."""
    facts = {}
    for i, line in enumerate(trace["lines"]):
        if line.get("moment") is None:
            continue
        blocks = {}
        snapshot = trace["snapshots"][trace["moments"][line["moment"]]["snapshot"]]
        for cell, v in snapshot["cells"]:
            value = trace["values"][v]
            if trace["storage"][cell]["kind"] != "pointer" or value.get("block") is None:
                continue
            name = memory_view.cell_name(trace["storage"], cell)
            if value.get("dangling"):
                facts.setdefault(("dangling", (name,)), i)
            elif value.get("released_by") is None:
                blocks.setdefault(value["block"], []).append(name)
        for held in blocks.values():
            if len(held) > 1:
                facts.setdefault(("shared", tuple(sorted(held))), i)
    return facts


class Writer:
    """The comparison pages, their links on the other pages, and their style sheet and script.

    Every text is written in each language of explain.WORDS, each in its own
    span (data-lang); the pages' script shows one.
    """

    def __init__(self, pairs, programs, glossary):
        """pairs: [(a, b)]; programs: inputs.Program of every program named in the pairs."""
        self.pairs, self.glossary = pairs, glossary
        self.programs = {program.name: program for program in programs}
        self.parts = load_parts(TEMPLATE) if pairs else {}

    def part(self, which, **values):
        """A piece of compare.html, filled."""
        return render(self.parts[which], **values)

    @staticmethod
    def w(lang):
        """The comparison words of a language."""
        return WORDS[lang]["compare"]

    def word(self, *keys, **values):
        """A word of the comparison table in every language (values: the text is filled and escaped)."""
        def say(lang):
            text = self.w(lang)
            for key in keys:
                text = text[key]
            return esc(text.format(**values)) if values else text
        return both(say)

    def index_section(self):
        """The index's list of comparisons, or nothing."""
        if not self.pairs:
            return ""
        items = "".join(self.part("index_item", href=file_name(a, b), a=esc(a), b=esc(b),
                                  title=both(lambda lang: esc(fill(self.w(lang)["title"], a=a, b=b))))
                        for a, b in self.pairs)
        return self.part("index", heading=self.word("index_heading"), intro=self.word("index_intro"), items=items)

    def links(self, name):
        """A program page's links to its comparisons, or nothing."""
        links = [self.part("page_link", href=file_name(a, b), other=esc(b if a == name else a))
                 for a, b in self.pairs if name in (a, b)]
        if not links:
            return ""
        return self.part("page_links", links=both(
            lambda lang: fill(self.w(lang)["links"], links=self.w(lang)["comma"].join(links))))

    def pages(self):
        """{file name: text} of every comparison page, with compare.css and compare.js."""
        if not self.pairs:
            return {}
        made = {file_name(a, b): self.page(Comparison(self.programs[a], self.programs[b])) for a, b in self.pairs}
        made["compare.css"] = read_text(ASSETS / "compare.css", "the comparison style sheet")
        made["compare.js"] = "\n".join(read_text(ASSETS / name, "the comparison script")
                                        for name in ("page.js", "memview.js", "compare.js"))
        return made

    # ------------------------------------------------------------ pieces

    def status(self, comparison, status):
        """The words of a row's status."""
        return both(lambda lang: esc(self.w(lang)["status"][status].format(a=comparison.a.name, b=comparison.b.name)))

    def source_table(self, comparison):
        """The two sources, aligned, one row per pair of lines."""
        rows = []
        for row in comparison.source_rows:
            marks = {"a": [], "b": []}
            if row.status == "changed":
                marks["a"], marks["b"] = changed_chars(comparison.source_texts["a"][row.a],
                                                       comparison.source_texts["b"][row.b])
            cells = {}
            for side in ("a", "b"):
                n = getattr(row, side)
                if n is None:
                    cells[side] = self.part("source_none", side=side)
                else:
                    text = marked(comparison.tokens[side][n], marks[side], side)
                    cells[side] = self.part("source_cell", side=side, n=n + 1, code=text or " ")
            rows.append(self.part("source_row", status=row.status, a=cells["a"], b=cells["b"]))
        return "".join(rows)

    def none_side(self, comparison, side, key):
        """The empty side of a row: no such line (event) in the program."""
        name = comparison.program(side).name
        return self.part("side_none", side=side, text=both(lambda lang: esc(self.w(lang)[key].format(name=name))))

    def output_side(self, comparison, side, i, marks):
        """One side of an output row."""
        if i is None:
            return self.none_side(comparison, side, "no_line")
        text = comparison.program(side).trace["lines"][i]["text"]
        english = self.glossary.english(text)
        shown = marked([Token("", text, False)], marks, side) if text else "&#8203;"
        return self.part("side_line", side=side, number=i + 1, text=shown, lang=lang_attribute(text),
                         gloss=part("gloss", english=esc(english)) if english else "")

    def event_side(self, told, side, e, status):
        """One side of an event row; on a row that differs, what ran it too (the function, or no code)."""
        comparison = told[LANGUAGES[0]].aligned
        if e is None:
            return self.none_side(comparison, side, "no_event")
        mark = mark_classes(comparison.program(side).trace["events"][e])
        how = ""
        if status != "same":
            how = self.part("how", side=side, text=both(lambda lang: told[lang].how(side, e)))
        return self.part("side_event", side=side, mark=mark, how=how,
                         text=both(lambda lang: told[lang].explain[side].event(e)))

    def entry(self, told, side, what, index):
        """The data of one side of a row: the source lines to light, and what to say, in every language."""
        comparison = told[LANGUAGES[0]].aligned
        if index is None:
            key = "no_line" if what == "line" else "no_event"
            name = comparison.program(side).name
            return {"none": {lang: esc(self.w(lang)[key].format(name=name)) for lang in LANGUAGES}}
        said = {lang: (told[lang].line_data if what == "line" else told[lang].event_data)(side, index)
                for lang in LANGUAGES}
        if what == "event":
            said = {lang: dict(data, say=self.part("who", text=data["say"])) for lang, data in said.items()}
        out = {"hl": said[LANGUAGES[0]]["hl"], "say": {lang: said[lang]["say"] for lang in LANGUAGES},
               "head": {lang: said[lang]["head"] for lang in LANGUAGES}}
        trace = comparison.program(side).trace
        if trace.get("moments"):
            # its moment, and the one before it: an event's compared with the event before it in the run
            before = index - 1 if what == "event" and index else None
            out["m"] = memory_view.row_moments(trace, [(what, index)], before)[0]
        return out

    def rows(self, told, data, what):
        """The rows of the outputs ("line") or of the events ("event"), their data appended to `data`."""
        comparison = told[LANGUAGES[0]].aligned
        out = []
        for row in comparison.output_rows if what == "line" else comparison.event_rows:
            if what == "line":
                marks = {"a": [], "b": []}
                if row.status == "changed":
                    marks["a"], marks["b"] = changed_chars(comparison.outputs["a"][row.a],
                                                           comparison.outputs["b"][row.b])
                sides = {side: self.output_side(comparison, side, getattr(row, side), marks[side])
                         for side in ("a", "b")}
            else:
                sides = {side: self.event_side(told, side, getattr(row, side), row.status) for side in ("a", "b")}
            r = len(data)
            data.append({side: self.entry(told, side, what, getattr(row, side)) for side in ("a", "b")})
            out.append(self.part("row", r=r, what=what, status=row.status,
                                 label=self.status(comparison, row.status), a=sides["a"], b=sides["b"]))
        return "".join(out)

    def summary(self, told):
        """The summary's paragraphs in every language."""
        return both(lambda lang: "".join(self.part("summary_group", sentences=WORDS[lang]["space"].join(group))
                                         for group in told[lang].summary() if group))

    def title(self, lang, a, b):
        """The title of a comparison's page in one language."""
        return fill(self.w(lang)["title"], a=a.name, b=b.name) + " — " + self.w(lang)["tour"]

    def page(self, comparison):
        """The page of one comparison, told in every language."""
        told = {lang: comparison.told(WORDS[lang]) for lang in LANGUAGES}
        a, b = comparison.a, comparison.b
        data = []
        output_rows = self.rows(told, data, "line")
        event_rows = self.rows(told, data, "event")
        return render(
            self.parts["page"], title=esc(self.title(LANGUAGES[0], a, b)),
            a=esc(a.name), b=esc(b.name), vs=self.word("vs"), back=self.word("back"),
            a_desc=description_html(a.description), b_desc=description_html(b.description),
            programs=bi_attr("aria-label", "programs"), toolbar_label=bi_attr("aria-label", "view"),
            a_path=esc(f"{a.folder}/{a.name}.cpp"), b_path=esc(f"{b.folder}/{b.name}.cpp"),
            summary_heading=self.word("headings", "summary"), summary=self.summary(told),
            source_heading=self.word("headings", "source"), output_heading=self.word("headings", "output"),
            events_heading=self.word("headings", "events"),
            legend_a=self.word("legend", "a", a=a.name, b=b.name),
            legend_b=self.word("legend", "b", a=a.name, b=b.name),
            legend_changed=self.word("legend", "changed"),
            source_rows=self.source_table(comparison), select=self.word("select"), hint=self.word("hint"),
            hint_taps=self.word("hint_taps"), output_rows=output_rows, event_rows=event_rows,
            present=self.word("present"), glosses=self.word("glosses"), keys=self.word("keys"),
            memory=self.memory_panels(a, b),
            data=json_for_script({"a": a.name, "b": b.name, "rows": data,
                                  "titles": {lang: self.title(lang, a, b) for lang in LANGUAGES},
                                  "memory": self.memory_data(a, b)}))

    @staticmethod
    def memory_data(a, b):
        """Each side's model of memory for the panels (memory_view.py), or None for a trace without one."""
        words = {lang: WORDS[lang]["memory"] for lang in LANGUAGES}
        return {side: memory_view.data(program.trace, [], words) for side, program in (("a", a), ("b", b))}

    def memory_panels(self, a, b):
        """The two memory panels, side by side, that compare.js fills at a selected row."""
        if not (a.trace.get("moments") and b.trace.get("moments")):
            return ""
        heading = both(lambda lang: esc(self.w(lang)["memories"]))
        return self.part("memories", heading=heading, a=esc(a.name), b=esc(b.name))
