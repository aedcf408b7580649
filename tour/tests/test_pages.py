#!/usr/bin/python3
"""The tour's pages, opened from file:// in a headless Chromium.

Environment (set by CTest): SUITE_SOURCE_DIR (the suite's sources),
SUITE_TOUR_DIR (the traces and the generated pages), SUITE_PROGRAM_LIST
(suite_programs.txt), SUITE_TOUR_PYTHON (the interpreter that runs the pages' command).
SUITE_CHROMIUM and SUITE_CHROMEDRIVER name the browser and its driver if they
are not on PATH as chromium and chromedriver; SUITE_AXE names axe-core's
axe.min.js if it is not in tour/node_modules (npm ci --prefix tour).

Facts are looked up in the traces, never written in as line numbers, so the
tests follow the programs as they change. Besides the suite's own traces,
fixtures/pages/ holds a trace written by hand for a small program of its own
(a line written by several objects, a by-reference and a by-pointer call,
trivial lives, a leak), built here into pages of its own.
"""

import atexit
import base64
import html
import json
import os
import re
import shutil
import string
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

HERE = Path(__file__).resolve().parent
TOUR = HERE.parent
sys.path.insert(0, str(TOUR))

from pages import comments  # noqa: E402  (the tour's modules lie beside the tests' folder)
from pages import explain  # noqa: E402
from pages import lanes  # noqa: E402
from pages import command, inputs  # noqa: E402
from pages import site as pages  # noqa: E402
from pages import wording  # noqa: E402
from pages.glossary import Glossary, has_japanese  # noqa: E402
from pages.timeline import Span, Timeline  # noqa: E402


def env_path(name):
    value = os.environ.get(name)
    if not value:
        raise RuntimeError(f"{name} is not set (run these tests through ctest)")
    return Path(value)


SOURCE_DIR = env_path("SUITE_SOURCE_DIR")
TOUR_DIR = env_path("SUITE_TOUR_DIR")
PROGRAM_LIST = env_path("SUITE_PROGRAM_LIST")
PYTHON = os.environ.get("SUITE_TOUR_PYTHON", sys.executable)
FIXTURE = HERE / "fixtures" / "pages"
FIXTURE_NAME = "shapes"
AXE = Path(os.environ.get("SUITE_AXE") or TOUR / "node_modules" / "axe-core" / "axe.min.js")


def programs():
    """(folder, name) in course order, as the build lists them."""
    return inputs.read_program_list(PROGRAM_LIST)


FOLDER = {name: folder for folder, name in programs()}


def trace_of(name, folder=TOUR_DIR):
    return json.loads((folder / f"{name}.trace.json").read_text(encoding="utf-8"))


def output_of(folder, name):
    return inputs.output_lines((SOURCE_DIR / folder / f"{name}.output").read_text(encoding="utf-8"))


def fixture_trace():
    return trace_of(FIXTURE_NAME, FIXTURE)


def event_of(trace, name, kind, occasion=None):
    """The one event of that kind (and occasion) of the object of that name."""
    found = [e for e, event in enumerate(trace["events"])
             if trace["objects"][event["object"]]["name"] == name and event["kind"] == kind
             and occasion in (None, event["occasion"])]
    assert len(found) == 1, (name, kind, occasion, found)
    return found[0]


def contrast(first, second):
    """The contrast ratio of two CSS colours as getComputedStyle gives them (rgb(...))."""
    def luminance(css):
        channels = [float(v) / 255 for v in re.findall(r"[\d.]+", css)[:3]]
        r, g, b = [c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4 for c in channels]
        return 0.2126 * r + 0.7152 * g + 0.0722 * b
    dark, light = sorted((luminance(first), luminance(second)))
    return (light + 0.05) / (dark + 0.05)


def keys_of(table, at=()):
    """{key path: value} of every entry of a nested table of words."""
    found = {}
    for key, value in table.items():
        found[at + (key,)] = value
        if isinstance(value, dict):
            found.update(keys_of(value, at + (key,)))
    return found


def quiet_calls(trace):
    """The calls that wrote nothing and are no event's, in the order they began: those a page gives rows of
    their own between the lines."""
    writing = {frame["call"] for line in trace["lines"] for piece in line["pieces"] for frame in piece["calls"]}
    return [c for c, call in enumerate(trace["calls"]) if c not in writing and call["event"] is None]


def begin_event(trace, o):
    """The event that begins object o's bar: its construction, else (a life the run did not show begin)
    its first event."""
    constructed = trace["objects"][o]["constructed"]
    return constructed if constructed is not None else \
        next(e for e, event in enumerate(trace["events"]) if event["object"] == o)


def expected_highlights(line):
    """{source line: level}: each piece's writer 0, its caller 1, further callers 2; the strongest wins."""
    levels = {}
    for piece in line["pieces"]:
        for depth, frame in enumerate(piece["calls"]):
            levels[str(frame["line"])] = min(levels.get(str(frame["line"]), 2), depth, 2)
    return levels


class GlossaryTest(unittest.TestCase):
    """Every Japanese text that a program prints has an English gloss."""

    glossary = Glossary()

    def test_every_japanese_text_of_every_output_is_glossed(self):
        listed = programs()
        self.assertEqual(35, len(listed))
        missing = []
        for folder, name in listed:
            for number, line in enumerate(output_of(folder, name), 1):
                for text in self.glossary.uncovered(line):
                    missing.append(f"{folder}/{name}.output:{number}: {text!r} in {line!r}")
        self.assertEqual([], missing, "add these to tour/assets/glossary.json")

    def test_unknown_japanese_is_reported(self):
        # The check above would pass vacuously if nothing could be uncovered.
        self.assertEqual(["未知の"], self.glossary.uncovered("未知の社員番号：12"))
        self.assertEqual(["ありがとう"], self.glossary.uncovered("func()ありがとう"))
        self.assertEqual([], self.glossary.uncovered("x1 = -1"))

    def test_glosses_compose_around_names_and_numbers(self):
        cases = [
            ("社員番号：1234", "employee number: 1234"),
            ("g.myvalの値：123", "value of g.myval: 123"),
            ("func()を抜けます！", "Leaving func()!"),
            ("オブジェクト2のデストラクタが呼び出されました！", "The destructor of object 2 was called!"),
            ("Point＋int", "Point+int"),
            ("○△□□□", "circle triangle square square square"),
            ("氏名：", "name:"),
            ("x1 = -1", None),
            ("未知のメッセージ", None),   # nothing glossed: no gloss, rather than the line again
        ]
        for line, english in cases:
            with self.subTest(line=line):
                self.assertEqual(english, self.glossary.english(line))


class ExplainTest(unittest.TestCase):
    """The sentences name what the trace says: signatures, objects, parents, lines; and no more."""

    def test_a_japanese_sentence_spaces_code_alone(self):
        # (template, its values, the sentence): one space between Japanese and a code name or a number,
        # none between Japanese and a name in words, whatever the template's own spacing
        cases = [("{name} は、{n} 行目の {object} に", {"name": "<code>s</code>", "n": 3, "object": "<code>t</code>"},
                  "<code>s</code> は、3 行目の <code>t</code> に"),
                 ("{name} は、{n} 行目の {object} に", {"name": "作るオブジェクト", "n": 3, "object": "（<code>A</code>）"},
                  "作るオブジェクトは、3 行目の（<code>A</code>）に"),
                 ("{name} is {n}", {"name": "words", "n": 3}, "words is 3")]
        for template, values, sentence in cases:
            with self.subTest(template=template, values=values):
                self.assertEqual(sentence, explain.fill(template, **values))

    def test_a_japanese_call_on_an_object_with_copied_parameters_is_one_clause(self):
        """「p1 に対して呼ばれ、実引数 p2 をコピーして仮引数 p を初期化した …」: no space between the two."""
        joined = 0
        for _folder, name in programs():
            trace = trace_of(name)
            ja = explain.Explainer(trace, explain.WORDS["ja"])
            for c in range(len(trace["calls"])):
                said = ja.call(c)
                with self.subTest(name, call=c):
                    self.assertNotIn("た 実引数", said)
                joined += "呼ばれ、実引数" in said
        self.assertGreater(joined, 0)

    def test_events_are_worded_from_their_fields(self):
        # (object, kind, occasion or None, a change to the trace or None, words the sentence
        # must hold, words it must not). `{x}` stands for the signature of function x's index.
        def move(t, e):
            t["events"][e]["move"] = True

        def elided(t, e):
            t["events"][e]["occasion"] = "copy_elision"

        def orphan(t, e):
            t["events"][e]["parent"] = None

        cases = [
            ("circle", "constructor", "owner", None,
             ["the `Shape` part of `circle`", "`Shape::Shape()`", "called by `Circle::Circle()`",
              "compiler-generated constructor of `circle`"], []),
            ("square", "destructor", "owner", None,
             ["destroyed by the compiler-generated `Shape::~Shape()`, where no code runs",
              "called by `Square::~Square()`, the compiler-generated destructor of `square`"],
             ["destroyed by `Square::~Square()`"]),
            ("square", "destructor", "owner", orphan, ["as part of its owner"], ["Square::~Square()"]),
            ("kept", "constructor", None, None,
             ["by the compiler-generated `Rec::Rec()`, where no code runs", "before `main` starts", "line 31",
              "zero-filled first"], ["no code runs."]),
            ("kept", "destructor", None, None,
             ["after `main`, as the program ends", "nothing is registered to run at exit"], ["exit machinery"]),
            ("first", "constructor", None, None, ["line 62", "aggregate initialisation"], ["Rec::Rec()"]),
            ("second", "constructor", None, None, ["line 63", "indeterminate"], []),
            ("second", "assignment", None, None, ["assigned from `first`", "the compiler copies each member as it is"],
             ["no code runs"]),
            ("c", "copy_constructor", None, None,
             ["`c`, parameter of `Keep(Counter)`", "copied from `counter`", "call of `Keep(Counter)` at line 70"],
             ["moved"]),
            ("c", "copy_constructor", None, move, ["moved from `counter`"], ["copied from"]),
            ("c", "destructor", None, None,
             ["by `Counter::~Counter()`", "at the end of the full-expression that calls `Keep(Counter)` (line 70)"], []),
            ("*leak", "constructor", None, None, ["the object on the heap that `leak` points to", "by `new`"], []),
            ("counter", "constructor", None, elided,
             ["built by `main()` (line 69) directly in `counter`, the object its caller initialises: copy elision"], []),
            ("second", "destructor", None, None, ["closing brace", "line 73", "where no code runs"], []),
        ]
        for name, kind, occasion, change, present, absent in cases:
            with self.subTest(object=name, kind=kind, change=change and change.__name__):
                trace = fixture_trace()
                e = event_of(trace, name, kind, occasion)
                if change:
                    change(trace, e)
                said = explain.plain(explain.Explainer(trace).event(e).replace("<code>", "`").replace("</code>", "`"))
                for words in present:
                    self.assertIn(words, said)
                for words in absent:
                    self.assertNotIn(words, said)

    def test_events_where_no_code_runs_say_what_happens_in_every_trace(self):
        # (kind, which events, in each language: words never said, words that must be). Each kind is
        # looked for over every trace of the suite, and must be found in one at least.
        def effect(name, occasion=None):
            return lambda event: event["effect"] == name and occasion in (None, event["occasion"])

        cases = (
            ("a trivial copy or assignment", effect("member_copy"),
             {"en": (["no code runs"], ["no function is called; the compiler copies each member as it is"]),
              "ja": (["コードは実行されず"], ["呼ばれる関数はなく、全メンバがそのままコピーされる"])}),
            ("empty braces", effect("value_initialised"),
             {"en": (["set from the braces"], ["value-initialised", "every member is set to zero"]),
              "ja": (["波括弧の中の値"], ["値初期化", "すべてのメンバがゼロになる"])}),
            ("a static's zero-fill", effect("zero_filled"),
             {"en": (["zero-filled, no code runs", "called by"],
                     ["where no code runs", "before `main` starts", "zero-filled first", "before any constructor runs"]),
              "ja": (["ゼロで埋められ", "が呼び出した"], ["によって", "どのコンストラクタよりも前にまずゼロ初期化され"])}),
            ("a trivial end of a static", effect("no_code", "exit"),
             {"en": (["exit machinery", "no code runs at its end"],
                     ["after `main`, as the program ends", "its storage simply ends with the program"]),
              "ja": (["終了処理", "デストラクタの処理はない"], ["記憶域がプログラムとともに終わる"])}),
        )
        traces = {name: trace_of(name) for _folder, name in programs()}
        for kind, chosen, words in cases:
            found = 0
            for program, trace in traces.items():
                for e in (e for e, event in enumerate(trace["events"]) if chosen(event)):
                    found += 1
                    for lang, (never, must) in words.items():
                        explainer = explain.Explainer(trace, explain.WORDS[lang])
                        for said in (explainer.event(e), explainer.event_cell(e)):
                            said = explain.plain(said.replace("<code>", "`").replace("</code>", "`"))
                            with self.subTest(kind=kind, program=program, event=e, lang=lang):
                                self.assertFalse([w for w in never if w in said], said)
                                self.assertEqual([w for w in must if w not in said], [], said)
            with self.subTest(kind=kind):
                self.assertGreater(found, 0, "no trace has this kind")

    def test_counts_tell_whole_objects_from_their_parts(self):
        # (program, the count of its objects in English and in Japanese): main's objects, with their parts
        cases = (
            ("employee_derived", "3 objects (with 3 base parts)", "3 個のオブジェクト（基本クラス部分 3 個を含む）"),
            ("base_derived_order", "1 object (with 1 base part)", "1 個のオブジェクト（基本クラス部分 1 個を含む）"),
            ("employee_polymorphic", "6 objects (with 6 base parts)", "6 個のオブジェクト（基本クラス部分 6 個を含む）"),
            ("nested_record_storage", "3 objects (with 3 member objects)",
             "3 個のオブジェクト（メンバのオブジェクト 3 個を含む）"),
            ("global_object_lifetime", "3 objects", "3 個のオブジェクト"),
        )
        for program, english, japanese in cases:
            trace = trace_of(program)
            for lang, expected in (("en", english), ("ja", japanese)):
                with self.subTest(program=program, lang=lang):
                    self.assertEqual(explain.Explainer(trace, explain.WORDS[lang]).count_objects(), expected)

    def test_frames_name_their_objects(self):
        # (what: "line" i or "call" c picked by function, words that must be said)
        trace = fixture_trace()
        explainer = explain.Explainer(trace)
        signature = {f["signature"]: i for i, f in enumerate(trace["functions"])}
        shows = [i for i, line in enumerate(trace["lines"])
                 if line["pieces"][0]["calls"][0]["function"] == signature["Show(const Rec&)"]]
        fill = next(c for c, call in enumerate(trace["calls"]) if call["function"] == signature["Fill(Rec*)"])
        # (the sentence, words it must hold, words it must not)
        cases = [
            # Three writes by one call make one writer, not three pieces.
            (explainer.line(shows[0]), ["`Show(const Rec&)` (line 42), where `r` refers to `first`"], ["pieces"]),
            (explainer.line(shows[1]), ["where `r` refers to `second`"], ["`first`"]),
            (explainer.call(fill), ["`Fill(Rec*)` called by `main()` at line 65, where `p` points to `second`"], []),
            (explainer.line(0), ["3 pieces", "`○` by `Circle::Draw() const` (line 17) for `circle`",
                                 "`□` by `Square::Draw() const` (line 22) for `square`",
                                 "called from `DrawAll(const Shape* const*)` (line 36)",
                                 "the line feed by `main()` (line 60)"], []),
        ]
        for markup, present, absent in cases:
            said = explain.plain(markup.replace("<code>", "`").replace("</code>", "`"))
            for words in present:
                with self.subTest(words):
                    self.assertIn(words, said)
            for words in absent:
                with self.subTest(absent=words):
                    self.assertNotIn(words, said)
        # Without the parameter's name the frame says less, not something else.
        trace["calls"][fill]["via"]["parameter"] = None
        said = explain.plain(explain.Explainer(trace).call(fill))
        self.assertIn("where its pointer parameter points to second", said)


