"""Write the tour: an index and one static page per program.

Each page shows the program's source, its output line by line, who wrote
each line and the lives of its objects, from the trace that the tracer
(tour/tracer/) recorded (the format: tour/trace_format.py). The pages need no server and
fetch nothing: the data sits in each page, the style sheet and script beside
it. The words come from explain.py, the rows and what each object is at each
row from timeline.py, the lanes from lanes.py, the markup
from the templates in assets/.

    python3 tour/pages --root <source root> --programs <suite_programs.txt>
             --traces <dir of <name>.trace.json> --out <dir>
"""

import argparse
import html
import json
import re
import sys
from pathlib import Path
from typing import NamedTuple

from pygments import lex
from pygments.lexers import CppLexer
from pygments.token import STANDARD_TYPES

from pages import comments
from pages import lanes
from pages import memory_view
import trace_format
from pages.explain import LANGUAGES, UI, WORDS, Explainer, code
from pages.folding import periodic_runs
from pages.glossary import Glossary, lang_attribute
from pages.timeline import Timeline

ASSETS = Path(__file__).resolve().parent.parent / "assets"
COLOURS = 8
LONG = 300   # rows beyond which the browser lays out only the rows in view
MARK = {"constructor": "ctor", "copy_constructor": "copy", "destructor": "dtor", "assignment": "assign"}


class TourError(Exception):
    """A problem with the inputs; reported as one line, and nothing is written."""


class Program(NamedTuple):
    """One program with everything its page is made from."""
    folder: str
    name: str
    source: str
    trace: dict
    description: dict   # {language: one line, with `code` spans}
    topic: dict         # {language: the folder's topic}, or {} for a program outside the lessons
    comments: dict = {}   # {source line: its comment's words in Japanese} (comments.py)


def esc(text):
    """Text as HTML."""
    return html.escape(str(text), quote=True)


# ---------------------------------------------------------------- inputs

def read_text(path, what):
    """A UTF-8 file's text; TourError naming it if it cannot be read."""
    try:
        return Path(path).read_text(encoding="utf-8")
    except (OSError, UnicodeDecodeError) as err:
        raise TourError(f"cannot read {what} {path}: {getattr(err, 'strerror', None) or err}")


def read_program_list(path):
    """(folder, name) of every program, in course order."""
    programs = []
    for number, row in enumerate(read_text(path, "the program list").splitlines(), 1):
        if not row.strip():
            continue
        program, tab, _exe = row.partition("\t")
        folder, slash, name = program.partition("/")
        if not tab or not slash or not folder or not name:
            raise TourError(f"{path}:{number}: expected <folder>/<name> TAB <executable>")
        programs.append((folder, name))
    if not programs:
        raise TourError(f"{path}: no programs listed")
    return programs


def markdown_table(text, heading):
    """Rows (lists of cells, without the header row) of the first table in the section `## heading`."""
    rows, in_section = [], False
    for line in text.splitlines():
        if line.startswith("## "):
            if in_section:
                break
            in_section = line[3:].strip() == heading
        elif in_section and line.startswith("|"):
            cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
            if not all(re.fullmatch(r":?-+:?", cell) for cell in cells):
                rows.append(cells)
    if not rows:
        raise TourError(f"README.md has no table in the section \"{heading}\"")
    return rows[1:]


class Lessons(NamedTuple):
    """The programs' one-line descriptions and the folders' topics, each {language: text} (tour/lessons.json)."""
    descriptions: dict   # {program: {language: text with `code` spans}}
    topics: dict         # {folder: {language: text}}
    folders: dict        # {program: its folder}


def read_lessons(root):
    """The descriptions and topics of the suite's tour/lessons.json; TourError if one lacks a language."""
    path = Path(root) / "tour" / "lessons.json"
    try:
        data = json.loads(read_text(path, "the lessons' descriptions"))
        descriptions = {entry["name"]: {lang: entry[lang] for lang in LANGUAGES} for entry in data["programs"]}
        topics = {entry["folder"]: {lang: entry[lang] for lang in LANGUAGES} for entry in data["topics"]}
        folders = {entry["name"]: entry["folder"] for entry in data["programs"]}
    except (ValueError, KeyError, TypeError) as err:
        raise TourError(f"malformed {path}: {err!r}")
    return Lessons(descriptions, topics, folders)


def own_description(text):
    """The description of a program the lessons do not list: its own words, in every language."""
    return {lang: text for lang in LANGUAGES}


def output_lines(text):
    """An output's lines, without their line feeds."""
    lines = text.split("\n")
    return lines[:-1] if lines[-1] == "" else lines


