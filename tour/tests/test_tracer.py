#!/usr/bin/python3
"""Tests of the tour's tracer on the real programs' traces.

Run by CTest as tour.tracer, after the target tour has traced every program.
Source lines are found by searching each program's source for their text.
Environment: SUITE_SOURCE_DIR, SUITE_TOUR_DIR, SUITE_PROGRAM_LIST,
SUITE_TOUR_PYTHON, SUITE_TOUR_GDB, SUITE_TOUR_CLANG, SUITE_TOUR_PCH,
SUITE_OUTPUT_ENCODING and SUITE_TOUR_FIXTURE_1..4 (programs that misbehave
only when traced).
"""

import json
import os
import re
import shutil
import subprocess
import tempfile
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["SUITE_SOURCE_DIR"], "tour"))
from trace_format import validate  # noqa: E402  (the tour's own modules)
from pages.memory_view import cell_name  # noqa: E402

ROOT = os.environ["SUITE_SOURCE_DIR"]
TOUR = os.environ["SUITE_TOUR_DIR"]
PYTHON = os.environ.get("SUITE_TOUR_PYTHON", "/usr/bin/python3")
TRACER = os.path.join(ROOT, "tour", "tracer")


def programs():
    """(folder/name, executable) in course order, from the build's list."""
    with open(os.environ["SUITE_PROGRAM_LIST"], encoding="utf-8") as f:
        return [tuple(line.rstrip("\n").split("\t", 1)) for line in f if line.strip()]


def load(name):
    with open(os.path.join(TOUR, name + ".trace.json"), encoding="utf-8") as f:
        return json.load(f)


def source_lines(program):
    with open(os.path.join(ROOT, program + ".cpp"), encoding="utf-8") as f:
        return f.read().split("\n")


def line_containing(program, text):
    """1-based number of the one source line that holds text."""
    found = [i + 1 for i, line in enumerate(source_lines(program)) if text in line]
    assert len(found) == 1, "%s: %d lines hold %r" % (program, len(found), text)
    return found[0]


def closing_brace(program, header):
    """The line of the closing brace of the function whose header line holds header."""
    lines = source_lines(program)
    start = line_containing(program, header)
    for number in range(start, len(lines)):
        if lines[number] == "}":
            return number + 1
    raise AssertionError("%s: no closing brace after %r" % (program, header))


def tracer_command(name, exe, source, out):
    return [PYTHON, TRACER, "--name", name, "--exe", exe, "--source", source, "--out", out,
            "--gdb", os.environ.get("SUITE_TOUR_GDB", "gdb"), "--clang", os.environ.get("SUITE_TOUR_CLANG", "clang++"),
            "--valgrind", os.environ.get("SUITE_TOUR_VALGRIND", "valgrind"),
            "--pch", os.environ.get("SUITE_TOUR_PCH", ""), "--encoding", os.environ.get("SUITE_OUTPUT_ENCODING", "CP932")]


class View:
    """A trace read through its ids: names of functions and objects."""

    def __init__(self, trace):
        self.trace = trace
        self.events, self.objects, self.calls = trace["events"], trace["objects"], trace["calls"]

    def function(self, index):
        return None if index is None else self.trace["functions"][index]["signature"]

    def name(self, index):
        return None if index is None else self.objects[index]["name"]

    def events_of(self, name, **fields):
        """The events of the object so named that have the given fields."""
        return [e for e in self.events if self.name(e["object"]) == name
                and all(e.get(k) == v for k, v in fields.items())]

    def role_function(self, obj):
        return self.function(obj["role"]["function"])


def view(name):
    return View(load(name))


