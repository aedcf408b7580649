#!/usr/bin/python3
"""The memory panel of the tour's pages, in a headless Chromium (as test_pages.py).

What the panel must show is looked up in the traces' model of memory: the
cells and values of the moment of the selected row or step, the blocks and
where they were released; on the fixtures' pages that tour.programs writes
(SUITE_TOUR_PROGRAMS_OUT), what library objects hold and a list's boxes. The
tests leave pictures of two panels in SUITE_TOUR_DIR: test-memory-dangling.png
and test-memory-shared.png.
"""

import os
import time
import unittest
from pathlib import Path

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from test_pages import TOUR_DIR, BrowserCase, event_of, programs, trace_of

from pages import explain  # noqa: E402  (test_pages puts the tour's modules on the path)

FIXTURE_PAGES = Path(os.environ["SUITE_TOUR_PROGRAMS_OUT"])   # the fixtures' pages, each in a folder of its name

# Per row of the text equivalent: [where, name, type, value, change].
ROWS = """Array.from(document.querySelectorAll('#memory .mem-text tbody tr')).map(
    function (tr) { return Array.from(tr.cells).map(function (c) { return c.textContent; }); })"""
TABLE = "return " + ROWS + ";"
# A click on each output line's row in turn, in one script: the text equivalent's rows after each.
EVERY_LINE = """return Array.from(document.querySelectorAll('#output li.out')).map(function (row) {
    row.click(); return """ + ROWS + "; });"
ARROWS = """return Array.from(document.querySelectorAll('#memory path.mem-arrow')).map(function (p) {
    var from = document.getElementById(p.dataset.from), to = document.getElementById(p.dataset.to);
    return {from: from.dataset.name, to: to.id, bad: p.classList.contains('mem-arrow-bad'),
            text: from.textContent, links: Array.from(from.querySelectorAll('a')).map(function (a) {
              return a.getAttribute('href'); })}; });"""


def cell_name(storage, c, reached=None):
    """A cell's name as the panel shows it: how the program reaches it at the moment, where the
    snapshot says (reached), else from its labels."""
    if reached and c in reached:
        return reached[c]
    cell = storage[c]
    if cell["parent"] is None:
        return cell["label"]
    whole = cell_name(storage, cell["parent"], reached)
    if cell["base"]:
        return "the %s part of %s" % (cell["label"], whole)
    return whole + cell["label"] if cell["label"].startswith("[") else whole + "." + cell["label"]


def moment_values(trace, moment):
    """[(name as shown, kind, value)] of the cells of a moment that hold a value (not whole objects)."""
    snapshot = trace["snapshots"][trace["moments"][moment]["snapshot"]]
    out, reached = [], dict(snapshot.get("names", []))
    for c, v in snapshot["cells"]:
        kind, value = trace["storage"][c]["kind"], trace["values"][v]
        if kind in ("struct", "array"):
            continue
        name = cell_name(trace["storage"], c, reached) + ("\u2026" + value["last"] if kind == "range" else "")
        out.append((name, kind, value))
    return out, snapshot["blocks"]


