#!/usr/bin/python3
"""Tests of the tour on programs of the kinds a teacher writes, independent
of the suite: each fixture of tour/tests/fixtures/programs/ is toured with
tour/tour and its trace checked for the facts its source makes true; the
programs the tracer cannot follow are refused in one line, with no trace.

Run by CTest as tour.programs. Environment: SUITE_SOURCE_DIR,
SUITE_TOUR_PROGRAM_FIXTURES (the fixtures' executables, tour_fixture_<name>),
SUITE_TOUR_PYTHON, SUITE_TOUR_GDB, SUITE_TOUR_CLANG, SUITE_CXX_COMPILER,
SUITE_OUTPUT_ENCODING; SUITE_TOUR_PROGRAMS_OUT, if set, is where each
fixture's trace and page are kept (in a folder of its name) for the tests of
the pages that read them.
"""

import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.environ["SUITE_SOURCE_DIR"]
sys.path.insert(0, os.path.join(ROOT, "tour"))
from explain import WORDS, Explainer  # noqa: E402  (the tour's own modules)
from trace_format import validate  # noqa: E402
from memory_view import cell_name  # noqa: E402

FIXTURES = os.path.join(ROOT, "tour", "tests", "fixtures", "programs")
BUILT = os.environ["SUITE_TOUR_PROGRAM_FIXTURES"]
PYTHON = os.environ.get("SUITE_TOUR_PYTHON", "/usr/bin/python3")
TOUR = os.path.join(ROOT, "tour", "tour")
KEPT = os.environ.get("SUITE_TOUR_PROGRAMS_OUT")


def values_at(trace, moment):
    """{name: value} of the cells a moment shows that hold a value, each with its type, a pointer's
    target by the name of the cell it designates."""
    storage = trace["storage"]
    out = {}
    for c, v in trace["snapshots"][trace["moments"][moment]["snapshot"]]["cells"]:
        if storage[c]["kind"] in ("struct", "array"):
            continue
        value = dict(trace["values"][v], type=storage[c]["type"])
        if (value.get("target") or {}).get("storage") is not None:
            value["target"] = cell_name(storage, value["target"]["storage"])
        out[cell_name(storage, c)] = value
    return out


def tour(source, out, *options, stdin=subprocess.DEVNULL):
    """tour/tour on a source, with the test's tools."""
    command = [PYTHON, "-B", TOUR, source, "--out", out, "--encoding", os.environ.get("SUITE_OUTPUT_ENCODING", "CP932"),
               "--gdb", os.environ.get("SUITE_TOUR_GDB", "gdb"), "--clang", os.environ.get("SUITE_TOUR_CLANG", "clang++"),
               "--cxx", os.environ.get("SUITE_CXX_COMPILER", "g++")] + list(options)
    return subprocess.run(command, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=600)


class Trace:
    """A fixture's trace, read through its ids."""

    def __init__(self, name):
        self.source = os.path.join(FIXTURES, name + ".cpp")
        with open(self.source, encoding="utf-8") as f:
            self.lines = f.read().split("\n")
        if KEPT:
            self.work = os.path.join(KEPT, name)
            shutil.rmtree(self.work, ignore_errors=True)
            os.makedirs(self.work)
        else:
            self.work = tempfile.mkdtemp(prefix="tour-programs-")
        given = ("--stdin", os.path.join(FIXTURES, INPUTS[name])) if name in INPUTS else ()
        result = tour(self.source, self.work, "--exe", os.path.join(BUILT, "tour_fixture_" + name), *given)
        assert result.returncode == 0, result.stderr.decode("utf-8")   # the trace, and its page too
        with open(os.path.join(self.work, name + ".trace.json"), encoding="utf-8") as f:
            self.trace = validate(json.load(f), len(self.lines))
        self.events, self.objects = self.trace["events"], self.trace["objects"]

    def line(self, text):
        found = [i + 1 for i, line in enumerate(self.lines) if text in line]
        assert len(found) == 1, text
        return found[0]

    def function(self, index):
        return None if index is None else self.trace["functions"][index]["signature"]

    def named(self, name):
        found = [o for o in self.objects if o["name"] == name]
        assert len(found) == 1, (name, [o["name"] for o in self.objects])
        return found[0]

    def of(self, obj, kind=None):
        index = self.objects.index(obj)
        return [e for e in self.events if e["object"] == index and kind in (None, e["kind"])]

    def texts(self):
        return [line["text"] for line in self.trace["lines"]]


