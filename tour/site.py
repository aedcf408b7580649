#!/usr/bin/python3
"""Write the tour: an index and one static page per program.

Each page shows the program's source, its output line by line, and who wrote
each line, built from the trace that tour/trace.py recorded. The pages need no
server and fetch nothing: the trace data sits in each page, the style sheet
and script beside it.

    site.py --root <source root> --programs <suite_programs.txt>
            --traces <dir of <name>.trace.json> --out <dir>
"""

import argparse
import html
import json
import re
import shutil
import sys
from pathlib import Path

from pygments import lex
from pygments.formatters import HtmlFormatter
from pygments.lexers import CppLexer
from pygments.token import STANDARD_TYPES

HERE = Path(__file__).resolve().parent
ASSETS = HERE / "assets"
GLOSSARY = ASSETS / "glossary.json"
PYGMENTS_STYLE = "friendly"

PHASES = ("before_main", "main", "after_main")
KINDS = ("constructor", "copy_constructor", "destructor", "assignment")


class TourError(Exception):
    """A problem with the inputs; reported as one line, and nothing is written."""


def esc(text):
    return html.escape(str(text), quote=True)


def plural(count, noun):
    return f"{count} {noun}" + ("" if count == 1 else "s")


def code(text):
    return "<code>" + esc(text) + "</code>"


# ---------------------------------------------------------------- inputs

def read_program_list(path):
    """(folder, name) of every program, in course order."""
    try:
        text = Path(path).read_text(encoding="utf-8")
    except OSError as err:
        raise TourError(f"cannot read the program list {path}: {err.strerror}")
    programs = []
    for number, row in enumerate(text.splitlines(), 1):
        if not row.strip():
            continue
        program, sep, _exe = row.partition("\t")
        folder, slash, name = program.partition("/")
        if not sep or not slash or not folder or not name:
            raise TourError(f"{path}:{number}: expected <folder>/<name> TAB <executable>")
        programs.append((folder, name))
    if not programs:
        raise TourError(f"{path}: no programs listed")
    return programs


def markdown_table(readme, heading):
    """Rows (lists of cells) of the first table in the section `## heading`."""
    rows, in_section = [], False
    for line in readme.splitlines():
        if line.startswith("## "):
            if in_section:
                break
            in_section = line[3:].strip() == heading
            continue
        if in_section and line.startswith("|"):
            cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
            if all(re.fullmatch(r":?-+:?", cell) for cell in cells):
                continue
            rows.append(cells)
    if not rows:
        raise TourError(f"README.md has no table in the section \"{heading}\"")
    return rows[1:]  # without the header row


def read_readme(root):
    """The programs' one-line descriptions and the folders' topic names."""
    try:
        readme = (Path(root) / "README.md").read_text(encoding="utf-8")
    except OSError as err:
        raise TourError(f"cannot read {root}/README.md: {err.strerror}")
    descriptions = {row[0]: row[2] for row in markdown_table(readme, "The programs") if len(row) >= 3}
    topics = {row[0].strip("/"): row[1] for row in markdown_table(readme, "Layout") if len(row) >= 2}
    return descriptions, topics


def inline_markdown(text):
    """A README cell as HTML: `code` spans, the rest escaped."""
    parts = text.split("`")
    return "".join(code(part) if i % 2 else esc(part) for i, part in enumerate(parts))


def _require(cond, where, what):
    if not cond:
        raise TourError(f"{where}: {what}")


def _check_index(value, size, where, what, nullable=True):
    if value is None and nullable:
        return
    _require(isinstance(value, int) and not isinstance(value, bool) and 0 <= value < size,
             where, f"{what} must be an index below {size}" + (" or null" if nullable else ""))