def said(markup):
    """A sentence as text, a name of the program in backquotes."""
    return explain.plain(markup.replace("<code>", "`").replace("</code>", "`"))


class SentencesTest(unittest.TestCase):
    """Each kind of sentence over every trace of the suite, in both languages: which events or lines it
    is about, what may never be said of them and what must be, and the programs where it must be found."""

    @classmethod
    def setUpClass(cls):
        cls.traces = {name: trace_of(name) for _folder, name in programs()}

    def check_kind(self, kind, chosen, words, found_in):
        """chosen(trace) yields (what, sentence(explainer), values); words[lang] = (never, must), each a list
        of templates filled with the values; every program of found_in must have one."""
        seen = set()
        for program, trace in self.traces.items():
            explainers = {lang: explain.Explainer(trace, explain.WORDS[lang]) for lang in words}
            for what, sentence, values in chosen(trace):
                seen.add(program)
                for lang, (never, must) in words.items():
                    text = said(sentence(explainers[lang]))
                    with self.subTest(kind=kind, program=program, what=what, lang=lang):
                        self.assertEqual([w.format(**values) for w in never if w.format(**values) in text], [], text)
                        self.assertEqual([w.format(**values) for w in must if w.format(**values) not in text], [], text)
        self.assertEqual(set(found_in) - seen, set(), f"{kind}: not found")

    def test_parts_are_made_and_ended_by_their_own_special_member_called_by_their_owners(self):
        def chosen(trace):
            for e, event in enumerate(trace["events"]):
                if event["occasion"] != "owner" or event["function"] is None or event["effect"] == "member_copy" \
                        or event["phase"] != "main":
                    continue
                owner = trace["events"][event["parent"]]
                stage = "destruction" if event["kind"] == "destructor" else "construction"
                values = {"f": trace["functions"][event["function"]]["signature"],
                          "owner": trace["functions"][owner["function"]]["signature"],
                          "act": explain.EN["act"][explain.Explainer.act_key(event)],
                          "ja_act": explain.JA["act"][explain.Explainer.act_key(event)]}
                yield (stage, e), (lambda x, e=e: x.event(e)), values
        self.check_kind("a base part or member", chosen, {
            "en": (["{act} by `{owner}`", "{act} by the compiler-generated `{owner}`"], ["`{f}`", "called by `{owner}`"]),
            "ja": (["`{owner}` によって"], ["`{f}` によって{ja_act}", "`{owner}` が"])},
            ["employee_derived", "base_derived_args", "member_initializer", "nested_record_storage"])

    def test_a_base_part_is_complete_before_its_derived_object_and_ends_after_its_body(self):
        # The rows: a part's construction before its whole's, its destruction after. The words: the part's
        # special member runs before its owner's constructor body, after its destructor's; the whole's
        # sentence says its part was built first, or is destroyed afterwards.
        said_of = {"begin": ("before that constructor's body runs", "が本体の実行前に呼び出した"),
                   "end": ("after that destructor's body has run", "が本体の実行後に呼び出した"),
                   "built": ("its `{cls}` part built first", "基本クラス部分（`{cls}`）はこれより先に構築されています"),
                   "ended": ("its `{cls}` part destroyed afterwards", "基本クラス部分（`{cls}`）はこの後に破棄されます")}

        def chosen(trace):
            rows = Timeline(trace).row_of_event
            for e, event in enumerate(trace["events"]):
                parent = event["parent"]
                obj = trace["objects"][event["object"]]
                if parent is None or obj["role"]["kind"] != "base" or event["phase"] != "main":
                    continue
                ending = event["kind"] == "destructor"
                with self.subTest(rows=e):
                    self.assertTrue(rows[parent] <= rows[e] if ending else rows[e] <= rows[parent])
                for what, o, stage in (("part", e, "end" if ending else "begin"),
                                       ("whole", parent, "ended" if ending else "built")):
                    en, ja = said_of[stage]
                    yield (what, o), (lambda x, o=o: x.event(o)), {"en": en.format(cls=obj["class"]),
                                                                  "ja": ja.format(cls=obj["class"])}

        self.check_kind("base before derived", chosen, {"en": ([], ["{en}"]), "ja": ([], ["{ja}"])},
                        ["base_derived_order", "base_derived_args", "employee_derived", "employee_polymorphic"])

    def test_statics_end_with_the_program_and_the_table_says_when(self):
        # A static whose end runs no code: nothing is registered at exit, and its parts end with it; the
        # table of objects says "after main" for any end after main, with no line to link to.
        def chosen(trace):
            for e, event in enumerate(trace["events"]):
                if event["kind"] == "destructor" and event["phase"] == "after_main" and event["trivial"]:
                    yield e, (lambda x, e=e: x.event(e)), {}
        self.check_kind("a trivial end after main", chosen, {
            "en": (["exit machinery", " by `"], ["as the program ends", "its storage simply ends with the program"]),
            "ja": (["終了処理", "によって"], ["プログラムの終わりとともに", "記憶域がプログラムとともに終わる"])},
            ["employee_reference", "nested_record_storage"])

        def cells(trace):
            for e, event in enumerate(trace["events"]):
                if event["phase"] == "after_main":
                    yield e, (lambda x, e=e: pages.event_cell(x, e)), {}
        self.check_kind("the table's end after main", cells, {"en": (["href", "line "], ["after main()"]),
                                                               "ja": (["行目"], ["main() の終了後"])},
                        ["employee_reference", "nested_record_storage", "global_object_lifetime", "static_local"])

    def test_the_table_and_the_rows_give_an_event_one_line(self):
        # The line of an event that ran a call is the line its call is made from, as the rows' "called
        # from" says (a base part is built from its constructor's head); a callee that builds a local in
        # place (copy elision) begins it, in the table, at the line that defines it.
        for program, trace in self.traces.items():
            for e, event in enumerate(trace["events"]):
                if event["call"] is not None and trace["calls"][event["call"]]["line"] is not None:
                    with self.subTest(program=program, event=e):
                        self.assertEqual(event["line"], trace["calls"][event["call"]]["line"])
        trace = self.traces["point_plus_minus"]
        source = (SOURCE_DIR / FOLDER["point_plus_minus"] / "point_plus_minus.cpp").read_text(encoding="utf-8")
        defined = next(n for n, text in enumerate(source.splitlines(), 1) if "Point result =" in text)
        result = next(o for o in trace["objects"] if o["name"] == "result")
        self.assertEqual(pages.begins_at(explain.Explainer(trace), result["constructed"]), defined)

    def test_a_heap_object_under_construction_is_named_by_its_new_expression(self):
        def chosen(trace):
            for e, event in enumerate(trace["events"]):
                if event.get("expression"):
                    yield e, (lambda x, e=e: x.event(e)), {"new": event["expression"], "line": event["line"]}
            for i, line in enumerate(trace["lines"]):
                for piece in line["pieces"]:
                    made = piece["event"]
                    if made is not None and trace["events"][made].get("expression") and \
                            piece["calls"][0]["call"] == trace["events"][made]["call"]:
                        event = trace["events"][made]
                        yield ("line", i), (lambda x, i=i: x.line(i)), {"new": event["expression"],
                                                                       "line": event["line"]}
        self.check_kind("a heap object under construction", chosen, {
            "en": (["points to"], ["the object `{new}` makes at line {line}"]),
            "ja": (["が指す"], ["{line} 行目の `{new}` が作るオブジェクト"])}, ["new_delete_trace"])

    def test_a_function_given_a_copy_says_whose_copy_it_reads(self):
        trace = self.traces["pass_by_value"]
        show = next(f for f, function in enumerate(trace["functions"]) if function["short"] == "Show")
        lines = [i for i, line in enumerate(trace["lines"])
                 if any(p["calls"] and p["calls"][0]["function"] == show for p in line["pieces"])]
        self.assertTrue(lines)
        for lang, must in (("en", "where `j` is a copy of `tanaka`"), ("ja", "実引数 `tanaka`（")):
            explainer = explain.Explainer(trace, explain.WORDS[lang])
            for i in lines:
                with self.subTest(lang=lang, line=i):
                    self.assertIn(must, said(explainer.line(i)))

    def test_objects_ending_at_one_place_end_in_reverse_order_of_construction(self):
        # Ends where no code runs that the tracer places at one full-expression's end (a temporary and the
        # by-value parameter of the call that made it) come in reverse order of their beginnings.
        found = set()
        for program, trace in self.traces.items():
            events = trace["events"]
            ends = [e for e, event in enumerate(events) if event["trivial"] and event["kind"] == "destructor"
                    and event["occasion"] in ("call_end", "full_expression_end")]
            for e in ends:
                for later in ends:
                    if later > e and (events[e]["at_line"], events[e]["at_call"], events[e]["line"]) == \
                            (events[later]["at_line"], events[later]["at_call"], events[later]["line"]):
                        found.add(program)
                        made = [trace["objects"][events[x]["object"]]["constructed"] for x in (e, later)]
                        with self.subTest(program=program, ends=(e, later)):
                            self.assertGreater(made[0], made[1])
        self.assertLessEqual({"point_plus_minus", "point_mixed_plus"}, found)


class LanesTest(unittest.TestCase):
    """Which lane each object takes: one name living again shares its lane, parts stay inside their whole's,
    and beyond the lanes a page keeps apart, an ended object's lane goes to the next one."""

    @staticmethod
    def objects(*specs):
        """(name, first row, last row, owner or None) -> objects and their spans."""
        objects = [{"name": name, "class": "C", "role": {"kind": "member" if owner is not None else "local",
                                                         "owner": owner}}
                   for name, _first, _last, owner in specs]
        spans = [Span(first, last, 0, 0) for _name, first, last, _owner in specs]
        return objects, spans

    def test_layouts(self):
        loop = [("counter", 2 * i, 2 * i + 1, None) for i in range(3)]
        twenty = [(f"v{i}", 2 * i, 2 * i + 1, None) for i in range(20)]
        cases = (
            ("one name, one after another", loop, [[0, 1, 2]]),
            ("one name, alive at once", [("p", 0, 5, None), ("p", 1, 2, None)], [[0], [1]]),
            ("a few names, one after another", twenty[:5], [[0], [1], [2], [3], [4]]),
            ("more names than lanes kept apart", twenty, [list(range(20))]),
            ("a whole and its member, twice", [("a", 0, 3, None), ("a.m", 1, 2, 0), ("a", 4, 7, None),
                                               ("a.m", 5, 6, 2)], [[0, 2]]),
            ("more alive at once than are drawn", [(f"e{i}", i, 100, None) for i in range(lanes.MOST_LANES + 2)],
             [[i] for i in range(lanes.MOST_LANES)]),
        )
        for what, specs, wholes in cases:
            with self.subTest(what):
                objects, spans = self.objects(*specs)
                layout = lanes.layout(objects, spans)
                self.assertEqual(wholes, layout.wholes)
                for column in layout.columns:   # no two objects of a column are alive at one row
                    rows = [(spans[o].first, spans[o].last) for o in column.objects]
                    self.assertTrue(all(a[1] < b[0] for a, b in zip(rows, rows[1:])), (what, rows))
        crowd = lanes.layout(*self.objects(*cases[-1][1]))
        self.assertEqual(([lanes.MOST_LANES, lanes.MOST_LANES + 1], [None, None]),
                         (crowd.undrawn, crowd.lane[lanes.MOST_LANES:]))
        objects, spans = self.objects(*cases[-2][1])
        self.assertEqual([(c.slot, c.objects) for c in lanes.layout(objects, spans).columns], [(0, [0, 2]), (1, [1, 3])])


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
    assert rows, f"README.md has no table in the section \"{heading}\""
    return rows[1:]


class LessonsFileTest(unittest.TestCase):
    """tour/lessons.json describes every program and topic in both languages, and the README's tables
    "The programs" and "Layout" say in English what it says."""

    def test_the_readme_tables_say_what_the_lessons_file_says(self):
        lessons = inputs.read_lessons(SOURCE_DIR)
        readme = (SOURCE_DIR / "README.md").read_text(encoding="utf-8")
        self.assertEqual([[name, f"{folder}/", text["en"]] for (folder, name), text in
                          ((item, lessons.descriptions[item[1]]) for item in programs())],
                         [row[:3] for row in markdown_table(readme, "The programs")])
        layout = {row[0]: row[1] for row in markdown_table(readme, "Layout")}
        self.assertEqual({f"{folder}/": topic["en"] for folder, topic in lessons.topics.items()},
                         {folder: topic for folder, topic in layout.items() if folder.strip("/") in lessons.topics})
        self.assertEqual(dict(FOLDER), lessons.folders)
        self.assertEqual(set(FOLDER.values()), set(lessons.topics))

    def test_every_description_and_topic_is_written_in_japanese(self):
        lessons = inputs.read_lessons(SOURCE_DIR)
        for what, text in [*lessons.descriptions.items(), *lessons.topics.items()]:
            with self.subTest(what):
                prose = re.sub(r"`[^`]*`", "", text["ja"])
                self.assertTrue(has_japanese(prose), text["ja"])
                self.assertEqual([], re.findall(r"[A-Za-z]+", prose))
                self.assertEqual([], wording.problems(text["ja"]))


