#!/usr/bin/python3
"""The tour's Japanese: the lessons' comments in Japanese (tour/comments.py, each program's
<name>.comments-ja.txt) against their sources, and every Japanese text of the tour, the pages' words and
the comments, against the checks of tour/wording.py.

Environment (set by CTest): SUITE_SOURCE_DIR and SUITE_PROGRAM_LIST (suite_programs.txt).
"""

import json
import os
import sys
import tempfile
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent))

from pages import comments  # noqa: E402  (the tour's modules lie beside the tests' folder)
from pages import compare  # noqa: E402
from pages import explain  # noqa: E402
from pages import inputs, markup  # noqa: E402
from pages import wording  # noqa: E402
from pages.glossary import Glossary, has_japanese  # noqa: E402

SOURCE_DIR = Path(os.environ.get("SUITE_SOURCE_DIR") or HERE.parents[1])
PROGRAM_LIST = os.environ.get("SUITE_PROGRAM_LIST")


def strings(table, at=()):
    """(key path, text) of every string of a nested table of words."""
    if isinstance(table, str):
        yield at, table
    elif isinstance(table, dict):
        for key, value in table.items():
            yield from strings(value, at + (key,))
    elif isinstance(table, (list, tuple)):
        for k, value in enumerate(table):
            yield from strings(value, at + (k,))


class SuiteCommentsTest(unittest.TestCase):
    """Every comment of every program has its Japanese, made from the English that stands in the source,
    and worded as a Japanese textbook words its comments."""

    @classmethod
    def setUpClass(cls):
        if not PROGRAM_LIST:
            raise RuntimeError("SUITE_PROGRAM_LIST is not set (run these tests through ctest)")
        cls.programs = []
        for folder, name in inputs.read_program_list(PROGRAM_LIST):
            source = SOURCE_DIR / folder / f"{name}.cpp"
            cls.programs.append((f"{folder}/{name}", source, comments.load(source)))

    def test_every_comment_has_its_japanese_and_the_english_it_was_made_from_still_stands(self):
        self.assertEqual(35, len(self.programs))
        found = []
        for name, source, entries in self.programs:
            self.assertTrue(comments.data_path(source).is_file(), f"{name} has no file of Japanese comments")
            found += comments.mismatches(source.read_text(encoding="utf-8"), entries, f"{name}.cpp",
                                         f"{name}{comments.SUFFIX}")
        self.assertEqual([], found)

    def test_the_japanese_is_worded_as_the_tour_words_it(self):
        found = []
        for name, _source, entries in self.programs:
            for run in comments.paragraphs(entries):
                english, japanese = ("\n".join(getattr(e, field) for e in run) for field in ("english", "japanese"))
                found += [f"{name}{comments.SUFFIX}:{run[0].at} (line {run[0].line}): {problem}"
                          for problem in wording.comment_problems(english, japanese)]
        self.assertEqual([], found)