def load_trace(path, name, source_line_count):
    """The trace of one program, checked against the fields the pages rely on."""
    try:
        raw = Path(path).read_text(encoding="utf-8")
    except FileNotFoundError:
        raise TourError(f"{name}: trace {path} is missing (trace the program first)")
    except (OSError, UnicodeDecodeError) as err:
        raise TourError(f"{name}: cannot read trace {path}: {err}")
    try:
        trace = json.loads(raw)
    except json.JSONDecodeError as err:
        raise TourError(f"{name}: trace {path} is not valid JSON: {err}")
    where = f"{name}: malformed trace {path}"
    _require(isinstance(trace, dict), where, "not a JSON object")
    for key in ("lines", "events", "objects"):
        _require(isinstance(trace.get(key), list), where, f"\"{key}\" must be an array")
    lines, events, objects = trace["lines"], trace["events"], trace["objects"]

    def check_line_no(value, at):
        _require(isinstance(value, int) and not isinstance(value, bool)
                 and 1 <= value <= source_line_count,
                 where, f"{at}: \"line\" must be a line of the source (1 to {source_line_count})")

    for i, obj in enumerate(objects):
        at = f"objects[{i}]"
        _require(isinstance(obj, dict), where, f"{at} must be an object")
        for key in ("name", "about", "class"):
            _require(isinstance(obj.get(key), str), where, f"{at}.{key} must be a string")
        _check_index(obj.get("constructed"), len(events), where, f"{at}.constructed")
        _check_index(obj.get("destroyed"), len(events), where, f"{at}.destroyed")
    for i, event in enumerate(events):
        at = f"events[{i}]"
        _require(isinstance(event, dict), where, f"{at} must be an object")
        _require(event.get("kind") in KINDS, where, f"{at}.kind must be one of {', '.join(KINDS)}")
        _require(event.get("phase") in PHASES, where, f"{at}.phase must be one of {', '.join(PHASES)}")
        for key in ("function", "object", "object_about"):
            _require(isinstance(event.get(key), str), where, f"{at}.{key} must be a string")
        # A global's construction before main has no caller in the program's source.
        _require(event.get("caller") is None or isinstance(event["caller"], str),
                 where, f"{at}.caller must be a string or null")
        _require(isinstance(event.get("implicit"), bool), where, f"{at}.implicit must be true or false")
        check_line_no(event.get("line"), at)
        _check_index(event.get("object_id"), len(objects), where, f"{at}.object_id", nullable=False)
        at_line = event.get("at_line")
        _require(isinstance(at_line, int) and not isinstance(at_line, bool) and 0 <= at_line <= len(lines),
                 where, f"{at}.at_line must be from 0 to {len(lines)}")
        source_object = event.get("source_object")
        _require(source_object is None or isinstance(source_object, str),
                 where, f"{at}.source_object must be a string")
    for i, line in enumerate(lines):
        at = f"lines[{i}]"
        _require(isinstance(line, dict), where, f"{at} must be an object")
        _require(isinstance(line.get("text"), str), where, f"{at}.text must be a string")
        _require(line.get("phase") in PHASES, where, f"{at}.phase must be one of {', '.join(PHASES)}")
        _require(isinstance(line.get("calls"), list), where, f"{at}.calls must be an array")
        _check_index(line.get("event"), len(events), where, f"{at}.event")
        for j, call in enumerate(line["calls"]):
            cat = f"{at}.calls[{j}]"
            _require(isinstance(call, dict), where, f"{cat} must be an object")
            _require(isinstance(call.get("function"), str), where, f"{cat}.function must be a string")
            check_line_no(call.get("line"), cat)
            if "object" in call:
                _require(isinstance(call["object"], str), where, f"{cat}.object must be a string")
                _require(isinstance(call.get("object_about"), str), where,
                         f"{cat}.object_about must be a string")
    return trace


# ---------------------------------------------------------------- glossary

