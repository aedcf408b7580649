#!/usr/bin/python3
"""The tour's pages, opened from file:// in a headless Chromium.

Environment (set by CTest): SUITE_SOURCE_DIR (the suite's sources),
SUITE_TOUR_DIR (the traces and the generated pages), SUITE_PROGRAM_LIST
(suite_programs.txt), SUITE_TOUR_PYTHON (the interpreter that runs site.py).
SUITE_CHROMIUM and SUITE_CHROMEDRIVER name the browser and its driver if they
are not on PATH as chromium and chromedriver.

Facts are looked up in the real traces and sources, never written in as line
numbers, so the tests follow the programs as they change.
"""

import importlib.util
import json
import os
import re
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


def env_path(name):
    value = os.environ.get(name)
    if not value:
        raise RuntimeError(f"{name} is not set (run these tests through ctest)")
    return Path(value)


SOURCE_DIR = env_path("SUITE_SOURCE_DIR")
TOUR_DIR = env_path("SUITE_TOUR_DIR")
PROGRAM_LIST = env_path("SUITE_PROGRAM_LIST")
PYTHON = os.environ.get("SUITE_TOUR_PYTHON", sys.executable)


def load_site():
    module_spec = importlib.util.spec_from_file_location("tour_site", TOUR / "site.py")
    module = importlib.util.module_from_spec(module_spec)
    module_spec.loader.exec_module(module)
    return module


site = load_site()


def programs():
    """(folder, name) in course order, as the build lists them."""
    rows = PROGRAM_LIST.read_text(encoding="utf-8").splitlines()
    return [tuple(row.split("\t", 1)[0].split("/", 1)) for row in rows if row.strip()]


FOLDER = {name: folder for folder, name in programs()}


def trace_of(name):
    return json.loads((TOUR_DIR / f"{name}.trace.json").read_text(encoding="utf-8"))


def source_of(name):
    return (SOURCE_DIR / FOLDER[name] / f"{name}.cpp").read_text(encoding="utf-8").split("\n")


def output_of(folder, name):
    text = (SOURCE_DIR / folder / f"{name}.output").read_text(encoding="utf-8")
    return text.split("\n")[:-1] if text.endswith("\n") else text.split("\n")


def line_number(source, pattern, after=0):
    """1-based number of the first source line after `after` that matches the regex."""
    for n in range(after + 1, len(source) + 1):
        if re.search(pattern, source[n - 1]):
            return n
    raise AssertionError(f"no source line matches {pattern!r}")


class GlossaryTest(unittest.TestCase):
    """Every Japanese text that a program prints has an English gloss."""

    glossary = site.Glossary()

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


