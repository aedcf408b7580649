#!/usr/bin/python3
"""The comparison pages: two lessons side by side, opened from file:// in a headless Chromium.

Environment as for test_pages.py (set by CTest). What a page must show is
looked up in the traces and the sources, never written in as line numbers.
"""

import json
import subprocess
import sys
import tempfile
import shutil
import unittest
from pathlib import Path

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent))

from pages import command, compare, inputs  # noqa: E402  (the tour's modules lie beside the tests' folder)
from pages import explain  # noqa: E402
from test_pages import AXE, PYTHON, axe_violations, PROGRAM_LIST, SOURCE_DIR, TOUR_DIR, BrowserCase, expected_highlights, trace_of  # noqa: E402

PAIRS = inputs.PAIRS
EN = explain.WORDS["en"]


def listed_pairs():
    names = {name for _folder, name in inputs.read_program_list(PROGRAM_LIST)}
    return inputs.read_pairs(PAIRS, names)


def programs_by_name():
    return {program.name: program for program in inputs.read_programs(SOURCE_DIR, PROGRAM_LIST, TOUR_DIR)}


def plain(markup):
    return explain.plain(markup)


def assert_linked(test, folder, pairs):
    """Each pair's page is linked from the index and from both its programs' pages."""
    index = (folder / "index.html").read_text(encoding="utf-8")
    for a, b in pairs:
        href = f'href="{compare.file_name(a, b)}"'
        test.assertIn(href, index)
        for name in (a, b):
            test.assertIn(href, (folder / f"{name}.html").read_text(encoding="utf-8"), name)