class Glossary:
    """English glosses of the Japanese in the outputs, matched longest first.

    A line splits into pieces: glossed texts and plain ASCII between them. Every
    character outside ASCII must lie in a glossed piece; `uncovered` names the
    ones that do not.
    """

    TOKEN = r"([A-Za-z0-9_.\-]+(?:\(\))?)"  # an ASCII name or number: func(), g.myval, 1

    def __init__(self, path=GLOSSARY):
        try:
            data = json.loads(Path(path).read_text(encoding="utf-8"))
        except (OSError, json.JSONDecodeError) as err:
            raise TourError(f"cannot read the glossary {path}: {err}")
        self.entries = []
        for entry in data["entries"]:
            pattern = "".join(self.TOKEN if part == "{}" else re.escape(part)
                              for part in re.split(r"(\{\})", entry["ja"]) if part)
            self.entries.append((re.compile(pattern), entry))

    def pieces(self, line):
        """[(text, entry or None, argument or None)] covering the whole line."""
        pieces, pos, plain = [], 0, ""
        while pos < len(line):
            best = None
            for pattern, entry in self.entries:
                match = pattern.match(line, pos)
                if match and (best is None or match.end() > best[0].end()):
                    best = (match, entry)
            if best is None:
                plain += line[pos]
                pos += 1
                continue
            if plain:
                pieces.append((plain, None, None))
                plain = ""
            match, entry = best
            pieces.append((match.group(0), entry, match.group(1) if match.groups() else None))
            pos = match.end()
        if plain:
            pieces.append((plain, None, None))
        return pieces

    @staticmethod
    def has_japanese(text):
        return any(ord(ch) > 0x7F for ch in text)

    def uncovered(self, line):
        """The runs of non-ASCII characters of the line that no entry glosses."""
        return [text for text, entry, _ in self.pieces(line)
                if entry is None and self.has_japanese(text)
                for text in re.findall(r"[^\x00-\x7f]+", text)]

    def english(self, line):
        """The line in English, or None if it has nothing to gloss."""
        if not self.has_japanese(line):
            return None
        out, last_glossed = "", False
        for text, entry, arg in self.pieces(line):
            if entry is None:
                out += text
                last_glossed = False
                continue
            gloss = entry["en"].replace("{}", arg) if arg is not None else entry["en"]
            if last_glossed and not out.endswith(" "):
                out += " "
            out += gloss
            last_glossed = True
        return out.strip()

    def used(self, lines):
        """The distinct entries that the lines use, in order of first use."""
        seen, used = set(), []
        for line in lines:
            for _text, entry, _arg in self.pieces(line):
                if entry is not None and entry["ja"] not in seen:
                    seen.add(entry["ja"])
                    used.append(entry)
        return used


# ---------------------------------------------------------------- source

def css_class(ttype):
    while ttype not in STANDARD_TYPES:
        ttype = ttype.parent
    return STANDARD_TYPES[ttype]


def highlight_lines(source):
    """The C++ source as one HTML string per line, highlighted by Pygments."""
    lines, current = [], ""
    for ttype, value in lex(source, CppLexer(stripnl=False, ensurenl=False)):
        cls = css_class(ttype)
        for k, part in enumerate(value.split("\n")):
            if k:
                lines.append(current)
                current = ""
            if part:
                current += f'<span class="{cls}">{esc(part)}</span>' if cls else esc(part)
    if current or not source.endswith("\n"):
        lines.append(current)
    return lines


# ---------------------------------------------------------------- explanations

def short_name(function):
    """`func()` -> `func`, `Show(Jugyoin)` -> `Show`: the name without its parameter list."""
    text = re.sub(r"\s+const$", "", function.strip())
    if not text.endswith(")"):
        return text
    depth = 0
    for i in range(len(text) - 1, -1, -1):
        depth += {")": 1, "(": -1}.get(text[i], 0)
        if depth == 0:
            return text[:i] or text
    return text


def without_comment(line):
    """The source line without a trailing // comment (one inside a string literal stays)."""
    quote = None
    for i, ch in enumerate(line):
        if quote:
            if ch == "\\":
                continue
            if ch == quote and line[i - 1] != "\\":
                quote = None
        elif ch in "\"'":
            quote = ch
        elif line.startswith("//", i):
            return line[:i].rstrip()
    return line.rstrip()


def clip(text, size=60):
    """A statement shortened for a sentence."""
    text = without_comment(text).strip()
    return text if len(text) <= size else text[:size - 1].rstrip() + "…"


ABOUT_PATTERNS = [
    (re.compile(r"^(static local|local|parameter) of (.+)$"), lambda m: f"{esc(m[1])} of {code(m[2])}"),
    (re.compile(r"^member (\S+) of (.+)$"), lambda m: f"member {code(m[1])} of {code(m[2])}"),
    (re.compile(r"^element (\S+) of (.+)$"), lambda m: f"element {esc(m[1])} of {code(m[2])}"),
    (re.compile(r"^object (\S+) points to$"), lambda m: f"the object {code(m[1])} points to"),
    (re.compile(r"^(\w+) part of (.+)$"), lambda m: f"the {code(m[1])} part of {code(m[2])}"),
]


def about_html(about):
    for pattern, render in ABOUT_PATTERNS:
        match = pattern.match(about)
        if match:
            return render(match)
    return esc(about)


def object_html(name, about):
    part = re.match(r"^\w+ part of (.+)$", about or "")
    if part and part[1] == name:
        return about_html(about)  # "the Jugyoin part of yakuin" names the object already
    text = code(name)
    if about and about != name:
        text += ", " + about_html(about)
    return text