class SiteCommandTest(unittest.TestCase):
    """site.py writes pages from good traces and refuses bad or missing ones."""

    NAMES = ("dtor_trace", "pass_by_value")

    def setUp(self):
        self.work = Path(tempfile.mkdtemp(prefix="tour-site-"))
        self.addCleanup(shutil.rmtree, self.work)
        self.traces = self.work / "traces"
        self.traces.mkdir()
        rows = [row for row in PROGRAM_LIST.read_text(encoding="utf-8").splitlines()
                if row.split("\t", 1)[0].split("/")[-1] in self.NAMES]
        self.assertEqual(len(self.NAMES), len(rows))
        self.program_list = self.work / "programs.txt"
        self.program_list.write_text("\n".join(rows) + "\n", encoding="utf-8")
        for name in self.NAMES:
            shutil.copy(TOUR_DIR / f"{name}.trace.json", self.traces)
        self.out = self.work / "site"

    def run_site(self):
        return subprocess.run(
            [PYTHON, str(TOUR / "site.py"), "--root", str(SOURCE_DIR), "--programs", str(self.program_list),
             "--traces", str(self.traces), "--out", str(self.out)],
            capture_output=True, text=True, timeout=120)

    def test_good_traces_make_pages(self):
        result = self.run_site()
        self.assertEqual(0, result.returncode, result.stderr)
        self.assertEqual({"index.html", "tour.css", "tour.js", "dtor_trace.html", "pass_by_value.html"},
                         {p.name for p in self.out.iterdir()})

    def test_bad_traces_fail_naming_the_program_and_write_nothing(self):
        def drop_calls(t):
            del t["lines"][0]["calls"]

        def call_line_beyond_source(t):
            t["lines"][0]["calls"][0]["line"] = 10_000

        def event_index_out_of_range(t):
            t["lines"][0]["event"] = len(t["events"])

        def unknown_kind(t):
            t["events"][0]["kind"] = "move_constructor"

        def text_differs_from_output(t):
            t["lines"][-1]["text"] += "！"

        def line_lost(t):
            t["lines"].pop()

        # (case, what to write instead of the good trace: None deletes it, a str is written
        # as it is, a function changes the parsed trace; words the message must contain)
        cases = [("missing", None, "missing"), ("not JSON", "{", "not valid JSON")] + [
            (f.__name__, f, "") for f in (drop_calls, call_line_beyond_source, event_index_out_of_range,
                                          unknown_kind, text_differs_from_output, line_lost)]
        path = self.traces / "pass_by_value.trace.json"
        good = path.read_text(encoding="utf-8")
        for label, change, words in cases:
            with self.subTest(label):
                if change is None:
                    path.unlink()
                elif isinstance(change, str):
                    path.write_text(change, encoding="utf-8")
                else:
                    trace = json.loads(good)
                    change(trace)
                    path.write_text(json.dumps(trace, ensure_ascii=False), encoding="utf-8")
                result = self.run_site()
                self.assertNotEqual(0, result.returncode)
                self.assertIn("pass_by_value", result.stderr)
                self.assertIn(words, result.stderr)
                self.assertEqual(1, len(result.stderr.strip().splitlines()), result.stderr)
                self.assertFalse(self.out.exists(), "pages were written from a bad trace")
                path.write_text(good, encoding="utf-8")


def find_chromium():
    for setting, names in (("SUITE_CHROMIUM", ("chromium", "chromium-browser")),
                           ("SUITE_CHROMEDRIVER", ("chromedriver",))):
        value = os.environ.get(setting)
        found = value if value else next(filter(None, map(shutil.which, names)), None)
        if not found:
            raise RuntimeError(f"{names[0]} not found: install it or set {setting}")
        yield found


class BrowserCase(unittest.TestCase):
    """One headless Chromium for all tests of a class, with a fresh profile."""

    width = 1280

    @classmethod
    def setUpClass(cls):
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

    def open(self, name):
        page = TOUR_DIR / f"{name}.html"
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

    def assert_chain_highlighted(self, line):
        """The innermost call's line strongly, each caller's more faintly, nothing else."""
        calls = line["calls"]
        expected = {}
        for level, call in enumerate(calls):
            expected.setdefault(str(call["line"]), min(level, 2))
        self.assertEqual(expected, self.highlighted())
        self.assertEqual(0, expected[str(calls[0]["line"])])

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