TRACES = {}


def page_rows(t, name):
    """The markup of each output row of a fixture's page."""
    with open(os.path.join(t.work, name + ".html"), encoding="utf-8") as f:
        return re.findall(r'<li class="out".*?</li>', f.read())


def traced(name):
    if name not in TRACES:
        TRACES[name] = Trace(name)
    return TRACES[name]


def setUpModule():
    """Every fixture toured at once, each in its own gdb: the long ones then take no longer than the longest."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=min(len(NAMES), os.cpu_count() or 1)) as pool:
        TRACES.update(zip(NAMES, pool.map(Trace, NAMES)))


def tearDownModule():
    for t in TRACES.values():
        if not KEPT:
            shutil.rmtree(t.work, ignore_errors=True)


NAMES = ("namespaced", "local_class", "template_members", "virtual_delete", "vector_growth", "member_copy",
         "unique_owner", "lambda_capture", "exception_frames", "cerr_output", "loop_objects", "temporaries",
         "vector_copies", "function_capture", "linked_list", "read_input",
         "two_statements", "indeterminate_read", "folded_loop",
         "large_output")
# The standard input each fixture is given (--stdin), beside it.
INPUTS = {"read_input": "read_input.txt"}


class EveryFixture(unittest.TestCase):
    """What holds for every fixture: no object is named by its address, and
    no object is constructed or destroyed twice."""

    def test_names_and_single_ends(self):
        for name in NAMES:
            t = traced(name)
            for obj in t.objects:
                with self.subTest(program=name, object=obj["name"]):
                    self.assertIsNone(re.search(r"0x[0-9a-f]+", obj["name"]))
                    self.assertLessEqual(len(t.of(obj, "destructor")), 1)
                    made = [e for e in t.of(obj) if e["kind"] in ("constructor", "copy_constructor")]
                    self.assertLessEqual(len(made), 1)


class Facts(unittest.TestCase):
    """Each fixture's named facts."""

    def test_memory_as_deep_as_the_list_and_a_frame_that_has_returned(self):
        t = traced("linked_list")
        written = [line["text"] for line in t.trace["lines"]]
        self.assertEqual(["total 66", "local 7", "left"], written)
        # every node of the list, each with its value and its next, as deep as the list goes
        storage, shown = t.trace["storage"], t.trace["snapshots"][t.trace["moments"][t.trace["lines"][0]["moment"]]["snapshot"]]
        members = [(storage[c]["label"], t.trace["values"][v]) for c, v in shown["cells"]
                   if storage[c]["area"]["kind"] == "heap" and storage[c]["parent"] is not None]
        self.assertEqual([1, 2, 3], sorted(v["value"] for label, v in members if label == "value"))
        nexts = [v["target"] for label, v in members if label == "next"]
        self.assertEqual(1, nexts.count(None))   # the last node's; each other points to a node shown
        self.assertTrue(all(storage[n["storage"]]["type"] == "Node" for n in nexts if n is not None))
        # the variables the compiler adds for a range-for are no part of the program
        self.assertFalse([c["label"] for c in t.trace["storage"] if (c["label"] or "").startswith("__")])
        # kept points into Leak's frame: not while Leak runs, and once it has returned
        during, after = (values_at(t.trace, t.trace["lines"][i]["moment"]) for i in (1, 2))
        self.assertFalse(during["kept"].get("dangling"), during["kept"])
        self.assertTrue(after["kept"].get("dangling") and after["kept"].get("returned"), after["kept"])

    def test_classes_by_qualified_name(self):
        cases = (("namespaced", "ticket", "shop::Ticket", "shop::Ticket::Ticket(int)", "shop::Ticket::~Ticket()"),
                 ("namespaced", "item", "shop::stock::Item", "shop::stock::Item::Item()", "shop::stock::Item::~Item()"),
                 ("local_class", "outer", "main()::Local", "main()::Local::Local()", "main()::Local::~Local()"),
                 ("local_class", "inner", "Helper()::Local", "Helper()::Local::Local()", "Helper()::Local::~Local()"),
                 ("template_members", "registry", "lib::Registry<int>", "lib::Registry<int>::Registry(int)",
                  "lib::Registry<int>::~Registry()"))
        for program, name, cls, made, ended in cases:
            with self.subTest(program=program, object=name):
                t = traced(program)
                obj = t.named(name)
                self.assertEqual((obj["class"], obj["role"]["kind"]), (cls, "local"))
                self.assertEqual([(e["kind"], t.function(e["function"])) for e in t.of(obj)],
                                 [("constructor", made), ("destructor", ended)])
                self.assertEqual(t.events[obj["destroyed"]]["occasion"], "scope_end")

    def test_a_template_copy_constructor_of_its_own_and_a_static_member(self):
        t = traced("template_members")
        copy = t.of(t.named("copy"), "copy_constructor")
        self.assertEqual(len(copy), 1)
        signature = "lib::Registry<int>::Registry(const lib::Registry<int>&)"
        self.assertEqual((t.function(copy[0]["function"]), copy[0]["implicit"], t.objects[copy[0]["source"]]["name"]),
                         (signature, False, "registry"))
        function = next(f for f in t.trace["functions"] if f["signature"] == signature)
        self.assertEqual((function["implicit"], function["line"]), (False, t.line("Registry(const Registry& other)")))
        counter = t.named("lib::Registry<int>::counter")
        self.assertEqual(counter["role"]["kind"], "static_member")
        self.assertEqual([t.events[counter[k]]["phase"] for k in ("constructed", "destroyed")], ["before_main", "after_main"])

    def test_delete_through_a_virtual_destructor_ends_each_part_once(self):
        t = traced("virtual_delete")
        for pointer, line in (("*shape", "delete shape;"), ("*named", "delete named;")):
            with self.subTest(deleted=pointer):
                parts = [o for o in t.objects if o["name"] == pointer]
                self.assertEqual(sorted(o["class"] for o in parts), ["Circle", "Named", "Shape"])
                circle = next(o for o in parts if o["class"] == "Circle")
                end = t.events[circle["destroyed"]]
                self.assertEqual((end["occasion"], end["line"], t.function(end["function"])),
                                 ("delete", t.line(line), "Circle::~Circle()"))
                for part in parts:
                    self.assertEqual(len(t.of(part, "destructor")), 1)
                    self.assertIsNotNone(part["constructed"])
        self.assertEqual(t.texts().count("~Circle"), 2)

    # (fixture, vector, element class, the temporaries pushed back, their member, how each copy is made)
    VECTORS = (("vector_growth", "tokens", "Token", ("Token{1}", "Token{2}"), "id", (True, "member_copy", None)),
               ("vector_copies", "items", "Item", ('Item("a")', 'Item("b")'), "name_",
                (False, None, "Item::Item(const Item&)")))

    def test_a_vector_copies_its_elements_as_it_grows(self):
        for fixture, vector, cls, pushed, member, made_how in self.VECTORS:
            with self.subTest(fixture):
                self.check_vector(traced(fixture), vector, cls, pushed, member, made_how)

    def check_vector(self, t, vector, cls, pushed, member, made_how):
        first, second = (t.line(f"push_back({value})") for value in pushed)
        copies = [e for e in t.events if e["kind"] == "copy_constructor"]
        self.assertEqual([(t.objects[e["object"]]["name"], e["line"]) for e in copies],
                         [(f"{vector}[0]", first), (f"{vector}[1]", second), (f"{vector}[0]", second)])
        self.assertEqual({(e["trivial"], e["effect"], t.function(e["function"]) if not e["trivial"] else None,
                           e["occasion"], t.function(e["library"])) for e in copies},
                         {made_how + ("library", f"std::vector<{cls}>::push_back({cls}&&)")})
        # What each push_back copies is a temporary, named by its text, that ends with its full-expression.
        for copy, value in zip(copies[:2], pushed):
            temporary = t.objects[copy["source"]]
            made, ended = t.events[temporary["constructed"]], t.events[temporary["destroyed"]]
            self.assertEqual((temporary["name"], temporary["role"]["kind"]), (value, "temporary"))
            self.assertEqual((made["occasion"], made["line"]), ("temporary", copy["line"]))
            self.assertEqual((ended["occasion"], ended["line"]), ("full_expression_end", copy["line"]))
            self.assertLess(t.events.index(made), t.events.index(copy))
        # Growing, the vector copies its old element to the new storage, then ends the old one.
        moved = copies[2]
        self.assertEqual(t.objects[moved["source"]]["name"], f"{vector}[0]")
        self.assertNotEqual(moved["source"], moved["object"])
        old = t.events[t.objects[moved["source"]]["destroyed"]]
        self.assertEqual((old["occasion"], old["line"]), ("library", second))
        self.assertGreater(t.events.index(old), t.events.index(moved))
        # Its elements end inside the vector's destructor, at its block's closing brace.
        last = [t.events[o["destroyed"]] for o in t.objects if o["role"]["kind"] == "element"][-2:]
        self.assertEqual([(e["occasion"], t.function(e["library"]), e["line"]) for e in last],
                         [("library", f"std::vector<{cls}>::~vector()", t.line("return 0;") + 1)] * 2)
        # Memory shows the vector as a reader sees it: where its storage is, and the elements there;
        # the storage it outgrew is released inside the second push_back, where no delete is written.
        size = t.texts().index("size 2")
        values = values_at(t.trace, t.trace["lines"][size]["moment"])
        parts = [f"{vector}[{i}].{member}" for i in (0, 1)]
        self.assertEqual(sorted(values), [vector] + parts)
        self.assertEqual((values[vector]["type"], values[vector]["target"]), (f"std::vector<{cls}>", f"{vector}[0]"))
        self.assertEqual([values[name]["value"] for name in parts],
                         [1, 2] if member == "id" else ["a", "b"])
        outgrown, storage = t.trace["blocks"][:2]
        # ... and the storage it has at the end is released as the vector ends, which the last look at
        # memory, at the program's exit, sees
        self.assertEqual((outgrown["allocated"]["line"], outgrown["released"]["line"], storage["released"]["line"]),
                         (t.line(f"{vector}.reserve(1);"), second, t.line("return 0;") + 1))
        if made_how[0]:
            # no code runs to make the first temporary: aggregate initialisation
            self.assertEqual(t.events[t.objects[copies[0]["source"]]["constructed"]]["effect"], "aggregate")

    def test_a_trivial_member_copy_in_a_copy_constructor_of_its_own_is_one_event(self):
        t = traced("member_copy")
        where = t.named("second.where_")
        copies = t.of(where, "copy_constructor")
        self.assertEqual(len(copies), 1)
        whole = t.of(t.named("second"), "copy_constructor")[0]
        self.assertEqual((copies[0]["trivial"], copies[0]["occasion"], copies[0]["parent"]),
                         (True, "owner", t.events.index(whole)))

    def test_objects_reached_through_a_unique_ptr_and_a_reference(self):
        t = traced("unique_owner")
        book = t.named("*owner")
        self.assertEqual([e["kind"] for e in t.of(book)], ["constructor", "destructor"])
        show = [c for c in t.trace["calls"] if t.function(c["function"]) == "Show(const Book&)"]
        self.assertEqual([(t.objects[c["object"]]["name"], c["via"]["how"]) for c in show], [("*owner", "reference")])

    def test_a_lambda_copies_its_capture_where_it_is_written(self):
        t = traced("lambda_capture")
        capture = t.named("token (captured by show)")
        made = t.events[capture["constructed"]]
        self.assertEqual((made["kind"], made["line"], t.objects[made["source"]]["name"]),
                         ("copy_constructor", t.line("auto show = [token]"), "token"))
        # It ends with the closure, whose destructor the compiler wrote, before main's own token.
        ended = t.events[capture["destroyed"]]
        self.assertEqual(ended["occasion"], "owner")
        self.assertLess(capture["destroyed"], t.named("token")["destroyed"])

    def test_a_lambda_kept_in_a_std_function_copies_its_capture_at_its_line(self):
        t = traced("function_capture")
        line = t.line("by_value = [counter]")
        captures = [o for o in t.objects if o["name"] == f"counter (captured by the lambda at line {line})"]
        self.assertEqual([o["role"]["kind"] for o in captures], ["member", "member"])
        first = t.events[captures[0]["constructed"]]
        self.assertEqual((first["line"], t.objects[first["source"]]["name"]), (line, "counter"))
        # The copy's output line is called from the lambda's line, not where the line table puts it.
        copy = t.trace["lines"][t.texts().index("copy")]
        self.assertEqual([frame["line"] for frame in copy["pieces"][0]["calls"]][1:], [line])
        self.assertEqual({t.events[o[k]]["occasion"] for o in captures for k in ("constructed", "destroyed")},
                         {"owner"})

    def test_an_exception_through_two_frames(self):
        t = traced("exception_frames")
        texts = t.texts()
        self.assertEqual(texts, ["Guard 1", "Guard 2", "Problem 3", "~Guard 2", "~Guard 1", "caught 3", "~Problem 3"])
        problem = [o for o in t.objects if o["class"] == "Problem"]
        self.assertEqual(len(problem), 1)
        made, ended = t.events[problem[0]["constructed"]], t.events[problem[0]["destroyed"]]
        self.assertEqual((problem[0]["role"]["kind"], made["occasion"], made["line"]),
                         ("exception", "throw", t.line("throw Problem(3);")))
        self.assertEqual(ended["at_line"], texts.index("~Problem 3"))
        self.assertEqual(ended["occasion"], "handler_end")
        # No name reaches it: the page words how the run shows it, in each language.
        self.assertEqual(problem[0]["unnamed"], {"how": "thrown", "line": made["line"]})
        self.assertEqual(Explainer(t.trace, WORDS["ja"]).object_name(t.objects.index(problem[0])),
                         f"{made['line']}行目で投げられた Problem")
        # Each guard ends as the exception passes out of its function.
        guards = [(t.function(o["role"]["function"]), t.events[o["destroyed"]]["at_line"],
                   t.events[o["destroyed"]]["occasion"], t.events[o["destroyed"]]["exception"])
                  for o in t.objects if o["class"] == "Guard"]
        thrown = t.objects.index(problem[0])
        self.assertEqual(sorted(guards, key=lambda g: g[1]),
                         [("Inner()", 3, "unwinding", thrown), ("Outer()", 4, "unwinding", thrown)])

    def test_a_loop_makes_its_variable_anew_on_every_turn(self):
        t = traced("loop_objects")
        turns = len(t.objects)
        self.assertEqual(t.texts(), [f"{verb} {i}" for i in range(turns) for verb in ("make", "drop")])
        defined = t.line("Counter counter(i);")
        self.assertEqual([(o["name"], o["role"]["kind"]) for o in t.objects], [("counter", "local")] * turns)
        self.assertEqual([(e["kind"], e["object"], e["line"], e["occasion"]) for e in t.events],
                         [step for o in range(turns) for step in (("constructor", o, defined, "definition"),
                                                                  ("destructor", o, defined + 1, "scope_end"))])

    def test_temporaries_by_their_source_text_and_one_a_reference_keeps(self):
        t = traced("temporaries")
        shown = t.named("Token(3)")
        self.assertEqual(shown["role"]["kind"], "temporary")
        self.assertEqual([(e["kind"], e["occasion"], e["line"]) for e in t.of(shown)],
                         [("constructor", "temporary", t.line("Show(Token(3));")),
                          ("destructor", "full_expression_end", t.line("Show(Token(3));"))])
        kept = t.named("kept")
        self.assertEqual(kept["role"]["kind"], "extended")
        self.assertEqual([(e["kind"], e["occasion"], e["line"]) for e in t.of(kept)],
                         [("constructor", "temporary", t.line("= Token(4);")),
                          ("destructor", "scope_end", t.line("return 0;") + 1)])

    def test_a_line_written_by_two_statements_has_a_piece_for_each(self):
        t = traced("two_statements")
        calls = t.line("list.print();")
        cases = ((["1 2 3 ", "(size 3)\n"], [[t.line("for (int value"), calls], [t.line('"(size "'), calls]]),
                 (["cout: first part, ", "printf: second part\n"], [[t.line("first part")], [t.line("printf(")]]))
        for line, (texts, lines) in zip(t.trace["lines"], cases):
            with self.subTest(line=line["text"]):
                self.assertEqual([p["text"] for p in line["pieces"]], texts)
                self.assertEqual([[f["line"] for f in p["calls"]] for p in line["pieces"]], lines)
        self.assertEqual(len(t.trace["lines"]), 2)

    def test_a_printed_indeterminate_value_is_traced_and_marked(self):
        t = traced("indeterminate_read")
        texts = t.texts()
        self.assertEqual((texts[0], texts[2], len(texts)), ("before", "after", 3))
        self.assertRegex(texts[1], r"^count -?\d+$")   # whatever its bytes held
        printed = t.line("counter.count")
        self.assertEqual([(u["kind"], [f["line"] for f in u["calls"]], u["line"]) for u in t.trace["undefined"]],
                         [("indeterminate", [printed], 1)])
        self.assertTrue(values_at(t.trace, t.trace["lines"][1]["moment"])["counter.count"].get("indeterminate"))
        # the page tags the line that statement wrote, and no other
        rows = page_rows(t, "indeterminate_read")
        self.assertEqual(["undefined" in row for row in rows], [False, True, False])

    def test_an_output_line_is_tagged_with_the_language_its_characters_show(self):
        for name, langs in (("two_statements", ['lang="en"', 'lang="en"']), ("indeterminate_read", ['lang="en"'] * 3)):
            with self.subTest(name):
                self.assertEqual([re.search(r'class="ja"( lang="\w+")?', row).group(1) or "" for row in page_rows(traced(name), name)],
                                 [" " + lang for lang in langs])

    def test_the_turns_of_a_loop_folded_on_its_page(self):
        t = traced("folded_loop")
        with open(os.path.join(t.work, "folded_loop.html"), encoding="utf-8") as f:
            page = f.read()
        rows = re.findall(r'<li class="(out|gap \w+)"', re.search(r'<ol id="output".*?</ol>', page, re.S).group(0))
        # the first turn's four events, one row for the 38 turns between, the last turn's four
        self.assertEqual(rows, ["out"] + ["gap event"] * 4 + ["gap fold"] + ["gap event"] * 4 + ["out"])
        self.assertIn("The 4 rows above come 38 more times here", page)
        # the memory panel's rows are the page's, one for one; the objects table counts each turn's objects
        memory = json.loads(re.search(r'id="memory-data">(.*?)</script>', page, re.S).group(1))
        self.assertEqual(len(memory["rows"]), len(rows))
        self.assertEqual(page.count('<span class="times">×40</span>'), 2)
        self.assertEqual(len(t.objects), 80)

    def test_output_larger_than_a_pipe_holds(self):
        t = traced("large_output")
        self.assertEqual(t.texts(), ["a line of output"] * 100000 + ["done"])
        # written at once by one statement: every line is a piece of it, with its line
        written = t.line("std::cout << lines;")
        self.assertEqual({(len(line["pieces"]), line["pieces"][0]["calls"][0]["line"]) for line in t.trace["lines"][:-1]},
                         {(1, written)})

    def test_standard_input_given_and_what_each_statement_read(self):
        t = traced("read_input")
        self.assertEqual(t.texts(), ["count 3 sum 27"])
        given = t.trace["input"]
        self.assertEqual((given["given"], given["text"]), (True, "4 8\n15\n"))
        # each turn's `std::cin >> number` reads one number and the character after it; the last finds the end
        reading = t.line("while (std::cin >> number)")
        self.assertEqual([(r["text"], [f["line"] for f in r["calls"]], r["line"]) for r in given["reads"]],
                         [(text, [reading], 0) for text in ("4 ", "8\n", "15\n", "")])

    def test_standard_error_is_recorded_apart_from_the_lines(self):
        t = traced("cerr_output")
        self.assertEqual(t.texts(), ["to cout", "done", "report closed"])
        errors = [w for w in t.trace["writes"] if w["fd"] == 2]
        self.assertEqual([(w["text"], w["line"]) for w in errors], [("report opened\n", 1), ("to cerr\n", 1)])
        self.assertEqual(t.function(errors[0]["calls"][0]["function"]), "Report::Report()")
        self.assertEqual([w["text"] for w in t.trace["writes"] if w["fd"] == 1], ["to cout\n", "done\n", "report closed\n"])