class PanelCase(BrowserCase):
    """What the panel shows, read back from the page."""

    def open_at(self, name, fragment):
        """A page opened at an address such as #s3."""
        self.browser.get((TOUR_DIR / f"{name}.html").as_uri() + fragment)

    def words(self):
        return explain.WORDS[self.js("return document.getElementById('memory').dataset.words")]["memory"]

    def select_line(self, i):
        self.js("document.querySelectorAll('#output li.out')[arguments[0]].click()", i)

    def select_event(self, e):
        """Clicks the row of event e that wrote nothing: the one row between the lines that holds its mark."""
        rows = self.js("""var e = arguments[0];
            return Array.from(document.querySelectorAll('#output > li.gap.event')).filter(function (row) {
              return row.querySelector('.mk[data-e="' + e + '"]'); }).map(function (row) { return row.id; });""", e)
        self.assertEqual(1, len(rows), f"the rows of event {e}: {rows}")
        self.js("document.getElementById(arguments[0]).click()", rows[0])

    def table(self, rows=None):
        """{name: [the value shown for each row of that name]} (one name may live in several frames), of
        the rows of the text equivalent given, else of those shown."""
        out = {}
        for row in self.js(TABLE) if rows is None else rows:
            out.setdefault(row[1], []).append(row[3])
        return out

    def assert_moment_shown(self, trace, moment, where, rows=None, w=None):
        """Every cell and block of the moment is a row of the text equivalent (the rows given, else those
        shown), worded from its value in the page's words (w, else read from the page)."""
        w, table = w or self.words(), self.table(rows)
        values, blocks = moment_values(trace, moment)
        for name, kind, value in values:
            shown = table.get(name)
            self.assertIsNotNone(shown, f"{where}: {name} is not shown")
            if value.get("changing"):
                expected = w["changing"]
            elif kind == "range":
                expected = w["range"].format(count=value["count"])
            elif value.get("indeterminate"):
                expected = w["indeterminate"]
            elif kind == "text":
                expected = w["quote"].format(text=value["value"])
            elif kind in ("pointer", "reference"):
                expected = None
                if value.get("target", "") is None:
                    expected = w["no_elements"] if value.get("elements") == 0 else \
                        w["null.reference"] if kind == "reference" and "null_reference" not in value else \
                        w["null.text"] if kind == "pointer" else None
                if value.get("dangling"):
                    self.assertTrue(any(w["dangling"] in text for text in shown), where)
            elif kind == "float":
                self.assertIn(value["value"], [float(text) for text in shown], where)
                expected = None
            else:
                expected = str(value["value"])
            if expected is not None:
                self.assertIn(expected, shown, f"{where}: {name}")
        for block in blocks:
            self.assertIn(w["block"].format(id=block[0]), table, where)