def load_trace(path, name, source_line_count):
    """The trace of one program, checked by trace_format.validate."""
    try:
        raw = Path(path).read_text(encoding="utf-8")
    except FileNotFoundError:
        raise TourError(f"{name}: trace {path} is missing (trace the program first)")
    except (OSError, UnicodeDecodeError) as err:
        raise TourError(f"{name}: cannot read trace {path}: {err}")
    try:
        return trace_format.validate(json.loads(raw), source_line_count)
    except json.JSONDecodeError as err:
        raise TourError(f"{name}: trace {path} is not valid JSON: {err}")
    except (trace_format.TraceFormatError, KeyError, TypeError, AttributeError) as err:
        raise TourError(f"{name}: malformed trace {path}: {err}")


def read_program(root, traces_dir, folder, name, lessons):
    """One program's source, trace, description and topic; the trace must print what the .output says."""
    source = read_text(Path(root) / folder / f"{name}.cpp", f"{name}'s source")
    output_path = Path(root) / folder / f"{name}.output"
    expected = output_lines(read_text(output_path, f"{name}'s output"))
    trace = load_trace(Path(traces_dir) / f"{name}.trace.json", name, len(source.splitlines()))
    if [line["text"] for line in trace["lines"]] != expected:
        raise TourError(f"{name}: the trace's output differs from {output_path} (stale trace?)")
    description = lessons.descriptions.get(name) or own_description(first_comment(source))
    return Program(folder, name, source, trace, description, lessons.topics.get(folder, own_description(folder)),
                   japanese_comments(Path(root) / folder / f"{name}.cpp", source))


def japanese_comments(source_path, source):
    """{source line: Japanese} of the comments whose Japanese was made from the English that stands there;
    TourError if the program's file of Japanese comments cannot be read."""
    try:
        return comments.japanese_of(source, comments.load(source_path))
    except comments.CommentsError as err:
        raise TourError(str(err))


def first_comment(source):
    """A source's first comment, its lines joined and without their comment marks: the description of a
    program the lessons do not list."""
    said = []
    for line in source.splitlines():
        found = re.match(r"\s*(?://+|/\*+|\*+)\s*(.*?)\s*(?:\*+/)?\s*$", line)
        if not found or (not found.group(1) and said):
            break
        if found.group(1):
            said.append(found.group(1))
    return " ".join(said)


# ---------------------------------------------------------------- markup

def load_parts(path=ASSETS / "parts.html"):
    """The named pieces of markup in parts.html."""
    pieces = re.split(r"^<!-- part (\w+) -->\n", read_text(path, "the templates"), flags=re.M)
    return {name: body.rstrip("\n") for name, body in zip(pieces[1::2], pieces[2::2])}


PARTS = load_parts()


def render(template, **values):
    """The template with each {{name}} replaced by its value (HTML); every name must be given."""
    def value(match):
        """The value of one {{name}}."""
        if match[1] not in values:
            raise KeyError(f"no value for {{{{{match[1]}}}}}")
        return str(values[match[1]])
    return re.sub(r"\{\{(\w+)\}\}", value, template)


def part(which, **values):
    """A piece of parts.html, filled."""
    return render(PARTS[which], **values)


def page_template(name):
    """A whole-page template of assets/."""
    return read_text(ASSETS / name, "the template")


def bi(key, **values):
    """A word of the pages from explain.UI in every language, each in its own span; the script shows one."""
    return "".join(part("lang_text", lang=lang, text=esc(UI[lang][key].format(**values)))
                   for lang in LANGUAGES)


def both(say):
    """HTML said by say(language) in every language, each in its own span."""
    return "".join(part("lang_text", lang=lang, text=say(lang)) for lang in LANGUAGES)


def bi_attr(attribute, key=None, say=None, **values):
    """An attribute in the page's first language, with every language's value beside it for the script."""
    texts = {lang: say(lang) if say else UI[lang][key].format(**values) for lang in LANGUAGES}
    return f'{attribute}="{esc(texts[LANGUAGES[0]])}"' + "".join(
        f' data-{attribute}-{lang}="{esc(text)}"' for lang, text in texts.items())


def ui_values(**values):
    """{t_KEY: the word KEY in every language} for the templates."""
    return {f"t_{key}": bi(key, **values) for key, text in UI["en"].items() if "{" not in text}


def inline_markdown(text):
    """A description as HTML: `code` spans, the rest escaped."""
    return "".join(code(piece) if i % 2 else esc(piece) for i, piece in enumerate(text.split("`")))


