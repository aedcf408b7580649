#!/usr/bin/python3
"""The memory panel of the tour's pages, in a headless Chromium (as test_pages.py).

What the panel must show is looked up in the traces: the values of the state
of the selected row, the blocks and where they were released. The tests leave
pictures of two panels in SUITE_TOUR_DIR: test-memory-dangling.png and
test-memory-shared.png.
"""

import unittest

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from test_pages import TOUR_DIR, BrowserCase, event_of, programs, trace_of

import explain  # noqa: E402  (test_pages puts the tour's modules on the path)
from timeline import Timeline  # noqa: E402

# Per row of the text equivalent: [where, name, type, value, change].
TABLE = """return Array.from(document.querySelectorAll('#memory .mem-text tbody tr')).map(
    function (tr) { return Array.from(tr.cells).map(function (c) { return c.textContent; }); });"""
ARROWS = """return Array.from(document.querySelectorAll('#memory path.mem-arrow')).map(function (p) {
    var from = document.getElementById(p.dataset.from), to = document.getElementById(p.dataset.to);
    return {from: from.dataset.name, to: to.id, bad: p.classList.contains('mem-arrow-bad'),
            text: from.textContent, links: Array.from(from.querySelectorAll('a')).map(function (a) {
              return a.getAttribute('href'); })}; });"""


def shown_name(value):
    return value["name"] + ("\u2026" + value["last"] if value["kind"] == "range" else "")


class MemoryPanelTest(BrowserCase):
    def words(self):
        return explain.WORDS[self.js("return document.getElementById('memory').dataset.words")]["memory"]

    def select_line(self, i):
        self.js("document.querySelectorAll('#output li.out')[arguments[0]].click()", i)

    def select_event(self, trace, e):
        """Clicks the row of event e (its place among the page's rows is the timeline's)."""
        row = Timeline(trace).rows.index(("event", e))
        self.js("document.getElementById('output').children[arguments[0]].click()", row)

    def table(self):
        """{name: [the value shown for each row of that name]} (one name may live in several frames)."""
        out = {}
        for row in self.js(TABLE):
            out.setdefault(row[1], []).append(row[3])
        return out

    def assert_state_shown(self, trace, state, where):
        """Every value and block of the state is a row of the text equivalent, worded from its fields."""
        w, table = self.words(), self.table()
        for value in trace["states"][state]["values"]:
            shown = table.get(shown_name(value))
            self.assertIsNotNone(shown, f"{where}: {value['name']} is not shown")
            if value["kind"] == "range":
                expected = w["range"].format(count=value["count"])
            elif value.get("indeterminate"):
                expected = w["indeterminate"]
            elif value["kind"] == "text":
                expected = "\u201c%s\u201d" % value["value"]
            elif value["kind"] in ("pointer", "reference"):
                expected = w["null.text"] if value.get("target", "") is None else None
                if value.get("dangling"):
                    self.assertTrue(any(w["dangling"] in text for text in shown), where)
            elif value["kind"] == "float":
                self.assertIn(value["value"], [float(text) for text in shown], where)
                expected = None
            else:
                expected = str(value["value"])
            if expected is not None:
                self.assertIn(expected, shown, f"{where}: {value['name']}")
        for block in trace["states"][state].get("blocks", []):
            self.assertIn(w["block"].format(id=block["id"]), table, where)
        known = {shown_name(v) for v in trace["states"][state]["values"]} | {
            w["block"].format(id=b["id"]) for b in trace["states"][state].get("blocks", [])}
        objects = {o["name"] for o in trace["objects"]}
        self.assertEqual(set(), set(table) - known - objects, f"{where}: rows that are neither values nor objects")

    def test_every_line_shows_its_state(self):
        for _folder, name in programs():
            trace = trace_of(name)
            if not trace.get("states"):
                continue
            with self.subTest(name):
                self.open(name)
                for i, line in enumerate(trace["lines"]):
                    self.select_line(i)
                    self.assert_state_shown(trace, line["state"], f"{name} line {i + 1}")

    def test_dangling_pointer_names_the_line_that_released_its_block(self):
        trace = trace_of("pass_by_value")
        parameter = next(o for o in trace["objects"] if o["role"]["kind"] == "parameter")
        line = next(i for i, line in enumerate(trace["lines"])
                    if any(p["event"] == parameter["destroyed"] for p in line["pieces"]))
        dangling = [v for v in trace["states"][trace["lines"][line]["state"]]["values"] if v.get("dangling")]
        self.assertEqual(1, len(dangling))
        block = dangling[0]["block"]
        released = trace["blocks"][block]["released"]["line"]
        self.open("pass_by_value")
        self.select_line(line)
        self.assert_state_shown(trace, trace["lines"][line]["state"], "pass_by_value")
        arrows = self.js(ARROWS)
        self.assertEqual([(dangling[0]["name"], f"mem-block-{block}", True)],
                         [(a["from"], a["to"], a["bad"]) for a in arrows])
        self.assertIn(f"#L{released}", arrows[0]["links"])
        released_text = self.words()["released"].format(line=released)
        self.assertIn(released_text, self.browser.find_element(By.ID, f"mem-block-{block}").text)
        panel = self.browser.find_element(By.ID, "memory")
        self.js("arguments[0].scrollIntoView()", panel)
        self.assertTrue(panel.screenshot(str(TOUR_DIR / "test-memory-dangling.png")))
        # Once main has let go of the block, the pointer is null and nothing dangles.
        after = next(i for i in range(line + 1, len(trace["lines"]))
                     if not any(v.get("dangling") for v in trace["states"][trace["lines"][i]["state"]]["values"]))
        self.select_line(after)
        self.assertEqual([], [a for a in self.js(ARROWS) if a["bad"]])
        self.assertEqual([self.words()["null.text"]], self.table()[dangling[0]["name"]])

    def test_two_pointers_into_one_block_share_its_box(self):
        trace = trace_of("shared_name_assignment")
        assignment = trace["events"][event_of(trace, "second", "assignment")]
        line = assignment["end_line"]   # the first line written after it
        values = trace["states"][trace["lines"][line]["state"]]["values"]
        pointers = sorted(v["name"] for v in values if v.get("block") is not None)
        self.assertEqual(2, len(pointers))
        blocks = {v["block"] for v in values if v.get("block") is not None}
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
                self.select_event(trace, e)
                values = [v for v in trace["states"][trace["events"][e]["state"]]["values"]
                          if v["name"].startswith("second.")]
                self.assertTrue(values)
                self.assertEqual(kind == "constructor", all(v.get("indeterminate") for v in values))
                self.assert_state_shown(trace, trace["events"][e]["state"], f"after the {kind} of second")
                self.assertIn(self.words()["after_event"], self.browser.find_element(By.ID, "memory").text)

    def test_predict_mode_hides_the_panel_until_a_line_is_revealed(self):
        trace = trace_of("pass_by_value")
        self.open("pass_by_value")
        panel = self.browser.find_element(By.ID, "memory")
        self.assertTrue(panel.is_displayed())
        self.browser.find_element(By.TAG_NAME, "body").send_keys("p")
        self.assertFalse(panel.is_displayed())
        self.browser.switch_to.active_element.send_keys(Keys.SPACE)
        self.assertTrue(panel.is_displayed())
        self.assert_state_shown(trace, trace["lines"][0]["state"], "the first line revealed")
        self.browser.switch_to.active_element.send_keys("r")
        self.assertFalse(panel.is_displayed())


if __name__ == "__main__":
    unittest.main(verbosity=2)