class TourCommand(unittest.TestCase):
    """tour/tour builds the program itself and writes the page beside the trace."""

    def test_builds_traces_and_writes_the_page(self):
        with tempfile.TemporaryDirectory() as work:
            result = tour(os.path.join(FIXTURES, "namespaced.cpp"), work)
            self.assertEqual(result.returncode, 0, result.stderr.decode("utf-8"))
            self.assertTrue({"namespaced", "namespaced.trace.json", "namespaced.html", "tour.css", "tour.js"}
                            <= set(os.listdir(work)))
            with open(os.path.join(work, "namespaced.html"), encoding="utf-8") as f:
                self.assertIn("Classes in a namespace and in a namespace inside it.", f.read())

    def test_standard_input_piped_or_missing(self):
        source, exe = os.path.join(FIXTURES, "read_input.cpp"), os.path.join(BUILT, "tour_fixture_read_input")
        with open(os.path.join(FIXTURES, "read_input.txt"), "rb") as piped, tempfile.TemporaryDirectory() as work:
            for stdin, written, given in ((piped, "count 3 sum 27", True), (subprocess.DEVNULL, "count 0 sum 0", False)):
                with self.subTest(given=given):
                    result = tour(source, work, "--exe", exe, stdin=stdin)
                    self.assertEqual(result.returncode, 0, result.stderr.decode("utf-8"))
                    said = "reads its standard input, and none was given" in result.stderr.decode("utf-8")
                    self.assertEqual(said, not given)
                    with open(os.path.join(work, "read_input.trace.json"), encoding="utf-8") as f:
                        trace = json.load(f)
                    self.assertEqual((trace["lines"][0]["text"], trace["input"]["given"]), (written, given))