class MemoryPanelTest(PanelCase):
    def test_every_line_shows_its_moment(self):
        for _folder, name in programs():
            trace = trace_of(name)
            if not trace.get("moments"):
                continue
            with self.subTest(name):
                self.open(name)
                shown = self.js(EVERY_LINE)
                w = self.words()   # the panel says its language once drawn
                self.assertEqual(len(trace["lines"]), len(shown))
                for i, (line, rows) in enumerate(zip(trace["lines"], shown)):
                    self.assert_moment_shown(trace, line["moment"], f"{name} line {i + 1}", rows, w)

    def dangling_at(self, trace, moment):
        values, _ = moment_values(trace, moment)
        return [(name, value) for name, kind, value in values if value.get("dangling")]

    def test_dangling_pointer_names_the_line_that_released_its_block(self):
        trace = trace_of("pass_by_value")
        parameter = next(o for o in trace["objects"] if o["role"]["kind"] == "parameter")
        line = next(i for i, line in enumerate(trace["lines"])
                    if any(p["event"] == parameter["destroyed"] for p in line["pieces"]))
        dangling = self.dangling_at(trace, trace["lines"][line]["moment"])
        self.assertEqual(["tanaka.name"], [name for name, _ in dangling])
        block = dangling[0][1]["block"]
        released = trace["blocks"][block]["released"]["line"]
        self.open("pass_by_value")
        self.select_line(line)
        self.assert_moment_shown(trace, trace["lines"][line]["moment"], "pass_by_value")
        arrows = self.js(ARROWS)
        self.assertEqual([("tanaka.name", f"mem-block-{block}", True)],
                         [(a["from"], a["to"], a["bad"]) for a in arrows if a["bad"]])
        # the copy's own pointer: released by the destructor that is running, no hazard
        self.assertIn(("j.name", f"mem-block-{block}", False), [(a["from"], a["to"], a["bad"]) for a in arrows])
        self.assertIn(f"#L{released}", next(a for a in arrows if a["bad"])["links"])
        released_text = self.words()["released"].format(line=released)
        self.assertIn(released_text, self.browser.find_element(By.ID, f"mem-block-{block}").text)
        panel = self.browser.find_element(By.ID, "memory")
        self.js("arguments[0].scrollIntoView()", panel)
        self.assertTrue(panel.screenshot(str(TOUR_DIR / "test-memory-dangling.png")))
        # Once main has let go of the block, the pointer is null and nothing dangles.
        after = next(i for i in range(line + 1, len(trace["lines"]))
                     if not self.dangling_at(trace, trace["lines"][i]["moment"]))
        self.select_line(after)
        self.assertEqual([], [a for a in self.js(ARROWS) if a["bad"]])
        self.assertEqual([self.words()["null.text"]], self.table()["tanaka.name"])

    def test_a_block_its_own_destructor_released_is_no_hazard(self):
        for name in ("copy_constructor", "pass_by_reference"):
            trace = trace_of(name)
            with self.subTest(name):
                inside = [s for s, step in enumerate(trace["steps"])
                          if any(trace["values"][v].get("released_by") is not None for _, v in
                                 trace["snapshots"][trace["moments"][step["moment"]]["snapshot"]]["cells"])]
                self.assertTrue(inside)
                self.open_at(name, "#s%d" % (inside[0] + 1))
                text = self.browser.find_element(By.ID, "memory").text
                self.assertIn(self.words()["released_here"], text)
                self.assertNotIn(self.words()["dangling"], text)

    def test_two_pointers_into_one_block_share_its_box(self):
        trace = trace_of("shared_name_assignment")
        assignment = trace["events"][event_of(trace, "second", "assignment")]
        line = assignment["end_line"]   # the first line written after it
        values, _ = moment_values(trace, trace["lines"][line]["moment"])
        pointers = sorted(name for name, kind, v in values if v.get("block") is not None)
        self.assertEqual(["first.name", "second.name"], pointers)
        blocks = {v["block"] for _, _, v in values if v.get("block") is not None}
        self.assertEqual(1, len(blocks))
        block = blocks.pop()
        self.open("shared_name_assignment")
        self.select_line(line)
        arrows = self.js(ARROWS)
        into = sorted(a["from"] for a in arrows if a["to"] == f"mem-block-{block}")
        self.assertEqual(pointers, into)
        self.assertFalse(any(a["bad"] for a in arrows))
        panel = self.browser.find_element(By.ID, "memory")
        self.js("arguments[0].scrollIntoView()", panel)
        self.assertTrue(panel.screenshot(str(TOUR_DIR / "test-memory-shared.png")))

    def test_indeterminate_values_before_the_assignment(self):
        trace = trace_of("record_assignment")
        self.open("record_assignment")
        for kind in ("constructor", "assignment"):
            e = event_of(trace, "second", kind)
            with self.subTest(kind):
                self.select_event(e)
                values = [v for name, _, v in moment_values(trace, trace["events"][e]["moment"])[0]
                          if name.startswith("second.")]
                self.assertTrue(values)
                self.assertEqual(kind == "constructor", all(v.get("indeterminate") for v in values))
                self.assert_moment_shown(trace, trace["events"][e]["moment"], f"after the {kind} of second")
                self.assertIn(self.words()["after_event"], self.browser.find_element(By.ID, "memory").text)
                # an assignment marks what it changed, its target's cells, never its source's
                marked = [row[1] for row in self.js(TABLE) if row[4]]
                self.assertFalse([m for m in marked if m.startswith("first")], marked)

    def test_the_first_row_marks_what_it_made(self):
        """The first statement's row compares with the run's opening, where nothing was alive: the object
        its event made is marked, as every later row's is."""
        trace = trace_of("point_plus_minus")
        self.open("point_plus_minus")
        self.select_event(event_of(trace, "p1", "constructor"))
        marked = {row[1] for row in self.js(TABLE) if row[4]}
        self.assertEqual({"p1", "p1.x", "p1.y"}, marked)

    def test_a_whole_built_with_its_parts_is_marked_new_at_the_first_of_their_rows_only(self):
        """The page tells a member's construction before its whole's, though the run ends the whole's
        last: the objects the statement made are marked at the first of the two rows (a whole its
        constructor's entry showed, with no row of its own, too), not again at the second, which marks
        only what the whole's own constructor then wrote."""
        sato = {"sato", "sato.number", "sato.name", "sato.salary", "sato.phone", "sato.phone.telno", "sato.phone.imode"}
        mitei = {"mitei", "mitei.number", "mitei.name", "mitei.salary", "mitei.phone", "mitei.phone.telno",
                 "mitei.phone.imode", "this"}
        for page, name, marked in (("nested_record_storage", "sato.phone", sato), ("nested_record_storage", "sato", set()),
                                   ("member_initializer", "mitei.phone", mitei),
                                   ("member_initializer", "mitei", {"mitei.number", "mitei.name", "mitei.salary"})):
            with self.subTest(page, name=name):
                self.open(page)
                self.select_event(event_of(trace_of(page), name, "constructor"))
                self.assertEqual(marked, {row[1] for row in self.js(TABLE) if row[4]})

    def test_a_variable_that_ended_before_a_local_does_not_return_as_the_locals_parts_end(self):
        """A block's variables end in reverse order of definition: one defined after a local has ended by
        the local's destruction, and is not shown again when the local's parts end after its destructor."""
        for program, later in (("nested_record_storage", "suzuki"), ("shape_array", "zukei")):
            trace = trace_of(program)
            events, objects = trace["events"], trace["objects"]
            parts = [e for e in events if e["kind"] == "destructor" and e.get("parent") is not None
                     and objects[events[e["parent"]]["object"]]["role"]["kind"] == "local"]
            with self.subTest(program):
                self.assertTrue(parts)
                for e in parts:
                    snapshot = trace["snapshots"][trace["moments"][e["moment"]]["snapshot"]]
                    self.assertNotIn(later, {trace["storage"][c]["label"] for c, _ in snapshot["cells"]},
                                     objects[e["object"]]["name"])

    def test_a_call_marks_nothing_its_parameters_copy_told_before_it(self):
        """The copy into operator+'s parameter is told before the call's own row, in the same statement:
        the copy's row marks the new frame's cells, the call's row nothing again."""
        self.open("point_plus_minus")
        marked = []
        for offset in (-1, 0):   # the row before the first call's, then the call's
            self.js("""var rows = Array.from(document.querySelectorAll('#output > li'));
                       var call = rows.findIndex(function (row) { return row.classList.contains('call'); });
                       rows[call + arguments[0]].click();""", offset)
            marked.append({row[1] for row in self.js(TABLE) if row[4]})
            # the panel says what moment it shows: after the copy, as the call begins
            said = self.words()["after_event" if offset else "after_call"]
            self.assertIn(said, self.browser.find_element(By.ID, "memory").text)
        self.assertEqual([{"p", "p.x", "p.y", "this"}, set()], marked)

    def test_predict_mode_hides_the_panel_until_a_line_is_revealed(self):
        trace = trace_of("pass_by_value")
        self.open("pass_by_value")
        panel = self.browser.find_element(By.ID, "memory")
        self.assertTrue(panel.is_displayed())
        self.browser.find_element(By.TAG_NAME, "body").send_keys("p")
        self.assertFalse(panel.is_displayed())
        self.browser.switch_to.active_element.send_keys(Keys.SPACE)
        self.assertTrue(panel.is_displayed())
        self.assert_moment_shown(trace, trace["lines"][0]["moment"], "the first line revealed")
        self.browser.switch_to.active_element.send_keys("r")
        self.assertFalse(panel.is_displayed())