class SummaryTest(unittest.TestCase):
    """The summaries count what the traces hold, for every listed pair."""

    def test_counts_and_lines_of_every_pair_match_the_traces(self):
        programs = programs_by_name()
        for a, b in listed_pairs():
            with self.subTest(pair=f"{a}-vs-{b}"):
                comparison = compare.Comparison(programs[a], programs[b]).told(EN)
                events, output, _source, _memory = (plain(" ".join(group)) for group in comparison.summary())
                counts = {}
                for name in (a, b):
                    counts[name] = dict.fromkeys(compare.KINDS, 0)
                    for event in trace_of(name)["events"]:
                        kind = event["kind"]
                        if event["move"]:
                            kind = {"copy_constructor": "move_constructor", "assignment": "move_assignment"}[kind]
                        counts[name][kind] += 1
                for kind in compare.KINDS:
                    na, nb = counts[a][kind], counts[b][kind]
                    one, many = EN["compare"]["noun"][kind]
                    if na != nb:
                        phrase = (one if abs(nb - na) == 1 else many).format(n=abs(nb - na))
                        self.assertIn(f"{phrase} {'more' if nb > na else 'fewer'}", events)
                    elif na:
                        self.assertIn((one if na == 1 else many).format(n=na), events)
                    else:
                        self.assertNotIn(many.format(n="").strip(), events)
                lines = {name: [line["text"] for line in trace_of(name)["lines"]] for name in (a, b)}
                if lines[a] == lines[b]:
                    self.assertIn(f"same {len(lines[a])} lines", output)
                else:
                    self.assertIn(f"{a} writes {len(lines[a])} line", output)
                    self.assertIn(f", {b} {len(lines[b])} line", output)

    def test_how_an_event_ran_is_said_as_its_program_page_says_it(self):
        # Of every pair's events that run differently: the function the summary says an event ran by (and
        # whether code runs there) is worded as the program page's sentence of that event words it.
        programs = programs_by_name()
        seen = set()
        for a, b in listed_pairs():
            comparison = compare.Comparison(programs[a], programs[b]).told(EN)
            for row in (row for row in comparison.aligned.event_rows if row.status == "changed"):
                for side, e in (("a", row.a), ("b", row.b)):
                    explainer = comparison.explain[side]
                    if not explainer.names_function(e):
                        continue
                    how = plain(comparison.how(side, e)).split(": ")[0].split(", which releases")[0]
                    seen.add("where no code runs" in how)
                    with self.subTest(pair=f"{a}-vs-{b}", side=side, event=e):
                        self.assertIn(how, plain(explainer.event(e)))
        self.assertEqual(seen, {True, False})

    def test_an_object_one_run_lacks_has_its_own_beginning_and_end(self):
        # Of every pair: an object whose construction only one run has is not matched by its destruction
        # either, and the other way round (employee_constructors' extra tanaka is begun and ended as tanaka).
        programs = programs_by_name()
        for a, b in listed_pairs():
            comparison = compare.Comparison(programs[a], programs[b]).told(EN)
            for side in ("a", "b"):
                trace = comparison.program(side).trace
                only = {getattr(row, side) for row in comparison.aligned.event_rows if row.status == side}
                for obj in trace["objects"]:
                    with self.subTest(pair=f"{a}-vs-{b}", object=obj["name"], side=side):
                        ends = [e for e in (obj["constructed"], obj["destroyed"]) if e is not None]
                        self.assertIn([e in only for e in ends], ([True] * len(ends), [False] * len(ends)))

    def test_an_event_only_one_run_has_names_its_object_as_what_it_is(self):
        # Of every pair and both languages: a base part's event is the event of that part, its object not
        # named a second time; any other object's says that it is an object of a class (a run may begin an
        # int before main too). (part or whole, words that must be said, words never said)
        cases = {
            "en": {"base": ("the {act} of the {cls} part of {whole}", "({role})"),
                   "whole": ("the {act} of {name} ({role}, an object of class {cls})", None)},
            "ja": {"base": ("{whole} の基本クラス部分（{cls}）の{act}", "（{role}）"),
                   "whole": ("{name}（{role}、クラス {cls} のオブジェクト）の{act}", None)},
        }
        programs = programs_by_name()
        seen = set()
        for a, b in listed_pairs():
            for lang, words in cases.items():
                comparison = compare.Comparison(programs[a], programs[b]).told(explain.WORDS[lang])
                said = plain(" ".join(comparison.summary()[0]))
                for side in ("a", "b"):
                    explainer = comparison.explain[side]
                    only = [getattr(row, side) for row in comparison.aligned.event_rows if row.status == side]
                    for e in only[:compare.LISTED]:
                        event = explainer.events[e]
                        obj = explainer.objects[event["object"]]
                        kind = "base" if obj["role"]["kind"] == "base" else "whole"
                        seen.add(kind)
                        values = {"act": explain.WORDS[lang]["act_noun"][explainer.act_key(event)],
                                  "cls": obj["class"], "name": explainer.object_name(event["object"]),
                                  "role": plain(explainer.role(event["object"])),
                                  "whole": obj["role"].get("whole") if obj["role"].get("owner") is None
                                  else explainer.object_name(obj["role"]["owner"])}
                        must, never = words[kind]
                        with self.subTest(pair=f"{a}-vs-{b}", lang=lang, event=e):
                            self.assertIn(must.format(**values), said)
                            if never:
                                self.assertNotIn(never.format(**values), said)
        self.assertEqual(seen, {"base", "whole"})

    def test_pass_by_reference_against_pass_by_value(self):
        programs = programs_by_name()
        comparison = compare.Comparison(programs["pass_by_value"], programs["pass_by_reference"]).told(EN)
        events, output, _source, _memory = (plain(" ".join(group)) for group in comparison.summary())
        self.assertIn("pass_by_reference makes 1 copy fewer and 1 destruction fewer than pass_by_value", events)
        # The parameter's destructor writes a line that only pass_by_value has.
        value = trace_of("pass_by_value")
        parameter = next(o for o, obj in enumerate(value["objects"]) if obj["role"]["kind"] == "parameter")
        line = next(i for i, line in enumerate(value["lines"])
                    if any(p["event"] == value["objects"][parameter]["destroyed"] for p in line["pieces"]))
        self.assertIn(f"Only pass_by_value writes line {line + 1} ({value['lines'][line]['text']})", output)
        # tanaka's destructor is one function in both, but it releases the block only in pass_by_reference
        self.assertIn("In pass_by_reference, the destruction of tanaka is by Jugyoin::~Jugyoin(), which releases one "
                      "heap block; in pass_by_value, that of tanaka is by Jugyoin::~Jugyoin(), which releases no heap "
                      "block", events)

    def test_lines_pair_as_their_writers_do(self):
        # base_derived_order's obj is the partner of base_derived_args' obj1 (made first, ended last):
        # its lines pair with obj1's, as its events do
        programs = programs_by_name()
        a, b = "base_derived_order", "base_derived_args"
        comparison = compare.Comparison(programs[a], programs[b])
        traces = {"a": trace_of(a), "b": trace_of(b)}

        def writers(side, index, what):
            item = traces[side][what][index]
            objects = [p["object"] for p in item["pieces"]] if what == "lines" else [item["object"]]
            return {traces[side]["objects"][o]["name"] for o in objects if o is not None}
        for rows, what in ((comparison.output_rows, "lines"), (comparison.event_rows, "events")):
            paired = {(frozenset(writers("a", r.a, what)), frozenset(writers("b", r.b, what)))
                      for r in rows if r.a is not None and r.b is not None and writers("a", r.a, what)}
            self.assertEqual({(frozenset({"obj"}), frozenset({"obj1"}))}, paired, what)

    def test_memory_that_one_run_shows_and_the_other_never_does(self):
        programs = programs_by_name()
        cases = (
            # pair, sentence expected, sentence not expected
            (("pass_by_value", "copy_constructor"),
             ("In pass_by_value, j.name and tanaka.name point into one heap block",
              "In pass_by_value, tanaka.name points to a released block"), "In copy_constructor"),
            (("record_assignment", "shared_name_assignment"),
             ("In shared_name_assignment, first.name and second.name point into one heap block",), "In record_assignment"),
            (("shared_name_assignment", "assignment_operator"),
             ("In shared_name_assignment, first.name and second.name point into one heap block",), "In assignment_operator"),
        )
        for (a, b), expected, absent in cases:
            with self.subTest(pair=f"{a}-vs-{b}"):
                memory = plain(" ".join(compare.Comparison(programs[a], programs[b]).told(EN).summary()[3]))
                for sentence in expected:
                    self.assertIn(sentence, memory)
                self.assertNotIn(absent, memory)

    def test_alignment_takes_the_right_one_of_repeated_lines(self):
        # Of two equal lines, the later one is the partner: 5 lines match, not 4.
        a = ["x", "dtor", "leave", "name", "dtor"]
        b = ["x", "leave", "name: tanaka", "dtor"]
        rows = compare.align(a, b)
        self.assertEqual([(0, 0, "same"), (1, None, "a"), (2, 1, "same"), (3, 2, "changed"), (4, 3, "same")],
                         [tuple(row) for row in rows])
        # Lines not alike at all are not paired as one changed line.
        self.assertEqual({"a", "b"}, {row.status for row in compare.align(["abc"], ["xyz"])})
        self.assertEqual(["ab"], [row.status for row in compare.align(["abc"], ["xyz"], source=True)])

    def test_bad_pairs_are_refused_naming_the_line(self):
        cases = [("pass_by_value | nowhere", "nowhere"), ("pass_by_value", "expected"),
                 ("pass_by_value | pass_by_value", "itself"),
                 ("pass_by_value | copy_constructor\ncopy_constructor | pass_by_value", ":3:")]
        names = {"pass_by_value", "copy_constructor"}
        with tempfile.TemporaryDirectory() as work:
            path = Path(work) / "pairs.txt"
            for text, words in cases:
                with self.subTest(text):
                    path.write_text("# a comment\n" + text + "\n", encoding="utf-8")
                    with self.assertRaises(inputs.TourError) as caught:
                        inputs.read_pairs(path, names)
                    self.assertIn(words, str(caught.exception))