class PagesCommandTest(unittest.TestCase):
    """The pages' command writes pages from a good trace and refuses a bad or missing one."""

    def setUp(self):
        self.work = Path(tempfile.mkdtemp(prefix="tour-pages-"))
        self.addCleanup(shutil.rmtree, self.work)
        self.root = self.work / "root"
        shutil.copytree(FIXTURE, self.root)
        self.trace = self.root / f"{FIXTURE_NAME}.trace.json"
        self.out = self.work / "pages"

    def run_pages(self):
        return subprocess.run(
            [PYTHON, "-B", str(TOUR / "pages"), "--root", str(self.root), "--programs",
             str(self.root / "programs.txt"), "--traces", str(self.root), "--out", str(self.out)],
            capture_output=True, text=True, timeout=120)

    def test_good_trace_makes_pages(self):
        result = self.run_pages()
        self.assertEqual(0, result.returncode, result.stderr)
        self.assertEqual({"index.html", "tour.css", "tour.js", f"{FIXTURE_NAME}.html"},
                         {p.name for p in self.out.iterdir()})

    def test_a_program_the_lessons_do_not_list_is_described_by_its_first_comment(self):
        lessons = self.root / "tour" / "lessons.json"
        lessons.write_text(lessons.read_text(encoding="utf-8").replace('"shapes"', '"other"'), encoding="utf-8")
        result = self.run_pages()
        self.assertEqual(0, result.returncode, result.stderr)
        first = (FIXTURE / "demo" / f"{FIXTURE_NAME}.cpp").read_text(encoding="utf-8").splitlines()[0]
        self.assertIn(html.escape(first.lstrip("/ ")), (self.out / "index.html").read_text(encoding="utf-8"))

    def test_a_description_without_its_japanese_is_refused(self):
        lessons = self.root / "tour" / "lessons.json"
        data = json.loads(lessons.read_text(encoding="utf-8"))
        del data["programs"][0]["ja"]
        lessons.write_text(json.dumps(data), encoding="utf-8")
        result = self.run_pages()
        self.assertEqual(1, result.returncode)
        self.assertIn("lessons.json", result.stderr)
        self.assertFalse(self.out.exists())

    def test_a_page_of_ones_own(self):
        # tour/tour's page of a single program: no README, no .output, no index to link to.
        trace = fixture_trace()
        source = (FIXTURE / "demo" / f"{FIXTURE_NAME}.cpp").read_text(encoding="utf-8")
        pages.write_program_page(self.out, FIXTURE_NAME, source, trace, "shapes and `Counter`s")
        self.assertEqual({"tour.css", "tour.js", f"{FIXTURE_NAME}.html"}, {p.name for p in self.out.iterdir()})
        page = (self.out / f"{FIXTURE_NAME}.html").read_text(encoding="utf-8")
        self.assertIn("shapes and <code>Counter</code>s", page)
        self.assertNotIn('href="index.html"', page)
        trace["lines"][0]["pieces"][0]["calls"][0]["line"] = 10_000
        elsewhere = self.work / "elsewhere"
        with self.assertRaises(inputs.TourError):
            pages.write_program_page(elsewhere, FIXTURE_NAME, source, trace, "")
        self.assertFalse(elsewhere.exists())

    def test_bad_traces_fail_naming_the_program_and_write_nothing(self):
        def drop_pieces(t):
            del t["lines"][0]["pieces"]

        def frame_line_beyond_source(t):
            t["lines"][0]["pieces"][0]["calls"][0]["line"] = 10_000

        def event_index_out_of_range(t):
            t["lines"][3]["pieces"][0]["event"] = len(t["events"])

        def unknown_occasion(t):
            t["events"][0]["occasion"] = "sometime"

        def trivial_without_effect(t):
            t["events"][0]["effect"] = None

        def text_differs_from_output(t):
            t["lines"][-1]["text"] += "！"
            t["lines"][-1]["pieces"][-1]["text"] += "！"

        def line_lost(t):
            t["lines"].pop()

        # (case, what to write instead of the good trace: None deletes it, a str is written
        # as it is, a function changes the parsed trace; words the message must contain)
        cases = [("missing", None, "missing"), ("not JSON", "{", "not valid JSON")] + [
            (f.__name__, f, "") for f in (drop_pieces, frame_line_beyond_source, event_index_out_of_range,
                                          unknown_occasion, trivial_without_effect, text_differs_from_output,
                                          line_lost)]
        good = self.trace.read_text(encoding="utf-8")
        for label, change, words in cases:
            with self.subTest(label):
                if change is None:
                    self.trace.unlink()
                elif isinstance(change, str):
                    self.trace.write_text(change, encoding="utf-8")
                else:
                    trace = json.loads(good)
                    change(trace)
                    self.trace.write_text(json.dumps(trace, ensure_ascii=False), encoding="utf-8")
                result = self.run_pages()
                self.assertNotEqual(0, result.returncode)
                self.assertIn(FIXTURE_NAME, result.stderr)
                self.assertIn(words, result.stderr)
                self.assertEqual(1, len(result.stderr.strip().splitlines()), result.stderr)
                self.assertFalse(self.out.exists(), "pages were written from a bad trace")
                self.trace.write_text(good, encoding="utf-8")


def find_chromium():
    for setting, names in (("SUITE_CHROMIUM", ("chromium", "chromium-browser")),
                           ("SUITE_CHROMEDRIVER", ("chromedriver",))):
        value = os.environ.get(setting)
        found = value if value else next(filter(None, map(shutil.which, names)), None)
        if not found:
            raise RuntimeError(f"{names[0]} not found: install it or set {setting}")
        yield found


# The browser's own pages that a headless window still makes and updates at every page opened (the
# address bar's suggestions): a fifth of what a page's opening costs, for nothing the tests see.
UNSHOWN_UI = ("WebUIOmniboxPopup", "WebUIOmniboxAimPopup")


class SharedBrowser:
    """The one headless Chromium of a test process, with a fresh profile, started by the first class that
    needs it and quit as the process ends: starting one costs about as much as a class's tests."""

    browser = None
    profile = None

    @classmethod
    def get(cls):
        if cls.browser is None:
            cls.browser, cls.profile = cls.start()
            atexit.register(cls.quit)
        return cls.browser

    @staticmethod
    def start():
        chromium, driver = find_chromium()
        profile = tempfile.mkdtemp(prefix="tour-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = chromium
        for arg in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                    "--disable-background-networking", "--disable-component-update", "--disable-sync",
                    f"--disable-features={','.join(UNSHOWN_UI)}", f"--user-data-dir={profile}"):
            options.add_argument(arg)
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            options.add_argument("--no-sandbox")  # Chromium refuses to run as root otherwise
        options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
        return webdriver.Chrome(service=Service(executable_path=driver), options=options), profile

    @classmethod
    def quit(cls):
        cls.browser.quit()
        shutil.rmtree(cls.profile, ignore_errors=True)


class BrowserCase(unittest.TestCase):
    """The process's Chromium for all tests of a class, sized for the class and reset to how a fresh one
    starts (no stored choices, no emulated media, no messages of the class before); the fixture's pages
    built."""

    width = 1280
    height = 1000

    @classmethod
    def setUpClass(cls):
        cls.fixture_pages = Path(tempfile.mkdtemp(prefix="tour-fixture-pages-"))
        command.build(FIXTURE, FIXTURE / "programs.txt", FIXTURE, cls.fixture_pages)
        cls.browser = SharedBrowser.get()
        cls.browser.set_window_size(cls.width, cls.height)
        cls.browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "", "features": []})
        cls.browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": cls.width, "height": cls.height, "deviceScaleFactor": 1, "mobile": cls.width < 600})
        cls.browser.get((TOUR_DIR / "index.html").as_uri())
        cls.browser.execute_script("window.localStorage.clear(); window.sessionStorage.clear()")
        cls.browser.get("about:blank")
        for log in ("browser", "performance"):
            cls.browser.get_log(log)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.fixture_pages, ignore_errors=True)

    def every_page(self):
        """(name, its trace, its page's folder): the fixture's page, then the suite's in course order."""
        yield FIXTURE_NAME, fixture_trace(), self.fixture_pages
        for _folder, name in programs():
            yield name, trace_of(name), TOUR_DIR

    def open(self, name, folder=TOUR_DIR, query=""):
        page = folder / f"{name}.html"
        self.assertTrue(page.is_file(), f"{page} is missing: build the target tour first")
        self.forget_presenter_view()
        self.browser.get(page.as_uri() + query)
        return self.browser

    def forget_presenter_view(self):
        """A page opened afresh starts outside the presenter view, whatever a page before chose (?view=present
        still turns it on); pages reached by following links keep it."""
        if self.browser.current_url.startswith("file:"):
            self.js("window.localStorage.removeItem('tour.present')")

    def js(self, script, *args):
        return self.browser.execute_script(script, *args)

    def source_shown(self):
        """Per source line as the page shows it: (its text, the text of its comment tokens)."""
        return [tuple(line) for line in self.js(SOURCE_SHOWN)]

    def assert_fits(self, width):
        """Nothing sticks out sideways: a mobile viewport widens to fit what does, so it must stay as wide
        as the screen, and so must the rows, the legend, the key of the lanes and the explanation."""
        widths = self.js("""return [window.innerWidth, document.documentElement.scrollWidth,
            Math.max(...Array.from(document.querySelectorAll('#output li, .legend, .lane-key, #explain')).map(
              e => e.getBoundingClientRect().right), 0)]""")
        self.assertEqual([width, width], widths[:2])
        self.assertLessEqual(widths[2], width)

    def rows(self):
        return self.browser.find_elements(By.CSS_SELECTOR, "#output li.out")

    def highlighted(self):
        """{source line: level} of the highlighted source lines (0 strongest)."""
        return self.js("""
            var out = {};
            document.querySelectorAll('.ln.hl0, .ln.hl1, .ln.hl2').forEach(function (e) {
              out[e.id.slice(1)] = Number(/hl(\\d)/.exec(e.className)[1]); });
            return out;""")

    def explanation(self):
        return self.browser.find_element(By.ID, "explain").text

    def press(self, key):
        """A key pressed where the focus is (the page itself on a fresh page)."""
        ActionChains(self.browser).send_keys(key).perform()

    def selected_item(self):
        """(index among all rows of the output list, its id) of the selected row and of the focused element."""
        return self.js("""
            var items = Array.from(document.querySelectorAll('#output > li'));
            var chosen = items.filter(function (item) { return item.getAttribute('aria-selected') === 'true'; });
            return [chosen.map(function (item) { return items.indexOf(item); }), document.activeElement.id];""")

    def assert_selected(self, index):
        selected = [i for i, row in enumerate(self.rows()) if row.get_attribute("aria-selected") == "true"]
        self.assertEqual([index], selected)
        self.assertEqual(f"o{index}", self.js("return document.activeElement.id"))

    def browser_problems(self):
        """Console messages above info level, and requests for anything but the page's own files."""
        console = [f"{e['level']}: {e['message']}" for e in self.browser.get_log("browser")
                   if e["level"] not in ("INFO", "DEBUG")]
        requested = []
        for entry in self.browser.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] == "Network.requestWillBeSent":
                requested.append(message["params"]["request"]["url"])
        return console, requested

    def page_rows(self, trace):
        """What each row of the page is of, read from the page: ("line", i) by its data-i, ("event", e) by
        the one mark in its lanes, ("call", c) by its place among the rows of calls, ("fold", None)."""
        shown = self.js("""return Array.from(document.querySelectorAll('#output > li')).map(function (row) {
            return [row.className, row.getAttribute('data-i'), Array.from(row.querySelectorAll('.lanes .mk')).map(
              function (m) { return Number(m.dataset.e); })]; });""")
        calls, rows = iter(quiet_calls(trace)), []
        for classes, line, marks in shown:
            kind = next(k for k in ("out", "fold", "event", "call") if k in classes.split())
            if kind == "event":
                self.assertEqual(1, len(marks), f"a row of an event holds its one mark: {marks}")
            rows.append(("line", int(line)) if kind == "out" else ("event", marks[0]) if kind == "event"
                        else ("call", next(calls)) if kind == "call" else ("fold", None))
        self.assertIsNone(next(calls, None), "a call that wrote nothing has no row")
        return rows

    def columns_of(self, trace, columns):
        """{object: its column among the page's lanes}: the one that holds the mark of the event that begins it."""
        where = {}
        for o in range(len(trace["objects"])):
            holding = [c for c, column in enumerate(columns) if str(begin_event(trace, o)) in column["marks"]]
            self.assertEqual(1, len(holding), f"{trace['objects'][o]['name']} is drawn in one column")
            where[o] = holding[0]
        return where

    def lanes(self):
        """Per object: the rows of its bar, the row of each of its marks, and each row's cell classes."""
        return self.js("""
            var lanes = [];
            document.querySelectorAll('#output > li').forEach(function (row, r) {
              row.querySelectorAll('.lanes .cell').forEach(function (cell, o) {
                var lane = lanes[o] = lanes[o] || {bar: [], marks: {}, classes: {}};
                if (cell.classList.contains('bar')) lane.bar.push(r);
                lane.classes[r] = Array.from(cell.classList);
                cell.querySelectorAll('.mk').forEach(function (m) {
                  lane.marks[m.dataset.e] = {row: r, classes: Array.from(m.classList)}; });
              });
            });
            return lanes;""")


# Per source line as the page shows it: [its text, the text of its comment tokens].
SOURCE_SHOWN = """return Array.from(document.querySelectorAll('#src .ln')).map(function (line) {
    var tokens = Array.from(line.querySelectorAll('.lc > .c, .lc > .c1, .lc > .cm, .lc > .ch, .lc > .cs'));
    return [line.querySelector('.lc').innerText, tokens.map(function (t) { return t.innerText; }).join('')];
  });"""


def source_lines(folder, name):
    """Per source line, (its text, the text of its comment tokens) as an English page shows them, and as a
    Japanese one does, each comment's words in Japanese after its //."""
    path = SOURCE_DIR / folder / f"{name}.cpp"
    source = path.read_text(encoding="utf-8")
    japanese = comments.japanese_of(source, comments.load(path))
    english, in_japanese = [], []
    for n, line in enumerate(source.splitlines(), 1):
        start = line.find("//")
        token = line[start:] if start >= 0 else ""
        english.append((line or " ", token))
        in_japanese.append((line[:start] + "// " + japanese[n], "// " + japanese[n]) if n in japanese
                           else english[-1])
    return english, in_japanese