class EveryTrace(unittest.TestCase):
    """Each program's trace holds its expected output, keeps its format, and
    gives every object a beginning and an end, in the order the language says."""

    def test_traces_match_the_expected_output_and_keep_their_format(self):
        for program, _ in programs():
            name = program.split("/")[-1]
            with self.subTest(program=program):
                trace = load(name)
                validate(trace, len(source_lines(program)))
                with open(os.path.join(ROOT, program + ".output"), encoding="utf-8") as f:
                    expected = f.read().split("\n")
                if expected[-1] == "":
                    expected.pop()
                self.assertEqual([line["text"] for line in trace["lines"]], expected)
                self.assertEqual(["".join(p["text"] for p in line["pieces"]) for line in trace["lines"]],
                                 [text + "\n" for text in expected])
                written = b"".join(bytes.fromhex(w["bytes"]) for w in trace["writes"] if w["fd"] == 1)
                codec = "cp932" if trace["encoding"] == "CP932" else "utf-8"
                self.assertEqual(written.decode(codec), "".join(line + "\n" for line in expected))
                self.assertEqual(trace["warnings"], [])
                self.assertEqual(trace["source"], program + ".cpp")

    def test_every_object_begins_and_ends(self):
        for program, _ in programs():
            trace = load(program.split("/")[-1])
            for index, obj in enumerate(trace["objects"]):
                with self.subTest(program=program, object=obj["name"]):
                    self.assertIsNotNone(obj["constructed"])
                    self.assertIsNotNone(obj["destroyed"])
                    self.assertLess(obj["constructed"], obj["destroyed"])
                    made, ended = trace["events"][obj["constructed"]], trace["events"][obj["destroyed"]]
                    self.assertIn(made["kind"], ("constructor", "copy_constructor"))
                    self.assertEqual((made["object"], ended["object"], ended["kind"]), (index, index, "destructor"))

    def test_objects_of_one_scope_end_in_reverse_order_of_construction(self):
        for program, _ in programs():
            t = view(program.split("/")[-1])
            scopes = {}
            for index, obj in enumerate(t.objects):
                end = t.events[obj["destroyed"]]
                if obj["role"]["kind"] == "local" and end["occasion"] == "scope_end":
                    scopes.setdefault((obj["role"]["function"], end["line"], end["at_line"]), []).append(obj)
            for key, objs in scopes.items():
                with self.subTest(program=program, scope=key):
                    made = sorted(objs, key=lambda o: o["constructed"])
                    self.assertEqual(sorted(objs, key=lambda o: -o["destroyed"]), made)