def description_html(description):
    """A program's description in every language, each in its own span."""
    return both(lambda lang: inline_markdown(description[lang]))


def topic_html(topic):
    """A folder's topic in every language, each in its own span."""
    return both(lambda lang: esc(topic[lang]))


def json_for_script(data):
    """JSON that is safe inside a <script> element."""
    text = json.dumps(data, ensure_ascii=False, separators=(",", ":"))
    return text.replace("<", "\\u003c").replace("\u2028", "\\u2028").replace("\u2029", "\\u2029")


# ---------------------------------------------------------------- the source

def css_class(ttype):
    """Pygments' short class name of a token type."""
    while ttype not in STANDARD_TYPES:
        ttype = ttype.parent
    return STANDARD_TYPES[ttype]


def highlight_lines(source, japanese=None):
    """The C++ source as one HTML string per line, highlighted by Pygments; a comment that japanese
    ({line: words}) gives in Japanese holds both forms."""
    lines, current = [], ""
    for ttype, value in lex(source, CppLexer(stripnl=False, ensurenl=False)):
        cls = css_class(ttype)
        for k, piece in enumerate(value.split("\n")):
            if k:
                lines.append(current)
                current = ""
            if piece and japanese and comments.is_comment(ttype) and len(lines) + 1 in japanese:
                current += comment_html(cls, piece, japanese[len(lines) + 1])
            elif piece:
                current += f'<span class="{cls}">{esc(piece)}</span>' if cls else esc(piece)
    if current or not source.endswith("\n"):
        lines.append(current)
    return lines


def comment_html(cls, piece, japanese):
    """A comment in English and in Japanese: comments.css shows the page's language, and the English on a
    Japanese page when the reader asks for the original."""
    return part("comment", cls=cls, en=esc(piece), ja=esc(comments.in_japanese(piece, japanese)))


def comments_switch(program):
    """The button that shows a Japanese page's comments in their original English; none without Japanese."""
    if not program.comments:
        return ""
    return part("comments_switch", **{f"label_{lang}": esc(UI[lang]["comments_original"]) for lang in LANGUAGES})


def source_html(source, japanese=None):
    """The source, one addressable element per line (#L12)."""
    return "".join(part("source_line", n=n, code=line or " ")
                   for n, line in enumerate(highlight_lines(source, japanese), 1))


def code_lines(source):
    """The numbers of the source lines that hold something besides comments and spaces."""
    found, line = set(), 1
    for ttype, value in lex(source, CppLexer(stripnl=False, ensurenl=False)):
        if not comments.is_comment(ttype):
            for k, piece in enumerate(value.split("\n")):
                if piece.strip():
                    found.add(line + k)
        line += value.count("\n")
    return found


def comment_veils(source, trace):
    """[[comment line, output lines]]: in predict mode a comment stays hidden until that many lines are
    shown, the lines its statement has written once it first ran, so that no comment tells what is still
    hidden. A comment belongs to the code on its line, else to the next line of code; one whose statement
    writes nothing before it ends, or never runs, is not hidden."""
    reached = {}
    for step in trace.get("steps", []):
        reached[step["line"]] = min(reached.get(step["line"], step["lines"]), step["lines"])
    code_at = code_lines(source)
    last = max(code_at, default=0)
    veils = []
    for comment in comments.source_comments(source):
        at = comment.line
        while at not in code_at and at < last:
            at += 1
        if reached.get(at):
            veils.append([comment.line, reached[at]])
    return veils


# ---------------------------------------------------------------- the output and its lanes

def highlights(line):
    """[[source line, level]] of an output line: each writer's line 0, its callers 1, theirs 2."""
    levels = {}
    for piece in line["pieces"]:
        for depth, frame in enumerate(piece["calls"]):
            levels[frame["line"]] = min(levels.get(frame["line"], 2), depth, 2)
    return [[n, level] for n, level in levels.items()]


def cells(explainer, timeline, row, columns, cursor):
    """The lane cells of one row, one per column; cursor holds each column's place among its objects, rows
    being asked in order."""
    out = []
    for c, column in enumerate(columns):
        objects = column.objects
        while cursor[c] + 1 < len(objects) and timeline.spans[objects[cursor[c] + 1]].first <= row:
            cursor[c] += 1
        states, marked = timeline.cell(row, objects[cursor[c]])
        marks = "".join(mark(explainer, e) for e in marked)
        classes = ["cell", f"c{column.lane % COLOURS}"] + (["part"] if column.slot else []) + states
        out.append(part("cell", classes=" ".join(classes), marks=marks))
    return "".join(out)