def patched_machine(exe, work):
    """A copy of an executable that says it is for AArch64."""
    copy = os.path.join(work, "aarch64")
    shutil.copy(exe, copy)
    with open(copy, "r+b") as f:
        f.seek(18)
        f.write((183).to_bytes(2, "little"))
    return copy


class Refusals(unittest.TestCase):
    """A program the tracer cannot follow: one line naming it and the reason, no trace."""

    CASES = (
        ("refused_1", (), r"exits with status 2"),
        ("refused_2", (), r"killed by SIGSEGV"),
        ("refused_3", (), r"aborted by an uncaught exception"),
        ("refused_4", ("--timeout", "1"), r"runs longer than 1 s"),
        ("optimised", (), r"is optimised \(-O2\)"),
        ("no_debug", (), r"has no debug information"),
        ("aarch64", (), r"is built for AArch64"),
    )

    def test_refused_in_one_line_without_a_trace(self):
        source = os.path.join(FIXTURES, "refused.cpp")
        for exe, options, message in self.CASES:
            with self.subTest(exe=exe), tempfile.TemporaryDirectory() as work:
                built = os.path.join(BUILT, "tour_fixture_" + exe)
                if exe == "aarch64":
                    built = patched_machine(os.path.join(BUILT, "tour_fixture_refused_1"), work)
                out = os.path.join(work, "out")
                result = tour(source, out, "--exe", built, *options)
                error = result.stderr.decode("utf-8").strip()
                self.assertEqual(result.returncode, 1)
                self.assertEqual(len(error.split("\n")), 1, error)
                self.assertRegex(error, r"^tour: refused: " + message)
                self.assertEqual(os.listdir(out), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