class Programs(unittest.TestCase):
    """What the traces say about the lessons, checked against their sources."""

    def test_a_line_lists_every_writer_and_its_object(self):
        t = view("shape_array")
        line = t.trace["lines"][0]
        writers = [(t.function(p["calls"][0]["function"]), t.name(p["object"])) for p in line["pieces"]]
        self.assertEqual(writers, [("Maru::Draw() const", "maru"), ("Sankaku::Draw() const", "sankaku1"),
                                   ("Sankaku::Draw() const", "sankaku2"), ("Shikaku::Draw() const", "shikaku1"),
                                   ("Shikaku::Draw() const", "shikaku2"), ("Shikaku::Draw() const", "shikaku3"),
                                   ("main()", None)])
        self.assertEqual([p["text"] for p in line["pieces"]], ["○", "△", "△", "□", "□", "□", "\n"])

    def test_a_reference_or_pointer_parameter_names_the_object(self):
        cases = (("copying/record_assignment", "Show(first);", "first", "reference"),
                 ("copying/record_assignment", "Show(second);", "second", "reference"),
                 ("dynamic/nested_record_storage", "Show(&sato);", "sato", "pointer"),
                 ("functions/employee_pointer", "Show(&tanaka);", "tanaka", "pointer"))
        for program, call_text, name, how in cases:
            with self.subTest(program=program, call=call_text):
                t = view(program.split("/")[-1])
                at = line_containing(program, call_text)
                calls = [c for c in t.calls if c["line"] == at and t.function(c["function"]).startswith("Show(")]
                self.assertEqual(len(calls), 1)
                self.assertEqual((t.name(calls[0]["object"]), calls[0]["via"]["how"]), (name, how))
                pieces = [p for l in t.trace["lines"] for p in l["pieces"] if p["calls"][0]["call"] == t.calls.index(calls[0])]
                self.assertTrue(pieces)
                self.assertTrue(all(t.name(p["object"]) == name for p in pieces))

    def test_point_compare_copies_b_into_each_operator(self):
        t = view("point_compare")
        copies = [e for e in t.events if e["kind"] == "copy_constructor"]
        self.assertEqual(sorted(t.role_function(t.objects[e["object"]]) for e in copies),
                         ["Point::operator==(Point) const", "Point::operator>(Point) const"])
        self.assertTrue(all(t.name(e["source"]) == "b" and e["occasion"] == "argument" for e in copies))
        self.assertEqual(len(t.objects), 4)

    def test_aggregate_and_trivial_initialisation_say_what_they_mean(self):
        cases = (("copying/record_assignment", "first", "Jugyoin first = {};", "value_initialised"),
                 ("copying/record_assignment", "second", "Jugyoin second;", "indeterminate"),
                 ("functions/employee_reference", "tanaka", "Jugyoin tanaka;", "zero_filled"))
        for program, name, definition, effect in cases:
            with self.subTest(program=program, object=name):
                t = view(program.split("/")[-1])
                made = t.events_of(name, kind="constructor")
                self.assertEqual(len(made), 1)
                self.assertEqual((made[0]["line"], made[0]["trivial"], made[0]["effect"], made[0]["occasion"]),
                                 (line_containing(program, definition), True, effect, "definition"))

    def test_base_part_built_by_the_derived_class_implicit_constructor(self):
        program = "inheritance/employee_derived"
        t = view("employee_derived")
        whole = t.events_of("yakuin", kind="constructor")
        part = [e for e in whole if t.objects[e["object"]]["role"]["kind"] == "base"]
        owner = [e for e in whole if t.objects[e["object"]]["role"]["kind"] == "local"]
        self.assertEqual((len(part), len(owner)), (1, 1))
        part, owner = part[0], owner[0]
        self.assertEqual((t.function(part["function"]), t.function(part["caller"])), ("Jugyoin::Jugyoin()", "Yakuin::Yakuin()"))
        self.assertEqual((part["occasion"], part["parent"], part["line"]), ("owner", t.events.index(owner), owner["line"]))
        self.assertEqual(owner["line"], line_containing(program, "Yakuin yakuin;"))
        self.assertTrue(t.trace["functions"][part["caller"]]["implicit"])

    def test_ends_where_the_language_puts_them(self):
        cases = (
            # program, object, role kind, occasion, source text of the line
            ("operators/point_plus_minus", "p1 - p2", "temporary", "full_expression_end", "result = p1 - p2;"),
            ("operators/point_plus_minus", "result", "local", "scope_end", None),
            ("operators/point_compare", "p", "parameter", "call_end", None),
            ("dynamic/nested_record_storage", "*suzuki", "heap", "delete", "delete suzuki;"),
            ("dynamic/nested_record_storage", "tanaka", "global", "exit", "Jugyoin tanaka;"),
            ("lifetime/static_local", "obj", "static_local", "exit", None),
        )
        for program, name, kind, occasion, text in cases:
            with self.subTest(program=program, object=name):
                t = view(program.split("/")[-1])
                objs = [o for o in t.objects if o["name"] == name and o["role"]["kind"] == kind]
                self.assertTrue(objs)
                for obj in objs:
                    end = t.events[obj["destroyed"]]
                    self.assertEqual(end["occasion"], occasion)
                    if text is not None:
                        self.assertEqual(end["line"], line_containing(program, text))
                    if occasion == "exit":
                        self.assertEqual((end["phase"], end["caller"]), ("after_main", None))

    def test_local_destroyed_at_the_closing_brace_of_its_function(self):
        t = view("dtor_trace")
        line = next(l for l in t.trace["lines"] if l["text"] == "オブジェクト1のデストラクタが呼び出されました！")
        frames = line["pieces"][0]["calls"]
        self.assertEqual(t.function(frames[0]["function"]), "MyClass::~MyClass()")
        self.assertEqual(t.name(line["pieces"][0]["object"]), "obj")
        brace = closing_brace("classes/dtor_trace", "void func()")
        self.assertEqual((t.function(frames[1]["function"]), frames[1]["line"]), ("func()", brace))
        event = t.events[line["pieces"][0]["event"]]
        self.assertEqual((event["kind"], event["line"], event["occasion"]), ("destructor", brace, "scope_end"))
        # standard output is unbuffered under the tracer: each insertion is a write of its own
        index = t.trace["lines"].index(line)
        self.assertEqual([w["text"] for w in t.trace["writes"] if w["line"] == index],
                         ["オブジェクト", "1", "のデストラクタが呼び出されました！\n"])

    def test_by_value_parameter_copied_by_the_compiler_and_destroyed_at_the_call(self):
        program = "copying/pass_by_value"
        t = view("pass_by_value")
        call = line_containing(program, "Show(tanaka);")
        copies = [e for e in t.events if e["kind"] == "copy_constructor"]
        self.assertEqual(len(copies), 1)
        copy = copies[0]
        self.assertEqual((copy["implicit"], copy["trivial"], copy["effect"]), (True, True, "member_copy"))
        self.assertEqual((copy["line"], t.function(copy["caller"]), t.name(copy["source"])), (call, "main()", "tanaka"))
        j = t.objects[copy["object"]]
        self.assertEqual((j["name"], j["role"]["kind"], t.role_function(j)), ("j", "parameter", "Show(Jugyoin)"))
        end = t.events[j["destroyed"]]
        self.assertEqual((end["occasion"], end["line"], end["trivial"]), ("call_end", call, False))
        texts = [l["text"] for l in t.trace["lines"]]
        self.assertEqual(texts[end["at_line"]], "デストラクタが呼び出されました！")
        self.assertTrue(texts[end["at_line"] - 1].startswith("給与："))

    def test_member_object_constructed_before_and_destroyed_after_its_owner(self):
        t = view("member_object_trace")
        phone = t.events_of("tanaka.phone")
        owner = [e for e in t.events_of("tanaka") if t.objects[e["object"]]["class"] == "Jugyoin"]
        self.assertEqual([e["kind"] for e in phone], ["constructor", "destructor"])
        self.assertEqual([e["kind"] for e in owner], ["constructor", "destructor"])
        self.assertEqual([e["occasion"] for e in phone], ["owner", "owner"])
        self.assertEqual([t.events[e["parent"]] for e in phone], owner)
        self.assertLess(phone[0]["end_line"], owner[0]["end_line"])
        self.assertGreater(phone[1]["at_line"], owner[1]["at_line"])

    def test_member_wise_assignment_by_the_compiler(self):
        for program in ("copying/shared_name_assignment", "copying/record_assignment"):
            with self.subTest(program=program):
                t = view(program.split("/")[-1])
                at = line_containing(program, "second = first;")
                assignment = [e for e in t.events if e["kind"] == "assignment" and e["line"] == at]
                self.assertEqual(len(assignment), 1)
                e = assignment[0]
                self.assertEqual((e["implicit"], e["trivial"], e["effect"], e["occasion"]), (True, True, "member_copy", "assignment"))
                self.assertEqual((t.name(e["object"]), t.name(e["source"]), t.function(e["caller"])), ("second", "first", "main()"))

    def test_a_call_that_writes_nothing_is_in_the_trace(self):
        t = view("employee_reference")
        calls = [t.function(c["function"]) for c in t.calls]
        self.assertIn("Personnel::Set()", calls)
        self.assertLess(calls.index("Personnel::Set()"), calls.index("Personnel::Display(Jugyoin&) const"))


