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
import unittest

ROOT = os.environ["SUITE_SOURCE_DIR"]
TOUR = os.environ["SUITE_TOUR_DIR"]
PYTHON = os.environ.get("SUITE_TOUR_PYTHON", "/usr/bin/python3")
TRACER = os.path.join(ROOT, "tour", "trace.py")
PHASES = ("before_main", "main", "after_main")
KINDS = ("constructor", "copy_constructor", "destructor", "assignment")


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
            "--pch", os.environ.get("SUITE_TOUR_PCH", ""), "--encoding", os.environ.get("SUITE_OUTPUT_ENCODING", "CP932")]


class EveryTrace(unittest.TestCase):
    """Each program's trace holds its expected output, and its indexes hold together."""

    def test_traces_match_the_expected_output_and_are_consistent(self):
        for program, _ in programs():
            name = program.split("/")[-1]
            with self.subTest(program=program):
                trace = load(name)
                with open(os.path.join(ROOT, program + ".output"), encoding="utf-8") as f:
                    expected = f.read().split("\n")
                if expected[-1] == "":
                    expected.pop()
                self.assertEqual([line["text"] for line in trace["lines"]], expected)
                written = b"".join(bytes.fromhex(w["bytes"]) for w in trace["writes"])
                codec = "cp932" if trace["encoding"] == "CP932" else "utf-8"
                self.assertEqual(written.decode(codec), "".join(line + "\n" for line in expected))
                self.assertEqual(trace["warnings"], [])
                self.assertEqual(trace["source"], program + ".cpp")
                events, objects = trace["events"], trace["objects"]
                for line in trace["lines"]:
                    self.assertIn(line["phase"], PHASES)
                    self.assertTrue(line["calls"], line["text"])
                    if line["event"] is not None:
                        self.assertEqual(events[line["event"]]["function"], line["calls"][0]["function"])
                for event in events:
                    self.assertIn(event["kind"], KINDS)
                    self.assertEqual(objects[event["object_id"]]["name"], event["object"])
                    self.assertIsInstance(event["line"], int)
                for index, obj in enumerate(objects):
                    for field, kinds in (("constructed", ("constructor", "copy_constructor")), ("destroyed", ("destructor",))):
                        if obj[field] is not None:
                            self.assertIn(events[obj[field]]["kind"], kinds)
                            self.assertEqual(events[obj[field]]["object_id"], index)
                    if obj["constructed"] is not None and obj["destroyed"] is not None:
                        self.assertLess(obj["constructed"], obj["destroyed"])


