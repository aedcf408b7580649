#!/usr/bin/python3
"""Tests of the tour on programs of the kinds a teacher writes, independent
of the suite: each fixture of tour/tests/fixtures/programs/ is toured with
tour/tour and its trace checked for the facts its source makes true; the
programs the tracer cannot follow are refused in one line, with no trace.

Run by CTest as tour.programs. Environment: SUITE_SOURCE_DIR,
SUITE_TOUR_PROGRAM_FIXTURES (the fixtures' executables, tour_fixture_<name>),
SUITE_TOUR_PYTHON, SUITE_TOUR_GDB, SUITE_TOUR_CLANG, SUITE_TOUR_PCH,
SUITE_CXX_COMPILER, SUITE_OUTPUT_ENCODING; SUITE_TOUR_PROGRAMS_OUT, if set, is
where each fixture's trace, page and the answers of its memory walk
(the tracer's --answers) are kept (in a folder of its name) for the tests that
read them (the pages', tour.memcheck).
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
from pages.explain import WORDS, Explainer, plain  # noqa: E402  (the tour's own modules)
from pages import lanes  # noqa: E402
from pages.timeline import Timeline  # noqa: E402
from trace_format import validate  # noqa: E402
from pages.memory_view import cell_name  # noqa: E402
from pages import wording  # noqa: E402
import fixture_programs  # noqa: E402  (beside this file)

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


def with_the_builds_headers():
    """The option that gives the tracer the build's precompiled standard headers, as the build traces
    with (without, each source's AST takes seconds), if the build made them."""
    return ("--pch", os.environ["SUITE_TOUR_PCH"]) if os.environ.get("SUITE_TOUR_PCH") else ()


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
        # the answers for tour.memcheck
        given = fixture_programs.stdin_option(name) + with_the_builds_headers()
        given += ("--answers", os.path.join(self.work, name + ".answers.gz"))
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
    """The fixtures toured side by side, each in its own gdb, as many at once as there are cores to run
    on, the longest first, so that they end about when the others do."""
    ordered = sorted(NAMES, key=lambda name: name not in LONGEST)
    with concurrent.futures.ThreadPoolExecutor(max_workers=min(len(NAMES), len(os.sched_getaffinity(0)))) as pool:
        TRACES.update(zip(ordered, pool.map(Trace, ordered)))


def tearDownModule():
    for t in TRACES.values():
        if not KEPT:
            shutil.rmtree(t.work, ignore_errors=True)


# Every fixture the tracer follows but definedness, whose checks are tour.memcheck's and which it traces.
NAMES = tuple(name for name in fixture_programs.traced() if name != "definedness")
LONGEST = ("large_output", "loop_objects")   # the fixtures whose tours take longest, by far


class EveryFixture(unittest.TestCase):
    """What holds for every fixture: no object is named by its address, and
    no object is constructed or destroyed twice."""

    def test_names_and_single_ends(self):
        for name in NAMES:
            t = traced(name)
            for obj in t.objects:
                with self.subTest(program=name, object=obj["name"]):
                    self.assertIsNone(re.search(r"0x[0-9a-f]+", obj["name"]))
                    self.assertNotIn("__", obj["name"])   # the compiler's own variables name nothing
                    self.assertLessEqual(len(t.of(obj, "destructor")), 1)
                    made = [e for e in t.of(obj) if e["kind"] in ("constructor", "copy_constructor")]
                    self.assertLessEqual(len(made), 1)

    def test_memory_hides_the_compilers_variables_and_no_pointer_points_into_its_own_object(self):
        """No fixture holds a pointer to the object it is part of: an arrow back into its own box
        would be a target resolved to the wrong cell."""
        for name in NAMES:
            t = traced(name)
            storage = t.trace["storage"]
            with self.subTest(program=name):
                self.assertFalse([c["label"] for c in storage if (c["label"] or "").startswith("__")])
                for snapshot in t.trace["snapshots"]:
                    for c, v in snapshot["cells"]:
                        target = (t.trace["values"][v].get("target") or {}).get("storage")
                        if target is not None and storage[c]["area"]["kind"] != "frame":
                            self.assertNotIn(target, wholes(storage, c), cell_name(storage, c))

    def test_no_made_up_end_where_a_destructor_is_written(self):
        """An end where no code runs is only that of an object whose destructor the compiler writes;
        a sentence never calls a written function compiler-generated."""
        for name in NAMES:
            t = traced(name)
            written = {f["class"] for f in t.trace["functions"] if f["special"] == "destructor" and not f["implicit"]}
            english = Explainer(t.trace, WORDS["en"])
            for i, e in enumerate(t.events):
                obj = t.objects[e["object"]]
                with self.subTest(program=name, event=i, object=obj["name"]):
                    self.assertFalse(e["kind"] == "destructor" and e["trivial"] and obj["class"] in written)
                    if e["function"] is not None and not t.trace["functions"][e["function"]]["implicit"]:
                        self.assertNotIn("compiler-generated " + t.function(e["function"]),
                                         re.sub(r"<[^>]+>", "", english.event(i)))


    def test_every_japanese_sentence_is_worded_as_its_template_means(self):
        """The sentences of what the suite's own runs never do: exceptions, exit, undefined behaviour,
        input, new-expressions, copy elision, library calls."""
        for name in NAMES:
            found = [f"{at}: {problem} in {text!r}" for at, text in wording.sentences(traced(name).trace)
                     for problem in wording.page_problems(text, sentence=True)]
            with self.subTest(program=name):
                self.assertEqual([], found)


def wholes(storage, c):
    """The cells a cell is part of, itself included."""
    found = [c]
    while storage[found[-1]]["parent"] is not None:
        found.append(storage[found[-1]]["parent"])
    return found


def shown_at(trace, moment):
    """[(cell, value)] of a moment's snapshot."""
    snapshot = trace["snapshots"][trace["moments"][moment]["snapshot"]]
    return [(c, trace["values"][v]) for c, v in snapshot["cells"]]


def words(t, language="en"):
    """The explainer of a trace in a language, and a function that makes its HTML plain text."""
    return Explainer(t.trace, WORDS[language]), lambda markup: re.sub(r"<[^>]+>", "", markup)


class NothingMadeUp(unittest.TestCase):
    """Where the language ends an object without a destructor, or never ends it, the trace says so and
    the page says why; an exception of any type unwinds what it passes and names its handler."""

    def throw_of(self, t, index):
        throw = t.trace["throws"][index]
        return (throw["type"], throw["line"], t.function(throw["caught"]["function"]), throw["caught"]["line"],
                [t.function(t.trace["calls"][c]["function"]) for c in throw["leaves"]])

    def test_a_constructor_that_throws_never_completes(self):
        t = traced("throwing_constructor")
        self.assertEqual(t.texts(), ["Vehicle", "Wheel", "~Wheel", "~Vehicle", "caught 7", "Vehicle", "Wheel",
                                     "Engine", "Car", "~Car", "~Engine", "~Wheel", "~Vehicle"])
        self.assertEqual([self.throw_of(t, 0)], [("int", t.line("throw 7;"), "main()", t.line("catch (int code)"),
                                                  ["Engine::Engine(bool)", "Car::Car(bool)"])])
        bad = next(o for o in t.objects if (o["name"], o["class"]) == ("bad", "Car"))
        engine = t.named("bad.engine_")
        english, text = words(t)
        for obj, destructor, written in ((bad, "Car::~Car()", "~Car() {"), (engine, "Engine::~Engine()", "~Engine() {")):
            with self.subTest(obj["name"]):
                made = t.events[obj["constructed"]]
                self.assertEqual((obj["destroyed"], obj["no_end"]["why"], made["threw"]),
                                 (None, "constructor_threw", 0))
                self.assertEqual([e["kind"] for e in t.of(obj)], ["constructor"])
                sentence = text(english.event(obj["constructed"]))
                self.assertIn("not completed: its constructor threw (the int thrown at line %d)" % t.line("throw 7;"),
                              sentence)
                self.assertIn("its destructor %s (line %d) never runs" % (destructor, t.line(written)),
                              sentence)
                self.assertIn("呼び出されません", Explainer(t.trace, WORDS["ja"]).end_cell(t.objects.index(obj)))
                # in Japanese the construction began and did not complete, not "was constructed"
                japanese = text(Explainer(t.trace, WORDS["ja"]).event(obj["constructed"]))
                self.assertIn("によって構築が始まりましたが、完成しませんでした（", japanese)
                self.assertNotIn("構築されました", japanese)
        # what the constructor had built ends as the exception passes out of it
        # (no code runs for the tag), in reverse order of construction
        unwound = []
        for part, destructor, trivial in (("bad.tag_", "Tag::~Tag()", True), ("bad.wheel_", "Wheel::~Wheel()", False),
                                          ("Vehicle", "Vehicle::~Vehicle()", False)):
            obj = next(o for o in t.objects if o["class"] == part or o["name"] == part)
            ended = t.events[obj["destroyed"]]
            self.assertEqual((t.function(ended["function"]), ended["occasion"], ended["thrown"], ended["trivial"]),
                             (destructor, "unwinding", 0, trivial))
            unwound.append(obj["destroyed"])
        self.assertEqual(unwound, sorted(unwound))
        # once the exception has left Car's constructor, nothing of bad is alive
        caught = t.trace["moments"][t.trace["lines"][t.texts().index("caught 7")]["moment"]]
        self.assertFalse({t.objects.index(o) for o in t.objects if o["name"].startswith("bad")
                          or (o["role"]["owner"] is not None and t.objects[o["role"]["owner"]]["name"] == "bad")}
                         & set(caught["objects"]))

    # (the derived class, its base, the delete, whether the base's destructor runs code, the destructors skipped)
    DELETES = (("Derived", "Base", "delete b;", False, ["Derived::~Derived()", "Part::~Part()"]),
               ("Extended", "Plain", "delete p;", True, ["Extended::~Extended()"]))

    def test_a_delete_through_a_base_without_a_virtual_destructor(self):
        t = traced("missing_virtual")
        self.assertEqual(t.texts(), ["Base", "Part", "Derived", "~Base", "Extended", "done"])
        done = set(t.trace["moments"][t.trace["lines"][t.texts().index("done")]["moment"]]["objects"])
        for derived_class, base_class, line, trivial, skipped in self.DELETES:
            with self.subTest(derived_class):
                derived = next(o for o in t.objects if o["class"] == derived_class)
                base = next(o for o in t.objects if o["class"] == base_class)
                ran = t.events[base["destroyed"]]
                self.assertEqual((t.function(ran["function"]), ran["occasion"], ran["line"], ran["trivial"]),
                                 (base_class + "::~" + base_class + "()", "delete", t.line(line), trivial))
                self.assertEqual((ran["undefined"]["object"], ran["undefined"]["static_class"],
                                  [t.function(f) for f in ran["undefined"]["skipped"]]),
                                 (t.objects.index(derived), base_class, skipped))
                # the derived object and its members are never destroyed, and gone once the delete is over
                never = [o for o in t.objects if o["destroyed"] is None and o["no_end"]
                         and o["no_end"]["static"] == base_class]
                self.assertEqual(sorted(o["class"] for o in never), sorted(f.split("::")[0] for f in skipped))
                for obj in never:
                    self.assertEqual((obj["no_end"]["why"], obj["no_end"]["event"]),
                                     ("deleted_through_base", base["destroyed"]))
                    self.assertNotIn(t.objects.index(obj), done)
        # the parts are named as parts of the derived objects, and drawn in their lanes
        self.assertEqual([(o["name"], o["role"]["kind"], o["role"]["whole"], o["role"]["member"], o["role"]["owner"])
                          for o in t.objects],
                         [("*b", "heap", None, None, None), ("*b", "base", "*b", None, 0),
                          ("b->part_", "member", "*b", "part_", 0),
                          ("*p", "heap", None, None, None), ("*p", "base", "*p", None, 3)])
        self.assertEqual([(g.whole, g.parts) for g in lanes.groups_of(t.objects, Timeline(t.trace).spans)],
                         [(0, [1, 2]), (3, [4])])
        english, text = words(t)
        sentence = text(english.line(t.texts().index("~Base")))
        self.assertIn("undefined behaviour; only this destructor runs, not Derived::~Derived() or Part::~Part() "
                      "(line %d)" % t.line("~Part() {"), sentence)
        self.assertNotIn("no code runs", sentence)
        self.assertIn("未定義の動作", words(t, "ja")[0].line(t.texts().index("~Base")))

    # (fixture, how it ends, {object: why it is never destroyed, or the occasion of its end})
    EXITS = (("exit_midmain", "exit", {"local": "exit", "global": "exit"}),
             ("quick_exit", "quick_exit", {"local": "quick_exit", "global": "quick_exit"}))

    def test_exit_and_quick_exit_in_the_middle_of_main(self):
        for fixture, how, ends in self.EXITS:
            with self.subTest(fixture):
                t = traced(fixture)
                line = t.line("exit(0);")
                self.assertEqual((t.trace["exit"]["how"], t.trace["exit"]["line"]), (how, line))
                found = {}
                for name in ends:
                    obj = t.named(name)
                    found[name] = obj["no_end"]["why"] if obj["no_end"] else t.events[obj["destroyed"]]["occasion"]
                    if obj["no_end"]:
                        self.assertEqual((obj["destroyed"], obj["no_end"]["line"]), (None, line))
                self.assertEqual(found, ends)
                english, text = words(t)
                self.assertIn("std::%s at line %d ends the program" % (how, line),
                              english.end_cell(t.objects.index(t.named("local"))))
        t = traced("exit_midmain")
        self.assertEqual(t.texts(), ["make global", "make local", "leaving", "end global"])
        ended = t.events[t.named("global")["destroyed"]]
        self.assertEqual((ended["phase"], ended["caller"]), ("after_main", None))
        english, text = words(t)
        sentence = text(english.line(3))
        self.assertIn("after std::exit was called at line %d" % t.line("exit(0);"), sentence)
        self.assertNotIn("returned", sentence)

    def test_exceptions_of_any_type_unwind_and_name_their_handler(self):
        t = traced("exception_types")
        self.assertEqual([self.throw_of(t, i) for i in (0, 1)],
                         [("std::runtime_error", t.line('throw std::runtime_error("deep");'), "main()",
                           t.line("catch (const std::exception& error)"), ["Inner()", "Outer()"]),
                          ("int", t.line("throw 42;"), "Local()", t.line("catch (int value)"), [])])
        # throw; throws again the int its handler caught, out of Relay() to main()
        self.assertEqual((self.throw_of(t, 3), t.trace["throws"][3]["rethrow_of"]),
                         (("int", t.line("throw;"), "main()", t.line("catch (int again)"), ["Relay()"]), 2))
        ends = {(t.function(o["role"]["function"]), o["name"]): t.events[o["destroyed"]] for o in t.objects}
        self.assertEqual({key: (e["occasion"], e["thrown"]) for key, e in ends.items()},
                         {("Inner()", "guard"): ("unwinding", 0), ("Outer()", "guard"): ("unwinding", 0),
                          ("Local()", "inside"): ("unwinding_block", 1), ("Local()", "kept"): ("scope_end", None),
                          ("Relay()", "relay"): ("unwinding", 3)})
        english, text = words(t)
        outer = text(english.line(t.texts().index("~Guard 1")))
        self.assertIn("while the std::runtime_error thrown at line %d passes out of Outer() (line %d) on its way to "
                      "the handler in main() at line %d" % (t.line('throw std::runtime_error("deep");'),
                                                            t.line("Inner();") + 1, t.line("catch (const std::exception")),
                      outer)
        inside = text(english.line(t.texts().index("~Guard 4")))
        self.assertIn("while the int thrown at line %d leaves its block in Local()" % t.line("throw 42;"), inside)
        self.assertNotIn("passes out of", inside)
        self.assertIn("同じ関数のハンドラ", words(t, "ja")[0].line(t.texts().index("~Guard 4")))
        self.assertIn("the int thrown at line %d and thrown again at line %d passes out of Relay()"
                      % (t.line("throw 7;"), t.line("throw;")), text(english.line(t.texts().index("~Guard 5"))))


    def test_no_object_is_named_by_a_variable_out_of_reach(self):
        """At every event that runs code, the name the trace gives its object starts from a variable
        that the run can reach then: a local or parameter of a function on the call chain."""
        for name in NAMES:
            t = traced(name)
            calls, functions = t.trace["calls"], t.trace["functions"]
            for e in t.events:
                obj = t.objects[e["object"]]
                owner = obj["role"].get("function")
                if e["call"] is None or e["name"] or owner is None \
                        or obj["role"]["kind"] not in ("local", "parameter", "heap", "pointee", "element"):
                    continue
                chain, call = [], e["call"]
                while call is not None:
                    chain.append(calls[call]["function"])
                    call = calls[call]["parent"]
                with self.subTest(program=name, object=obj["name"], event=e["kind"], line=e["line"]):
                    self.assertIn(functions[owner]["signature"], [functions[f]["signature"] for f in chain])


class Facts(unittest.TestCase):
    """Each fixture's named facts."""

    def test_memory_as_deep_as_the_list_and_a_frame_that_has_returned(self):
        t = traced("linked_list")
        written = [line["text"] for line in t.trace["lines"]]
        self.assertEqual(["total 66", "local 7", "left", "ring 1"], written)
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
        # a ring: each node read once, the last one's next back to the first, which head points to
        ring = shown_at(t.trace, t.trace["lines"][3]["moment"])
        nodes = [c for c, _ in ring if storage[c]["area"]["kind"] == "heap" and storage[c]["parent"] is None]
        self.assertEqual(3, len(nodes))
        value = dict(ring)
        head = next(value[c]["target"]["storage"] for c in value if storage[c]["label"] == "head")
        order = [head]
        for _ in range(3):
            nxt = next(c for c in value if storage[c]["parent"] == order[-1] and storage[c]["label"] == "next")
            order.append(value[nxt]["target"]["storage"])
        self.assertEqual(head, order[-1])
        self.assertEqual(3, len(set(order)))

    def test_library_objects_as_a_reader_sees_them(self):
        t = traced("library_objects")
        storage = t.trace["storage"]
        self.assertEqual(["Widget 1", "count 2", "count 1", "size 4", "hello 2", "~Widget 1"], t.texts())
        at = [values_at(t.trace, line["moment"]) for line in t.trace["lines"]]
        widget = t.named("*first")
        # two shared_ptr share one object and say how many own it; then one
        shared = [at[1][owner] for owner in ("first", "second")]
        self.assertEqual([2, 2], [v["owners"] for v in shared])
        self.assertEqual(1, len({v["target"] for v in shared}))
        held = next(c for c, _ in shown_at(t.trace, t.trace["lines"][1]["moment"])
                    if t.objects.index(widget) in storage[c]["objects"])
        self.assertEqual(cell_name(storage, held), shared[0]["target"])
        self.assertEqual(1, at[1][cell_name(storage, held) + ".id"]["value"])
        self.assertEqual((1, False), (at[2]["first"]["owners"], "second" in at[2]))
        # a vector's elements and size, a map's by key, a string's text
        self.assertEqual((4, "numbers[0]"), (at[3]["numbers"]["elements"], at[3]["numbers"]["target"]))
        self.assertEqual([10, 20, 30, 40], [at[3]["numbers[%d]" % i]["value"] for i in range(4)])
        self.assertEqual(("std::map<int, std::string>", 2), (at[4]["names"]["type"], at[4]["names"]["elements"]))
        self.assertEqual(["one", "two"], [at[4]["names[%d].second" % k]["value"] for k in (1, 2)])
        self.assertEqual("hello", at[4]["word"]["value"])
        # the vector's storage, released inside its destructor, is released once its block has ended
        block = at[3]["numbers"]["block"]
        self.assertEqual(t.line("std::cout << \"size \"") + 1, t.trace["blocks"][block]["released"]["line"])
        blocks = t.trace["snapshots"][t.trace["moments"][t.trace["lines"][4]["moment"]]["snapshot"]]["blocks"]
        self.assertIn([block, None, True], blocks)
        # the map ends before first at the closing brace: its nodes' blocks are released, and it is gone
        nodes = {storage[c]["area"]["block"] for c, _ in shown_at(t.trace, t.trace["lines"][4]["moment"])
                 if cell_name(storage, c).startswith("names[")}
        last = t.trace["snapshots"][t.trace["moments"][t.trace["lines"][5]["moment"]]["snapshot"]]["blocks"]
        self.assertEqual(2, len(nodes))
        self.assertTrue(all([b, None, True] in last for b in nodes), last)
        self.assertNotIn("names", at[5])

    def test_pointers_into_returned_frames_and_a_null_reference(self):
        t = traced("dangling_return")
        self.assertEqual(["inside 5", "returned", "bound"], t.texts())
        after = values_at(t.trace, t.trace["lines"][1]["moment"])["kept"]
        self.assertTrue(after.get("dangling") and after.get("returned"), after)
        # a later call's local at the same address is not what kept points to
        made = t.named("made")
        for e in t.of(made):
            with self.subTest(event=e["kind"]):
                self.assertEqual(after, values_at(t.trace, e["moment"])["kept"])
        r = values_at(t.trace, t.trace["lines"][2]["moment"])["r"]
        self.assertIsNone(r["target"])
        self.assertEqual("made", r["null_reference"]["local"])
        self.assertEqual("Dangling()", t.function(t.trace["calls"][r["null_reference"]["call"]]["function"]))

    def test_a_diamonds_dynamic_type_while_its_bases_are_built_and_ended(self):
        t = traced("diamond_ends")
        ends = ["Scanner", "Printer", "Device"]
        self.assertEqual(["Printer", "Copier", "Printer", "pages 3"] + ends + ends, t.texts())
        dynamic = [values_at(t.trace, line["moment"]).get("device", {}).get("dynamic_type")
                   for line in t.trace["lines"]]
        self.assertEqual([None] + ["Copier"] * 6 + ends, dynamic)
        storage = t.trace["storage"]
        building = shown_at(t.trace, t.trace["lines"][0]["moment"])
        self.assertEqual({"Printer"}, {v.get("dynamic_type") for c, v in building if storage[c]["label"] == "this"})
        # the virtual base is one part of the whole, not one in each base that names it
        copier = next(c for c in storage if c["label"] == "copier" and c["parent"] is None)["id"]
        for line in t.trace["lines"][1:8]:
            devices = [c for c, _ in shown_at(t.trace, line["moment"])
                       if storage[c]["type"] == "Device" and copier in wholes(storage, c)]
            self.assertEqual(1, len(devices), line["text"])
        # a Copier seen through its second base is read whole, its own member too
        pages = t.trace["lines"][3]["moment"]
        through = values_at(t.trace, pages)["other"]
        self.assertEqual("Copier", through["dynamic_type"])
        cells = dict(shown_at(t.trace, pages))
        part = next(c for c in cells if cell_name(storage, c) == through["target"])
        whole = storage[wholes(storage, part)[-1]]
        self.assertEqual(("Copier", "heap"), (whole["type"], whole["area"]["kind"]))
        self.assertEqual([3], [v["value"] for c, v in cells.items()
                               if storage[c]["parent"] == whole["id"] and storage[c]["label"] == "pages"])

    def test_a_temporary_is_in_memory_while_it_lives(self):
        t = traced("temporaries")
        temporary = t.objects.index(t.named("Token(3)"))
        storage = t.trace["storage"]
        line = next(line for line in t.trace["lines"] if line["text"] == "show 3")
        cells = dict(shown_at(t.trace, line["moment"]))
        held = [c for c in cells if temporary in storage[c]["objects"]]
        self.assertEqual(1, len(held))
        self.assertEqual([3], [v["value"] for c, v in cells.items() if storage[c]["parent"] == held[0]])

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

    def test_braces_that_leave_members_out_say_so(self):
        t = traced("member_copy")
        made = t.events[t.named("partly")["constructed"]]
        self.assertEqual((made["function"], made["effect"]), (None, "aggregate_partial"))
        for lang, (never, must) in (("en", ("every member set from the braces", "each member they leave out")),
                                    ("ja", ("すべてのメンバが波括弧", "書かれていないメンバ"))):
            said = Explainer(t.trace, WORDS[lang]).event(t.events.index(made))
            self.assertNotIn(never, said)
            self.assertIn(must, said)

    def test_objects_reached_through_a_unique_ptr_and_a_reference(self):
        t = traced("unique_owner")
        book = t.named("*owner")
        self.assertEqual([e["kind"] for e in t.of(book)], ["constructor", "destructor"])
        show = [c for c in t.trace["calls"] if t.function(c["function"]) == "Show(const Book&)"]
        self.assertEqual([(t.objects[c["object"]]["name"], c["via"]["how"]) for c in show], [("*owner", "reference")])

    def test_a_lambda_copies_its_capture_where_it_is_written(self):
        t = traced("lambda_capture")
        capture, = [o for o in t.objects if o["role"].get("captured")]
        # named as the lambda's body names it; what it is, is structure for the pages to word
        self.assertEqual((capture["name"], capture["role"]["captured"]),
                         ("token", {"variable": "token", "closure": "show", "lambda_line": None}))
        made = t.events[capture["constructed"]]
        self.assertEqual((made["kind"], made["line"], t.objects[made["source"]]["name"]),
                         ("copy_constructor", t.line("auto show = [token]"), "token"))
        # It ends with the closure, whose destructor the compiler wrote, before main's own token.
        ended = t.events[capture["destroyed"]]
        self.assertEqual(ended["occasion"], "owner")
        token, = [o for o in t.objects if o["role"]["kind"] == "local"]
        self.assertLess(capture["destroyed"], token["destroyed"])

    def test_a_lambda_kept_in_a_std_function_copies_its_capture_at_its_line(self):
        t = traced("function_capture")
        line = t.line("by_value = [counter]")
        captures = [o for o in t.objects
                    if o["role"].get("captured") == {"variable": "counter", "closure": None, "lambda_line": line}]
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
                         f"{made['line']} 行目で投げられた Problem")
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

    def test_objects_named_as_the_program_reaches_them(self):
        t = traced("identity_names")
        ends = lambda obj: t.of(obj, "destructor")[0]
        # the list's nodes: each named as main reaches it once push_front has made it, and only
        # at its delete by the local of ~List that then points to it
        nodes = [o for o in t.objects if o["class"] == "Node"]
        self.assertEqual(["*list.head"] * 3, [o["name"] for o in nodes])
        self.assertEqual([(None, "*doomed", "*doomed", "delete")] * 3,
                         [(t.events[o["constructed"]]["name"], ends(o)["name"], t.trace["calls"][ends(o)["call"]]["name"],
                           ends(o)["occasion"]) for o in nodes])
        # in memory, each node by how the program reaches it at that moment: main's list through its
        # pointers, the node its constructor is building through that constructor's this (list.head
        # does not reach it yet), ~List's doomed once list.head has moved on
        storage = t.trace["storage"]
        for text, expected in (("node 1", ["*list.head", "*list.head->next", "*this"]),
                               ("~node 1", ["*doomed", "*list.head", "*list.head->next"]),
                               ("~node 2", ["*doomed", "*list.head"])):
            snapshot = t.trace["snapshots"][t.trace["moments"][
                t.trace["lines"][t.texts().index(text)]["moment"]]["snapshot"]]
            names = dict(snapshot.get("names", []))
            shown = [c for c, _ in snapshot["cells"]]
            heap = [c for c in shown if storage[c]["area"]["kind"] == "heap" and storage[c]["class"] == "Node"]
            with self.subTest(line=text):
                self.assertEqual(expected, sorted(names.get(c, storage[c]["label"]) for c in heap))
                members = {names.get(c) for c in shown if storage[c]["parent"] in heap}
                self.assertLessEqual({"list.head->value", "list.head->next"}, members)
        # new Seat[4]: every element by the pointer to the first, row[2] also at its end
        seats = [o for o in t.objects if o["class"] == "Seat"]
        self.assertEqual([("row[%d]" % i, "heap", i, None) for i in range(4)],
                         [(o["name"], o["role"]["kind"], o["role"]["index"], ends(o)["name"]) for o in seats])
        # a map's element by its key, apart from the temporary it is moved from
        item, temporary = t.named("stock[4]"), t.named("Item(40)")
        self.assertEqual((item["role"]["kind"], item["role"]["index"], item["role"].get("key")), ("element", 4, True))
        moved = t.events[item["constructed"]]
        self.assertEqual((moved["occasion"], moved["source"]), ("library", t.objects.index(temporary)))
        # the Widget a deleter ends: main's name from its new on, kept at its end, where owned still holds it
        widget = t.named("*owned")
        self.assertEqual((ends(widget)["name"], ends(widget)["line"]), (None, t.line("delete w;")))
        # the library call as the program spells it, the subject by its name at that moment
        for lang, called, renamed in (("en", "std::map<int, Item>::emplace,", "*doomed, the Node first named *list.head,"),
                                      ("ja", "std::map<int, Item>::emplace の中で", "*doomed（*list.head として作られた Node）")):
            words = Explainer(t.trace, WORDS[lang])
            with self.subTest(lang=lang):
                self.assertIn(called, plain(words.event(item["constructed"])))
                self.assertNotIn("std::less", plain(words.event(item["constructed"])))
                self.assertTrue(plain(words.event(nodes[0]["destroyed"])).startswith(renamed))

    def test_elision_early_returns_and_a_temporary_of_a_chain(self):
        t = traced("elision_returns")
        made = lambda name: t.events[t.named(name)["constructed"]]
        # a + b + c: one temporary, a + b, made by operator+ and ended at its full-expression's end;
        # the same where the values are returned in registers, built apart from the objects they are
        for inner, chain, returned in (("a + b", "a + b + c;", "return Money(a.Yen() + b.Yen());"),
                                       ("p + q", "p + q + r;", "return Spot(x + other.x);")):
            self.assertEqual([(e["kind"], e["occasion"], e["line"]) for e in t.of(t.named(inner))],
                             [("constructor", "return", t.line(returned)),
                              ("destructor", "full_expression_end", t.line(chain))])
        # and each call of Spot::operator+ copies its own argument: q into the first, r into the second
        self.assertEqual([t.objects.index(t.named(n)) for n in ("q", "r")],
                         [t.events[o["constructed"]]["source"] for o in t.objects if o["name"] == "other"])
        self.assertEqual(18, len(t.objects))   # no object split in two, none made up
        self.assertTrue(all(o["constructed"] is not None and o["destroyed"] is not None for o in t.objects))
        # the returned values built in the caller's variables, a named local among them
        cases = (("total", "return Money(a.Yen() + b.Yen());", None),
                 ("spots", "return Spot(x + other.x);", None),
                 ("named", "Money made(7);", "made"),
                 ("temporary", "return Money(8);", None))
        for name, line, local in cases:
            with self.subTest(name=name):
                self.assertEqual((made(name)["occasion"], made(name)["line"], made(name)["local"]),
                                 ("copy_elision", t.line(line), local))
        for lang, elision in (("en", "copy elision"), ("ja", "コピー省略")):
            words = Explainer(t.trace, WORDS[lang])
            for name in ("a + b", "named", "temporary"):
                self.assertIn(elision, plain(words.event(t.named(name)["constructed"])), (lang, name))
        # the recursion's locals: the inner call's end at its early return, the outer's at the brace,
        # whether a destructor runs or no code does
        for name in ("step", "depth"):
            ends = {(t.events[o["destroyed"]]["line"], t.events[o["destroyed"]]["occasion"])
                    for o in t.objects if o["name"] == name}
            self.assertEqual({(t.line("return 1;"), "return_end"), (t.line("return n * below;") + 1, "scope_end")},
                             ends, name)
        # c = c assigns c from itself
        c = t.named("c")
        self.assertEqual([e["source"] for e in t.of(c, "assignment")], [t.objects.index(c)])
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
        # its page folds the repeated lines into one row between the first and the last, saying which
        with open(os.path.join(t.work, "large_output.html"), encoding="utf-8") as f:
            page = f.read()
        rows = [(kind, re.findall(r'data-i="(\d+)"', attributes))
                for kind, attributes in re.findall(r'<li class="(out|gap \w+)"([^>]*)>', page)]
        self.assertEqual(rows, [("out", ["0"]), ("gap fold", []), ("out", ["99999"]), ("out", ["100000"])])
        self.assertIn('data-first="1" data-last="99998"', page)
        self.assertIn("output lines 2 to 99999 among them", page)
        self.assertLess(len(page.encode("utf-8")), 2 * 1024 * 1024)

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
                    result = tour(source, work, "--exe", exe, *with_the_builds_headers(), stdin=stdin)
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