def mark(explainer, e):
    """An event's mark in its object's lane; its tooltip, the event's sentence, the script adds on hover."""
    event = explainer.events[e]
    classes = ["mk", MARK[event["kind"]]] + [flag for flag in ("implicit", "trivial", "move") if event[flag]]
    return part("mark", classes=" ".join(classes), e=e)


class Sentences:
    """Each distinct sentence of a page once, in every language; rows and marks refer to them by number,
    so that a loop's thousand lines saying the same take the room of one."""

    def __init__(self):
        self.items, self.number = [], {}

    def add(self, say):
        """The number of what say(language) says in every language."""
        said = {lang: say(lang) for lang in LANGUAGES}
        key = tuple(said.values())
        if key not in self.number:
            self.number[key] = len(self.items)
            self.items.append(said)
        return self.number[key]


def output_row(explainer, glossary, i, lane_cells):
    """The row of output line i."""
    line = explainer.trace["lines"][i]
    english = glossary.english(line["text"])
    phase = explainer.phase_tag(line["phase"])
    undefined = explainer.undefined_at(i)
    tags = (part("phase", phase=both(lambda lang: esc(explainer.other(lang).phase_tag(line["phase"]))))
            if phase else "") + \
        (part("undefined_tag", text=both(lambda lang: esc(WORDS[lang]["undefined"]["tag"]))) if undefined else "")
    return part("out_row", i=i, number=i + 1, text=esc(line["text"]) or "&#8203;", lang=lang_attribute(line["text"]),
                phase=tags,
                gloss=part("gloss", english=esc(english)) if english else "", cells=lane_cells)


def run_notes_html(explainer):
    """What the run read from its standard input, and where memcheck saw undefined behaviour; nothing for
    a run that read no input and had none."""
    said = {what: lambda lang, f=f: f(explainer.other(lang))
            for what, f in (("input", Explainer.input_notes), ("undefined", Explainer.undefined_notes))}
    shown = [what for what, say in said.items() if say("en")]
    if not shown:
        return ""
    notes = "".join(part("lang_block", lang=lang, text=said[what](lang)) for what in shown for lang in LANGUAGES)
    heading = shown[0] if len(shown) == 1 else "both"
    return part("run_notes", notes=notes, heading=both(lambda lang: esc(WORDS[lang]["run_notes"][heading])))


def gap_data(explainer, what, index, sentences):
    """What the page needs of a row for an event or a call that wrote nothing: the line that caused it, and
    the number of its sentence."""
    said = explainer.event if what == "event" else explainer.call
    line = explainer.events[index]["line"] if what == "event" else explainer.calls[index]["line"]
    return {"hl": [[line, 0]] if line is not None else [],
            "say": sentences.add(lambda lang: said.__func__(explainer.other(lang), index)),
            "act": explainer.act_key(explainer.events[index]) if what == "event" else "call"}


def act_tag(act):
    """The tag that puts first what a row's event did (【コピー】), for a row cut to one line; a call's
    row is tagged as a call."""
    def say(lang):
        noun = UI[lang]["call_tag"] if act == "call" else WORDS[lang]["act_noun"][act]
        return esc(UI[lang]["act_tag"].format(act=noun))
    return part("act_tag", text=both(say))


def rows_html(glossary, explainer, timeline, layout, page_data, sentences):
    """Every row beside the lanes: output lines (their data to page_data's lines, by number), and events
    and calls that wrote nothing (their data to page_data's gaps), repeated turns folded, output lines as
    events: the first and the last turn shown, one row between them saying how many rows (and which
    output lines) it folds. Returns the markup and the timeline row each shown row stands for (a fold's,
    its last row: the memory it shows is the one after them)."""
    gaps = page_data[0]
    built, cursor, befores = [], [0] * len(layout.columns), timeline.befores()
    unlinked = Explainer(explainer.trace)   # a row of the list holds no links: an option is not interactive
    for row, (what, index) in enumerate(timeline.rows):
        lane_cells = cells(explainer, timeline, row, layout.columns, cursor)
        if what == "line":
            line = explainer.trace["lines"][index]
            data = {"hl": highlights(line), "say": sentences.add(lambda lang: explainer.other(lang).line(index))}
            html = lambda i=index, c=lane_cells: output_row(explainer, glossary, i, c)  # noqa: E731  (for the shown)
            # a line reads as another does where its text, its sentence and its lanes are theirs
            key = (what, line["text"], data["say"], str(data["hl"]), MARK_OF.sub("", lane_cells))
            built.append((key, (what, data, lane_cells, index, html)))
        else:
            data = gap_data(explainer, what, index, sentences)
            # the key: all the row shows but which events its marks are of (each turn's are its own)
            key = (what, data["say"], str(data["hl"]), MARK_OF.sub("", lane_cells))
            built.append((key, (what, data, lane_cells, index, unlinked_note(unlinked, what, index))))
    rows, shown, row = [], [], 0
    for run in [run for run in periodic_runs([key for key, _ in built]) if folds_enough(run, built)] + [None]:
        end = run.start + run.period if run else len(built)
        for k in range(row, end):
            rows.append(shown_row(built[k][1], befores[k], page_data))
            shown.append(k)
        if run is None:
            break
        folded = range(run.start + run.period, run.start + (run.repeats - 1) * run.period)
        # it comes before the line after the rows it folds (those are lines too, where lines repeat)
        rows.append(fold_html(explainer, run, [built[k][1] for k in folded], befores[folded[-1] + 1], gaps,
                              sentences))
        shown.append(folded[-1])
        for k in range(folded[-1] + 1, run.start + run.period * run.repeats):
            rows.append(shown_row(built[k][1], befores[k], page_data))
            shown.append(k)
        row = run.start + run.period * run.repeats
    return "\n".join(rows), shown