class FixturePanelTest(PanelCase):
    """The panel on the pages tour.programs writes for its fixtures: what library objects hold, a null
    reference and a dynamic type in words, and a list's boxes in the order its pointers lead."""

    def open_fixture(self, name):
        self.open(name, FIXTURE_PAGES / name)
        return trace_of(name, FIXTURE_PAGES / name)

    def test_every_line_shows_its_moment_in_words(self):
        cases = {"library_objects": ((1, "first", "owners", {"count": 2}), (3, "numbers", "elements", {"count": 4})),
                 "dangling_return": ((2, "r", "null.returned", {"function": "Dangling()", "local": "made"}),),
                 "diamond_ends": ((8, "device", "dynamic", {"type": "Printer"}),)}
        for name, said_at in cases.items():
            with self.subTest(name):
                trace = self.open_fixture(name)
                for i, written in enumerate(trace["lines"]):
                    self.select_line(i)
                    self.assert_moment_shown(trace, written["moment"], f"{name} line {i + 1}")
                for line, cell, word, fields in said_at:
                    self.select_line(line)
                    said = self.words()[word].format(**fields)
                    self.assertTrue(any(said in text for text in self.table()[cell]), (said, self.table()[cell]))

    def test_a_list_reads_down_its_boxes_and_no_arrow_turns_back_into_its_own(self):
        trace = self.open_fixture("linked_list")
        ring = next(i for i, line in enumerate(trace["lines"]) if line["text"].startswith("ring"))
        self.select_line(ring)
        arrows = self.js("""return Array.from(document.querySelectorAll('#memory path.mem-arrow')).map(function (p) {
            var from = document.getElementById(p.dataset.from), to = document.getElementById(p.dataset.to);
            return {inside: to.contains(from), name: from.dataset.name,
                    down: to.getBoundingClientRect().top > from.getBoundingClientRect().top}; });""")
        self.assertEqual([], [a["name"] for a in arrows if a["inside"]])
        # head's node first: each next to the box below it, and the last one's back up to the first
        self.assertEqual([True, True, False], [a["down"] for a in arrows if a["name"].endswith("next")])