class ComparePageTest(BrowserCase):
    """The pages of the pairs, their links, and what selecting a row shows."""

    @classmethod
    def setUpClass(cls):
        # The browser of the page tests, without the pages of their fixture, which these tests do not open.
        build, command.build = command.build, lambda *args: None
        try:
            super().setUpClass()
        finally:
            command.build = build

    def open_pair(self, a, b, folder=TOUR_DIR):
        page = folder / compare.file_name(a, b)
        self.assertTrue(page.is_file(), f"{page} is missing: build the target tour first")
        self.forget_presenter_view()
        self.browser.get(page.as_uri() + "?lang=en")   # the language a page chose last is remembered

    def rows(self, which):
        """[(status, a side's text, b side's text)] of the output ("lines") or event ("events") rows."""
        return self.js("""
            return Array.from(document.querySelectorAll('#' + arguments[0] + ' > li.pair')).map(function (row) {
              return [row.dataset.status, row.querySelector('.side.a').innerText,
                      row.querySelector('.side.b').innerText]; });""", which)

    def lit(self):
        """{"a": {line: level}, "b": ...} of the lit lines in the two sources."""
        return self.js("""
            var out = {a: {}, b: {}};
            document.querySelectorAll('#src .hl0, #src .hl1, #src .hl2').forEach(function (e) {
              out[e.id[0]][e.id.slice(2)] = Number(/hl(\\d)/.exec(e.className)[1]); });
            return out;""")

    def test_the_two_memories_side_by_side(self):
        # The parameter's name: one block shared with tanaka by the member-wise copy, a block of its own
        # from the copy constructor; and the clicker moves from the first row from the moment the page opens.
        a, b = "pass_by_value", "copy_constructor"
        self.open_pair(a, b)
        body = self.browser.find_element(By.TAG_NAME, "body")
        body.send_keys(Keys.PAGE_DOWN)
        self.assertEqual("#r0", self.js("return location.hash;"))
        # the first row that sets a line of both runs side by side, a's the employee's number
        numbers = self.js("""return Array.from(document.querySelectorAll('#lines > li.pair')).map(function (row) {
            return ['a', 'b'].map(function (s) { var no = row.querySelector('.side.' + s + ' .no');
                                                 return no && no.textContent ? Number(no.textContent) : null; }); });""")
        row = next(k for k, (x, y) in enumerate(numbers) if x is not None and y is not None
                   and trace_of(a)["lines"][x - 1]["text"].startswith("社員番号"))
        self.js("document.getElementById('memories').open = true;")
        self.js("document.querySelectorAll('#lines > li.pair')[arguments[0]].click()", row)
        arrows = self.js("""
            var out = {};
            ['a', 'b'].forEach(function (side) {
              out[side] = Array.from(document.querySelectorAll('#memory-' + side + ' path.mem-arrow')).map(function (p) {
                return [document.getElementById(p.dataset.from).dataset.name, p.dataset.to]; }); });
            return out;""")
        blocks = {side: {name: to for name, to in arrows[side] if name.endswith(".name")} for side in ("a", "b")}
        self.assertEqual({"j.name", "tanaka.name"}, set(blocks["a"]))
        self.assertEqual(1, len(set(blocks["a"].values())), blocks["a"])
        self.assertEqual(2, len(set(blocks["b"].values())), blocks["b"])
        self.assertTrue(all(to.startswith("a-mem-block-") for to in blocks["a"].values()))

    def test_every_pair_has_its_page_linked_from_the_index_and_both_programs(self):
        pairs = listed_pairs()
        self.assertTrue(pairs)
        assert_linked(self, TOUR_DIR, pairs)
        self.open("index")
        items = self.browser.find_elements(By.CSS_SELECTOR, "section.comparisons li")
        self.assertEqual(len(pairs), len(items))
        for (a, b), item in zip(pairs, items):
            links = [link.get_attribute("href").rsplit("/", 1)[-1] for link in item.find_elements(By.TAG_NAME, "a")]
            self.assertEqual([compare.file_name(a, b), f"{a}.html", f"{b}.html"], links)
        self.browser.get_log("browser")
        for a, b in pairs:
            with self.subTest(pair=f"{a}-vs-{b}"):
                self.open_pair(a, b)
                # Every line and every event of each run is on its side of one row.
                for which, field in (("lines", "lines"), ("events", "events")):
                    statuses = [status for status, _x, _y in self.rows(which)]
                    for side, name in (("a", a), ("b", b)):
                        self.assertEqual(len(trace_of(name)[field]),
                                         sum(status in ("same", "changed", side) for status in statuses), (name, which))
                console = [e["message"] for e in self.browser.get_log("browser") if e["level"] not in ("INFO", "DEBUG")]
                self.assertEqual([], console)

    def test_the_ampersand_and_the_parameters_copy_and_end(self):
        a, b = "pass_by_value", "pass_by_reference"
        self.open_pair(a, b)
        # The one line of the source that differs by a character: Show's parameter.
        changed = self.js("""
            return Array.from(document.querySelectorAll('#src tr.changed')).map(function (row) {
              return [row.querySelector('td.lc.a').innerText,
                      Array.from(row.querySelectorAll('td.lc.a mark')).map(m => m.innerText),
                      Array.from(row.querySelectorAll('td.lc.b mark')).map(m => m.innerText)]; });""")
        show = [(line, old, new) for line, old, new in changed if "Show(Jugyoin" in line]
        self.assertEqual([([], ["&"])], [(old, new) for _line, old, new in show])
        # The copy constructor call and the destruction of the parameter j: only in pass_by_value.
        value = trace_of(a)
        parameter = next(o for o, obj in enumerate(value["objects"]) if obj["role"]["kind"] == "parameter")
        name = value["objects"][parameter]["name"]
        only = [(text, other) for status, text, other in self.rows("events") if status == "a"]
        self.assertEqual(2, len(only), only)
        copy, end = only
        self.assertIn(f"{name}, parameter of Show(Jugyoin), copied from tanaka", copy[0])
        self.assertIn("Jugyoin::Jugyoin(const Jugyoin&)", copy[0])
        self.assertIn(f"{name}, parameter of Show(Jugyoin), destroyed", end[0])
        for _text, other in only:
            self.assertIn(f"no such event in {b}", other)

    def test_operator_written_only_in_assignment_operator(self):
        a, b = "shared_name_assignment", "assignment_operator"
        self.open_pair(a, b)
        operator = "Jugyoin::operator=(const Jugyoin&)"
        written = next(f for f in trace_of(b)["functions"] if f["signature"] == operator)
        self.assertFalse(written["implicit"])
        self.assertTrue(all(f["implicit"] for f in trace_of(a)["functions"] if f["signature"] == operator))
        # In the source, the lines of the written operator= are only on assignment_operator's side.
        rows = self.js("""
            return Array.from(document.querySelectorAll('#src tbody tr')).map(function (row) {
              var b = row.querySelector('td.lc.b');
              return [row.className, b ? b.id : '', b ? b.innerText : '']; });""")
        definition = next(row for row in rows if row[1] == f"bL{written['line']}")
        self.assertIn(definition[0], ("b", "ab"))
        self.assertIn("operator=", definition[2])
        # In the run, the assignment is the same event run by a different function.
        assignments = [(status, x, y) for status, x, y in self.rows("events") if "assigned" in x + y]
        self.assertEqual(1, len(assignments))
        status, x, y = assignments[0]
        self.assertEqual("changed", status)
        # A trivial assignment names the operator the compiler generated, and that no function is called.
        self.assertIn(f"with the compiler-generated {operator}, which is trivial", x)
        self.assertIn("no function is called", x)
        self.assertIn(f"by {operator}", y)
        self.assertNotIn("compiler-generated", y)
        self.assertIn(f"In {b}, the assignment of someone is by {operator}; in {a}, that of second is with the "
                      f"compiler-generated {operator}, which is trivial: no function is called",
                      self.browser.find_element(By.ID, "summary").text)

    def test_selecting_a_row_lights_both_sources_and_its_partner(self):
        a, b = "pass_by_value", "pass_by_reference"
        self.open_pair(a, b)
        traces = {"a": trace_of(a), "b": trace_of(b)}
        # Each row as the page shows it: its status, and the output line of each side (by its number), if any.
        aligned = [dict(status=status, **{s: None if n is None else int(n) - 1 for s, n in zip("ab", numbers)})
                   for status, *numbers in self.js("""
            return Array.from(document.querySelectorAll('#lines > li.pair')).map(function (row) {
              return [row.dataset.status].concat(['a', 'b'].map(function (s) {
                var no = row.querySelector('.side.' + s + ' .no'); return no && no.textContent ? no.textContent : null; })); });""")]
        for s in ("a", "b"):   # every line of each run once, in the order written
            self.assertEqual(list(range(len(traces[s]["lines"]))), [row[s] for row in aligned if row[s] is not None])
        for row in aligned:    # a line of one run alone, lines of both set side by side, or the same text in both
            self.assertEqual({"a": (True, False), "b": (False, True)}.get(row["status"], (True, True)),
                             (row["a"] is not None, row["b"] is not None), row)
            if row["status"] == "same":
                self.assertEqual(*(traces[s]["lines"][row[s]]["text"] for s in ("a", "b")))
        rows = self.browser.find_elements(By.CSS_SELECTOR, "#lines > li.pair")
        for k, row in enumerate(aligned):
            with self.subTest(row=k, status=row["status"]):
                # A click on the b side (or the a side, where b has none) selects the row: both lines.
                side = "b" if row["b"] is not None else "a"
                rows[k].find_element(By.CSS_SELECTOR, f".side.{side}").click()
                self.assertEqual("true", rows[k].get_attribute("aria-selected"))
                self.assertEqual(1, len(self.browser.find_elements(By.CSS_SELECTOR, 'li.pair[aria-selected="true"]')))
                want = {s: {} if row[s] is None else expected_highlights(traces[s]["lines"][row[s]]) for s in ("a", "b")}
                self.assertEqual(want, self.lit())
                said = self.browser.find_element(By.ID, "explain").text
                for s, name in (("a", a), ("b", b)):
                    i = row[s]
                    self.assertIn(f"{name}, line {i + 1}:" if i is not None else f"no such line in {name}", said)
        # The keyboard moves on within the list.
        rows[0].click()
        self.browser.switch_to.active_element.send_keys("\ue015")   # arrow down
        self.assertEqual("true", rows[1].get_attribute("aria-selected"))

    def test_japanese_and_the_presenter_view(self):
        # The query parameters of the program pages; the words of explain.py's Japanese table.
        ja = explain.WORDS["ja"]["compare"]
        self.browser.get((TOUR_DIR / compare.file_name("pass_by_value", "pass_by_reference")).as_uri()
                         + "?lang=ja&view=present")
        self.assertEqual(["ja", True], self.js(
            "return [document.documentElement.lang, document.body.classList.contains('present')]"))
        summary = self.browser.find_element(By.ID, "summary").text
        fewer = ja["fewer"].format(count=ja["noun"]["copy_constructor"][0].format(n=1))
        self.assertIn(fewer, summary)
        self.assertNotIn("1 copy fewer", summary)
        self.browser.find_element(By.CSS_SELECTOR, '#lines li.pair[data-status="a"]').click()
        self.assertIn(ja["no_line"].format(name="pass_by_reference"), self.browser.find_element(By.ID, "explain").text)
        # The switch, and F, change them on the page.
        self.browser.find_element(By.CSS_SELECTOR, '[data-set-lang="en"]').click()
        self.browser.switch_to.active_element.send_keys("f")
        self.assertEqual(["en", False], self.js(
            "return [document.documentElement.lang, document.body.classList.contains('present')]"))
        self.assertIn("1 copy fewer", self.browser.find_element(By.ID, "summary").text)
        self.assertIn("no such line in pass_by_reference", self.browser.find_element(By.ID, "explain").text)

    def test_presenter_keeps_the_row_and_both_lit_lines_in_view(self):
        # On a projector, row by row: the selected row on the screen, and each side's strong line in the
        # sources' visible part or in the strip of lit lines under them (itself on the screen).
        self.browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                     {"width": 1920, "height": 1080, "deviceScaleFactor": 1, "mobile": False})
        try:
            for a, b in (("shared_name_assignment", "assignment_operator"), ("pass_by_value", "copy_constructor")):
                self.open_pair(a, b)
                self.browser.get(self.browser.current_url.split("?")[0] + "?lang=en&view=present")
                seen = self.js("""
                    var H = innerHeight, box = document.getElementById('src'), strip = document.getElementById('cmp-lit');
                    function onScreen(e) { var r = e.getBoundingClientRect(); return r.top >= -1 && r.bottom <= H + 1; }
                    function inBox(e) {
                      var r = e.getBoundingClientRect(), b = box.getBoundingClientRect(), head = box.querySelector('thead').offsetHeight;
                      return r.top >= Math.max(b.top + head, 0) - 1 && r.bottom <= Math.min(b.bottom, H) + 1; }
                    return Array.from(document.querySelectorAll('ol.pairs > li.pair')).map(function (row) {
                      row.click();
                      var listed = Array.from(strip.querySelectorAll('a')).map(function (a) { return a.getAttribute('href'); });
                      var stripShown = !strip.hidden && onScreen(strip);
                      return [row.id, onScreen(row), Array.from(box.querySelectorAll('td.hl0')).filter(function (cell) {
                        return !inBox(cell) && !(stripShown && listed.indexOf('#' + cell.id) >= 0); }).map(function (c) { return c.id; })];
                    });""")
                for row, on_screen, unseen in seen:
                    with self.subTest(f"{a}-vs-{b}", row=row):
                        self.assertTrue(on_screen, "the selected row is off the screen")
                        self.assertEqual([], unseen)
        finally:
            self.browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                "width": self.width, "height": self.height, "deviceScaleFactor": 1, "mobile": False})

    # The pairs whose pages are also checked in the other language, view and scheme, as the page tests
    # check a few programs' pages: every comparison page is made by one template and one style sheet.
    EVERY_STATE = (("pass_by_value", "pass_by_reference"), ("shape_array", "shape_array_abstract"),
                   ("global_object_lifetime", "static_local"))

    def test_no_accessibility_violations_in_either_language_or_view(self):
        # axe-core (as for the page tests: npm ci --prefix tour), with a row selected: its rules of colour
        # contrast and ARIA on every pair's page in English; its every rule on a few, also in Japanese in the
        # presenter view and in the dark scheme.
        self.assertTrue(AXE.is_file(), f"{AXE} is missing: run npm ci --prefix tour")
        self.browser.set_script_timeout(60)
        self.addCleanup(self.browser.execute_cdp_cmd, "Emulation.setEmulatedMedia", {"features": []})
        states = [("?lang=en", "light"), ("?lang=ja&view=present", "light"), ("?lang=en", "dark")]
        pairs = listed_pairs()
        self.assertTrue(set(self.EVERY_STATE) <= set(pairs), self.EVERY_STATE)
        for a, b in pairs:
            for query, scheme in states if (a, b) in self.EVERY_STATE else states[:1]:
                self.browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {
                    "features": [{"name": "prefers-color-scheme", "value": scheme}]})
                with self.subTest(pair=f"{a}-vs-{b}", query=query, scheme=scheme):
                    self.forget_presenter_view()
                    self.browser.get((TOUR_DIR / compare.file_name(a, b)).as_uri() + query)
                    changed = self.browser.find_elements(By.CSS_SELECTOR, 'li.pair:not([data-status="same"])')
                    (changed or self.browser.find_elements(By.CSS_SELECTOR, "li.pair"))[0].click()
                    self.assertEqual([], axe_violations(self.browser, (a, b) in self.EVERY_STATE))

    def test_screenshots(self):
        # Pictures for whoever reads the test run (not compared): the parameter's destructor line selected.
        for a, b, text in (("pass_by_value", "pass_by_reference", "デストラクタ"),
                           ("record_assignment", "shared_name_assignment", "氏名")):
            self.open_pair(a, b)
            rows = self.browser.find_elements(By.CSS_SELECTOR, "#lines > li.pair")
            pick = next(row for row in rows if row.get_attribute("data-status") != "same" and text in row.text)
            pick.click()
            self.assertTrue(self.browser.save_screenshot(str(TOUR_DIR / f"test-compare-{a}-vs-{b}.png")))