class State:
    """One moment of a trace: its values by the reader's names, a target by its name (block:<id>
    for a block), and the objects alive."""

    def __init__(self, trace, moment):
        self.moment = trace["moments"][moment]
        snapshot = trace["snapshots"][self.moment["snapshot"]]
        storage = trace["storage"]
        self.cells = {c for c, _ in snapshot["cells"]}
        self.values = {}
        for c, v in snapshot["cells"]:
            value = dict(trace["values"][v], cell=c, kind=storage[c]["kind"], area=storage[c]["area"])
            target = value.get("target")
            if target is not None:
                value["target"] = cell_name(storage, target["storage"]) if "storage" in target else \
                    "block:%d" % target["block"] if "block" in target else None
            self.values[cell_name(storage, c)] = value
        self.blocks = {b[0]: {"id": b[0], "text": b[1], "released": b[2]} for b in snapshot["blocks"]}
        self.objects = {trace["objects"][o]["name"] for o in self.moment["objects"]}

    def __getitem__(self, name):
        return self.values[name]


def state_of(trace, item):
    return State(trace, item["moment"])


def line_state(trace, predicate):
    """The moments of the output lines that predicate selects."""
    return [state_of(trace, l) for l in trace["lines"] if predicate(l)]


class Memory(unittest.TestCase):
    """What memory holds after each line and event, by the reader's names."""

    def test_a_by_value_copy_shares_the_name_block_which_then_dangles(self):
        program = "copying/pass_by_value"
        t = view("pass_by_value")
        in_show = line_state(t.trace, lambda l: t.function(l["pieces"][0]["calls"][0]["function"]) == "Show(Jugyoin)")
        self.assertTrue(in_show)
        for state in in_show:
            self.assertEqual(state["j.name"]["target"], state["tanaka.name"]["target"])
            self.assertTrue(state["j.name"]["target"].startswith("block:"))
        j = next(o for o in t.objects if o["name"] == "j")
        after = state_of(t.trace, t.events[j["destroyed"]])
        self.assertTrue(after["tanaka.name"].get("dangling"))
        self.assertNotIn("j.name", after.values)
        block = t.trace["blocks"][after["tanaka.name"]["block"]]
        self.assertEqual(source_lines(program)[block["released"]["line"] - 1].strip(), "delete[] name;")
        cleared = line_containing(program, "tanaka.name = nullptr;")
        later = [l for l in t.trace["lines"] if l["pieces"][0]["calls"][-1]["line"] > cleared]
        self.assertIsNone(state_of(t.trace, later[0])["tanaka.name"]["target"])

    def test_assignment_shares_a_block_or_copies_the_text(self):
        cases = (("copying/shared_name_assignment", "second", "first", True),
                 ("operators/assignment_operator", "someone", "tanaka", False))
        for program, target, source, shared in cases:
            with self.subTest(program=program):
                t = view(program.split("/")[-1])
                at = line_containing(program, "%s = %s;" % (target, source))
                assignment = next(e for e in t.events if e["kind"] == "assignment" and e["line"] == at)
                state = state_of(t.trace, assignment)
                first, second = state[source + ".name"], state[target + ".name"]
                self.assertEqual(first["target"] == second["target"], shared)
                self.assertEqual(state.blocks[first["block"]]["text"], state.blocks[second["block"]]["text"])
        t = view("shared_name_assignment")
        released = [b for b in t.trace["blocks"] if b["released"]
                    and b["released"]["line"] == line_containing("copying/shared_name_assignment", "delete[] second.name;")]
        self.assertEqual(len(released), 1)

    def test_a_copy_constructor_gives_the_parameter_a_block_of_its_own(self):
        t = view("copy_constructor")
        in_show = line_state(t.trace, lambda l: t.function(l["pieces"][0]["calls"][0]["function"]) == "Show(Jugyoin)")
        for state in in_show:
            self.assertNotEqual(state["j.name"]["target"], state["tanaka.name"]["target"])
            self.assertEqual(state.blocks[state["j.name"]["block"]]["text"],
                             state.blocks[state["tanaka.name"]["block"]]["text"])

    def test_values_over_the_run(self):
        t = view("static_member_count")
        counts = [state_of(t.trace, e)["Jugyoin::count"]["value"] for e in t.events if e["kind"] == "constructor"]
        self.assertEqual(counts, [1, 2, 3])
        self.assertEqual(State(t.trace, t.trace["steps"][0]["moment"])["Jugyoin::count"]["value"], 0)
        t = view("global_local")
        self.assertEqual({state_of(t.trace, l)["g"]["value"] for l in t.trace["lines"]}, {123})
        calls = [l for l in t.trace["lines"] if l["text"].startswith("aの値")]
        self.assertEqual(len(calls), 2)
        frames = {state_of(t.trace, l)["a"]["area"]["call"] for l in calls}
        self.assertEqual(len(frames), 2)

    def test_indeterminate_until_assigned(self):
        program = "copying/record_assignment"
        t = view("record_assignment")
        made = t.events_of("second", kind="constructor")[0]
        self.assertTrue(all(v.get("indeterminate") for n, v in state_of(t.trace, made).values.items()
                            if n.startswith("second.")))
        assignment = next(e for e in t.events if e["kind"] == "assignment")
        state = state_of(t.trace, assignment)
        for member in ("number", "name", "salary"):
            self.assertEqual(state["second." + member]["value"], state["first." + member]["value"])
        shown = line_state(t.trace, lambda l: True)[0]
        differ = [m for m in ("number", "name", "salary") if shown["first." + m]["value"] != shown["second." + m]["value"]]
        self.assertEqual(differ, ["salary"])
        self.assertEqual(line_containing(program, "first.salary = 250000;") < t.trace["lines"][0]["pieces"][0]["calls"][-1]["line"], True)

    def test_pointers_to_polymorphic_objects_name_them_and_their_class(self):
        t = view("shape_array")
        before, after = (state_of(t.trace, l) for l in t.trace["lines"])
        expected = [("maru", "Maru"), ("sankaku1", "Sankaku"), ("sankaku2", "Sankaku"),
                    ("shikaku1", "Shikaku"), ("shikaku2", "Shikaku"), ("shikaku3", "Shikaku")]
        self.assertEqual([(before["zukei[%d]" % i]["target"], before["zukei[%d]" % i]["dynamic_type"]) for i in range(6)], expected)
        self.assertIsNone(before["zukei[6]"]["target"])
        self.assertEqual(after["zukei[2]"]["target"], "shikaku1")
        self.assertNotIn("sankaku2", [after["zukei[%d]" % i].get("target") for i in range(6)])
        sankaku2 = next(o for o in t.objects if o["name"] == "sankaku2" and o["class"] == "Sankaku")
        self.assertGreater(t.events[sankaku2["destroyed"]]["at_line"], 1)

    def test_objects_ending_together_leave_the_state_one_by_one(self):
        # result, p2 and p1 end at one closing brace, in that order, where no code runs
        t = view("point_mixed_plus")
        ends = [e for e in t.events if e["occasion"] == "scope_end"]
        self.assertEqual([t.name(e["object"]) for e in ends], ["result", "p2", "p1"])
        roots = [sorted({n.split(".")[0] for n in state_of(t.trace, e).values}) for e in ends]
        self.assertEqual(roots, [["p1", "p2"], ["p1"], []])

    def test_each_new_object_has_its_block_released_at_its_delete(self):
        program = "dynamic/new_delete_trace"
        t = view("new_delete_trace")
        deletes = {i + 1 for i, line in enumerate(source_lines(program)) if re.search(r"\bdelete\b", line)}
        self.assertTrue(t.trace["blocks"])
        for block in t.trace["blocks"]:
            self.assertIn(block["released"]["line"], deletes)