def folds_enough(run, built):
    """Whether a run is worth folding: one that holds output lines only where it folds many of them (a
    few repeated lines read best as they are)."""
    lines = sum(built[k][1][0] == "line" for k in range(run.start, run.start + run.period))
    return not lines or lines * (run.repeats - 2) >= FEWEST_FOLDED_LINES


def shown_row(built, before, page_data):
    """The markup of a row not folded, an output line's or a gap's; its data to page_data's lines or gaps."""
    what, data, lane_cells, index, make = built
    gaps, lines = page_data
    if what == "line":
        lines[index] = data
        return make()
    return gap_html((what, data, lane_cells, make), before, gaps)


def unlinked_note(unlinked, what, index):
    """The words of a row for an event or a call, made when the row is shown: its sentence without links."""
    said = Explainer.event if what == "event" else Explainer.call
    return lambda: both(lambda lang: said(unlinked.other(lang), index))


def gap_html(gap, before, gaps, lines=""):
    """The row of an event or a call that wrote nothing; its data to gaps."""
    what, data, lane_cells, note = gap
    gaps.append(data)
    return part("gap_row", what=what, g=len(gaps) - 1, before=before, lines=lines,
                act=act_tag(data["act"]) if "act" in data else "", note=note(), cells=lane_cells)


def fold_html(explainer, run, folded, before, gaps, sentences):
    """The row that stands for the folded turns of a run: how many rows, how many times, and the output
    lines among them (first to last, which a link to one of them selects); selecting it lights the source
    lines they caused. Its lanes are those of the last row it folds."""
    hl = sorted({(line, level) for _what, data, *_rest in folded for line, level in data["hl"]})
    lines = [index for what, _data, _cells, index, _make in folded if what == "line"]

    def folds(lang):
        if lines:
            return explainer.other(lang).folded_lines(run.period, run.repeats - 2, lines[0], lines[-1])
        return explainer.other(lang).folded(run.period, run.repeats - 2)
    extra = f' data-first="{lines[0]}" data-last="{lines[-1]}"' if lines else ""
    data = {"hl": [list(h) for h in hl], "say": sentences.add(folds)}
    return gap_html(("fold", data, MARKS.sub("", folded[-1][2]), lambda: both(folds)), before, gaps, extra)


FEWEST_FOLDED_LINES = 20   # output lines: fewer than this repeated are shown as they are
MARK_OF = re.compile(r' data-e="\d+"')   # which event a mark in a lane is of
MARKS = re.compile(r"<i [^>]*></i>")     # the marks in a row's lanes


def lane_heads(timeline, layout):
    """The heading of each column: its lane's letter (the key above the lanes names it); none over a part."""
    return "".join(part("lane_head", colour=column.lane % COLOURS, key=lanes.key(column.lane),
                        before=timeline.before(timeline.spans[column.objects[0]].first))
                   if column.slot == 0 else part("part_head") for column in layout.columns)