class PagesWordsTest(unittest.TestCase):
    """Every Japanese template of the pages, and every sentence the suite's runs make from them, is worded
    as a Japanese textbook words it: full-width punctuation, 個 past nine, the pages' terms, and each
    sentence ending in its verb."""

    def test_the_pages_japanese_words_pass_the_same_checks(self):
        found = [f"{at}: {problem}" for table in (explain.JA, explain.UI["ja"], explain.WORKBENCH["ja"])
                 for at, text in strings(table) for problem in wording.page_problems(text, sentence=True)]
        self.assertEqual([], found)

    def test_the_glossarys_notes_are_in_japanese_and_pass_the_same_checks(self):
        noted = [entry for _pattern, entry in Glossary().entries if entry.get("note")]
        self.assertTrue(noted)
        for entry in noted:
            with self.subTest(entry["ja"]):
                self.assertTrue(has_japanese(entry.get("note_ja", "")), entry)
                self.assertEqual([], wording.problems(entry["note_ja"]))

    def test_every_japanese_sentence_of_every_run_is_worded_as_its_template_means(self):
        tour_dir = Path(os.environ["SUITE_TOUR_DIR"])
        found, said = [], 0
        for _folder, name in inputs.read_program_list(PROGRAM_LIST):
            trace = json.loads((tour_dir / f"{name}.trace.json").read_text(encoding="utf-8"))
            for at, text in wording.sentences(trace):
                said += 1
                found += [f"{name} {at}: {problem} in {text!r}" for problem in wording.page_problems(text, True)]
        self.assertGreater(said, 1000)
        self.assertEqual([], found)

    def test_every_comparison_summary_is_worded_as_its_template_means(self):
        programs = {p.name: p for p in inputs.read_programs(SOURCE_DIR, PROGRAM_LIST, Path(os.environ["SUITE_TOUR_DIR"]))}
        pairs = inputs.read_pairs(SOURCE_DIR / "tour" / "pairs.txt", set(programs))
        found = []
        for a, b in pairs:
            for group in compare.Comparison(programs[a], programs[b]).told(explain.JA).summary():
                found += [f"{a} vs {b}: {problem} in {text!r}" for text in map(wording.prose, group)
                          for problem in wording.page_problems(text, True)]
        self.assertTrue(pairs)
        self.assertEqual([], found)

    def test_the_checks_catch_what_a_page_must_not_say(self):
        cases = [
            # (text, whether it is sentences, what the checks say: None for nothing)
            ("2 つの例題の比較", False, None),
            ("ほかの 10 個のオブジェクト", False, None),
            ("10 つの部分に分けて出力されました。", True, "'10 つ' counted with つ"),
            ("{count} つの部分", False, "'} つ' counted with つ"),
            ("出力したのは main()；呼び出し元", False, "'；'"),
            ("呼び出し元：main()（39 行目）。", True, "a sentence that ends in a bare noun"),
            ("構築されました（コピー省略）。", True, None),
            ("は、、破棄されました。", True, "punctuation doubled"),
            ("ダングリング：領域 1 は解放済み", False, "'ダングリングポインタ'"),
            ("ダングリングポインタ：領域 1 は解放済み", False, None),
            ("このイベントの後", False, "'構築・コピー・代入・破棄'"),
            ("トレースが名前を持たないアドレス", False, "'トレース'"),
            ("ゼロで埋められます。", True, "'ゼロ初期化'"),
            ("main() の自動変数", False, "'ローカル変数'"),
        ]
        for text, sentence, said in cases:
            with self.subTest(text=text):
                found = wording.page_problems(text, sentence)
                if said is None:
                    self.assertEqual([], found)
                else:
                    self.assertTrue(any(said in problem for problem in found), found)



SOURCE = """// demo: one comment.
//
int main()
{
    return 0;  // the end
}
"""
DATA = """1 demo: one comment.
  demo：1 つのコメント。

5 the end
  終わり
"""


class CommentsFileTest(unittest.TestCase):
    """A comment changed, added or removed in the source without its Japanese is named by file and line;
    a file that breaks its format is refused naming its line."""

    def test_a_source_out_of_step_with_its_japanese_is_named(self):
        cases = [
            ("as made", SOURCE, [], {1: "demo：1 つのコメント。", 5: "終わり"}),
            ("a comment edited", SOURCE.replace("the end", "the very end"),
             ["demo.cpp:5: the comment has no Japanese in demo.comments-ja.txt: 'the very end'",
              "demo.comments-ja.txt:4: the Japanese of line 5 was made from 'the end', but demo.cpp:5 has changed: "
              "it reads 'the very end'"], {1: "demo：1 つのコメント。"}),
            ("a comment added", SOURCE.replace("int main()", "int main()  // the start"),
             ["demo.cpp:3: the comment has no Japanese in demo.comments-ja.txt: 'the start'"],
             {1: "demo：1 つのコメント。", 5: "終わり"}),
            ("a comment removed", SOURCE.replace("  // the end", ""),
             ["demo.comments-ja.txt:4: the Japanese of line 5 was made from 'the end', but demo.cpp:5 has changed: "
              "it has no comment"], {1: "demo：1 つのコメント。"}),
            ("lines moved", "\n" + SOURCE,
             ["demo.cpp:2: the comment has no Japanese in demo.comments-ja.txt: 'demo: one comment.'",
              "demo.cpp:6: the comment has no Japanese in demo.comments-ja.txt: 'the end'",
              "demo.comments-ja.txt:1: the Japanese of line 1 was made from 'demo: one comment.', "
              "but demo.cpp:1 has changed: it has no comment",
              "demo.comments-ja.txt:4: the Japanese of line 5 was made from 'the end', but demo.cpp:5 has changed: "
              "it has no comment"], {}),
        ]
        entries = comments.parse(DATA, "demo.comments-ja.txt")
        for case, source, expected, shown in cases:
            with self.subTest(case):
                self.assertEqual(expected, comments.mismatches(source, entries, "demo.cpp", "demo.comments-ja.txt"))
                self.assertEqual(shown, comments.japanese_of(source, entries))

    def test_a_page_shows_both_forms_of_a_comment_that_stands_and_only_the_english_of_one_that_does_not(self):
        with tempfile.TemporaryDirectory() as tmp:
            source = Path(tmp) / "demo.cpp"
            source.write_text(SOURCE.replace("the end", "the very end"), encoding="utf-8")
            comments.data_path(source).write_text(DATA, encoding="utf-8")
            lines = markup.highlight_lines(source.read_text(encoding="utf-8"),
                                           inputs.japanese_comments(source, source.read_text(encoding="utf-8")))
        self.assertIn('<span class="cm-en" lang="en">// demo: one comment.</span>', lines[0])
        self.assertIn('<span class="cm-ja" lang="ja">// demo：1 つのコメント。</span>', lines[0])
        self.assertEqual('<span class="c1">//</span>', lines[1])
        self.assertEqual(6, len(lines))
        self.assertNotIn("cm-ja", lines[4])
        self.assertIn("// the very end", lines[4])

    def test_a_file_that_breaks_its_format_is_refused_naming_its_line(self):
        cases = [
            ("no Japanese under an entry", "1 demo: one comment.\n5 the end\n  終わり\n",
             "demo.comments-ja.txt:1: line 1's comment has no Japanese under it"),
            ("no Japanese under the last entry", "1 demo: one comment.\n  デモ\n\n5 the end\n",
             "demo.comments-ja.txt:4: line 5's comment has no Japanese under it"),
            ("Japanese under nothing", "  終わり\n", "demo.comments-ja.txt:1: expected"),
            ("a line given twice", DATA + "1 demo\n  デモ\n",
             "demo.comments-ja.txt:6: line 1 is given twice (first at 1)"),
            ("indented by one space", "5 the end\n 終わり\n", "demo.comments-ja.txt:2: expected"),
            ("no line number", "the end\n  終わり\n", "demo.comments-ja.txt:1: expected"),
        ]
        for case, text, message in cases:
            with self.subTest(case):
                with self.assertRaises(comments.CommentsError) as raised:
                    comments.parse(text, "demo.comments-ja.txt")
                self.assertIn(message, str(raised.exception))
        # Notes and blank lines are no entries.
        self.assertEqual({5: comments.Japanese(5, "the end", "終わり", 3)},
                         comments.parse("# a note\n\n5 the end\n  終わり\n", "demo.comments-ja.txt"))