class Model(unittest.TestCase):
    """The one model of memory, over every trace: what each moment shows is what is alive by the
    events' order, and a pointer to what has ended says so."""

    def traces(self):
        for program, _ in programs():
            yield program, load(program.split("/")[-1])

    def test_every_moment_shows_just_what_is_alive(self):
        for program, trace in self.traces():
            with self.subTest(program=program):
                events, objects = trace["events"], trace["objects"]
                last = list(range(len(events)))   # once an event has returned, what ran during it has too
                for j, event in enumerate(events):
                    parent = event["parent"]
                    while parent is not None:
                        last[parent] = max(last[parent], j)
                        parent = events[parent]["parent"]
                for k, event in enumerate(events):
                    done = last[k]
                    alive = {o for o, obj in enumerate(objects)
                             if (obj["constructed"] is None or obj["constructed"] <= done)
                             and (obj["destroyed"] is None or obj["destroyed"] > done)}
                    moment = trace["moments"][event["moment"]]
                    self.assertEqual(set(moment["objects"]), alive, "after event %d" % k)
                for m, moment in enumerate(trace["moments"]):
                    alive = set(moment["objects"])
                    for c, _ in trace["snapshots"][moment["snapshot"]]["cells"]:
                        occupants = trace["storage"][c]["objects"]
                        self.assertTrue(not occupants or alive & set(occupants),
                                        "moment %d shows %s, whose objects have ended or not begun"
                                        % (m, cell_name(trace["storage"], c)))

    def test_a_line_written_inside_a_special_member_has_its_object(self):
        for program, trace in self.traces():
            with self.subTest(program=program):
                for i, line in enumerate(trace["lines"]):
                    alive = set(trace["moments"][line["moment"]]["objects"])
                    for piece in line["pieces"]:
                        if piece["event"] is not None:
                            self.assertIn(trace["events"][piece["event"]]["object"], alive, "line %d" % (i + 1))

    def test_pointers_to_what_has_ended_dangle_and_blocks_are_released(self):
        for program, trace in self.traces():
            with self.subTest(program=program):
                self.assertTrue(all(b["released"] is not None for b in trace["blocks"]),
                                "every block the suite allocates is released")
                objects = trace["objects"]
                for k, event in enumerate(trace["events"]):
                    moment = trace["moments"][event["moment"]]
                    snapshot = trace["snapshots"][moment["snapshot"]]
                    shown, alive = {c for c, _ in snapshot["cells"]}, set(moment["objects"])
                    for c, v in snapshot["cells"]:
                        target = (trace["values"][v].get("target") or {}).get("storage")
                        if target is None or target in shown:
                            continue
                        occupants = trace["storage"][target]["objects"]
                        ended = [o for o in occupants if objects[o]["destroyed"] is not None and objects[o]["destroyed"] <= k]
                        if ended and not set(occupants) & alive:
                            self.assertTrue(trace["values"][v].get("dangling"),
                                            "%s after event %d" % (cell_name(trace["storage"], c), k))

    def test_an_assignment_leaves_its_source_as_it_was(self):
        for program, trace in self.traces():
            for k, event in enumerate(trace["events"]):
                if event["kind"] != "assignment" or event["source"] is None:
                    continue
                with self.subTest(program=program, event=k):
                    before = State(trace, trace["steps"][event["step"] - 1]["moment"]) if event["step"] else None
                    after = State(trace, event["moment"])
                    source = trace["objects"][event["source"]]["name"]
                    for name, value in after.values.items():
                        if before and name.startswith(source + ".") and name in before.values:
                            self.assertEqual({k: v for k, v in value.items() if k != "cell"},
                                             {k: v for k, v in before[name].items() if k != "cell"}, name)

    def test_the_moments_the_lessons_are_about(self):
        t = view("copy_constructor")
        copying = next(l for l in t.trace["lines"] if l["text"] == "コピーコンストラクタが呼び出されました！")
        state = state_of(t.trace, copying)
        self.assertIn("j", state.objects)
        self.assertNotEqual(state["j.name"]["target"], state["tanaka.name"]["target"])
        self.assertEqual(state.blocks[state["j.name"]["block"]]["text"], "田中一郎")

        t = view("member_object_trace")
        phone = t.events_of("tanaka.phone", kind="constructor")[0]
        state = state_of(t.trace, phone)
        members = {n: v for n, v in state.values.items() if n.startswith("tanaka.") and not n.startswith("tanaka.phone")}
        self.assertEqual(sorted(members), ["tanaka.name", "tanaka.number", "tanaka.salary"])
        self.assertTrue(all(v.get("indeterminate") for v in members.values()))

        t = view("shape_array")
        last = state_of(t.trace, t.trace["lines"][-1])
        self.assertIn("sankaku2", last.objects)
        self.assertIn("sankaku2", last.values)

        t = view("employee_polymorphic")
        parts = [e for e in t.events if e["kind"] == "constructor" and t.objects[e["object"]]["role"]["kind"] == "base"
                 and t.objects[e["object"]]["class"] == "Jugyoin" and t.objects[e["object"]]["role"]["owner"] is not None
                 and t.objects[t.objects[e["object"]]["role"]["owner"]]["class"] == "Yakuin"]
        self.assertTrue(parts)
        for e in parts:
            whole = t.name(t.objects[e["object"]]["role"]["owner"])
            self.assertTrue(State(t.trace, e["moment"])[whole + ".shares"].get("indeterminate"), whole)

        program = "operators/assignment_operator"
        t = view("assignment_operator")
        destructor = line_containing(program, "~Jugyoin()")
        self.assertEqual(len(t.trace["blocks"]), 2)
        self.assertEqual({b["released"]["line"] for b in t.trace["blocks"]}, {destructor})

        t = view("static_local")
        obj = next(o for o in t.objects if o["name"] == "obj")
        definition = line_containing("lifetime/static_local", "static MyClass obj(456);")
        passing = [s for s in t.trace["steps"] if s["line"] == definition]
        self.assertEqual(2, len(passing))
        self.assertEqual([[], [t.objects.index(obj)]], [s["passes"] for s in passing])
        self.assertEqual([t.objects.index(obj)], [t.events[e]["object"] for e in passing[0]["events"]])

        program = "classes/quadratic_solver"
        t = view("quadratic_solver")
        solve = next(i for i, c in enumerate(t.calls) if t.function(c["function"]).startswith("Quadratic::Solve"))
        inside = [State(t.trace, s["moment"]) for s in t.trace["steps"] if s["call"] == solve]
        last = [m for m in inside if any(v["area"].get("call") == solve for v in m.values.values())][-1]
        frame = {n: v for n, v in last.values.items() if v["area"].get("call") == solve}
        self.assertEqual(frame["d"]["value"], 16)
        for name in ("x1", "x2"):
            self.assertEqual(frame[name]["kind"], "reference")
            self.assertNotIn("indeterminate", last[frame[name]["target"]])