def lane_key_html(explainer, timeline, layout):
    """The key of the lanes: each lane's letter, its objects' names and class, and the parts drawn inside it
    (bases and members); empty without objects."""
    items = []
    for lane, wholes in enumerate(layout.wholes):
        inside = [o for o in range(len(explainer.objects)) if layout.lane[o] == lane and layout.inside(o)]
        roles = unique(inside, lambda o: explainer.role(o))
        parts = "".join(part("lane_key_part", role=both(lambda lang, k=k: explainer.other(lang).role(k)))
                        for k in roles)
        named = unique(wholes, explainer.lane_label)
        later = part("lane_later", text=both(lambda lang: esc(explainer.other(lang).lane_later(wholes, named)))) \
            if len(wholes) > 1 else ""
        items.append(part("lane_key_item", colour=lane % COLOURS, key=lanes.key(lane),
                          before=timeline.before(timeline.spans[wholes[0]].first),
                          label=both(lambda lang: esc(explainer.other(lang).lane_label(wholes[0]))), later=later,
                          parts=parts,
                          title=bi_attr("title", say=lambda lang: explainer.other(lang).lane_title(named))))
    if layout.undrawn:
        items.append(part("lane_key_note", text=both(lambda lang: esc(WORDS[lang]["lanes_undrawn"].format(
            n=len(layout.undrawn), most=lanes.MOST_LANES)))))
    return part("lane_key", items="".join(items)) if items else ""


def unique(objects, said):
    """The first of the objects for each distinct thing said of them, in order."""
    seen, firsts = set(), []
    for o in objects:
        text = said(o)
        if text not in seen:
            seen.add(text)
            firsts.append(o)
    return firsts


def end_cell(explainer, o):
    """How an object's life ended, for the table of objects; why it never did, where the trace says."""
    e = explainer.objects[o]["destroyed"]
    if e is not None or not explainer.objects[o].get("no_end"):
        return event_cell(explainer, e)
    return both(lambda lang: esc(explainer.other(lang).end_cell(o)))


def event_cell(explainer, e):
    """Where and how an object's life began or ended, for the table of objects."""
    if e is None:
        return both(lambda lang: esc(explainer.other(lang).event_cell(None)))
    what = both(lambda lang: explainer.other(lang).event_cell(e))
    if explainer.events[e]["phase"] == "after_main":
        return part("event_cell_after", where=bi("after_main"), what=what)
    line = begins_at(explainer, e)
    return part("event_cell", line=line, where=bi("line_n", line=line), what=what)


def begins_at(explainer, e):
    """The line of an event in the table of objects: for an object a callee builds in place (copy
    elision), the line of the call its own function makes, where it is defined; else the event's."""
    event = explainer.events[e]
    function = explainer.objects[event["object"]]["role"].get("function")
    c = event["call"] if event["occasion"] == "copy_elision" else None
    while c is not None:
        parent = explainer.calls[c]["parent"]
        if parent is not None and explainer.calls[parent]["function"] == function:
            return explainer.calls[c]["line"]
        c = parent
    return event["line"]


def objects_html(explainer, layout):
    """The table of objects, or nothing if the program has none; objects one after another whose rows
    would read the same (a loop's variable made anew, or a turn's several) share one row, with how many
    they are."""
    every = []
    for o, obj in enumerate(explainer.objects):
        lane = layout.lane[o]
        every.append(part("object_row", colour=lane % COLOURS if lane is not None else "n",
                          key=lanes.key(lane) if lane is not None else "", times="\0",
                          name=both(lambda lang: esc(explainer.other(lang).object_name(o))),
                          role=both(lambda lang: explainer.other(lang).role(o)),
                          constructed=event_cell(explainer, obj["constructed"]),
                          destroyed=end_cell(explainer, o), **{"class": esc(obj["class"])}))
    rows, row = [], 0   # (row, how many) of each row shown: a loop's p, q, p, q ... as p ×n and q ×n
    for run in periodic_runs(every, fewest=2) + [None]:
        rows += [(every[k], 1) for k in range(row, run.start if run else len(every))]
        if run is None:
            break
        rows += [(every[k], run.repeats) for k in range(run.start, run.start + run.period)]
        row = run.start + run.period * run.repeats
    text = "".join(row.replace("\0", part("times", n=n) if n > 1 else "") for row, n in rows)
    return part("objects", rows=text, **ui_values()) if text else ""


def glossary_html(glossary, trace):
    """The glossary of the messages and labels the program prints, or nothing."""
    rows = "".join(part("gloss_row", ja=esc(entry["ja"].replace("{}", "…")),
                        en=esc(entry["en"].strip().replace("{}", "…")), note=gloss_note(entry))
                   for entry in glossary.used(line["text"] for line in trace["lines"]))
    return part("glossary", rows=rows, **ui_values()) if rows else ""


# ---------------------------------------------------------------- pages