class PageTest(BrowserCase):
    def select(self, index):
        self.rows()[index].click()
        self.assert_selected(index)

    # Each output row's text and its English gloss as shown (nothing for what is hidden), in one look.
    ROW_TEXTS = """return Array.from(document.querySelectorAll('#output li.out')).map(function (row) {
        function shown(e) { return e && e.getClientRects().length ? e.innerText : ''; }
        return [shown(row.querySelector('.ja')), shown(row.querySelector('.en')).trim()]; });"""

    def test_every_page_as_it_opens_glossed_offline_without_errors_and_its_bars_at_their_events(self):
        # Each page opened once, nothing clicked, for both: what it shows and asks for, and its lanes.
        self.browser.get_log("browser")
        self.browser.get_log("performance")
        for name, trace, folder in self.every_page():
            with self.subTest(name):
                self.open(name, folder)
                self.check_output_glossed_offline_and_without_errors(name, folder)
                self.check_lifetime_bars(trace)

    def check_output_glossed_offline_and_without_errors(self, name, folder):
        """The program's output row by row (a suite program's as its output file says), every Japanese
        line glossed, the source shown (a suite program's as it is), nothing said in the console and
        nothing asked for but files."""
        shown = self.js(self.ROW_TEXTS)
        for text, gloss in shown:
            if has_japanese(text):
                self.assertTrue(gloss, f"no gloss shown for {text!r}")
        if folder == TOUR_DIR:   # a suite program: its output file's lines; the source as it is, no switch
            self.assertEqual(output_of(FOLDER[name], name), [text.replace("\u200b", "") for text, _gloss in shown])
            english, _japanese = source_lines(FOLDER[name], name)
            self.assertEqual(english, self.source_shown())
            self.assertFalse(self.browser.find_element(By.ID, "comments-original").is_displayed())
        self.assertTrue(self.js("return !!document.querySelector('.ln#L1 .lc')"))
        resources = self.js("return performance.getEntriesByType('resource').map(e => e.name)")
        console, requested = self.browser_problems()
        self.assertEqual([], console)
        for own in (f"{name}.html", "tour.js", "tour.css"):
            self.assertIn((folder / own).as_uri(), requested)
        self.assertEqual([], [u for u in requested + resources if not u.startswith(("file://", "data:"))])

    def test_index_lists_programs_in_course_order_with_topics_and_descriptions(self):
        lessons = inputs.read_lessons(SOURCE_DIR)
        browser = self.open("index", query="?lang=en")
        sections = browser.find_elements(By.CSS_SELECTOR, "section.topic:not(.comparisons)")
        seen = []
        for section in sections:
            heading = section.find_element(By.TAG_NAME, "h2").text
            for item in section.find_elements(By.TAG_NAME, "li"):
                link = item.find_element(By.TAG_NAME, "a")
                name = link.text
                seen.append((FOLDER.get(name), name))
                self.assertEqual(f"{name}.html", link.get_attribute("href").rsplit("/", 1)[-1])
                self.assertIn(lessons.topics[FOLDER[name]]["en"], heading)
                self.assertIn(lessons.descriptions[name]["en"].replace("`", ""), item.text)
        self.assertEqual(programs(), seen)
        self.assertEqual(len(set(FOLDER.values())), len(sections))

    def test_every_line_names_all_its_writers_and_their_objects_and_lights_their_lines(self):
        for name, trace, folder in self.every_page():
            functions, objects = trace["functions"], trace["objects"]
            self.open(name, folder)
            # A click on each line in turn, in one script: what lit up, and what was said.
            seen = self.js("""
                return Array.from(document.querySelectorAll('#output li.out')).map(function (row) {
                  row.click();
                  var lit = {};
                  document.querySelectorAll('.ln.hl0, .ln.hl1, .ln.hl2').forEach(function (e) {
                    lit[e.id.slice(1)] = Number(/hl(\\d)/.exec(e.className)[1]); });
                  return {lit: lit, said: document.getElementById('explain').innerText,
                          selected: row.getAttribute('aria-selected')};
                });""")
            self.assertEqual(len(trace["lines"]), len(seen))
            for i, (line, shown) in enumerate(zip(trace["lines"], seen)):
                with self.subTest(name=name, line=i + 1):
                    self.assertEqual("true", shown["selected"])
                    self.assertEqual(expected_highlights(line), shown["lit"])
                    said = shown["said"]
                    for piece in line["pieces"]:
                        for frame in piece["calls"]:
                            self.assertIn(functions[frame["function"]]["signature"], said)
                            if frame["object"] is not None:
                                # an object a new-expression is building: by that expression
                                made = trace["calls"][frame["call"]]["event"]
                                built = trace["events"][made] if made is not None else {}
                                self.assertIn(built.get("expression") if built.get("object") == frame["object"]
                                              and built.get("expression") else objects[frame["object"]]["name"], said)

    def test_named_cases_of_writers_and_objects(self):
        def innermost(trace, piece):
            return trace["functions"][piece["calls"][0]["function"]]["short"]

        # shape_array's first line: six virtual Draw calls, each for its own shape, and main's line feed.
        trace = trace_of("shape_array")
        line = trace["lines"][0]
        self.assertEqual(["Maru::Draw"] + ["Sankaku::Draw"] * 2 + ["Shikaku::Draw"] * 3 + ["main"],
                         [innermost(trace, p) for p in explain.writers(line["pieces"])])
        self.open("shape_array")
        self.select(0)
        items = self.browser.find_elements(By.CSS_SELECTOR, "#explain ol.pieces > li")
        self.assertEqual(7, len(items))
        strong = {n for n, level in self.highlighted().items() if level == 0}
        self.assertEqual({str(p["calls"][0]["line"]) for p in line["pieces"]}, strong)
        self.assertEqual(4, len(strong))   # the three Draw functions and main
        # record_assignment: Show takes a reference; each of its lines names the record it reads.
        trace = trace_of("record_assignment")
        self.open("record_assignment")
        for i, line in enumerate(trace["lines"]):
            first_frame = line["pieces"][0]["calls"][0]
            if trace["functions"][first_frame["function"]]["short"] == "Show":
                with self.subTest(line=line["text"]):
                    self.select(i)
                    target = trace["objects"][first_frame["object"]]["name"]
                    self.assertIn(target, ("first", "second"))
                    self.assertIn(f"refers to {target}", self.explanation())

    def test_calls_that_wrote_nothing_have_rows(self):
        # employee_reference: Set() fills the record and prints nothing; Display then shows it.
        for name, folder, function in (("employee_reference", TOUR_DIR, "Personnel::Set"),
                                       (FIXTURE_NAME, None, "Fill")):
            with self.subTest(name):
                trace = fixture_trace() if folder is None else trace_of(name)
                self.open(name, folder or self.fixture_pages)
                signature = next(f["signature"] for f in trace["functions"] if f["short"] == function)
                notes = [e.text for e in self.browser.find_elements(By.CSS_SELECTOR, "#output li.gap.call")]
                self.assertTrue(any(note.startswith(signature + " called by") for note in notes), notes)

    def check_lifetime_bars(self, trace):
        """Objects that live one after another may share a column: each object's bar is the run of the
        column's bar from its beginning's mark to its end's, without a gap, and no other object's mark in it."""
        columns = self.lanes()
        where = self.columns_of(trace, columns)
        self.assertEqual(set(range(len(columns))), set(where.values()), "a column holds no object")
        for o, obj in enumerate(trace["objects"]):
            bar, marks, classes = (columns[where[o]][key] for key in ("bar", "marks", "classes"))
            first = marks[str(obj["constructed"])]["row"]
            end = obj["destroyed"]
            last = marks[str(end)]["row"] if end is not None else max(bar)
            self.assertEqual(list(range(first, last + 1)), [r for r in bar if first <= r <= last],
                             f"{obj['name']}'s bar has a gap")
            self.assertIn("first", classes[str(first)])
            others = [e for e, mark in marks.items() if first <= mark["row"] <= last
                      and trace["events"][int(e)]["object"] != o]
            self.assertEqual([], others, f"{obj['name']} shares its bar")
            if end is None:
                self.assertIn("open", classes[str(last)])
                continue
            self.assertIn("last", classes[str(last)])
            if trace["events"][end]["trivial"]:
                # An end where no code runs is an end all the same, drawn as one.
                self.assertIn("trivial", marks[str(end)]["classes"])
                self.assertIn("trivial-end", classes[str(last)])

    def test_lives_nest(self):
        # (program, object, the object whose life encloses it or None), objects picked
        # by their trace fields. A base or a member is made before its whole and ends
        # after it; a by-value parameter lives inside its caller's object's life.
        cases = [
            ("pass_by_value", {"name": "j"}, {"name": "tanaka"}),
            ("member_object_trace", {"name": "tanaka"}, {"name": "tanaka.phone"}),
            ("base_derived_order", {"name": "obj", "class": "NewClass"}, {"name": "obj", "class": "MyClass"}),
            (FIXTURE_NAME, {"name": "circle", "class": "Circle"}, {"name": "circle", "class": "Shape"}),
        ]
        for name, inner, outer in cases:
            with self.subTest(name=name, object=inner, within=outer):
                trace = fixture_trace() if name == FIXTURE_NAME else trace_of(name)

                def find(fields):
                    found = [o for o, obj in enumerate(trace["objects"])
                             if all(obj[key] == value for key, value in fields.items())]
                    self.assertEqual(1, len(found), f"{fields} in {name}")
                    return found[0]

                self.open(name, self.fixture_pages if name == FIXTURE_NAME else TOUR_DIR)
                drawn_columns = self.lanes()
                columns = {o: drawn_columns[c] for o, c in self.columns_of(trace, drawn_columns).items()}
                life = {o: (columns[o]["bar"][0], columns[o]["bar"][-1]) for o in (find(inner), find(outer))}
                (first, last), (outer_first, outer_last) = life[find(inner)], life[find(outer)]
                self.assertLess(outer_first, first)
                self.assertGreater(outer_last, last)
                if trace["objects"][find(outer)]["role"]["kind"] in ("base", "member"):
                    # A part is drawn inside its whole's lane, in the whole's colour.
                    drawn = {o: set(columns[o]["classes"][str(columns[o]["bar"][0])]) for o in (find(inner), find(outer))}
                    self.assertIn("part", drawn[find(outer)])
                    self.assertNotIn("part", drawn[find(inner)])
                    colour = {o: {c for c in classes if re.fullmatch(r"c\d", c)} for o, classes in drawn.items()}
                    self.assertEqual(colour[find(inner)], colour[find(outer)])

    def test_predict_mode_reveals_one_line_per_key(self):
        name = "pass_by_value"
        trace = trace_of(name)
        self.open(name)
        body = self.browser.find_element(By.TAG_NAME, "body")
        body.send_keys("p")
        rows = self.rows()
        self.assertEqual([False] * len(rows), [r.find_element(By.CSS_SELECTOR, ".ja").is_displayed() for r in rows])
        self.assertFalse(self.browser.find_element(By.CSS_SELECTOR, "section.objects").is_displayed())
        self.assertFalse(any(e.is_displayed() for e in self.browser.find_elements(By.CSS_SELECTOR, "#output .mk")))
        self.assertFalse(self.browser.find_element(By.CSS_SELECTOR, ".spoiler-count").is_displayed())
        self.assertEqual({}, self.highlighted())
        # A lane's letter and name show once the line where its object begins is revealed (or the one after):
        # the first row of the bar of the lane's own column (not a part's), the output line at or after it.
        parts = self.js("return Array.from(document.querySelectorAll('.rowhead .lanes .cell.head')).map("
                        "function (head) { return head.classList.contains('part'); });")
        columns, page_rows = self.lanes(), self.page_rows(trace)
        begins = [next((i for what, i in page_rows[min(columns[c]["bar"]):] if what == "line"), len(trace["lines"]))
                  for c, part in enumerate(parts) if not part]
        self.assertEqual(len(begins), len(self.browser.find_elements(By.CSS_SELECTOR, ".lane-key li")))
        for shown in range(1, len(rows) + 1):
            if shown == 3:
                self.browser.find_element(By.ID, "next-line").click()
            elif shown == 5:
                self.rows()[4].click()  # a tap on the next hidden line
            else:
                self.browser.switch_to.active_element.send_keys(Keys.SPACE if shown % 2 else Keys.ARROW_RIGHT)
            visible = [r.find_element(By.CSS_SELECTOR, ".ja").is_displayed() for r in self.rows()]
            self.assertEqual([True] * shown + [False] * (len(rows) - shown), visible)
            self.assertEqual(expected_highlights(trace["lines"][shown - 1]), self.highlighted())
            self.assertIn(f"Line {shown}:", self.explanation())
            named = [e.is_displayed() for e in self.browser.find_elements(By.CSS_SELECTOR, ".lane-key li")]
            self.assertEqual([min(b, len(rows) - 1) < shown for b in begins], named)
        self.assertTrue(self.browser.find_element(By.CSS_SELECTOR, ".spoiler-count").is_displayed())
        self.assertIn(f"All {len(rows)} lines shown", self.browser.find_element(By.ID, "predict-status").text)
        self.browser.switch_to.active_element.send_keys(Keys.ESCAPE)
        self.assertTrue(self.browser.find_element(By.CSS_SELECTOR, "section.objects").is_displayed())
        self.assertTrue(all(r.find_element(By.CSS_SELECTOR, ".ja").is_displayed() for r in self.rows()))

    def test_keyboard_moves_and_stops_at_the_ends(self):
        name = "global_object_lifetime"
        trace = trace_of(name)
        count = len(trace["lines"])
        self.open(name)
        # Tab from the mode buttons reaches the output; its first line takes the focus.
        self.browser.find_element(By.ID, "mode-predict").click()
        self.browser.find_element(By.ID, "mode-explore").click()
        for _ in range(6):
            self.browser.switch_to.active_element.send_keys(Keys.TAB)
            if self.js("return document.activeElement.id") == "o0":
                break
        self.assert_selected(0)
        self.assertIn("before main started", self.explanation())
        self.browser.switch_to.active_element.send_keys(Keys.ARROW_UP)
        self.assert_selected(0)
        self.browser.switch_to.active_element.send_keys(Keys.END)
        self.assert_selected(count - 1)
        self.assertIn("after main returned", self.explanation())
        self.browser.switch_to.active_element.send_keys(Keys.ARROW_DOWN)
        self.assert_selected(count - 1)
        self.browser.switch_to.active_element.send_keys(Keys.HOME)
        self.browser.switch_to.active_element.send_keys(Keys.ARROW_DOWN)
        self.assert_selected(1)
        self.assertEqual(expected_highlights(trace["lines"][1]), self.highlighted())

    def test_screenshots(self):
        # Pictures of pages for whoever reads the test run (not compared): pass_by_value
        # with the destructor line of Show's parameter selected, and the fixture's page.
        trace = trace_of("pass_by_value")
        parameter = next(o for o, obj in enumerate(trace["objects"]) if obj["role"]["kind"] == "parameter")
        line = next(i for i, line in enumerate(trace["lines"])
                    if any(p["event"] == trace["objects"][parameter]["destroyed"] for p in line["pieces"]))
        self.open("pass_by_value")
        self.select(line)
        self.assertIn("at the end of the full-expression that calls", self.explanation())
        self.assertTrue(self.browser.save_screenshot(str(TOUR_DIR / "test-pass_by_value.png")))
        self.open(FIXTURE_NAME, self.fixture_pages)
        self.select(0)
        self.assertTrue(self.browser.save_screenshot(str(TOUR_DIR / "test-fixture.png")))