class WordingTest(unittest.TestCase):
    """The checks catch what a Japanese textbook would not write, and let code inside Japanese be."""

    def test_checks(self):
        cases = [
            # (English, Japanese, what the checks say: None for nothing)
            ("passes the values on to KeitaiDenwa(const char*, bool);",
             "値を KeitaiDenwa(const char*, bool) に渡す。", None),
            ("delete[] of a null pointer does nothing.", "ヌルポインタの delete[] は何もしない。", None),
            ("Quadratic solves a*x*x + b*x + c = 0", "Quadratic は a*x*x + b*x + c = 0 を解く。", None),
            ("(0, 0)", "(0, 0)", None),
            ("the name must fit in 79 bytes", "氏名は 79 バイトに収まらなければならない", None),
            ("one name, two functions", "1 つの名前に 2 つの関数がある。", None),
            ("so it reads every member", "フレンドなのですべてのメンバを読める。", None),
            ("releases the block", "領域を解放する.", "ASCII '.'"),
            ("pass_by_value: a copy", "pass_by_value: コピー", "ASCII ':'"),
            ('holding "未設定"', 'そこには "未設定" が入っている。', "ASCII '\"'"),
            ("leaving x1, x2 as they were", "x1, x2 をそのままにする。", "ASCII ','"),
            ("a copy (made here)", "コピー(ここで作る)", "ASCII '('"),
            ("releases the block", "領域を解放します。", "polite 'ます'"),
            ("is the block", "領域です", "polite 'です'"),
            ("the constructor", "コンストラクターが呼ばれる", "'コンストラクター' where the tour says 'コンストラクタ'"),
            ("the base part", "基底クラスの部分", "'基底クラス' where the tour says '基本クラス'"),
            ("released twice", "2 回開放する", "'開放' where the tour says '解放'"),
            ("room for 100 shapes", "100個の図形", "number not set off by a space"),
            ("two functions", "二つの関数", "count in kanji '二つ'"),
            ("two functions", "関数がいくつかある", "2 and a counter for 'two functions'"),
            ("the parameter's destructor", "引数のデストラクタ", "'仮引数' for 'parameter'"),
            ("a name block of its own", "専用の名前のブロック", "'領域' for 'name block'"),
            ("would be indeterminate", "値を持たない", "'不定' for 'indeterminate'"),
            ("a use after free", "use after free になる", "English words 'use after free'"),
            ("a use after free", "use-after-free", "not in Japanese"),
        ]
        for english, japanese, said in cases:
            with self.subTest(japanese=japanese):
                found = wording.comment_problems(english, japanese)
                if said is None:
                    self.assertEqual([], found)
                else:
                    self.assertTrue(any(said in problem for problem in found), found)


if __name__ == "__main__":
    unittest.main(verbosity=2)