class PairAddedTest(unittest.TestCase):
    """A pair added to the pairs file gets its page and links, with nothing else changed."""

    def test_an_extra_pair_makes_its_page(self):
        extra = ("dtor_trace", "new_delete_trace")
        with tempfile.TemporaryDirectory(prefix="tour-compare-") as work:
            work = Path(work)
            pairs = work / "pairs.txt"
            pairs.write_text(PAIRS.read_text(encoding="utf-8") + f"{extra[0]} | {extra[1]}\n", encoding="utf-8")
            out = work / "pages"
            result = subprocess.run([PYTHON, "-B", str(HERE.parent / "pages"), "--root", str(SOURCE_DIR),
                                     "--programs", str(PROGRAM_LIST), "--traces", str(TOUR_DIR), "--out", str(out),
                                     "--pairs", str(pairs)], capture_output=True, text=True, timeout=300)
            self.assertEqual(0, result.returncode, result.stderr)
            self.assertTrue((out / compare.file_name(*extra)).is_file())
            assert_linked(self, out, listed_pairs() + [extra])
            page = (out / compare.file_name(*extra)).read_text(encoding="utf-8")
            data = json.loads(page.split('<script type="application/json" id="compare-data">')[1].split("</script>")[0])
            self.assertEqual(list(extra), [data["a"], data["b"]])
            shutil.rmtree(out)


if __name__ == "__main__":
    unittest.main(verbosity=2)