class Programs(unittest.TestCase):
    """What the traces say about the lessons, checked against their sources."""

    def test_local_destroyed_at_the_closing_brace_of_its_function(self):
        trace = load("dtor_trace")
        line = next(l for l in trace["lines"] if l["text"] == "オブジェクト1のデストラクタが呼び出されました！")
        writer, caller = line["calls"][0], line["calls"][1]
        self.assertTrue(writer["function"].startswith("MyClass::~MyClass"))
        self.assertEqual((writer["object"], writer["object_about"]), ("obj", "local of func"))
        brace = closing_brace("classes/dtor_trace", "void func()")
        self.assertEqual((caller["function"], caller["line"]), ("func()", brace))
        event = trace["events"][line["event"]]
        self.assertEqual((event["kind"], event["line"], event["object_about"]), ("destructor", brace, "local of func"))
        # standard output is unbuffered under the tracer: each insertion is a write of its own
        index = trace["lines"].index(line)
        self.assertEqual([w["text"] for w in trace["writes"] if w["line"] == index],
                         ["オブジェクト", "1", "のデストラクタが呼び出されました！\n"])

    def test_by_value_parameter_copied_by_the_compiler_and_destroyed_at_the_call(self):
        program = "copying/pass_by_value"
        trace = load("pass_by_value")
        call = line_containing(program, "Show(tanaka);")
        copies = [e for e in trace["events"] if e["kind"] == "copy_constructor" and e["class"] == "Jugyoin"]
        self.assertEqual(len(copies), 1)
        copy = copies[0]
        self.assertTrue(copy["implicit"])
        self.assertEqual((copy["line"], copy["caller"]), (call, "main()"))
        self.assertEqual((copy["object"], copy["object_about"], copy.get("source_object")), ("j", "parameter of Show", "tanaka"))
        texts = [l["text"] for l in trace["lines"]]
        salary = next(i for i, t in enumerate(texts) if t.startswith("給与："))
        self.assertTrue(texts[salary - 2].startswith("社員番号：") and texts[salary - 1].startswith("氏名："))
        after = trace["lines"][salary + 1]
        self.assertEqual(after["text"], "デストラクタが呼び出されました！")
        writer = after["calls"][0]
        self.assertTrue(writer["function"].startswith("Jugyoin::~Jugyoin"))
        self.assertEqual((writer["object"], writer["object_about"]), ("j", "parameter of Show"))
        self.assertEqual(trace["events"][after["event"]]["line"], call)
        self.assertEqual(trace["events"][after["event"]]["object_id"], copy["object_id"])

    def test_global_constructed_before_main_and_destroyed_after(self):
        program = "lifetime/global_object_lifetime"
        trace = load("global_object_lifetime")
        first, last = trace["lines"][0], trace["lines"][-1]
        self.assertEqual((first["phase"], last["phase"]), ("before_main", "after_main"))
        name = first["calls"][0]["object"]
        self.assertEqual((first["calls"][0]["object_about"], last["calls"][0]["object"]), ("global", name))
        text = "\n".join(source_lines(program))
        definition = re.search(r"^[A-Za-z_][\w:<>]*\s+%s\s*[({=;]" % re.escape(name), text, re.M)
        self.assertIsNotNone(definition, "no global %s in the source" % name)
        self.assertEqual(trace["events"][first["event"]]["line"], text[:definition.start()].count("\n") + 1)
        self.assertTrue(all(l["phase"] == "main" for l in trace["lines"][1:-1]))

    def test_static_local_constructed_on_the_first_call_only(self):
        trace = load("static_local")
        statics = [e for e in trace["events"] if e["object_about"] == "static local of func"]
        made = [e for e in statics if e["kind"] == "constructor"]
        self.assertEqual(len(made), 1)
        calls = [i for i, l in enumerate(trace["lines"]) if l["text"] == "func()が呼び出されました！"]
        self.assertEqual(len(calls), 2)
        self.assertTrue(calls[0] <= made[0]["at_line"] < calls[1])
        self.assertEqual([e["phase"] for e in statics if e["kind"] == "destructor"], ["after_main"])

    def test_heap_objects_end_at_their_delete(self):
        program = "dynamic/new_delete_trace"
        trace = load("new_delete_trace")
        lines = source_lines(program)
        destroyed = [l for l in trace["lines"] if l["text"] == "デストラクタが呼び出されました！"]
        self.assertEqual(len(destroyed), 4)
        for line in destroyed:
            caller = line["calls"][1]
            self.assertRegex(lines[caller["line"] - 1], r"\bdelete\b")
            self.assertTrue(line["calls"][0]["object"].startswith("*"))

    def test_member_wise_assignment_by_the_compiler(self):
        for program in ("copying/shared_name_assignment", "copying/record_assignment"):
            with self.subTest(program=program):
                trace = load(program.split("/")[-1])
                at = line_containing(program, "second = first;")
                assignments = [e for e in trace["events"] if e["kind"] == "assignment" and e["line"] == at]
                self.assertTrue(assignments)
                outer = assignments[0]
                self.assertTrue(outer["implicit"])
                self.assertEqual((outer["object"], outer.get("source_object"), outer["caller"]), ("second", "first", "main()"))

    def test_member_object_constructed_before_and_destroyed_after_its_owner(self):
        trace = load("member_object_trace")
        events, lines = trace["events"], trace["lines"]
        phone = [e for e in events if e["object"] == "tanaka.phone"]
        owner = [e for e in events if e["object"] == "tanaka" and e["class"] == "Jugyoin"]
        self.assertEqual([e["kind"] for e in phone], ["constructor", "destructor"])
        self.assertEqual([e["kind"] for e in owner], ["constructor", "destructor"])
        self.assertEqual(phone[0]["object_about"], "member phone of tanaka")
        self.assertTrue(phone[0]["caller"].startswith("Jugyoin::Jugyoin"))
        self.assertTrue(phone[1]["caller"].startswith("Jugyoin::~Jugyoin"))

        def line_of(event):
            return next(i for i, l in enumerate(lines) if l["event"] is not None and events[l["event"]] is event)
        # phone's constructor finishes before the owner's body writes; its destructor runs after the owner's body
        self.assertLess(line_of(phone[0]), line_of(owner[0]))
        self.assertLessEqual(phone[0]["end_line"], owner[0]["end_line"])
        self.assertGreater(line_of(phone[1]), line_of(owner[1]))
        self.assertGreater(events.index(phone[1]), events.index(owner[1]))


class Failures(unittest.TestCase):
    """A program that behaves otherwise under the tracer gets no trace."""

    CASES = (
        ("1", "prints other text", r"differ"),
        ("2", "crashes", r"crash"),
        ("3", "exits with status 3", r"status 3"),
        ("4", "writes to stderr", r"stderr"),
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