class KeyboardAndRowsTest(BrowserCase):
    """The arrow keys from page load, rows between the lines, clicks on the source."""

    def test_arrow_keys_select_from_load_and_keep_the_row_below_the_sticky_header(self):
        self.open("employee_polymorphic")
        count = self.js("return document.querySelectorAll('#output > li').length")
        self.assertGreater(count, len(trace_of("employee_polymorphic")["lines"]))   # rows between the lines too
        for k in range(count):
            self.press(Keys.ARROW_DOWN)   # the first press, on the page itself, selects the first row
            chosen, focused = self.selected_item()
            self.assertEqual([k], chosen)
            place = self.js("""
                var row = document.querySelectorAll('#output > li')[arguments[0]].getBoundingClientRect();
                var sticky = document.querySelector('.sticky').getBoundingClientRect();
                return [row.top, row.bottom, sticky.bottom, window.innerHeight, document.activeElement.id];""", k)
            with self.subTest(row=k):
                self.assertGreaterEqual(place[0], place[2] - 1, "the row is under the sticky header")
                self.assertLessEqual(place[1], place[3] + 1, "the row is below the window")
                self.assertTrue(place[4], "the selected row has no focus")
        self.press(Keys.HOME)
        self.assertEqual([0], self.selected_item()[0])

    def test_rows_between_lines_are_selectable_announced_and_light_their_cause(self):
        # (program, kind of row, which of those rows): the events and calls that wrote nothing.
        cases = [(FIXTURE_NAME, "event", 0), (FIXTURE_NAME, "call", 0), ("employee_reference", "call", 0),
                 ("employee_polymorphic", "event", 1)]
        for name, what, k in cases:
            with self.subTest(name=name, what=what):
                trace = fixture_trace() if name == FIXTURE_NAME else trace_of(name)
                explainer = explain.Explainer(trace)
                self.open(name, self.fixture_pages if name == FIXTURE_NAME else TOUR_DIR)
                r, index = [(r, index) for r, (kind, index) in enumerate(self.page_rows(trace)) if kind == what][k]
                row = self.browser.find_elements(By.CSS_SELECTOR, "#output > li")[r]
                g = row.get_attribute("id")
                self.assertRegex(g, r"^g\d+$")
                self.assertEqual("option", row.get_attribute("role"))
                row.click()
                self.assertEqual("true", row.get_attribute("aria-selected"))
                self.assertEqual(g, self.js("return document.activeElement.id"))
                said = explainer.event(index) if what == "event" else explainer.call(index)
                self.assertIn(explain.plain(said), self.explanation())
                self.assertEqual("polite", self.browser.find_element(By.ID, "explain").get_attribute("aria-live"))
                line = trace["events"][index]["line"] if what == "event" else trace["calls"][index]["line"]
                self.assertEqual({str(line): 0}, self.highlighted())

    def test_a_click_on_a_source_line_selects_what_it_caused(self):
        for name, trace, folder in ((FIXTURE_NAME, fixture_trace(), self.fixture_pages),
                                    ("pass_by_value", trace_of("pass_by_value"), TOUR_DIR)):
            with self.subTest(name):
                # The innermost writer's line of the last output line, and every row that line caused.
                n = trace["lines"][-1]["pieces"][0]["calls"][0]["line"]
                self.open(name, folder)
                caused = []
                for r, (what, index) in enumerate(self.page_rows(trace)):
                    if what == "line":
                        hit = any(p["calls"] and p["calls"][0]["line"] == n for p in trace["lines"][index]["pieces"])
                    else:
                        hit = (trace["events"] if what == "event" else trace["calls"])[index]["line"] == n
                    if hit:
                        caused.append(r)
                self.browser.find_element(By.CSS_SELECTOR, f"#L{n} .lc").click()
                marked = self.js("""return Array.from(document.querySelectorAll('#output > li')).map(
                    function (li, r) { return li.classList.contains('caused') ? r : -1; }).filter(r => r >= 0);""")
                self.assertEqual(caused, marked)
                self.assertEqual([caused[0]], self.selected_item()[0])
                self.assertEqual(0, self.highlighted()[str(n)])


class ScreenReaderTest(BrowserCase):
    """What a screen reader hears: headings read apart from what follows them, the source as a named
    region whose lit lines are current, and one live announcement per selection."""

    SEPARATOR = {"en": ", ", "ja": "、"}

    def name_of(self, selector):
        """The accessible name, the spaces Chromium puts around a full-width comma left out."""
        return re.sub(r"\s*、\s*", "、", self.browser.find_element(By.CSS_SELECTOR, selector).accessible_name)

    def current_lines(self):
        return sorted(self.js("""return Array.from(document.querySelectorAll('#src [aria-current]')).map(
            function (e) { return e.getAttribute('aria-current') === 'true' ? e.id.slice(1) : 'bad:' + e.id; });"""))

    def test_headings_and_the_source_region_are_named_with_separators(self):
        name = "pass_by_value"
        trace = trace_of(name)
        i = len(trace["lines"]) - 1
        for lang in explain.LANGUAGES:
            with self.subTest(lang=lang):
                self.open(name, query=f"?lang={lang}")
                words, ui, sep = explain.WORDS[lang], explain.UI[lang], self.SEPARATOR[lang]
                explainer = explain.Explainer(trace, words)
                counts = explainer.count(len(trace["lines"]), "line")
                if trace["objects"]:
                    counts += words["count_join"] + explainer.count(len(trace["objects"]), "object")
                source = f"{ui['source']}{sep}{FOLDER[name]}/{name}.cpp"
                self.assertEqual(source, self.name_of("#source-heading"))
                self.assertEqual(f"{ui['output']}{sep}{counts}", self.name_of("section.run > h2"))
                self.assertEqual(("region", source), (self.browser.find_element(By.ID, "src").aria_role, self.name_of("#src")))
                self.assertEqual(words["memory"]["heading"], self.name_of("#memory-head"))   # nothing after it yet
                self.rows()[i].click()
                after = words["memory"]["after_line"].format(n=i + 1)
                when = self.browser.find_element(By.CSS_SELECTOR, ".mem-when").text
                self.assertTrue(when.startswith(after), when)
                self.assertEqual(f"{words['memory']['heading']}{sep}{when}", self.name_of("#memory-head"))

    def test_lit_lines_are_current_and_only_they(self):
        name = "pass_by_value"
        trace = trace_of(name)
        self.open(name)
        # Two lines lit from different source lines: the first one's marks must go.
        first, last = 0, len(trace["lines"]) - 1
        self.assertNotEqual(expected_highlights(trace["lines"][first]), expected_highlights(trace["lines"][last]))
        for i in (first, last):
            with self.subTest(line=i):
                self.rows()[i].click()
                self.assertEqual(sorted(expected_highlights(trace["lines"][i])), self.current_lines())
        # A step of the replay lights its statement and its callers' lines, and so marks them.
        step = next(s for s, st in enumerate(trace["steps"]) if st["call"] is not None
                    and trace["calls"][st["call"]]["parent"] is not None)
        self.js("window.tourReplay.show(arguments[0])", step)
        lit = sorted(self.highlighted())
        self.assertGreater(len(lit), 1)
        self.assertEqual(lit, self.current_lines())
        self.press("p")   # predict mode starts afresh: nothing lit, nothing current
        self.assertEqual([], self.current_lines())

    def test_one_live_region_changes_per_selection(self):
        name = "pass_by_value"
        self.open(name)
        body = self.browser.find_element(By.TAG_NAME, "body")
        live = """return Array.from(document.querySelectorAll(
            '[aria-live]:not([aria-live="off"]), [role=status], [role=log], [role=alert], [role=marquee], [role=timer]'))
            .map(function (e) { return [e.id || e.className, e.textContent]; });"""
        # (what is done, the one live region that speaks): rows chosen by click and keys, a row between
        # lines, and a step of the replay, which leaves the explanation as it is.
        actions = [("click", "explain"), (Keys.ARROW_DOWN, "explain"), (Keys.END, "explain"), ("gap", "explain"),
                   ("step", "mem-when"), (Keys.PAGE_DOWN, "mem-when"), ("click", "explain")]
        for action, speaker in actions:
            with self.subTest(action=action):
                before = dict(self.js(live))
                if action == "click":
                    self.js("arguments[0].click()", self.rows()[1])   # it may lie under the sticky header
                elif action == "gap":
                    self.js("document.getElementById('g0').click()")
                elif action == "step":
                    self.js("window.tourReplay.show(2)")
                else:
                    body.send_keys(action)
                after = dict(self.js(live))   # the replay's header is live only while it steps
                self.assertEqual({"explain", "predict-status"}, set(after) - {"mem-when"})
                self.assertEqual([speaker], [k for k in after if after[k] != before.get(k)])


class LanguageTest(BrowserCase):
    """Both languages on every page: chosen by the query, by the switch, and remembered."""

    def test_every_template_has_both_languages(self):
        english, japanese = keys_of(explain.EN), keys_of(explain.JA)
        self.assertEqual(set(), set(english) - set(japanese))
        # A key only the Japanese has is a variant of one both have, tried before it: the particles of
        # one verb ("from.assignment" beside "from").
        self.assertEqual([], [k for k in set(japanese) - set(english)
                              if k[:-1] + (k[-1].split(".")[0],) not in english])
        self.assertEqual(set(explain.UI["en"]), set(explain.UI["ja"]))
        for table in (english, japanese, explain.UI["en"], explain.UI["ja"]):
            self.assertEqual([], [k for k, v in table.items() if isinstance(v, str) and not v.strip()
                                  and k not in (("space",), ("space.after_by",))])   # glue one language needs
        # A Japanese template fills no value that the English one does not have, but a sentence about an
        # event may name any value of the event.
        event_values = set(explain.Explainer(trace_of("copy_constructor")).event_parts(0))
        for key, text in japanese.items():
            if isinstance(text, str):
                with self.subTest(key=key):
                    base = english.get(key) or english[key[:-1] + (key[-1].split(".")[0],)]
                    names = {n for _t, n, _s, _c in string.Formatter().parse(text) if n}
                    allowed = {n for _t, n, _s, _c in string.Formatter().parse(base) if n}
                    self.assertLessEqual(names, allowed | event_values if allowed <= event_values else allowed)

    def test_query_switch_and_memory(self):
        name = "pass_by_value"
        trace = trace_of(name)
        i = len(trace["lines"]) - 1
        sentences = {lang: explain.plain(explain.Explainer(trace, explain.WORDS[lang]).line(i).replace("</p><p", "</p>\n<p"))
                     for lang in explain.LANGUAGES}
        headings = {lang: explain.UI[lang]["source"] for lang in explain.LANGUAGES}
        try:
            for lang in ("ja", "en"):
                with self.subTest(lang=lang):
                    self.open(name).get((TOUR_DIR / f"{name}.html").as_uri() + f"?lang={lang}")
                    self.assertEqual(lang, self.js("return document.documentElement.lang"))
                    self.rows()[i].click()
                    shown = self.explanation()
                    self.assertIn(sentences[lang].splitlines()[0], shown)
                    other = "en" if lang == "ja" else "ja"
                    self.assertNotIn(sentences[other].splitlines()[0], shown)
                    self.assertIn(headings[lang], self.browser.find_element(By.ID, "source-heading").text)
            # The switch changes the page at once, and a page opened later without a query keeps it.
            self.browser.find_element(By.CSS_SELECTOR, "[data-set-lang='ja']").click()
            self.assertIn(sentences["ja"].splitlines()[0], self.explanation())
            self.open("index")
            self.assertEqual("ja", self.js("return document.documentElement.lang"))
            self.assertIn(explain.UI["ja"]["index_title"], self.browser.find_element(By.TAG_NAME, "h1").text)
            # A Japanese page opens without the English glosses; the button shows them, and the choice stays.
            self.open(name)
            glosses = self.browser.find_elements(By.CSS_SELECTOR, "#output .en")
            self.assertTrue(glosses)
            self.assertFalse(any(gloss.is_displayed() for gloss in glosses))
            self.browser.find_element(By.ID, "glosses").click()
            self.assertTrue(glosses[0].is_displayed())
            self.open(name)
            self.assertTrue(self.browser.find_element(By.CSS_SELECTOR, "#output .en").is_displayed())
        finally:
            self.js("window.localStorage.clear()")


# [text, where] of every text a page shows or says in a label, but for code, the source, the program's
# output and text marked as English.
PROSE = """
var found = [];
var notProse = "code, kbd, .lkey, [lang=en], .src, .cmp-src, #output .txt > .ja, li.pair .txt, .glossary td[lang=ja], " +
               "h1, .pager, .path, .folder, .lang-switch, script, style";
var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
for (var node = walker.nextNode(); node; node = walker.nextNode()) {
  var parent = node.parentElement;
  if (parent && !parent.closest(notProse) && parent.getClientRects().length) found.push([node.data, parent.className]);
}
document.querySelectorAll("[aria-label], [title]").forEach(function (element) {
  if (element.closest("[lang=en], .lang-switch")) return;
  ["aria-label", "title"].forEach(function (attribute) {
    if (element.hasAttribute(attribute)) found.push([element.getAttribute(attribute), attribute]);
  });
});
found.push([document.title, "title"]);
return found;
"""


def english_words(texts, names):
    """[(word, text)] of the words in ASCII letters of the texts, but for the names and the keys' names."""
    name = re.compile(r"(?<![\w])(?:" + "|".join(map(re.escape, names)) + r")(?![\w])", re.ASCII)
    return [(word, text) for text, _where in texts for word in re.findall(r"[A-Za-z]+", name.sub(" ", text))
            if word not in KEY_NAMES]


def ascii_marks(texts):
    """The texts with a 「；」, or an ASCII comma, semicolon or colon beside Japanese, where a Japanese text
    writes 、 or ：."""
    japanese = "[\u3040-\u30ff\u3400-\u9fff\uff00-\uffef]"
    mark = re.compile(f"(?<={japanese})[,;:]|[,;:] ?(?={japanese})|；")
    return [text for text, _where in texts if mark.search(text)]


