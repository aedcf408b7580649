"""The program pages and the index of the tour.

Each page shows the program's source, its output line by line, who wrote
each line and the lives of its objects, from the trace that the tracer
(tour/tracer/) recorded (the format: tour/trace_format.py). The pages need no server and
fetch nothing: the data sits in each page, the style sheet and script beside
it. The words come from explain.py, the rows and what each object is at each
row from timeline.py, the lanes from lanes.py, the markup from markup.py and
the templates in assets/; what a page is made from is read by inputs.py.
"""

import re
from pathlib import Path

from pages import comments
from pages import lanes
from pages import memory_view
from pages.explain import LANGUAGES, UI, WORDS, Explainer
from pages.folding import periodic_runs
from pages.glossary import lang_attribute
from pages.inputs import own_program, read_glossary, read_text
from pages.markup import (ASSETS, bi, bi_attr, both, description_html, esc, highlight_lines, highlights,
                          json_for_script, mark_classes, page_template, part, render, token_lines, topic_html,
                          ui_values)
from pages.timeline import Timeline

COLOURS = 8
LONG = 300   # rows beyond which the browser lays out only the rows in view


# ---------------------------------------------------------------- the source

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
    return {n for n, line in enumerate(token_lines(source), 1)
            if any(not token.comment and token.text.strip() for token in line)}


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
    return part("mark", classes=mark_classes(explainer.events[e]), e=e)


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
    extra = part("fold_lines", first=lines[0], last=lines[-1]) if lines else ""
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
    return part("pager", **ui_values(), programs=bi_attr("aria-label", "programs"),
                previous=part("pager_previous", name=esc(before)) if before else part("pager_none"),
                next=part("pager_next", name=esc(after)) if after else part("pager_none"))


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
    return part("lane_width", width=f"{width:g}", many=part("many_lanes") if width > 8 else "")


def memory_parts(trace, rows, explainer):
    """The memory panel and its data (memory_view.py) for the rows shown, or nothing for a trace without
    states."""
    words = {lang: WORDS[lang]["memory"] for lang in LANGUAGES if "memory" in WORDS[lang]}
    memory = memory_view.data(trace, rows, words)
    if memory is None:
        return {"memory": "", "memory_data": ""}
    say = lambda key: both(lambda lang: esc(words.get(lang, words["en"])[key]))  # noqa: E731
    # the panel's body stays empty until a row or step is selected, when memory.js fills it
    return {"memory": part("memory_panel", heading=say("heading"), intro=say("intro")),
            "memory_data": part("memory_data", data=json_for_script(memory))}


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


def write_program_page(out_dir, name, source, trace, description):
    """The page of a program of one's own, beside its trace: NAME.html, tour.css and tour.js in out_dir.

    No README, no .output and no index: the trace is checked against the
    source, and the page has no links to other programs. Returns the page's path.
    """
    program = own_program(name, source, trace, description)
    write_site(out_dir, {f"{name}.html": program_page(program, None, read_glossary())})
    return Path(out_dir) / f"{name}.html"