class ReplayTest(PanelCase):
    """The run replayed statement by statement: the step bar, the address, a presenter's clicker."""

    def step_shown(self):
        return self.js("var m = /#s(\\d+)$/.exec(location.hash); return m ? Number(m[1]) : null;")

    def test_steps_follow_the_clicker_and_the_address(self):
        trace = trace_of("copy_constructor")
        self.open_at("copy_constructor", "#s3")
        self.assertEqual(3, self.step_shown())
        lit = self.js("return Array.from(document.querySelectorAll('#src .ln.hl0')).map(function (l) { return l.id; });")
        self.assertEqual(["L%d" % trace["steps"][2]["line"]], lit)
        body = self.browser.find_element(By.TAG_NAME, "body")
        for key, expected in ((Keys.PAGE_DOWN, 4), (Keys.ARROW_RIGHT, 5), (Keys.SPACE, 6), (Keys.PAGE_UP, 5),
                              (Keys.ARROW_LEFT, 4)):
            body.send_keys(key)
            self.assertEqual(expected, self.step_shown(), key)
        # the presenter view and the language are kept in the address, with the step
        body.send_keys("f")
        self.assertEqual(("#s4", "present"), (self.js("return location.hash;"),
                                               self.js("return new URLSearchParams(location.search).get('view');")))
        body.send_keys("f")
        self.assertIsNotNone(self.js("return new URLSearchParams(location.search).get('lang');"))
        # the copy constructor's own line: the copy j under construction, its new block beside tanaka's
        copying = next(s for s, step in enumerate(trace["steps"]) if step["call"] is not None
                       and trace["functions"][trace["calls"][step["call"]]["function"]]["special"] == "copy_constructor")
        self.js("window.tourReplay.show(arguments[0])", copying)
        table = {row[1] for row in self.js(TABLE)}
        self.assertTrue({"j.number", "tanaka.name", "this"} <= table, table)
        # a row chosen gives the step way: the arrows move through the rows again
        self.js("document.querySelectorAll('#output li.out')[0].click()")
        self.assertFalse(self.js("return document.body.classList.contains('stepping');"))
        body.send_keys(Keys.PAGE_DOWN)
        self.assertEqual("true", self.js("return document.querySelectorAll('#output > li')[1].getAttribute('aria-selected');"))

    def test_a_source_line_goes_to_its_next_execution(self):
        trace = trace_of("pass_by_value")
        program = "copying/pass_by_value"
        with open(os.path.join(os.environ["SUITE_SOURCE_DIR"], program + ".cpp"), encoding="utf-8") as f:
            cleared = next(i + 1 for i, text in enumerate(f) if "tanaka.name = nullptr;" in text)
        self.open("pass_by_value")
        self.js("document.getElementById(arguments[0]).click()", "L%d" % cleared)
        for _ in range(50):
            if self.step_shown() is not None:
                break
            time.sleep(0.02)
        self.assertEqual(cleared, trace["steps"][self.step_shown() - 1]["line"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