# [word, its width, the width of its line box, where] of every code name, and every word of arguments[0], that
# the layout breaks across lines though the line box would hold it whole.
BROKEN_WORDS = """
var words = arguments[0], broken = [];
function lines(rects) {
  var tops = [];
  Array.prototype.forEach.call(rects, function (r) {
    if (r.width > 0 && !tops.some(function (t) { return Math.abs(t - r.top) < 2; })) tops.push(r.top);
  });
  return tops.length;
}
function room(element) {
  while (element && getComputedStyle(element).display.indexOf("inline") === 0) element = element.parentElement;
  if (!element) return Infinity;
  var style = getComputedStyle(element);
  return element.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
}
var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
for (var node = walker.nextNode(); node; node = walker.nextNode()) {
  var parent = node.parentElement;
  if (!parent || !parent.getClientRects().length) continue;
  var spots = parent.tagName === "CODE" && parent.textContent === node.data ? [[0, node.data.length]] : [];
  words.forEach(function (word) {
    for (var at = node.data.indexOf(word); at >= 0; at = node.data.indexOf(word, at + 1)) spots.push([at, at + word.length]);
  });
  spots.forEach(function (spot) {
    var range = document.createRange();
    range.setStart(node, spot[0]);
    range.setEnd(node, spot[1]);
    var rects = range.getClientRects();
    // The room the word needs: with the brackets and marks that no line may end or begin with.
    var start = spot[0], end = spot[1];
    while (start > 0 && "「『（【".indexOf(node.data[start - 1]) >= 0) start--;
    while (end < node.data.length && "」』）】、。：！？".indexOf(node.data[end]) >= 0) end++;
    var whole = document.createRange();
    whole.setStart(node, start);
    whole.setEnd(node, end);
    var width = Array.prototype.reduce.call(whole.getClientRects(), function (sum, r) { return sum + r.width; }, 0);
    if (lines(rects) > 1 && width <= room(parent)) {
      broken.push([node.data.slice(spot[0], spot[1]), width, room(parent), parent.className, node.data.slice(0, 40)]);
    }
  });
}
return broken;
"""
# Words that a Japanese line must not break inside: names the programs print, and the tour's terms.
WHOLE_WORDS = ["田中一郎", "佐藤次郎", "オブジェクト", "コンストラクタ", "デストラクタ", "コード"]
# The keys the hints name, as the keyboard labels them.
KEY_NAMES = ["PageDown", "PageUp", "Home", "End", "Space", "Enter", "Ctrl", "P", "F"]


def names_of(*traces):
    """Every name a page may show as it is: the programs', their objects', classes' and functions', and
    the lines the programs print; longest first, so that no name is cut by a shorter one."""
    names = {"C++"}
    for trace in traces:
        texts = [line["text"] for line in trace["lines"]]
        names |= {trace["program"], *texts, *(word for text in texts for word in re.findall(r"\w[\w-]*", text, re.ASCII))}
        objects = [name for obj in trace["objects"] for name in (obj["name"], obj["class"]) if name]
        # An element's or a pointee's name (jugyoin[0], *g) holds its array's or pointer's.
        names |= {*objects, *(word for name in objects for word in re.findall(r"[A-Za-z_]\w*", name))}
        names |= {name for f in trace["functions"] for name in (f["signature"], f["short"], f["class"]) if name}
    return sorted(names, key=len, reverse=True)


class JapanesePageTest(BrowserCase):
    """A page opened with ?lang=ja says everything in Japanese, but for code, names and the English glosses;
    its words stay whole on their lines."""

    def pages(self):
        """(page, [its programs' names], their traces) of the index, every program and every comparison."""
        lessons = [name for _folder, name in programs()]
        yield "index", lessons, []
        for name in lessons:
            yield name, [name], [trace_of(name)]
        for page in sorted(TOUR_DIR.glob("*-vs-*.html")):
            pair = page.stem.split("-vs-")
            yield page.stem, pair, [trace_of(name) for name in pair]

    def test_descriptions_topics_comments_and_every_word_outside_code_and_names_are_japanese(self):
        self.addCleanup(self.js, "window.localStorage.clear()")   # the comments switch is remembered
        lessons = inputs.read_lessons(SOURCE_DIR)
        for page, shown, traces in self.pages():
            with self.subTest(page):
                self.open(page, query="?lang=ja")
                if page in FOLDER:
                    self.check_comments_in_japanese_and_the_switch(page)
                prose = self.js(PROSE)
                self.assertEqual([], english_words(prose, [*names_of(*traces), *lessons.folders]))
                self.assertEqual([], ascii_marks(prose))
                text = "\n".join(e.text for e in self.browser.find_elements(By.CSS_SELECTOR, ".desc, section.topic h2"))
                for name in shown:
                    self.assertIn(lessons.descriptions[name]["ja"].replace("`", ""), text)
                    if page == "index" or len(shown) == 1:
                        self.assertIn(lessons.topics[FOLDER[name]]["ja"], text)
                    self.assertNotIn(lessons.descriptions[name]["en"].replace("`", ""), text)

    def check_comments_in_japanese_and_the_switch(self, name):
        """The source's comments in Japanese in their own tokens, every word Japanese; the switch, which
        says so in both languages, shows the original English and back."""
        english, japanese = source_lines(FOLDER[name], name)
        self.assertNotEqual(english, japanese, "the page has no comment in Japanese")
        self.assertEqual(japanese, self.source_shown())
        for _line, token in japanese:
            words = token.lstrip("/ ")
            self.assertEqual([], wording.english_words(words) + wording.ascii_punctuation(words))
        switch = self.browser.find_element(By.ID, "comments-original")
        self.assertTrue(switch.is_displayed())
        self.assertIn(explain.UI["en"]["comments_original"], switch.text)
        self.assertIn(explain.UI["ja"]["comments_original"], switch.text)
        for pressed, lines in (("true", english), ("false", japanese)):
            switch.click()
            self.assertEqual(pressed, switch.get_attribute("aria-pressed"))
            self.assertEqual(lines, self.source_shown())

    def test_the_glossary_notes_are_japanese_and_the_glosses_start_hidden(self):
        self.open("employee_derived", query="?lang=ja")
        self.assertFalse(any(gloss.is_displayed() for gloss in self.browser.find_elements(By.CSS_SELECTOR, "#output .en")))
        notes = [note.text for note in self.browser.find_elements(By.CSS_SELECTOR, ".glossary .note")]
        self.assertTrue(notes)
        self.assertTrue(all(note.startswith("（") and has_japanese(note) for note in notes), notes)

    def test_words_and_code_names_stay_on_one_line(self):
        for page, query in (("pass_by_value-vs-copy_constructor", "?lang=ja"),
                            ("record_assignment-vs-shared_name_assignment", "?lang=ja")):
            with self.subTest(page):
                self.open(page, query=query)
                self.assertEqual([], self.js(BROKEN_WORDS, WHOLE_WORDS))


class JapaneseNarrowPageTest(BrowserCase):
    """On a phone, a Japanese page's names, terms and code names stay whole on their lines, in the page as
    it opens and in the explanation of every line."""

    width = 390
    height = 800

    def test_words_and_code_names_stay_on_one_line(self):
        for name in ("employee_array", "copy_constructor", "employee_polymorphic"):
            with self.subTest(name):
                self.open(name, query="?lang=ja")
                broken = self.js(BROKEN_WORDS, WHOLE_WORDS)
                for row in self.rows():
                    self.js("arguments[0].click()", row)
                    broken += self.js(BROKEN_WORDS, WHOLE_WORDS)
                self.assertEqual([], broken)


    def test_a_row_cut_to_one_line_begins_with_what_happened(self):
        trace = trace_of("point_plus_minus")
        acts = {explain.WORDS["ja"]["act_noun"][explain.Explainer.act_key(event)] for event in trace["events"]}
        self.open("point_plus_minus", query="?lang=ja")
        rows = self.js("""return Array.from(document.querySelectorAll('#output li.gap')).map(function (row) {
            var tag = row.querySelector('.act'), text = row.querySelector('.txt').getBoundingClientRect();
            var box = tag ? tag.getBoundingClientRect() : null;
            return [tag ? tag.innerText : null, box && box.width > 0 && box.right <= text.right,
                    row.querySelector('.note').getClientRects().length, text.height < 2 * parseFloat(getComputedStyle(row).fontSize) * 1.6];
          });""")
        self.assertTrue(rows)
        for tag, shown, _notes, one_line in rows:
            with self.subTest(tag=tag):
                self.assertTrue(shown and one_line)
                self.assertRegex(tag, r"^【.+】$")
        self.assertEqual(acts | {explain.UI["ja"]["call_tag"]}, {tag[1:-1] for tag, *_rest in rows})


class CommentsTest(BrowserCase):
    """The source's comments beyond what every page's sweeps check (Japanese comments and their switch in
    JapanesePageTest, an English page's source as it is in PageTest): a line's address leads to it, print
    shows what the screen does, and a page without Japanese comments has no switch."""

    def test_a_lines_address_leads_to_it_and_print_follows_the_language(self):
        try:
            english, japanese = source_lines(FOLDER["pass_by_value"], "pass_by_value")
            self.open("pass_by_value", query="?lang=ja#L51")
            self.assertEqual(["L51", japanese[50][0]], self.js(
                "var line = document.querySelector(':target'); return [line.id, line.querySelector('.lc').innerText]"))
            self.browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
            for lang, lines in (("ja", japanese), ("en", english)):
                with self.subTest("print", lang=lang):
                    self.open("pass_by_value", query=f"?lang={lang}")
                    self.assertEqual(lines, self.source_shown())
        finally:
            self.browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": ""})
            self.js("window.localStorage.clear()")

    def test_a_page_without_japanese_comments_has_no_switch(self):
        self.open(FIXTURE_NAME, self.fixture_pages, "?lang=ja")
        self.assertEqual([], self.browser.find_elements(By.ID, "comments-original"))
        self.assertEqual([], self.browser.find_elements(By.CSS_SELECTOR, "#src .cm-ja"))
        self.js("window.localStorage.clear()")


class NarrowPageTest(BrowserCase):
    """On a phone-sized screen nothing sticks out sideways; the source scrolls in its own box; a tapped
    line's explanation shows on the screen."""

    width = 400
    height = 800

    def test_a_tapped_lines_explanation_is_inside_the_screen(self):
        self.open("employee_polymorphic")
        self.assertTrue(self.browser.find_element(By.CSS_SELECTOR, ".hint .taps").is_displayed())
        self.assertFalse(self.browser.find_element(By.CSS_SELECTOR, ".hint .keys").is_displayed())
        rows = self.rows()
        for i in (len(rows) // 2, len(rows) - 1, 0):
            with self.subTest(line=i + 1):
                self.js("arguments[0].scrollIntoView({block: 'center'})", rows[i])
                rows[i].click()
                place = self.js("""
                    var sheet = document.getElementById('explain').getBoundingClientRect();
                    var row = arguments[0].getBoundingClientRect();
                    return [sheet.top, sheet.bottom, row.top, row.bottom, window.innerHeight];""", rows[i])
                self.assertGreaterEqual(place[0], 0)
                self.assertLessEqual(place[1], place[4])
                self.assertGreaterEqual(place[2], 0)
                self.assertLessEqual(place[3], place[0] + 1, "the tapped row is under its explanation")
                self.assertIn(f"Line {i + 1}:", self.explanation())
        lanes = self.js("return document.querySelector('#output li.out .lanes').getBoundingClientRect().width")
        self.assertLessEqual(lanes, 0.3 * self.width)
        self.assertTrue(self.browser.save_screenshot(str(TOUR_DIR / "test-phone.png")))

    def test_no_page_is_wider_than_the_screen(self):
        pages_shown = [("index", TOUR_DIR)] + [(name, folder) for name, _t, folder in self.every_page()]
        for name, folder in pages_shown:
            with self.subTest(name):
                self.open(name, folder)
                if name != "index":
                    self.rows()[0].click()   # the explanation of a line takes room too
                self.assert_fits(400)
                if name == "shape_array":
                    self.assertTrue(self.browser.save_screenshot(str(TOUR_DIR / "test-shape_array-narrow.png")))


class LaptopTest(BrowserCase):
    """On a laptop's screen the source needs no sideways scrolling: long lines wrap, numbers kept."""

    width = 1366
    height = 768

    def test_source_lines_wrap_without_sideways_scrolling(self):
        """Every page in English as it opens, then in Japanese through its own switch (the comments in
        Japanese, where it has them: the same page as one opened in Japanese, without loading it again)."""
        wrapped = 0
        try:
            for name, _trace, folder in self.every_page():
                self.open(name, folder, "?lang=en")
                for lang in ("en", "ja"):
                    with self.subTest(name, lang=lang):
                        self.js("""var button = document.querySelector('[data-set-lang="' + arguments[0] + '"]');
                                   if (button && !button.hidden) button.click();""", lang)
                        sizes = self.js("""
                            var pre = document.getElementById('src');
                            var left = pre.getBoundingClientRect().left;
                            var lines = Array.from(pre.querySelectorAll('.ln'));
                            var height = Math.min.apply(null, lines.map(l => l.getBoundingClientRect().height));
                            var long = lines.filter(l => l.getBoundingClientRect().height > 1.5 * height);
                            return [pre.scrollWidth, pre.clientWidth, long.length, document.documentElement.lang,
                                    long.every(l => l.querySelector('.lnum').getBoundingClientRect().left - left < 10)];""")
                        if folder == TOUR_DIR:   # every suite page offers both languages
                            self.assertEqual(lang, sizes[3], "the page is not shown in the language chosen")
                        self.assertLessEqual(sizes[0], sizes[1])
                        self.assertTrue(sizes[4], "a wrapped line lost its number")
                        wrapped += sizes[2]
        finally:
            self.js("window.localStorage.clear()")
        self.assertGreater(wrapped, 0)   # some lines are long enough to wrap at this width

    def test_the_source_pane_follows_the_selection_without_needless_jumps(self):
        for name in ("employee_polymorphic", "pass_by_value"):
            self.open(name)
            for row in self.js(ROW_BY_ROW):
                with self.subTest(name, row=row["id"]):
                    self.assertTrue(row["row"], "the row is off the screen or under the sticky part")
                    self.assertTrue(row["strong"], "no writer's line in the source pane")
                    self.assertEqual([], row["unseen"], "lit lines neither in the pane nor in the strip")
                    self.assertFalse(row["jumped"], "the pane scrolled though its lines were in view")


class PresenterTest(BrowserCase):
    """The presenter view on a 1920×1080 projector: large type, strong highlights, the output high up."""

    width = 1920
    height = 1080

    def test_presenter_view_sizes_contrasts_and_place(self):
        name = "employee_polymorphic"
        self.open(name, query="?view=present")
        self.assertEqual("true", self.browser.find_element(By.ID, "present").get_attribute("aria-pressed"))
        # The output starts in the upper half of the screen, and nothing sticks out sideways.
        self.assertLessEqual(self.js("return document.getElementById('output').getBoundingClientRect().top"),
                             self.height / 2)
        self.rows()[3].click()
        seen = self.js("""
            function style(selector, pseudo) { return getComputedStyle(document.querySelector(selector), pseudo); }
            function size(selector) { return parseFloat(style(selector).fontSize); }
            var hl = style('.ln.hl0'), row = style('#output li[aria-selected="true"]');
            var bars = Array.from(document.querySelectorAll('.lane-key li')).map(function (li, o) {
              var bar = document.querySelectorAll('#output li.out[aria-selected="true"] .cell')[o];
              var before = getComputedStyle(bar, '::before');
              return [before.backgroundColor, before.borderTopColor, before.borderTopWidth];
            });
            return {source: size('.lc'), output: size('#output li.out .ja'), gloss: size('#output li.out .en'),
                    explain: size('#explain .who'), chain: size('#explain .chain'),
                    heads: Array.from(document.querySelectorAll('.cell.head .lkey, .lane-key li')).map(
                      e => getComputedStyle(e).writingMode),
                    wide: document.documentElement.scrollWidth,
                    hl: [hl.borderLeftColor, hl.backgroundColor, style('#src').backgroundColor],
                    row: [row.boxShadow, row.backgroundColor], page: style('body').backgroundColor, bars: bars};""")
        self.assertGreaterEqual(seen["source"], 20)
        self.assertGreaterEqual(seen["output"], 20)
        self.assertGreaterEqual(seen["gloss"], 20)
        self.assertGreaterEqual(seen["explain"], 22)
        self.assertEqual({"horizontal-tb"}, set(seen["heads"]))
        self.assertLessEqual(seen["wide"], self.width)
        edge, fill, pane = seen["hl"]
        self.assertGreaterEqual(contrast(edge, fill), 3)
        self.assertGreaterEqual(contrast(edge, pane), 3)
        shadow, selected = seen["row"]
        self.assertGreaterEqual(contrast(re.match(r"rgba?\([^)]*\)", shadow)[0], selected), 3)
        for o, (background, border, width) in enumerate(seen["bars"]):
            with self.subTest(lane=o):
                drawn = border if float(width[:-2]) > 0 else background
                self.assertGreaterEqual(contrast(drawn, selected), 3)
                self.assertGreaterEqual(contrast(drawn, seen["page"]), 3)
        self.assertTrue(self.browser.save_screenshot(str(TOUR_DIR / "test-presenter.png")))
        # F leaves the view and enters it again; so does the button.
        self.press("f")
        self.assertFalse(self.js("return document.body.classList.contains('present')"))
        self.browser.find_element(By.ID, "present").click()
        self.assertTrue(self.js("return document.body.classList.contains('present')"))

    def test_forced_colours_keep_selection_highlights_and_bars(self):
        self.browser.execute_cdp_cmd("Emulation.setEmulatedMedia",
                                     {"features": [{"name": "forced-colors", "value": "active"}]})
        try:
            self.open("pass_by_value")
            self.rows()[1].click()
            seen = self.js("""
                var row = getComputedStyle(document.querySelector('#output li[aria-selected="true"]'));
                var hl = getComputedStyle(document.querySelector('.ln.hl0'));
                var bar = getComputedStyle(document.querySelector('#output li.out[aria-selected="true"] .cell.bar'),
                                           '::before');
                return [row.outlineStyle, row.outlineWidth, hl.outlineStyle, hl.borderLeftStyle,
                        bar.backgroundColor, bar.borderTopColor, getComputedStyle(document.body).backgroundColor];""")
            self.assertEqual("solid", seen[0])
            self.assertGreaterEqual(float(seen[1][:-2]), 2)
            self.assertEqual(["solid", "solid"], seen[2:4])
            self.assertTrue(contrast(seen[4], seen[6]) >= 3 or contrast(seen[5], seen[6]) >= 3, seen)
        finally:
            self.browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})


