#!/usr/bin/python3
"""The tour's pages, opened from file:// in a headless Chromium.

Environment (set by CTest): SUITE_SOURCE_DIR (the suite's sources),
SUITE_TOUR_DIR (the traces and the generated pages), SUITE_PROGRAM_LIST
(suite_programs.txt), SUITE_TOUR_PYTHON (the interpreter that runs pages.py).
SUITE_CHROMIUM and SUITE_CHROMEDRIVER name the browser and its driver if they
are not on PATH as chromium and chromedriver.

Facts are looked up in the traces, never written in as line numbers, so the
tests follow the programs as they change. Besides the suite's own traces,
fixtures/pages/ holds a trace written by hand for a small program of its own
(a line written by several objects, a by-reference and a by-pointer call,
trivial lives, a leak), built here into pages of its own.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

HERE = Path(__file__).resolve().parent
TOUR = HERE.parent
sys.path.insert(0, str(TOUR))

import explain  # noqa: E402  (the tour's modules lie beside the tests' folder)
import pages  # noqa: E402
from glossary import Glossary, has_japanese  # noqa: E402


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


def programs():
    """(folder, name) in course order, as the build lists them."""
    return pages.read_program_list(PROGRAM_LIST)


FOLDER = {name: folder for folder, name in programs()}


def trace_of(name, folder=TOUR_DIR):
    return json.loads((folder / f"{name}.trace.json").read_text(encoding="utf-8"))


def output_of(folder, name):
    return pages.output_lines((SOURCE_DIR / folder / f"{name}.output").read_text(encoding="utf-8"))


def fixture_trace():
    return trace_of(FIXTURE_NAME, FIXTURE)


def event_of(trace, name, kind, occasion=None):
    """The one event of that kind (and occasion) of the object of that name."""
    found = [e for e, event in enumerate(trace["events"])
             if trace["objects"][event["object"]]["name"] == name and event["kind"] == kind
             and occasion in (None, event["occasion"])]
    assert len(found) == 1, (name, kind, occasion, found)
    return found[0]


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
        ]
        for line, english in cases:
            with self.subTest(line=line):
                self.assertEqual(english, self.glossary.english(line))


class ExplainTest(unittest.TestCase):
    """The sentences name what the trace says: signatures, objects, parents, lines; and no more."""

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
             ["`Square::~Square()`, the compiler-generated destructor of `square`", "no code runs at its end"],
             ["`Shape::~Shape()`"]),
            ("square", "destructor", "owner", orphan, ["as part of its owner"], ["Square::~Square()"]),
            ("kept", "constructor", None, None, ["before `main` starts", "line 31", "zero-filled"], ["Rec::Rec()"]),
            ("kept", "destructor", None, None, ["after `main`, by the exit machinery", "no code runs"], []),
            ("first", "constructor", None, None, ["line 62", "aggregate initialisation"], ["Rec::Rec()"]),
            ("second", "constructor", None, None, ["line 63", "indeterminate"], []),
            ("second", "assignment", None, None, ["assigned from `first`", "every member copied as it is"], []),
            ("c", "copy_constructor", None, None,
             ["`c`, parameter of `Keep(Counter)`", "copied from `counter`", "call of `Keep(Counter)` at line 70"],
             ["moved"]),
            ("c", "copy_constructor", None, move, ["moved from `counter`"], ["copied from"]),
            ("c", "destructor", None, None,
             ["by `Counter::~Counter()`", "when the call of `Keep(Counter)` at line 70 ended"], []),
            ("*leak", "constructor", None, None, ["the object on the heap that `leak` points to", "by `new`"], []),
            ("counter", "constructor", None, elided,
             ["built in place by `main()` (line 69) as `counter`: no copy, no assignment"], []),
            ("second", "destructor", None, None, ["closing brace", "line 73", "no code runs at its end"], []),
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


class PagesCommandTest(unittest.TestCase):
    """pages.py writes pages from a good trace and refuses a bad or missing one."""

    def setUp(self):
        self.work = Path(tempfile.mkdtemp(prefix="tour-pages-"))
        self.addCleanup(shutil.rmtree, self.work)
        self.root = self.work / "root"
        shutil.copytree(FIXTURE, self.root)
        self.trace = self.root / f"{FIXTURE_NAME}.trace.json"
        self.out = self.work / "pages"

    def run_pages(self):
        return subprocess.run(
            [PYTHON, "-B", str(TOUR / "pages.py"), "--root", str(self.root), "--programs",
             str(self.root / "programs.txt"), "--traces", str(self.root), "--out", str(self.out)],
            capture_output=True, text=True, timeout=120)

    def test_good_trace_makes_pages(self):
        result = self.run_pages()
        self.assertEqual(0, result.returncode, result.stderr)
        self.assertEqual({"index.html", "tour.css", "tour.js", f"{FIXTURE_NAME}.html"},
                         {p.name for p in self.out.iterdir()})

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
        with self.assertRaises(pages.TourError):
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


class BrowserCase(unittest.TestCase):
    """One headless Chromium for all tests of a class, with a fresh profile; the fixture's pages built."""

    width = 1280

    @classmethod
    def setUpClass(cls):
        cls.fixture_pages = Path(tempfile.mkdtemp(prefix="tour-fixture-pages-"))
        pages.build(FIXTURE, FIXTURE / "programs.txt", FIXTURE, cls.fixture_pages)
        chromium, driver = find_chromium()
        cls.profile = tempfile.mkdtemp(prefix="tour-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = chromium
        for arg in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                    "--disable-background-networking", "--disable-component-update", "--disable-sync",
                    f"--user-data-dir={cls.profile}", f"--window-size={cls.width},1000"):
            options.add_argument(arg)
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            options.add_argument("--no-sandbox")  # Chromium refuses to run as root otherwise
        options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
        cls.browser = webdriver.Chrome(service=Service(executable_path=driver), options=options)
        cls.browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": cls.width, "height": 1000, "deviceScaleFactor": 1, "mobile": cls.width < 600})

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        shutil.rmtree(cls.profile, ignore_errors=True)
        shutil.rmtree(cls.fixture_pages, ignore_errors=True)

    def every_page(self):
        """(name, its trace, its page's folder): the fixture's page, then the suite's in course order."""
        yield FIXTURE_NAME, fixture_trace(), self.fixture_pages
        for _folder, name in programs():
            yield name, trace_of(name), TOUR_DIR

    def open(self, name, folder=TOUR_DIR):
        page = folder / f"{name}.html"
        self.assertTrue(page.is_file(), f"{page} is missing: build the target tour first")
        self.browser.get(page.as_uri())
        return self.browser

    def js(self, script, *args):
        return self.browser.execute_script(script, *args)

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


