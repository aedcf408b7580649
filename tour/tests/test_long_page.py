#!/usr/bin/python3
"""The page of a long run, in a headless Chromium (as test_pages.py): a loop
that makes and destroys its variable on every turn, toured by tour.programs
(SUITE_TOUR_PROGRAMS_OUT/loop_objects). The page must stay small, keep as many
lanes as objects are alive at once, reach every row and fit a phone.
"""

import json
import os
import unittest
from pathlib import Path

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from test_pages import BrowserCase

from pages import explain  # noqa: E402  (test_pages puts the tour's modules on the path)
from pages import lanes  # noqa: E402
from pages.timeline import Timeline  # noqa: E402

NAME = "loop_objects"
FOLDER = Path(os.environ["SUITE_TOUR_PROGRAMS_OUT"]) / NAME
LIMIT = 2 * 1024 * 1024   # bytes: a page a phone on a slow line still opens


def trace():
    return json.loads((FOLDER / f"{NAME}.trace.json").read_text(encoding="utf-8"))


def most_alive_at_once(t):
    """The most objects (parts apart) alive at one row of the page."""
    timeline = Timeline(t)
    groups = lanes.groups_of(t["objects"], timeline.spans)
    return max(sum(g.first <= row <= g.last for g in groups) for row in range(len(timeline.rows)))


class LongPageTest(BrowserCase):
    def setUp(self):
        self.trace = trace()
        self.open(NAME, FOLDER)

    def assert_selected(self, index):
        """As test_pages', asked of the page at once: a WebDriver call per row is slow on a long page."""
        self.assertEqual([[index], f"o{index}"], self.js("""
            var rows = Array.from(document.querySelectorAll('#output li.out'));
            return [rows.map(function (row, i) { return row.getAttribute('aria-selected') === 'true' ? i : -1; })
                        .filter(function (i) { return i >= 0; }), document.activeElement.id];"""))

    def test_small_with_a_lane_per_object_alive_at_once(self):
        t = self.trace
        self.assertGreaterEqual(len(t["objects"]), 1000)
        self.assertLess((FOLDER / f"{NAME}.html").stat().st_size, LIMIT)
        heads = self.browser.find_elements(By.CSS_SELECTOR, ".rowhead .cell.head:not(.part)")
        self.assertEqual(most_alive_at_once(t), len(heads))
        # The key and the table of objects say how many took the lane, one after another.
        key = self.browser.find_elements(By.CSS_SELECTOR, ".lane-key li")
        self.assertEqual(len(heads), len(key))
        self.assertIn(f"{len(t['objects'])} objects, one after another", key[0].text)
        rows = self.browser.find_elements(By.CSS_SELECTOR, "section.objects tbody tr")
        self.assertEqual([f"×{len(t['objects'])}"],
                         [r.find_element(By.CSS_SELECTOR, ".times").text for r in rows])

    def test_every_row_is_reached_and_kept_in_view(self):
        count = self.js("return document.querySelectorAll('#output li.out').length")
        self.assertEqual(len(self.trace["lines"]), count)
        writer = {i: line["pieces"][0]["calls"][0]["function"] for i, line in enumerate(self.trace["lines"])}
        signature = [f["signature"] for f in self.trace["functions"]]
        self.browser.find_element(By.ID, "o0").click()
        for key, index in ((Keys.END, count - 1), (Keys.HOME, 0), (Keys.END, count - 1), (Keys.ARROW_UP, count - 2)):
            with self.subTest(key=key):
                self.press(key)
                self.assert_selected(index)
                place = self.js("""
                    var row = document.activeElement.getBoundingClientRect();
                    var sticky = document.getElementById('explain').closest('.sticky').getBoundingClientRect();
                    return [row.top, row.bottom, sticky.bottom, window.innerHeight];""")
                self.assertGreaterEqual(place[0], place[2] - 1, "the row is under the sticky part")
                self.assertLessEqual(place[1], place[3])
                self.assertIn(f"Line {index + 1}:", self.explanation())
                self.assertIn(signature[writer[index]], self.explanation())

    def test_a_marks_tooltip_is_its_events_sentence(self):
        mark = self.browser.find_elements(By.CSS_SELECTOR, "#output .mk[data-e]")[-1]
        self.js("arguments[0].scrollIntoView({block: 'center'})", mark)
        ActionChains(self.browser).move_to_element(mark).perform()
        e = int(mark.get_attribute("data-e"))
        self.assertEqual(explain.Explainer(self.trace).mark_title(e), mark.get_attribute("title"))


class RepeatedLinesPageTest(BrowserCase):
    """100,000 equal lines written by one statement: one row stands for all but the first and the last."""

    def test_a_folded_line_is_reached_through_its_fold(self):
        folder = FOLDER.parent / "large_output"
        self.assertLess((folder / "large_output.html").stat().st_size, LIMIT)
        # a link to a folded line selects the row that holds it, which says which lines it folds
        self.open("large_output", folder, "#o5000")
        self.assertEqual(["g0"], self.js("""return Array.from(document.querySelectorAll('#output li'))
            .filter(function (row) { return row.getAttribute('aria-selected') === 'true'; })
            .map(function (row) { return row.id; });"""))
        self.assertIn("Before line 100000:", self.explanation())
        self.assertIn("output lines 2 to 99999", self.explanation())
        # the rows after it keep their own numbers, in the explanation and in the memory panel
        self.press(Keys.ARROW_DOWN)
        self.assertIn("Line 100000:", self.explanation())
        self.press(Keys.END)
        self.assertIn("Line 100001:", self.explanation())
        self.assertIn("after output line 100001", self.browser.find_element(By.ID, "memory").text)


class LongPagePhoneTest(BrowserCase):
    width = 400
    height = 800

    def test_nothing_sticks_out_sideways(self):
        self.open(NAME, FOLDER)
        count = self.js("return document.querySelectorAll('#output li.out').length")
        for i in (0, count // 2, count - 1):
            row = self.browser.find_element(By.ID, f"o{i}")
            self.js("arguments[0].scrollIntoView({block: 'center'})", row)
            row.click()
            self.assert_fits(self.width)


if __name__ == "__main__":
    unittest.main(verbosity=2)