class Dispatch(unittest.TestCase):
    """A virtual call says what it went through and what the object's dynamic type chose."""

    def test_virtual_calls_name_the_pointer_and_the_static_type(self):
        cases = (("virtual/employee_polymorphic", "jugyoin[i]->Show();", "Jugyoin", "jugyoin"),
                 ("virtual/shape_array", "zukei[i]->Draw();", "Zukei", "zukei"),
                 ("virtual/shape_array_abstract", "zukei[i]->Draw();", "Zukei", "zukei"))
        for program, text, static, array in cases:
            with self.subTest(program=program):
                t = view(program.split("/")[-1])
                at = line_containing(program, text)
                virtual = [c for c in t.calls if c["line"] == at]
                self.assertTrue(virtual)
                through = []
                for call in virtual:
                    self.assertEqual((call["dispatch"]["class"], call["dispatch"]["arrow"]), (static, True))
                    name = cell_name(t.trace["storage"], call["dispatch"]["through"])
                    self.assertRegex(name, r"^%s\[\d+\]$" % array)
                    through.append(int(name[len(array) + 1:-1]))
                    ran = t.function(call["function"])
                    self.assertTrue(ran.startswith(t.objects[call["object"]]["class"] + "::"), ran)
                # each pass of the loop goes through the elements in order, from the first
                self.assertTrue(all(b in (a + 1, 0) for a, b in zip(through, through[1:])) and through[0] == 0, through)
                # a qualified call runs the very function it names: no dispatch
                self.assertTrue(all(c["dispatch"] is None for c in t.calls if c["line"] != at))