def pager(neighbours):
    """The links to the previous program, the index and the next program; none without neighbours."""
    if neighbours is None:
        return ""
    before, after = neighbours
    return part("pager", **ui_values(), programs=bi_attr("aria-label", "programs"), previous=part("pager_previous", name=esc(before)) if before else "<span></span>",
                next=part("pager_next", name=esc(after)) if after else "<span></span>")


def program_page(program, neighbours, glossary, compare=""):
    """The page of one program (neighbours None: a page on its own, without the index)."""
    trace = program.trace
    explainer, timeline = Explainer(trace, anchor="L"), Timeline(trace)
    layout = lanes.layout(trace["objects"], timeline.spans)
    objects = trace["objects"]
    gaps, lines, sentences = [], {}, Sentences()
    rows, shown = rows_html(glossary, explainer, timeline, layout, (gaps, lines), sentences)
    data = {"program": program.name,
            "lines": lines,   # the lines shown, by number: a folded line is told by its fold's row
            "gaps": gaps,
            "veils": comment_veils(program.source, trace),
            "marks": [sentences.add(lambda lang: explainer.other(lang).mark_title(e))
                      for e in range(len(trace["events"]))],
            "sentences": sentences.items}
    folder = esc(program.folder)
    return render(page_template("page.html"), name=esc(program.name), pager=pager(neighbours), compare=compare,
                  folder=part("folder", folder=folder) if folder else "",
                  source_path=(folder + "/" if folder else "") + esc(program.name) + ".cpp",
                  description=description_html(program.description),
                  topic=part("page_topic", topic=topic_html(program.topic)) if program.topic else "",
                  source=source_html(program.source, program.comments), comments_switch=comments_switch(program),
                  counts=both(lambda lang: esc(counts_of(program, lang))),
                  lane_width=lane_width(layout),
                  lifetimes=both(lambda lang: esc(WORDS[lang]["lifetimes"])) if objects else "",
                  lane_heads=lane_heads(timeline, layout), lane_key=lane_key_html(explainer, timeline, layout),
                  rows=rows, long=" long" if len(timeline.rows) > LONG else "", legend=part("legend", **ui_values()) if objects else "",
                  objects=objects_html(explainer, layout), glossary=glossary_html(glossary, trace), data=json_for_script(data),
                  run_notes=run_notes_html(explainer),
                  ui=json_for_script(UI), run_label=bi_attr("aria-label", "run"),
                  output_label=bi_attr("aria-label", "output_lines", name=program.name),
                  toolbar_label=bi_attr("aria-label", "mode"), lit_label=bi_attr("aria-label", "lit_lines"),
                  sheet_label=bi_attr("aria-label", "sheet"), **ui_values(),
                  **memory_parts(trace, [timeline.rows[k] for k in shown], explainer))


def gloss_note(entry):
    """A glossary entry's note in every language, or nothing for an entry without one."""
    if not entry.get("note"):
        return ""
    notes = {"en": entry["note"], "ja": entry.get("note_ja") or entry["note"]}
    return part("gloss_note", note=both(lambda lang: esc(UI[lang]["gloss_note"].format(note=notes[lang]))))


def lane_width(layout):
    """How many lanes wide the columns are, for the style sheet to share the room: narrower lanes beyond 8."""
    width = layout.width()
    return f' style="--lanes: {width:g}"' + (' data-lanes="many"' if width > 8 else "")


def memory_parts(trace, rows, explainer):
    """The memory panel and its data (memory_view.py) for the rows shown, or nothing for a trace without
    states."""
    words = {lang: WORDS[lang]["memory"] for lang in LANGUAGES if "memory" in WORDS[lang]}
    memory = memory_view.data(trace, rows, words)
    if memory is None:
        return {"memory": "", "memory_data": ""}
    say = lambda key: both(lambda lang: esc(words.get(lang, words["en"])[key]))  # noqa: E731
    return {"memory": memory_view.panel(say), "memory_data": part("memory_data", data=json_for_script(memory))}


def counts_of(program, lang):
    """3 lines, 1 object: the size of a program's run, in one language."""
    explainer = Explainer(program.trace, WORDS[lang])
    counts = explainer.count(len(program.trace["lines"]), "line")
    objects = explainer.count_objects()
    return counts + WORDS[lang]["count_join"] + objects if objects else counts


def index_page(programs, comparisons=""):
    """The index: the programs in course order, under their topics."""
    topics, items = [], []
    for k, program in enumerate(programs):
        items.append(part("program", name=esc(program.name), description=description_html(program.description),
                          counts=both(lambda lang: esc(counts_of(program, lang)))))
        if k + 1 == len(programs) or programs[k + 1].folder != program.folder:
            topics.append(part("topic", topic=topic_html(program.topic), folder=esc(program.folder), items="".join(items)))
            items = []
    return render(page_template("index.html"), topics="\n".join(topics), comparisons=comparisons, ui=json_for_script(UI),
                  title=esc(UI[LANGUAGES[0]]["index_title"]), **ui_values())