class Explainer:
    """Sentences, in English, about who wrote a line and what happened to which object."""

    VERB = {"constructor": "constructed", "copy_constructor": "copied",
            "destructor": "destroyed", "assignment": "assigned"}
    NOUN = {"constructor": "construction", "copy_constructor": "copy",
            "destructor": "destruction", "assignment": "assignment"}

    def __init__(self, source_lines, events=()):
        self.source = source_lines
        # Functions that the trace saw only as compiler-generated.
        self.generated = {e["function"] for e in events if e["implicit"]}

    def statement(self, line):
        if 1 <= line <= len(self.source):
            return self.source[line - 1]
        return ""

    def where(self, event, quote=True):
        """Where and when the event happened, as seen in the caller's source."""
        line, caller = event["line"], event.get("caller") or "its caller"
        raw = self.statement(line)
        statement = raw.strip()
        text = clip(statement) if quote else ""
        at = f"(line {line})"
        if event["phase"] == "before_main":
            return f"before {code('main')} started, at line {line}" + (f" ({code(text)})" if text else "")
        if event["phase"] == "after_main":
            return f"after {code('main')} returned (line {line}" + (f": {code(text)})" if text else ")")
        if event["object_about"].startswith("member ") and caller != "main()":
            generated = "compiler-generated " if caller in self.generated else ""
            return f"by its owner's {generated}{code(caller)} {at}"
        if statement.startswith("}"):
            if raw.startswith("}"):
                return f"at the end of {code(short_name(caller))} {at}"
            return f"at the end of a block in {code(short_name(caller))} {at}"
        if re.search(r"\bdelete\b", statement):
            return f"by {code('delete')} in {code(short_name(caller))} {at}" + (f": {code(text)}" if text else "")
        if re.search(r"\bnew\b", raw) and event["kind"] == "constructor":
            return f"by {code('new')} in {code(short_name(caller))} {at}" + (f": {code(text)}" if text else "")
        clause = f"in {code(short_name(caller))} at line {line}" + (f" ({code(text)})" if text else "")
        parameter = re.match(r"^parameter of (.+)$", event["object_about"])
        if parameter and event["kind"] == "destructor":
            clause += f", when {code(parameter[1])} returned"
        if event["object_about"].startswith("temporary") and event["kind"] == "destructor":
            clause += ", at the end of the statement"
        return clause

    def event_clause(self, event, quote=True):
        """'copied from `tanaka` by the compiler-generated ... in `main` at line 65 (...)'"""
        verb = self.VERB[event["kind"]]
        source = event.get("source_object")
        if source:
            verb += f" from {code(source)}"
        if event["implicit"]:
            verb += f" by the compiler-generated {code(event['function'])}"
        return f"{verb} {self.where(event, quote)}"

    def event_note(self, event):
        """A whole sentence about an event that wrote no output of its own."""
        subject = object_html(event["object"], event["object_about"])
        if not event["implicit"]:
            subject += f": {code(short_name(event['function']))}"
        return f"{subject}, {self.event_clause(event, quote=False)}"

    def explain(self, line, events):
        """HTML: who wrote the output line, for which object, on which occasion."""
        calls = line["calls"]
        phase = {"before_main": f"before {code('main')} started",
                 "after_main": f"after {code('main')} returned"}.get(line["phase"])
        if not calls:
            text = "Written outside the program's own source"
            return f"<p class=\"who\">{text}{', ' + phase if phase else ''}.</p>"
        first = calls[0]
        event = events[line["event"]] if line.get("event") is not None else None
        if event is not None and event["phase"] != "main":
            phase = None  # the event's own clause says when
        who = code(first["function"])
        if first.get("implicit"):
            who = "the compiler-generated " + who
        sentence = f"Written {phase + ' ' if phase else ''}by {who} (line {first['line']})"
        if "object" in first:
            sentence += " for " + object_html(first["object"], first.get("object_about", ""))
        if event is not None:
            if event["function"] == first["function"] and event["object"] == first.get("object"):
                sentence += ", " + self.event_clause(event)
            else:
                sentence += (f", during the {self.NOUN[event['kind']]} of "
                             f"{object_html(event['object'], event['object_about'])} "
                             f"by {code(event['function'])}, {self.where(event)}")
        parts = [f"<p class=\"who\">{sentence}.</p>"]
        if len(calls) > 1:
            chain = []
            for call in calls[1:]:
                item = ("the compiler-generated " if call.get("implicit") else "") + code(call["function"])
                item += f" (line {call['line']}"
                if "object" in call:
                    item += ", for " + code(call["object"])
                chain.append(item + ")")
            parts.append("<p class=\"chain\">Called from " + ", called from ".join(chain) + ".</p>")
        return "".join(parts)