class PageTest(BrowserCase):
    def select_text(self, name, text, after=None):
        """Index of the trace line with this text (the first after the line `after`, if given)."""
        texts = [line["text"] for line in trace_of(name)["lines"]]
        start = texts.index(after) + 1 if after is not None else 0
        return texts.index(text, start)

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
                    if site.Glossary.has_japanese(text):
                        self.assertTrue(glosses and glosses[0].text.strip(), f"no gloss shown for {text!r}")
                self.assertTrue(self.js("return !!document.querySelector('.ln#L1 .lc')"))
                resources = self.js("return performance.getEntriesByType('resource').map(e => e.name)")
                console, requested = self.browser_problems()
                self.assertEqual([], console)
                page = (TOUR_DIR / f"{name}.html").as_uri()
                self.assertIn(page, requested)
                self.assertIn((TOUR_DIR / "tour.js").as_uri(), requested)
                self.assertIn((TOUR_DIR / "tour.css").as_uri(), requested)
                self.assertEqual([], [u for u in requested + resources
                                      if not u.startswith(("file://", "data:"))])

    def test_index_lists_programs_in_course_order_with_topics_and_descriptions(self):
        readme = (SOURCE_DIR / "README.md").read_text(encoding="utf-8")
        described = dict(re.findall(r"^\| (\w+) \| \w+/ \| (.+) \|$", readme, re.M))
        topics = dict(re.findall(r"^\| (\w+)/ \| (.+) \|$", readme, re.M))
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
                self.assertIn(described[name].replace("`", ""), item.text)
        self.assertEqual(programs(), seen)
        self.assertEqual(len(dict(programs()).keys()), len(sections))

    def test_click_explains_the_line_and_highlights_its_call_chain(self):
        # (program, text of the line, text of a line before it to search from, or None)
        cases = [
            ("dtor_trace", "オブジェクト1のデストラクタが呼び出されました！", None),
            ("pass_by_value", "デストラクタが呼び出されました！", "給与：200000"),
            ("pass_by_value", "社員番号：1234", None),
        ]
        for name, text, after in cases:
            with self.subTest(name=name, text=text):
                index = self.select_text(name, text, after)
                trace = trace_of(name)
                line = trace["lines"][index]
                self.open(name)
                self.rows()[index].click()
                self.assert_selected(index)
                self.assert_chain_highlighted(line)
                said = self.explanation()
                innermost = line["calls"][0]
                self.assertIn(f"{innermost['function']} (line {innermost['line']})", said)
                if "object" in innermost:
                    self.assertIn(f"for {innermost['object']}", said)
                for caller in line["calls"][1:]:
                    self.assertIn(f"{caller['function']} (line {caller['line']}", said)

    def test_dtor_trace_destructor_of_funcs_object(self):
        name = "dtor_trace"
        source = source_of(name)
        index = self.select_text(name, "オブジェクト1のデストラクタが呼び出されました！")
        self.open(name)
        self.rows()[index - 1].click()
        self.rows()[index - 1].send_keys(Keys.ARROW_DOWN)   # by keyboard from the line before
        self.assert_selected(index)
        lit = self.highlighted()
        strong = [int(n) for n, level in lit.items() if level == 0]
        self.assertEqual(1, len(strong))
        self.assertIn("~MyClass", source[strong[0] - 1])
        func_start = line_number(source, r"^void func\(\)")
        func_end = line_number(source, r"^}", func_start)
        call = line_number(source, r"^\s+func\(\);", func_end)
        self.assertEqual({func_end: 1, call: 2}, {int(n): v for n, v in lit.items() if v})
        said = self.explanation()
        self.assertIn("MyClass::~MyClass()", said)
        self.assertIn("for obj, local of func, destroyed at the end of func "
                      f"(line {func_end})", said)

    def test_pass_by_value_parameter_copy(self):
        name = "pass_by_value"
        source = source_of(name)
        trace = trace_of(name)
        call = line_number(source, r"^\s+Show\(tanaka\);")
        index = self.select_text(name, "デストラクタが呼び出されました！", "給与：200000")
        self.open(name)
        self.rows()[0].click()
        row = self.rows()[0]
        for _ in range(index):
            row.send_keys(Keys.ARROW_DOWN)
            row = self.browser.switch_to.active_element
        self.assert_selected(index)
        said = self.explanation()
        self.assertIn("for j, parameter of Show, destroyed in main", said)
        self.assertIn(f"line {call}", said)
        self.assertIn("when Show returned", said)
        self.assertIn(str(call), self.highlighted())
        # The copy has no source of its own: a hollow marker in j's lane, in the row
        # for the compiler-generated copy constructor, at the call line.
        copies = [e for e, event in enumerate(trace["events"])
                  if event["kind"] == "copy_constructor" and event["object"] == "j"]
        self.assertEqual(1, len(copies))
        marker = self.browser.find_element(By.CSS_SELECTOR, f'.mk[data-e="{copies[0]}"]')
        self.assertIn("implicit", marker.get_attribute("class").split())
        note = marker.find_element(By.XPATH, "ancestor::li").text
        self.assertIn("compiler-generated", note)
        self.assertIn(f"line {call}", note)
        # A picture of the page for whoever reads the test run (not compared).
        self.assertTrue(self.browser.save_screenshot(str(TOUR_DIR / "test-pass_by_value.png")))

    def lanes(self):
        """Per object: the row indexes where its bar is solid, and where each event is marked."""
        return self.js("""
            var rows = Array.from(document.querySelectorAll('#output > li'));
            var lanes = [];
            rows.forEach(function (row, r) {
              row.querySelectorAll('.lanes .cell').forEach(function (cell, o) {
                lanes[o] = lanes[o] || {bar: [], marks: {}};
                if (cell.classList.contains('bar') && !cell.classList.contains('dim')) lanes[o].bar.push(r);
                cell.querySelectorAll('.mk').forEach(function (m) { lanes[o].marks[m.dataset.e] = r; });
              });
            });
            return lanes;""")

    def test_lifetime_bars_run_from_construction_to_destruction(self):
        # (program, object, the object whose life encloses it or None), objects picked
        # by their trace fields. A base or a member is made before its whole and ends
        # after it; a by-value parameter lives inside its caller's object's life.
        cases = [
            ("pass_by_value", {"name": "j"}, {"name": "tanaka"}),
            ("member_object_trace", {"name": "tanaka"}, {"name": "tanaka.phone"}),
            ("base_derived_order", {"name": "obj", "class": "NewClass"}, {"name": "obj", "class": "MyClass"}),
            ("dtor_trace", {"name": "obj", "about": "local of func"}, None),
        ]
        for name, inner, outer in cases:
            with self.subTest(name=name, object=inner, within=outer):
                trace = trace_of(name)
                objects = trace["objects"]

                def find(fields):
                    found = [o for o, obj in enumerate(objects)
                             if all(obj[key] == value for key, value in fields.items())]
                    self.assertEqual(1, len(found), f"{fields} in {name}")
                    return found[0]

                self.open(name)
                lanes = self.lanes()
                self.assertEqual(len(objects), len(lanes))

                def life(o):
                    bar = lanes[o]["bar"]
                    self.assertEqual(list(range(bar[0], bar[-1] + 1)), bar, "a bar has a gap")
                    for end, row in (("constructed", bar[0]), ("destroyed", bar[-1])):
                        self.assertEqual(row, lanes[o]["marks"][str(objects[o][end])], end)
                    return bar[0], bar[-1]

                first, last = life(find(inner))
                if outer is not None:
                    outer_first, outer_last = life(find(outer))
                    self.assertLess(outer_first, first)
                    self.assertGreater(outer_last, last)
                else:
                    # dtor_trace: func's obj is gone before main's obj is made.
                    later = life(find({"name": "obj", "about": "local of main"}))
                    self.assertLess(last, later[0])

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
            self.assert_chain_highlighted(trace["lines"][shown - 1])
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
        active = self.browser.switch_to.active_element
        active.send_keys(Keys.ARROW_UP)
        self.assert_selected(0)
        self.browser.switch_to.active_element.send_keys(Keys.END)
        self.assert_selected(count - 1)
        self.assertIn("after main returned", self.explanation())
        self.browser.switch_to.active_element.send_keys(Keys.ARROW_DOWN)
        self.assert_selected(count - 1)
        self.browser.switch_to.active_element.send_keys(Keys.HOME)
        self.browser.switch_to.active_element.send_keys(Keys.ARROW_DOWN)
        self.assert_selected(1)
        self.assert_chain_highlighted(trace["lines"][1])


class NarrowPageTest(BrowserCase):
    """On a phone-sized screen nothing sticks out sideways; the source scrolls in its own box."""

    width = 400

    def test_no_page_is_wider_than_the_screen(self):
        for _folder, name in [("", "index")] + programs():
            with self.subTest(name):
                self.open(name)
                # A mobile viewport widens to fit content that sticks out, so compare with 400.
                widths = self.js("""return [window.innerWidth, document.documentElement.scrollWidth,
                    Math.max(...Array.from(document.querySelectorAll('#output li, .legend')).map(
                      e => e.getBoundingClientRect().right), 0)]""")
                self.assertEqual([400, 400], widths[:2])
                self.assertLessEqual(widths[2], 400)
                if name == "member_object_trace":
                    self.rows()[0].click()
                    self.assertTrue(self.browser.save_screenshot(str(TOUR_DIR / "test-member_object_trace-narrow.png")))


if __name__ == "__main__":
    unittest.main(verbosity=2)