def style_sheet():
    """tour.css (with its own colours for the source's tokens, which Pygments names), memory.css,
    comments.css and typesetting.css."""
    return "\n".join(read_text(ASSETS / name, "the style sheet")
                     for name in ("tour.css", "memory.css", "comments.css", "typesetting.css"))


def read_programs(root, programs_file, traces_dir):
    """Every program of the list, with its source, trace, description and topic."""
    lessons = read_lessons(root)
    return [read_program(root, traces_dir, folder, name, lessons) for folder, name in read_program_list(programs_file)]


def read_glossary():
    """The glossary; TourError if it cannot be read."""
    try:
        return Glossary()
    except ValueError as err:
        raise TourError(str(err))


def make_pages(programs, pairs=()):
    """{file name: HTML} of the index, of every program's page and of each pair's comparison (compare.py)."""
    from pages import compare   # it uses this module's markup
    glossary = read_glossary()
    names = [program.name for program in programs]
    comparisons = compare.Writer(list(pairs), programs, glossary)
    made = {"index.html": index_page(programs, comparisons.index_section())}
    for k, program in enumerate(programs):
        neighbours = (names[k - 1] if k else None, names[k + 1] if k + 1 < len(names) else None)
        made[f"{program.name}.html"] = program_page(program, neighbours, glossary, comparisons.links(program.name))
    made.update(comparisons.pages())
    return made


def read_pairs(path, programs):
    """The pairs of programs to compare, from the pairs file; TourError if one is not a program listed."""
    from pages import compare
    try:
        return compare.read_pairs(path, {program.name for program in programs})
    except compare.CompareError as err:
        raise TourError(str(err))


def write_site(out_dir, made):
    """Writes the pages, the style sheet and the script into out_dir."""
    out = Path(out_dir)
    out.mkdir(parents=True, exist_ok=True)
    (out / "tour.css").write_text(style_sheet(), encoding="utf-8")
    # The memory panel's script (memory.js) and the comments' switch run after the page's own, in one file.
    script = "\n".join(read_text(ASSETS / name, "the script")
                       for name in ("prefs.js", "tour.js", "memview.js", "memory.js", "comments.js"))
    (out / "tour.js").write_text(script, encoding="utf-8")
    for file_name, text in made.items():
        (out / file_name).write_text(text, encoding="utf-8")


def build(root, programs_file, traces_dir, out_dir, pairs_file=None):
    """Reads every input, makes every page, and only then writes; returns the number of programs."""
    programs = read_programs(root, programs_file, traces_dir)
    pairs = read_pairs(pairs_file, programs) if pairs_file else []
    write_site(out_dir, make_pages(programs, pairs))
    return len(programs)


def write_program_page(out_dir, name, source, trace, description):
    """The page of a program of one's own, beside its trace: NAME.html, tour.css and tour.js in out_dir.

    No README, no .output and no index: the trace is checked against the
    source, and the page has no links to other programs. Returns the page's path.
    """
    try:
        trace_format.validate(trace, len(source.splitlines()))
    except (trace_format.TraceFormatError, KeyError, TypeError, AttributeError) as err:
        raise TourError(f"malformed trace: {err}")
    program = Program(trace.get("folder") or "", name, source, trace,
                      own_description(description or first_comment(source)), {})
    write_site(out_dir, {f"{name}.html": program_page(program, None, read_glossary())})
    return Path(out_dir) / f"{name}.html"


def main(argv=None):
    """The command line: build the pages, say how many, or say what is wrong in one line."""
    parser = argparse.ArgumentParser(description="Write the tour's static pages.")
    parser.add_argument("--root", required=True, help="the suite's source folder")
    parser.add_argument("--programs", required=True, help="suite_programs.txt of the build")
    parser.add_argument("--traces", required=True, help="folder of <name>.trace.json")
    parser.add_argument("--out", required=True, help="folder to write the pages to")
    parser.add_argument("--pairs", help="the pairs of programs to compare (tour/pairs.txt)")
    args = parser.parse_args(argv)
    try:
        count = build(args.root, args.programs, args.traces, args.out, args.pairs)
    except TourError as err:
        print(f"pages: {err}", file=sys.stderr)
        return 1
    print(f"pages: wrote {count} program pages and index.html to {args.out}")
    return 0