# ---------------------------------------------------------------- lifetime view

class Timeline:
    """Rows of the lifetime view: the output lines, and between them the events that wrote nothing.

    An event that wrote lines is marked on the first line it wrote (the last one
    for a destructor); one that wrote none gets a row of its own before the
    line that followed it. A constructor that wrote nothing is marked after the
    calls it made (a base's or a member's constructor), because its object is
    complete only when they are: the base and the members come first.
    """

    def __init__(self, trace):
        lines, events = trace["lines"], trace["events"]
        written = {}
        for i, line in enumerate(lines):
            if line.get("event") is not None:
                written.setdefault(line["event"], []).append(i)
        # The event each event ran inside: the latest before it whose function is its
        # caller; or, for a part of an object (its base, named like it, or a member
        # such as tanaka.phone) built by a constructor that compiled to no call, the
        # construction of the whole at the same line just before it.
        building = ("constructor", "copy_constructor")

        def part_of(part, whole):
            owner = re.match(r"^(?:member \S+|\w+ part) of (.+)$", part["object_about"])
            return (part["kind"] in building and whole["kind"] in building
                    and part["line"] == whole["line"] and part.get("caller") == whole.get("caller")
                    and part["object_id"] != whole["object_id"]
                    and (part["object"] == whole["object"] or part["object"].startswith(whole["object"] + ".")
                         or (owner is not None and owner[1] == whole["object"])))

        children = {}
        for e, event in enumerate(events):
            same_statement = True  # only the constructions run just before, at the same line
            for k in range(e - 1, -1, -1):
                if events[k]["function"] == event.get("caller") or (same_statement and part_of(event, events[k])):
                    children.setdefault(k, []).append(e)
                    break
                same_statement = same_statement and events[k]["kind"] in building \
                    and events[k]["line"] == event["line"] and events[k]["at_line"] == event["at_line"]
        # Sort keys: line i is (i, 1, 0); an event that wrote nothing, (at_line, 0, index).
        keys = {}

        def last_key(e):
            """The key of the last thing that event e or a call inside it did."""
            own = [(i, 1, 0) for i in written.get(e, [])] + [key_of(e)]
            return max(own + [last_key(c) for c in children.get(e, [])])

        def key_of(e):
            if e in keys:
                return keys[e]
            event = events[e]
            if e in written:
                key = (written[e][0], 1, 0)
            elif event["kind"] in ("constructor", "copy_constructor") and children.get(e):
                inner = max(last_key(c) for c in children[e])
                key = (inner[0] + 1, 0, -1.0) if inner[1] else (inner[0], 0, inner[2] + 0.001)
            else:
                key = (event["at_line"], 0, float(e))
            keys[e] = key
            return key

        silent = sorted((key_of(e), e) for e in range(len(events)) if e not in written)
        ordered = sorted([((i, 1, 0), "line", i) for i in range(len(lines))]
                         + [(key, "event", e) for key, e in silent])
        self.rows = [(what, index) for _key, what, index in ordered]
        row_of_line, self.row_of_event = {}, {}
        for row, (what, index) in enumerate(self.rows):
            (row_of_line if what == "line" else self.row_of_event)[index] = row
        for e, own in written.items():
            line = own[-1] if events[e]["kind"] == "destructor" else own[0]
            self.row_of_event[e] = row_of_line[line]
        # The output line that a row of an event that wrote nothing comes before.
        self.before = {e: key[0] for key, e in silent}
        self.spans = []         # per object: first row, last row, open at start, open at end
        for o, obj in enumerate(trace["objects"]):
            rows = [self.row_of_event[e] for e, event in enumerate(events) if event["object_id"] == o]
            if not rows:
                self.spans.append(None)
                continue
            self.spans.append((min(rows), max(rows),
                               obj.get("constructed") is None, obj.get("destroyed") is None))
        self.marks = {}         # (row, object) -> [event]
        for e, event in enumerate(events):
            self.marks.setdefault((self.row_of_event[e], event["object_id"]), []).append(e)

    def cells(self, row, events):
        """The HTML of one row's lane cells, one per object."""
        out = []
        for o, span in enumerate(self.spans):
            classes = ["cell", f"c{o % 8}"]
            if span is not None:
                first, last, open_start, open_end = span
                if first <= row <= last:
                    classes.append("bar")
                    if row == first:
                        classes.append("first")
                    if row == last:
                        classes.append("last")
                elif row < first and open_start:
                    classes.append("bar dim")
                elif row > last and open_end:
                    classes.append("bar dim")
            marks = ""
            for e in self.marks.get((row, o), []):
                event = events[e]
                kind = {"constructor": "ctor", "copy_constructor": "copy",
                        "destructor": "dtor", "assignment": "assign"}[event["kind"]]
                implicit = " implicit" if event["implicit"] else ""
                label = (("compiler-generated " if event["implicit"] else "")
                         + event["kind"].replace("_", " ") + f" of {event['object']}: {event['function']}")
                marks += f'<i class="mk {kind}{implicit}" data-e="{e}" title="{esc(label)}"></i>'
            out.append(f'<span class="{" ".join(classes)}">{marks}</span>')
        return "".join(out)