class LessonsTest(BrowserCase):
    """From lesson to lesson in front of a class: [ and ] follow the pager, the presenter view stays on."""

    def page(self):
        return Path(self.browser.current_url.split("?")[0].split("#")[0][len("file://"):]).stem

    def presenting(self):
        return self.js("""var b = document.getElementById('present');
            return [document.body.classList.contains('present'), b ? b.getAttribute('aria-pressed') : null];""")

    def test_brackets_go_to_the_previous_and_the_next_lesson(self):
        names = [name for _folder, name in programs()]
        # (page opened, key, page shown after): the neighbours, and nothing past either end.
        cases = [(names[1], "]", names[2]), (names[1], "[", names[0]), (names[0], "[", names[0]),
                 (names[-1], "]", names[-1])]
        for start, key, expected in cases:
            with self.subTest(start=start, key=key):
                self.open(start)
                self.press(key)
                self.assertEqual(expected, self.page())
        # Not while typing in a field (the step bar's slider counts as one for the arrows only).
        self.open(names[1])
        self.js("var f = document.createElement('input'); f.id = 'typed'; document.body.appendChild(f); f.focus();")
        self.browser.find_element(By.ID, "typed").send_keys("]")
        self.assertEqual((names[1], "]"), (self.page(), self.js("return document.getElementById('typed').value")))

    def test_presenter_view_stays_on_along_links_and_off_once_left(self):
        names = [name for _folder, name in programs()]
        self.open(names[1])
        self.assertEqual([False, "false"], self.presenting())
        self.press("f")
        # (the link followed, the page it leads to): the next lesson by its link, by ], the index, a comparison.
        for link, expected in (('.pager a[rel="next"]', names[2]), ("]", names[3]), ('.pager a[href="index.html"]', "index"),
                               ("section.comparisons li > a", None)):
            with self.subTest(link=link):
                if link == "]":
                    self.press(link)
                else:
                    self.browser.find_element(By.CSS_SELECTOR, link).click()
                if expected:
                    self.assertEqual(expected, self.page())
                self.assertEqual([True, "true"], self.presenting())
                self.assertEqual("present", self.js("return new URLSearchParams(location.search).get('view')"))
                # The pager stays in the presenter view: the way on to the next lesson.
                for pager in self.browser.find_elements(By.CSS_SELECTOR, ".pager a"):
                    self.assertTrue(pager.is_displayed(), pager.get_attribute("href"))
        self.assertIn("-vs-", self.page())
        # Left on the comparison, it is off on the lesson its link leads to, and ?view=present turns it on.
        self.browser.find_element(By.ID, "present").click()
        self.browser.find_element(By.CSS_SELECTOR, ".pager a").click()
        self.assertEqual([False, "false"], self.presenting())
        self.open("index", query="?view=present")
        self.assertEqual([True, "true"], self.presenting())


# axe-core's rules of colour contrast and ARIA, which every page is checked with; a few pages with all.
AXE_RULES = ["color-contrast", "aria-allowed-attr", "aria-prohibited-attr", "aria-required-attr",
             "aria-required-children", "aria-required-parent", "aria-valid-attr", "aria-valid-attr-value",
             "aria-allowed-role", "aria-roles", "aria-hidden-focus", "nested-interactive",
             "scrollable-region-focusable", "button-name", "list", "listitem", "duplicate-id-aria"]


def axe_violations(browser, every_rule):
    """What axe-core finds on the page the browser shows, by every rule or by AXE_RULES: each violation's
    rule and its first nodes."""
    browser.execute_script(AXE.read_text(encoding="utf-8"))
    # only the violations' nodes gathered in full: the test reads nothing else
    options = {"resultTypes": ["violations"]}
    if not every_rule:
        options["runOnly"] = {"type": "rule", "values": AXE_RULES}
    return browser.execute_async_script("""
        var done = arguments[arguments.length - 1];
        axe.run(document, arguments[0]).then(function (result) {
          done(result.violations.map(function (v) {
            return v.id + ': ' + v.nodes.slice(0, 3).map(function (n) { return n.target.join(' '); }).join(', ');
          }));
        }, function (err) { done(['axe did not run: ' + err]); });""", options)


class AccessibilityTest(BrowserCase):
    """axe-core finds nothing on the index and every program's page, each once with a line selected; on a
    few pages also in the other views, languages, predict mode and the dark scheme. Every rule on those
    few, the rules of colour contrast and ARIA on all of them."""

    width = 1920
    height = 1080
    EVERY_RULE = ("index", FIXTURE_NAME, "employee_polymorphic", "shape_array", "pass_by_value")
    # (query, what to do on the page): the first on every page, the rest on those of EVERY_RULE.
    STATES = [("?lang=en", "select"), ("?lang=ja&view=present", "predict"),
              ("?lang=ja", "select"), ("?lang=en&view=present", "predict"), ("?lang=ja&view=present", "select")]

    def put_in(self, state):
        if state == "select" and self.rows():
            self.rows()[min(2, len(self.rows()) - 1)].click()
        elif state == "predict" and self.rows():
            self.press("p")
            self.press(Keys.SPACE)
            self.press(Keys.SPACE)

    def check(self, name, folder, states):
        for query, state in states:
            with self.subTest(page=name, query=query, state=state):
                self.open(name, folder, query)
                self.put_in(state)
                self.assertEqual([], axe_violations(self.browser, name in self.EVERY_RULE))

    def setUp(self):
        self.assertTrue(AXE.is_file(), f"{AXE} is missing: run npm ci --prefix tour")
        self.browser.set_script_timeout(60)

    def test_no_violations_on_any_page(self):
        pages_shown = [("index", TOUR_DIR)] + [(name, folder) for name, _t, folder in self.every_page()]
        for name, folder in pages_shown:
            self.check(name, folder, self.STATES[:1])

    def test_no_violations_in_the_other_views_languages_and_schemes(self):
        self.check("index", TOUR_DIR, self.STATES[1:2])
        for name, _trace, folder in self.every_page():
            if name in self.EVERY_RULE:
                self.check(name, folder, self.STATES[1:])
        self.browser.execute_cdp_cmd("Emulation.setEmulatedMedia",
                                     {"features": [{"name": "prefers-color-scheme", "value": "dark"}]})
        try:
            for name in self.EVERY_RULE[:3]:
                folder = self.fixture_pages if name == FIXTURE_NAME else TOUR_DIR
                for query, state in self.STATES[:2]:
                    with self.subTest(page=name, query=query, state=state, scheme="dark"):
                        self.open(name, folder, query)
                        self.put_in(state)
                        self.assertEqual([], axe_violations(self.browser, True))
        finally:
            self.browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})


# Row by row, what a page shows once the row is clicked: the row, the explanation, the lit lines (in the
# source pane's visible part, or in the strip above it, itself on the screen and uncut), whether the pane
# scrolled though every lit line was in view before, and the box of the object the row is about.
ROW_BY_ROW = """
var H = window.innerHeight, src = document.getElementById('src'), strip = document.getElementById('lit-lines');
var data = JSON.parse(document.getElementById('tour-data').textContent);
function onScreen(e) { var r = e.getBoundingClientRect(); return r.height > 0 && r.top >= -1 && r.bottom <= H + 1; }
function belowSticky(e) {   // not under the explanation, key and heads that stay at the top of the rows
  var sticky = document.querySelector('.sticky');
  return getComputedStyle(sticky).position !== 'sticky' || e.getBoundingClientRect().top >= sticky.getBoundingClientRect().bottom - 1;
}
function inPane(e, margin) {
  var r = e.getBoundingClientRect(), p = src.getBoundingClientRect(), m = margin || 0;
  return r.top >= Math.max(p.top, 0) + m - 1 && r.bottom <= Math.min(p.bottom, H) - m + 1;
}
var out = [];
Array.from(document.querySelectorAll('#output > li')).forEach(function (row) {
  var entry = row.classList.contains('out') ? data.lines[Number(row.dataset.i)] : data.gaps[Number(row.dataset.g)];
  var lines = entry.hl.map(function (h) { return document.getElementById('L' + h[0]); });
  var before = src.scrollTop;
  row.click();
  // Would the pane, left where it was, have shown every lit line (with room to spare) once the row is chosen?
  var now = src.scrollTop;
  src.scrollTop = before;
  var wasInView = lines.length > 0 && lines.every(function (l) { return inPane(l, 10); });
  src.scrollTop = now;
  var lit = Array.from(document.querySelectorAll('.ln.hl0, .ln.hl1, .ln.hl2'));
  var listed = Array.from(strip.querySelectorAll('li > a')).map(function (a) { return a.getAttribute('href'); });
  var stripShown = !strip.hidden && onScreen(strip) && strip.scrollHeight <= strip.clientHeight + 1;
  var explain = document.getElementById('explain'), focus = document.querySelector('.mem-focus');
  out.push({id: row.id, row: onScreen(row) && belowSticky(row), explain: onScreen(explain) && explain.scrollHeight <= explain.clientHeight + 1,
            strong: lit.some(function (l) { return l.classList.contains('hl0') && inPane(l, 0); }),
            unseen: lit.filter(function (l) { return !inPane(l, 0) && !(stripShown && listed.indexOf('#' + l.id) >= 0); })
                       .map(function (l) { return l.id; }),
            jumped: wasInView && src.scrollTop !== before,
            focus: focus ? onScreen(focus) || focus.getBoundingClientRect().height > H / 2 : null});
});
return out;
"""

# The memory panel's drawing: the smallest type of any text in it, the thinnest arrow, the lanes of the
# loops that leave one box (the pointers of an array), and every arrow's points that lie inside an outer
# box other than those it starts and ends in.
MEMORY_DRAWING = """
var panel = document.getElementById('memory');
var texts = Array.from(panel.querySelectorAll('*')).filter(function (e) {
  return e.offsetParent !== null && Array.from(e.childNodes).some(function (n) { return n.nodeType === 3 && n.textContent.trim(); });
});
var outer = Array.from(panel.querySelectorAll('.mem-area > .mem-box, .mem-area > .mem-block'));
var paths = Array.from(panel.querySelectorAll('path.mem-arrow'));
var lanes = {}, crossings = [];
paths.forEach(function (path) {
  var from = document.getElementById(path.dataset.from), to = document.getElementById(path.dataset.to);
  var home = from.closest('.mem-box:not(.mem-var)') || from;
  var bbox = path.getBBox(), left = path.ownerSVGElement.getBoundingClientRect().left;
  if (bbox.x + bbox.width > Math.max(from.getBoundingClientRect().right, to.getBoundingClientRect().right) - left + 4) {
    (lanes[home.id] = lanes[home.id] || []).push(bbox.x + bbox.width);
  }
  var svg = path.ownerSVGElement.getBoundingClientRect(), length = path.getTotalLength();
  outer.forEach(function (box) {
    if (box.contains(from) || box.contains(to) || to.contains(box)) return;
    var r = box.getBoundingClientRect();
    for (var k = 1; k < 60; k++) {
      var p = path.getPointAtLength(length * k / 60), x = p.x + svg.left, y = p.y + svg.top;
      if (x > r.left + 3 && x < r.right - 3 && y > r.top + 3 && y < r.bottom - 3) {
        crossings.push(path.dataset.from + ' -> ' + path.dataset.to + ' over ' + box.id);
        return;
      }
    }
  });
});
return {font: Math.min.apply(null, texts.map(function (e) { return parseFloat(getComputedStyle(e).fontSize); })),
        stroke: Math.min.apply(null, paths.map(function (p) { return parseFloat(getComputedStyle(p).strokeWidth); })),
        arrows: paths.length, lanes: Object.values(lanes), crossings: crossings};
"""