class PageTest(BrowserCase):
    def select(self, index):
        self.rows()[index].click()
        self.assert_selected(index)

    def test_every_page_shows_its_output_glossed_offline_and_without_errors(self):
        self.browser.get_log("browser")
        self.browser.get_log("performance")
        for folder, name in programs():
            with self.subTest(name):
                self.open(name)
                rows = self.rows()
                shown = [row.find_element(By.CSS_SELECTOR, ".ja").text for row in rows]
                self.assertEqual(output_of(folder, name), [text.replace("\u200b", "") for text in shown])
                for row, text in zip(rows, shown):
                    glosses = row.find_elements(By.CSS_SELECTOR, ".en")
                    if has_japanese(text):
                        self.assertTrue(glosses and glosses[0].text.strip(), f"no gloss shown for {text!r}")
                self.assertTrue(self.js("return !!document.querySelector('.ln#L1 .lc')"))
                resources = self.js("return performance.getEntriesByType('resource').map(e => e.name)")
                console, requested = self.browser_problems()
                self.assertEqual([], console)
                self.assertIn((TOUR_DIR / f"{name}.html").as_uri(), requested)
                self.assertIn((TOUR_DIR / "tour.js").as_uri(), requested)
                self.assertIn((TOUR_DIR / "tour.css").as_uri(), requested)
                self.assertEqual([], [u for u in requested + resources
                                      if not u.startswith(("file://", "data:"))])

    def test_index_lists_programs_in_course_order_with_topics_and_descriptions(self):
        descriptions, topics = pages.read_readme(SOURCE_DIR)
        browser = self.open("index")
        sections = browser.find_elements(By.CSS_SELECTOR, "section.topic")
        seen = []
        for section in sections:
            heading = section.find_element(By.TAG_NAME, "h2").text
            for item in section.find_elements(By.TAG_NAME, "li"):
                link = item.find_element(By.TAG_NAME, "a")
                name = link.text
                seen.append((FOLDER.get(name), name))
                self.assertEqual(f"{name}.html", link.get_attribute("href").rsplit("/", 1)[-1])
                self.assertIn(topics[FOLDER[name]], heading)
                self.assertIn(descriptions[name].replace("`", ""), item.text)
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
                                self.assertIn(objects[frame["object"]]["name"], said)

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

    def test_lifetime_bars_begin_and_end_at_their_events(self):
        for name, trace, folder in self.every_page():
            with self.subTest(name):
                self.open(name, folder)
                lanes = self.lanes()
                self.assertEqual(len(trace["objects"]), len(lanes))
                for o, obj in enumerate(trace["objects"]):
                    bar, marks, classes = lanes[o]["bar"], lanes[o]["marks"], lanes[o]["classes"]
                    self.assertEqual(list(range(bar[0], bar[-1] + 1)), bar, f"{obj['name']}'s bar has a gap")
                    self.assertEqual(bar[0], marks[str(obj["constructed"])]["row"], obj["name"])
                    end = obj["destroyed"]
                    if end is None:
                        self.assertIn("open", classes[str(bar[-1])])
                        continue
                    self.assertEqual(bar[-1], marks[str(end)]["row"], obj["name"])
                    self.assertIn("last", classes[str(bar[-1])])
                    if trace["events"][end]["trivial"]:
                        # An end where no code runs is an end all the same, drawn as one.
                        self.assertIn("trivial", marks[str(end)]["classes"])
                        self.assertIn("trivial-end", classes[str(bar[-1])])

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
                lanes = self.lanes()
                life = {o: (lanes[o]["bar"][0], lanes[o]["bar"][-1]) for o in (find(inner), find(outer))}
                (first, last), (outer_first, outer_last) = life[find(inner)], life[find(outer)]
                self.assertLess(outer_first, first)
                self.assertGreater(outer_last, last)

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
        self.assertEqual({}, self.highlighted())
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
        self.assertIn("when the call of", self.explanation())
        self.assertTrue(self.browser.save_screenshot(str(TOUR_DIR / "test-pass_by_value.png")))
        self.open(FIXTURE_NAME, self.fixture_pages)
        self.select(0)
        self.assertTrue(self.browser.save_screenshot(str(TOUR_DIR / "test-fixture.png")))


class NarrowPageTest(BrowserCase):
    """On a phone-sized screen nothing sticks out sideways; the source scrolls in its own box."""

    width = 400

    def test_no_page_is_wider_than_the_screen(self):
        pages_shown = [("index", TOUR_DIR)] + [(name, folder) for name, _t, folder in self.every_page()]
        for name, folder in pages_shown:
            with self.subTest(name):
                self.open(name, folder)
                if name != "index":
                    self.rows()[0].click()   # the explanation of a line takes room too
                # A mobile viewport widens to fit content that sticks out, so compare with 400.
                widths = self.js("""return [window.innerWidth, document.documentElement.scrollWidth,
                    Math.max(...Array.from(document.querySelectorAll('#output li, .legend, #explain')).map(
                      e => e.getBoundingClientRect().right), 0)]""")
                self.assertEqual([400, 400], widths[:2])
                self.assertLessEqual(widths[2], 400)
                if name == "shape_array":
                    self.assertTrue(self.browser.save_screenshot(str(TOUR_DIR / "test-shape_array-narrow.png")))


if __name__ == "__main__":
    unittest.main(verbosity=2)