# ---------------------------------------------------------------- pages

def page(title, body, extra_head=""):
    return f"""<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{esc(title)}</title>
<link rel="icon" href="data:,">
<link rel="stylesheet" href="tour.css">
{extra_head}</head>
{body}
</html>
"""


def json_for_script(data):
    """JSON that is safe inside a <script> element."""
    text = json.dumps(data, ensure_ascii=False, separators=(",", ":"))
    return text.replace("<", "\\u003c").replace("\u2028", "\\u2028").replace("\u2029", "\\u2029")


def program_page(program, neighbours, descriptions, topics, glossary):
    folder, name, trace, source_text = program
    source_lines = source_text.split("\n")
    if source_lines and source_lines[-1] == "":
        source_lines.pop()
    events, objects, lines = trace["events"], trace["objects"], trace["lines"]
    explainer = Explainer(source_lines, events)
    timeline = Timeline(trace)

    # Source, one addressable element per line.
    code_lines = highlight_lines(source_text)
    src = "".join(
        f'<span class="ln" id="L{n}"><a class="lnum" href="#L{n}" tabindex="-1" aria-hidden="true">{n}</a>'
        f'<span class="lc">{html_line or " "}</span></span>'
        for n, html_line in enumerate(code_lines, 1))

    # Output rows with their lifetime lanes.
    def lane_label(obj):
        # A base part bears its whole's name; its class tells the two apart.
        twins = {other["class"] for other in objects if other["name"] == obj["name"]}
        return f'{obj["name"]}: {obj["class"]}' if len(twins) > 1 else obj["name"]
    lane_head = "".join(
        f'<span class="cell head c{o % 8}" title="{esc(obj["name"])} ({esc(obj["class"])}, {esc(obj["about"])})">'
        f'<span class="vname">{esc(lane_label(obj))}</span></span>'
        for o, obj in enumerate(objects))
    rows, line_data = [], []
    for row, (what, index) in enumerate(timeline.rows):
        cells = timeline.cells(row, events)
        if what == "event":
            note = explainer.event_note(events[index])
            rows.append(f'<li class="gap" aria-hidden="true" data-before="{timeline.before[index]}">'
                        f'<span class="no"></span><span class="txt"><span class="note">{note}</span></span>'
                        f'<span class="lanes" aria-hidden="true">{cells}</span></li>')
            continue
        line = lines[index]
        english = glossary.english(line["text"])
        gloss = f'<span class="en" lang="en">{esc(english)}</span>' if english else ""
        phase = {"before_main": "before main", "after_main": "after main"}.get(line["phase"], "")
        phase_tag = f'<span class="phase">{phase}</span>' if phase else ""
        rows.append(
            f'<li class="out" role="option" id="o{index}" data-i="{index}" aria-selected="false" tabindex="-1">'
            f'<span class="no">{index + 1}</span>'
            f'<span class="txt"><span class="ja" lang="ja">{esc(line["text"]) or "&#8203;"}</span>{phase_tag}{gloss}</span>'
            f'<span class="lanes" aria-hidden="true">{cells}</span></li>')
        highlights, seen = [], set()
        for level, call in enumerate(line["calls"]):
            if call["line"] not in seen:
                seen.add(call["line"])
                highlights.append([call["line"], min(level, 2)])
        line_data.append({"hl": highlights, "say": explainer.explain(line, events)})

    # Objects and their lives.
    def event_ref(e):
        if e is None:
            return "<td>—</td>"
        event = events[e]
        generated = " <span class=\"gen\">compiler-generated</span>" if event["implicit"] else ""
        return (f'<td><a href="#L{event["line"]}">line {event["line"]}</a> '
                f'<span class="by">{code(event["function"])}{generated}</span></td>')
    object_rows = "".join(
        f'<tr><th scope="row"><span class="swatch c{o % 8}"></span>{code(obj["name"])}</th>'
        f'<td>{esc(obj["class"])}</td><td>{about_html(obj["about"])}</td>'
        f'{event_ref(obj.get("constructed"))}{event_ref(obj.get("destroyed"))}</tr>'
        for o, obj in enumerate(objects))
    objects_html = (
        '<section class="objects spoiler"><h2>Objects</h2>'
        '<div class="scroll"><table><thead><tr><th>Object</th><th>Class</th><th>What it is</th>'
        '<th>Constructed</th><th>Destroyed</th></tr></thead>'
        f'<tbody>{object_rows}</tbody></table></div></section>') if objects else ""

    used = glossary.used(line["text"] for line in lines)
    gloss_rows = "".join(
        f'<tr><td lang="ja">{esc(entry["ja"].replace("{}", "…"))}</td>'
        f'<td>{esc(entry["en"].strip().replace("{}", "…"))}'
        f'{" <span class=note>(" + esc(entry["note"]) + ")</span>" if entry.get("note") else ""}</td></tr>'
        for entry in used)
    glossary_html = (
        '<section class="glossary spoiler"><h2>Glossary</h2>'
        '<table><thead><tr><th>Japanese</th><th>English</th></tr></thead>'
        f'<tbody>{gloss_rows}</tbody></table></section>') if used else ""

    prev_link = (f'<a rel="prev" href="{esc(neighbours[0])}.html">← {esc(neighbours[0])}</a>'
                 if neighbours[0] else "<span></span>")
    next_link = (f'<a rel="next" href="{esc(neighbours[1])}.html">{esc(neighbours[1])} →</a>'
                 if neighbours[1] else "<span></span>")
    description = inline_markdown(descriptions.get(name, ""))
    topic = topics.get(folder, folder)
    legend = (
        '<p class="legend" aria-label="Legend of the lifetime view">'
        '<span><i class="mk ctor"></i>constructor</span>'
        '<span><i class="mk copy"></i>copy constructor</span>'
        '<span><i class="mk assign"></i>assignment</span>'
        '<span><i class="mk dtor"></i>destructor</span>'
        '<span><i class="mk ctor implicit"></i>hollow: compiler-generated</span>'
        '<span><span class="cell bar dim c0 sample"></span>faint: life not seen to begin or end</span></p>'
    ) if objects else ""
    data = {"program": name, "lines": line_data}
    body = f"""<body class="program">
<header class="top">
<nav class="pager" aria-label="Programs">{prev_link}<a href="index.html">All programs</a>{next_link}</nav>
<h1><span class="folder">{esc(folder)}/</span>{esc(name)}</h1>
<p class="desc">{description} <span class="topic">— {esc(topic)}</span></p>
<div class="toolbar" role="toolbar" aria-label="Mode">
<button type="button" id="mode-explore" aria-pressed="true">Explore</button>
<button type="button" id="mode-predict" aria-pressed="false">Predict</button>
<button type="button" id="next-line" class="predict-only">Next line</button>
<button type="button" id="restart" class="predict-only">Start again</button>
<span class="hint explore-only">Click an output line, or use ↑ ↓ Home End. P: predict mode.</span>
<span class="hint predict-only" id="predict-status" aria-live="polite"></span>
</div>
</header>
<main class="layout">
<section class="source" aria-label="Source">
<h2>Source <span class="path">{esc(folder)}/{esc(name)}.cpp</span></h2>
<pre class="src highlight" id="src">{src}</pre>
</section>
<section class="run" aria-label="Output and object lifetimes"{' style="--lane: .95rem"' if len(objects) > 8 else ""}>
<h2>Output <span class="path">{plural(len(lines), "line")}{", " + plural(len(objects), "object") if objects else ""}</span></h2>
<div class="sticky">
<div id="explain" class="explain" aria-live="polite"><p class="who">Select an output line to see who wrote it.</p></div>
<div class="rowhead" aria-hidden="true"><span class="no"></span><span class="txt">output line{" · lifetimes" if objects else ""}</span><span class="lanes">{lane_head}</span></div>
</div>
<ol id="output" class="output" role="listbox" aria-label="Output lines of {esc(name)}">
{chr(10).join(rows)}
</ol>
{legend}
{objects_html}
{glossary_html}
</section>
</main>
<script type="application/json" id="tour-data">{json_for_script(data)}</script>
<script src="tour.js"></script>
</body>"""
    return page(f"{name} — tour", body)