class ProjectorTest(BrowserCase):
    """The presenter view on a 1920×1080 projector, row by row: the selected row, its explanation, its
    statement and callers and the box of its object on the screen at once; memory read from the back."""

    width = 1920
    height = 1080
    PAGES = ("employee_polymorphic", "shape_array", "shared_name_assignment")

    def test_every_row_shows_its_explanation_lines_and_object(self):
        for name, lang in ((name, lang) for name in self.PAGES for lang in explain.LANGUAGES):
            self.open(name, query=f"?view=present&lang={lang}")
            seen = self.js(ROW_BY_ROW)
            for row in seen:
                with self.subTest(name, lang=lang, row=row["id"]):
                    self.assertTrue(row["row"], "the row is off the screen or under the sticky part")
                    self.assertTrue(row["explain"], "the explanation is cut or off the screen")
                    self.assertTrue(row["strong"], "no writer's line in the source pane")
                    self.assertEqual([], row["unseen"], "lit lines neither in the pane nor in the strip")
                    self.assertFalse(row["jumped"], "the pane scrolled though its lines were in view")
                    self.assertIsNot(False, row["focus"], "the row's object is off the screen")
            self.assertTrue(any(row["focus"] for row in seen), f"{name}: no row outlines an object")

    # Each row selected in turn: the code in its text that runs past the text's column (under the lanes).
    RUNS_OVER = """return Array.from(document.querySelectorAll('#output > li')).filter(function (row) {
        return row.offsetParent !== null; }).map(function (row) {
          row.click();
          var text = row.querySelector('.txt'), edge = text.getBoundingClientRect().right + 1;
          return Array.from(text.querySelectorAll('code')).filter(function (c) {
            return c.getClientRects().length && c.getBoundingClientRect().right > edge; })
            .map(function (c) { return row.id + ': ' + c.textContent; });
        }).reduce(function (all, some) { return all.concat(some); }, []);"""

    def test_a_selected_rows_code_stays_in_its_column(self):
        for name, lang in ((name, lang) for name in self.PAGES for lang in explain.LANGUAGES):
            with self.subTest(name, lang=lang):
                self.open(name, query=f"?view=present&lang={lang}")
                self.assertEqual([], self.js(self.RUNS_OVER))

    def test_memory_type_arrows_and_the_rows_in_view(self):
        name = "employee_polymorphic"
        self.open(name, query="?view=present")
        self.rows()[7].click()
        drawing = self.js(MEMORY_DRAWING)
        self.assertGreaterEqual(drawing["font"], 18)
        self.assertGreaterEqual(drawing["stroke"], 3)
        self.assertGreater(drawing["arrows"], 5)
        # The six pointers of the array each loop in a lane of their own.
        spread = max(drawing["lanes"], key=len)
        self.assertGreaterEqual(len(spread), 6)
        ordered = sorted(spread)
        self.assertGreaterEqual(min(b - a for a, b in zip(ordered, ordered[1:])), 6, ordered)
        self.assertEqual([], drawing["crossings"])
        shown = self.js("""
            var band = document.querySelector('.sticky').getBoundingClientRect().bottom;
            return Array.from(document.querySelectorAll('#output > li.out')).filter(function (r) {
              var b = r.getBoundingClientRect(); return b.top >= band - 1 && b.bottom <= innerHeight + 1; }).length;""")
        self.assertGreaterEqual(shown, 10)
        self.assertTrue(self.browser.save_screenshot(str(TOUR_DIR / "test-presenter-memory.png")))

    def test_arrows_go_round_the_boxes_they_pass(self):
        for name in self.PAGES + ("pass_by_reference", "member_object_trace"):
            self.open(name, query="?view=present")
            for i, row in enumerate(self.rows()):
                with self.subTest(name, line=i + 1):
                    self.js("arguments[0].click()", row)
                    self.assertEqual([], self.js(MEMORY_DRAWING)["crossings"])


class PhoneTest(BrowserCase):
    """On a 390×844 phone the explanation is a sheet of three tabs under the finger: what happened, the
    code, memory. The tapped row stays where it was; every target is 44 pixels tall."""

    width = 390
    height = 844

    def sheet(self):
        return self.js("""
            var sheet = document.getElementById('sheet').getBoundingClientRect();
            return {sheet: [sheet.top, sheet.bottom], panels: Array.from(document.querySelectorAll('#sheet [role=tab]')).map(
              function (tab) {
                var panel = document.getElementById(tab.getAttribute('aria-controls')), r = panel.getBoundingClientRect();
                return [tab.getAttribute('aria-selected'), panel.getAttribute('role'), panel.offsetParent !== null,
                        r.top >= sheet.top - 1 && r.bottom <= sheet.bottom + 1, tab.getBoundingClientRect().height]; })};""")

    def small_targets(self):
        return self.js("""return Array.from(document.querySelectorAll('button, .pager a, #lit-lines a, input')).filter(
            function (e) { return e.offsetParent !== null && e.getBoundingClientRect().height < 44; }).map(
            function (e) { return e.id || e.textContent; });""")

    def test_the_sheet_and_its_tabs(self):
        trace = trace_of("static_member_count")
        self.open("static_member_count")
        self.assertEqual([], self.small_targets())
        for i in (8, 2, len(self.rows()) - 1):
            with self.subTest(line=i + 1):
                row = self.rows()[i]
                self.js("arguments[0].scrollIntoView({block: 'center'})", row)
                place = "var r = arguments[0].getBoundingClientRect(); return [r.top, r.bottom];"
                before = self.js(place, row)
                row.click()
                after = self.js(place, row)
                self.assertAlmostEqual(before[0], after[0], delta=2, msg="the tapped row moved")
                seen = self.sheet()
                self.assertLessEqual(seen["sheet"][1], self.height)
                self.assertLessEqual(after[1], seen["sheet"][0] + 1, "the row is under the sheet")
                for k, tab in enumerate(("tab-explain", "tab-code", "tab-memory")):
                    self.browser.find_element(By.ID, tab).click()
                    seen = self.sheet()
                    # only this tab's panel shows, inside the sheet, a tab panel for a screen reader
                    self.assertEqual([[k == j, "tabpanel", k == j] for j in range(3)],
                                     [[p[0] == "true", p[1], p[2]] for p in seen["panels"]])
                    self.assertTrue(seen["panels"][k][3])
                    self.assertGreaterEqual(min(p[4] for p in seen["panels"]), 44)
                self.browser.find_element(By.ID, "tab-code").click()
                links = self.js("return Array.from(document.querySelectorAll('#lit-lines a')).map(a => a.getAttribute('href'))")
                self.assertEqual(sorted(f"#L{n}" for n in expected_highlights(trace["lines"][i])), sorted(links))
                self.assertEqual([], self.small_targets())
                self.browser.find_element(By.ID, "tab-memory").click()
                self.assertTrue(self.browser.find_element(By.ID, "memory").is_displayed())
                self.browser.find_element(By.ID, "tab-explain").click()
                self.assertIn(f"Line {i + 1}:", self.explanation())
                # the lines the sentence names are links to them
                refs = self.js("""return Array.from(document.querySelectorAll('#explain a')).map(function (a) {
                    var to = document.getElementById(a.getAttribute('href').slice(1));
                    return [a.textContent, to && to.classList.contains('ln') ? to.id : null]; });""")
                self.assertTrue(refs)
                self.assertEqual([[n, f"L{n}"] for n, _id in refs], refs)
        self.browser.find_element(By.ID, "tab-memory").click()
        self.assertEqual([], axe_violations(self.browser, False))
        self.assertTrue(self.browser.save_screenshot(str(TOUR_DIR / "test-phone-memory.png")))

    def test_predict_status_on_screen_and_hints_of_taps(self):
        self.open("pass_by_value")
        self.press("p")
        self.assertIn("Tap", self.explanation())
        self.assertNotIn("Space", self.explanation())
        self.rows()[0].click()
        status = self.browser.find_element(By.ID, "predict-status").rect
        self.assertGreaterEqual(status["y"], 0)
        self.assertLessEqual(status["y"] + status["height"], self.height)
        self.assertEqual([], self.small_targets())
        self.browser.get((TOUR_DIR / "pass_by_value-vs-pass_by_reference.html").as_uri() + "?lang=en")
        hints = self.js("""return Array.from(document.querySelectorAll('.hint')).map(
            function (h) { return h.innerText.trim(); }).filter(Boolean);""")
        self.assertTrue(hints)
        for hint in hints:
            self.assertNotRegex(hint, r"(?i)click|↑|↓|Home|End")
        self.assertTrue(any("Tap" in hint for hint in hints), hints)


class PredictGuessTest(BrowserCase):
    """Predict mode as an exercise: the student's guess of the next line, compared with it once revealed;
    the comments that would tell what is still hidden wait for it."""

    def test_a_guess_is_compared_with_the_revealed_line(self):
        trace = trace_of("pass_by_value")
        ja = explain.UI["ja"]
        first, second = trace["lines"][0]["text"], trace["lines"][1]["text"]
        self.open("pass_by_value", query="?lang=ja")
        self.browser.find_element(By.ID, "mode-predict").click()
        field = self.browser.find_element(By.ID, "guess")
        # (the guess typed, what the status then says, the parts marked in the line and in the guess)
        cases = [(first, ja["guess_same"].format(n=1), []),
                 (second[:3] + "X" + second[4:], ja["guess_different"].format(n=2), [second[3], "X"]),
                 ("", None, [])]
        for n, (typed, said, marks) in enumerate(cases):
            with self.subTest(typed=typed):
                field.send_keys(typed + Keys.ENTER)
                self.assertEqual(n + 1, len([r for r in self.rows() if "veiled" not in r.get_attribute("class")]))
                status = self.browser.find_element(By.ID, "predict-status").text
                if said:
                    self.assertIn(said, status)
                else:
                    self.assertNotIn("guess-result", self.js("return document.getElementById('predict-status').innerHTML"))
                self.assertEqual(marks, self.js("return Array.from(document.querySelectorAll('.guess-result mark')).map(m => m.textContent)"))
                self.assertEqual("", field.get_attribute("value"))


    def test_comments_that_would_tell_wait_for_their_lines(self):
        self.open("pass_by_value")
        hidden = """return Array.from(document.querySelectorAll('#src .ln, #lit-lines li')).filter(function (line) {
            var marks = Array.from(line.querySelectorAll('.c1, .cm, .c'));
            var code = Array.from(line.querySelectorAll('.lc > :not(.c1):not(.cm):not(.c)'));
            return marks.some(function (m) { return getComputedStyle(m).visibility === 'hidden'; }) &&
                   code.every(function (c) { return getComputedStyle(c).visibility === 'visible'; });
          }).map(function (line) { return line.id || 'strip'; });"""
        self.assertEqual([], self.js(hidden))
        self.press("p")
        seen = [set(self.js(hidden))]
        for _ in self.rows():
            self.press(Keys.SPACE)
            seen.append(set(self.js(hidden)))
        self.assertTrue(seen[0], "no comment waits in predict mode")
        self.assertEqual(set(), seen[-1])
        for before, after in zip(seen, seen[1:]):
            self.assertLessEqual(after, before, "a comment hid again as a line was revealed")
            self.assertNotIn("strip", after, "the strip of lit lines shows a comment the source hides")
        self.press("p")
        self.press("p")
        self.assertEqual(seen[0], set(self.js(hidden)))
        self.press(Keys.ESCAPE)
        self.assertEqual([], self.js(hidden))


class PrintTest(BrowserCase):
    """Printed on A4: the whole source and the whole output with their numbers and no controls; in predict
    mode the output's unrevealed lines are numbered blanks."""

    A4_WIDTH = 703   # 210 mm less the page's two 12 mm margins, in CSS pixels

    def printed(self):
        self.browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
        self.browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": self.A4_WIDTH, "height": 1000, "deviceScaleFactor": 1, "mobile": False})
        try:
            return self.js("""
                var pre = document.getElementById('src');
                function shown(e) { return e && getComputedStyle(e).display !== 'none' && e.getClientRects().length > 0; }
                return {clipped: pre.scrollHeight - pre.clientHeight,
                        wide: Array.from(document.querySelectorAll('.ln, #output > li.out, header.top *')).filter(
                          function (e) { return e.getBoundingClientRect().right > innerWidth + 1; }).length,
                        page: document.documentElement.scrollWidth,
                        controls: ['.toolbar', '#explain', '#memory', '#lit-lines', '.pager'].filter(
                          function (s) { return shown(document.querySelector(s)); }),
                        rows: Array.from(document.querySelectorAll('#output > li.out')).map(function (r) {
                          return [shown(r), r.querySelector('.no').innerText, r.querySelector('.txt').innerText.trim()]; })};""")
        finally:
            self.browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": ""})
            self.browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                "width": self.width, "height": self.height, "deviceScaleFactor": 1, "mobile": False})

    def test_the_handouts(self):
        for name, lang in (("employee_polymorphic", "en"), ("pass_by_value", "ja"), ("shape_array", "ja")):
            trace = trace_of(name)
            for predict in (False, True):
                with self.subTest(name, lang=lang, predict=predict):
                    self.open(name, query=f"?lang={lang}")
                    self.rows()[0].click()
                    if predict:
                        self.press("p")
                        self.press(Keys.SPACE)
                    seen = self.printed()
                    self.assertEqual(0, seen["clipped"], "the source is cut to its scrolling window")
                    self.assertEqual(0, seen["wide"])
                    self.assertLessEqual(seen["page"], self.A4_WIDTH)
                    self.assertEqual([], seen["controls"])
                    shown = 1 if predict else len(trace["lines"])
                    self.assertEqual([[True, str(i + 1)] for i in range(len(trace["lines"]))], [r[:2] for r in seen["rows"]])
                    for i, row in enumerate(seen["rows"]):
                        if i >= shown:
                            self.assertEqual("", row[2], f"line {i + 1} is given away")
                        elif trace["lines"][i]["text"].strip():
                            self.assertIn(trace["lines"][i]["text"].strip(), row[2])
        pdf = self.browser.execute_cdp_cmd("Page.printToPDF", {"preferCSSPageSize": True})["data"]
        self.assertGreater(len(re.findall(rb"/Type\s*/Page[^s]", base64.b64decode(pdf))), 1)


# The parts CTest runs side by side (tour.pages.<part>, SUITE_TOUR_PAGES_PART), each in a process with a
# browser of its own, from page_parts.json, which CMake reads too: the tests each runs, by class or
# class.test; "other" runs every test no other part names.
PARTS = json.loads((HERE / "page_parts.json").read_text(encoding="utf-8"))


def load_tests(loader, standard, pattern):
    part = os.environ.get("SUITE_TOUR_PAGES_PART")
    if not part:
        return standard
    if part not in PARTS:
        raise SystemExit(f"SUITE_TOUR_PAGES_PART={part}: no such part (the parts: {', '.join(PARTS)})")

    def named(test, names):
        name = test.id().split(".", 1)[1]   # Class.test, the module's name left out
        return any(name == n or name.startswith(n + ".") for n in names)

    def tests(suite):
        for item in suite:
            yield from tests(item) if isinstance(item, unittest.TestSuite) else [item]
    listed = [n for names in PARTS.values() for n in names]
    return unittest.TestSuite(t for t in tests(standard)
                              if (named(t, PARTS[part]) if part != "other" else not named(t, listed)))


if __name__ == "__main__":
    unittest.main(verbosity=2)