class Fixture(unittest.TestCase):
    """A program of operators, a class template and objects whose end runs no code."""

    @classmethod
    def setUpClass(cls):
        source = os.path.join(ROOT, "tour", "tests", "fixtures", "operators_traced.cpp")
        cls.lines = open(source, encoding="utf-8").read().split("\n")
        with tempfile.TemporaryDirectory() as work:
            out = os.path.join(work, "operators.trace.json")
            result = subprocess.run(tracer_command("operators_traced", os.environ["SUITE_TOUR_FIXTURE_OPERATORS"], source, out),
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
            assert result.returncode == 0, result.stderr.decode("utf-8")
            with open(out, encoding="utf-8") as f:
                cls.t = View(json.load(f))

    def line(self, text):
        found = [i + 1 for i, line in enumerate(self.lines) if text in line]
        assert len(found) == 1, text
        return found[0]

    def test_by_value_operators_copy_their_argument(self):
        t = self.t
        for operator, source in (("Pt::operator<(Pt) const", "b"), ("Pt::operator>(Pt) const", "b"),
                                 ("Pt::operator()(Pt) const", "b"), ("Box<int>::operator+(Box<int>) const", "i"),
                                 ("Box<int>::operator<(Box<int>) const", "j")):
            with self.subTest(operator=operator):
                params = [o for o in t.objects if o["role"]["kind"] == "parameter" and t.role_function(o) == operator]
                self.assertEqual(len(params), 1)
                made = t.events[params[0]["constructed"]]
                self.assertEqual((made["kind"], made["occasion"], t.name(made["source"])), ("copy_constructor", "argument", source))
                self.assertEqual(t.events[params[0]["destroyed"]]["occasion"], "call_end")

    def test_template_operator_signatures(self):
        signatures = [f["signature"] for f in self.t.trace["functions"]]
        for signature in ("Box<int>::operator+(Box<int>) const", "Pt::operator>>(int) const",
                          "Pt::operator->() const", "Box<int>::Box(int)"):
            self.assertIn(signature, signatures)

    def test_trivially_destructible_objects_end_where_the_language_says(self):
        t = self.t
        cases = (("a", "local", "scope_end", "return 0;", 1),
                 ("p", "parameter", "call_end", "Show(origin);", 0),
                 ("a >> 1", "temporary", "full_expression_end", "(a >> 1).x", 0),
                 ("origin", "global", "exit", "Pt origin(7);", 0),
                 ("zero", "global", "exit", "Plain zero;", 0))
        for name, kind, occasion, text, below in cases:
            with self.subTest(object=name):
                objs = [o for o in t.objects if o["name"] == name and o["role"]["kind"] == kind
                        and (kind != "parameter" or t.role_function(o) == "Show(Pt)")]
                self.assertEqual(len(objs), 1)
                end = t.events[objs[0]["destroyed"]]
                self.assertEqual((end["trivial"], end["effect"], end["occasion"]), (True, "no_code", occasion))
                self.assertEqual(end["line"], self.line(text) + below)
        zero = t.events_of("zero", kind="constructor")[0]
        self.assertEqual((zero["effect"], zero["phase"]), ("zero_filled", "before_main"))


class Failures(unittest.TestCase):
    """A program that behaves otherwise under the tracer gets no trace."""

    CASES = (
        ("1", "prints other text", r"differ"),
        ("2", "crashes", r"SIGABRT"),
        ("3", "exits with status 3", r"status 3"),
    )

    def test_misbehaviour_under_the_tracer_is_an_error_naming_the_program(self):
        source = os.path.join(ROOT, "tour", "tests", "fixtures", "misbehaves_traced.cpp")
        for number, what, message in self.CASES:
            with self.subTest(what=what), tempfile.TemporaryDirectory() as work:
                out = os.path.join(work, "fixture.trace.json")
                name = "misbehaves_%s" % number
                result = subprocess.run(tracer_command(name, os.environ["SUITE_TOUR_FIXTURE_" + number], source, out),
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
                self.assertNotEqual(result.returncode, 0)
                error = result.stderr.decode("utf-8")
                self.assertIn(name, error)
                self.assertRegex(error, message)
                self.assertEqual(len(error.strip().split("\n")), 1, error)
                self.assertFalse(os.listdir(work), "a trace or a temporary file was left")

    def test_a_write_to_stderr_under_the_tracer_is_kept_apart_from_the_lines(self):
        source = os.path.join(ROOT, "tour", "tests", "fixtures", "misbehaves_traced.cpp")
        with tempfile.TemporaryDirectory() as work:
            out = os.path.join(work, "fixture.trace.json")
            result = subprocess.run(tracer_command("misbehaves_4", os.environ["SUITE_TOUR_FIXTURE_4"], source, out),
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
            self.assertEqual(result.returncode, 0, result.stderr.decode("utf-8"))
            with open(out, encoding="utf-8") as f:
                trace = json.load(f)
        self.assertEqual([line["text"] for line in trace["lines"]], ["first line", "last line"])
        self.assertEqual([(w["fd"], w["text"]) for w in trace["writes"] if w["fd"] == 2],
                         [(2, "a message on stderr\n")])

    def test_a_folder_with_spaces_and_japanese_in_its_path(self):
        exe = dict(programs())["classes/dtor_trace"]
        with tempfile.TemporaryDirectory() as work:
            folder = os.path.join(work, "授業 テスト", "classes")
            os.makedirs(folder)
            shutil.copy(os.path.join(ROOT, "classes", "dtor_trace.cpp"), folder)
            shutil.copy(exe, os.path.join(folder, "dtor trace"))
            out = os.path.join(work, "授業 テスト", "tour", "dtor_trace.trace.json")
            result = subprocess.run(tracer_command("dtor_trace", os.path.join(folder, "dtor trace"),
                                                   os.path.join(folder, "dtor_trace.cpp"), out),
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
            self.assertEqual(result.returncode, 0, result.stderr.decode("utf-8"))
            with open(out, encoding="utf-8") as f:
                copied = json.load(f)
            self.assertEqual(copied["lines"], load("dtor_trace")["lines"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