def index_page(programs, descriptions, topics):
    sections, current = [], None
    for folder, name, trace, _source in programs:
        if folder != current:
            if current is not None:
                sections.append("</ul></section>")
            current = folder
            sections.append(f'<section class="topic"><h2>{esc(topics.get(folder, folder))} '
                            f'<span class="path">{esc(folder)}/</span></h2><ul>')
        counts = plural(len(trace["lines"]), "line")
        if trace["objects"]:
            counts += ", " + plural(len(trace["objects"]), "object")
        sections.append(f'<li><a href="{esc(name)}.html">{esc(name)}</a> '
                        f'<span class="desc">{inline_markdown(descriptions.get(name, ""))}</span> '
                        f'<span class="count">{counts}</span></li>')
    sections.append("</ul></section>")
    body = f"""<body class="index">
<header class="top">
<h1>Class lessons in C++: the tour</h1>
<p>Every program of the suite, traced as it runs. On each page, select an output
line to see which function wrote it, for which object, called from where; the
bars beside the output show each object's life from construction to
destruction. Predict mode hides the output and reveals it one line at a time.</p>
</header>
<main class="contents">
{chr(10).join(sections)}
</main>
</body>"""
    return page("Class lessons in C++: the tour", body)


def build(root, programs_file, traces_dir, out_dir):
    root, traces_dir, out_dir = Path(root), Path(traces_dir), Path(out_dir)
    listed = read_program_list(programs_file)
    descriptions, topics = read_readme(root)
    glossary = Glossary()
    programs = []
    for folder, name in listed:
        if name not in descriptions:
            raise TourError(f"{name}: no row in the README's table of programs")
        source_path = root / folder / f"{name}.cpp"
        output_path = root / folder / f"{name}.output"
        try:
            source = source_path.read_text(encoding="utf-8")
            expected = output_path.read_text(encoding="utf-8")
        except OSError as err:
            raise TourError(f"{name}: cannot read {err.filename}: {err.strerror}")
        trace = load_trace(traces_dir / f"{name}.trace.json", name, len(source.splitlines()))
        texts = [line["text"] for line in trace["lines"]]
        expected_lines = expected.split("\n")
        if expected_lines[-1] == "":
            expected_lines.pop()
        if texts != expected_lines:
            raise TourError(f"{name}: the trace's output differs from {output_path} (stale trace?)")
        programs.append((folder, name, trace, source))
    names = [name for _f, name, _t, _s in programs]
    pages = {"index.html": index_page(programs, descriptions, topics)}
    for i, program in enumerate(programs):
        neighbours = (names[i - 1] if i > 0 else None, names[i + 1] if i + 1 < len(names) else None)
        pages[f"{program[1]}.html"] = program_page(program, neighbours, descriptions, topics, glossary)
    css = (ASSETS / "tour.css").read_text(encoding="utf-8")
    css += "\n/* C++ highlighting (Pygments, style \"%s\") */\n" % PYGMENTS_STYLE
    css += HtmlFormatter(style=PYGMENTS_STYLE).get_style_defs(".src")
    out_dir.mkdir(parents=True, exist_ok=True)
    (out_dir / "tour.css").write_text(css, encoding="utf-8")
    shutil.copyfile(ASSETS / "tour.js", out_dir / "tour.js")
    for file_name, text in pages.items():
        (out_dir / file_name).write_text(text, encoding="utf-8")
    return len(programs)


def main(argv=None):
    parser = argparse.ArgumentParser(description="Write the tour's static pages.")
    parser.add_argument("--root", required=True, help="the suite's source folder")
    parser.add_argument("--programs", required=True, help="suite_programs.txt of the build")
    parser.add_argument("--traces", required=True, help="folder of <name>.trace.json")
    parser.add_argument("--out", required=True, help="folder to write the pages to")
    args = parser.parse_args(argv)
    try:
        count = build(args.root, args.programs, args.traces, args.out)
    except TourError as err:
        print(f"site.py: {err}", file=sys.stderr)
        return 1
    print(f"site.py: wrote {count} program pages and index.html to {args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
