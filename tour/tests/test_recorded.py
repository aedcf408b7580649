#!/usr/bin/python3
"""Tests of the stages after the run (events → objects → world → trace) on
recorded runs, without gdb, valgrind or clang.

tour/tests/fixtures/recorded/ holds, for a few programs, what the tracer saved
of one run with --save-records (the records gdb_trace.py wrote and clang's AST
of the source) and the trace it made from them then. Each trace is made again
from its recording and must equal the saved one; a change to the later stages
that alters a trace fails here until the recordings are made again on purpose
(the README, "The tracer", says how).
"""

import gzip
import json
from collections import Counter
import os
import sys
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RECORDED = os.path.join(ROOT, "tour", "tests", "fixtures", "recorded")
sys.path.insert(0, os.path.join(ROOT, "tour"))
from tracer.command import from_recording, load_recording  # noqa: E402  (the tour's own modules)
from tracer import records  # noqa: E402
from tracer.assemble import lives_and_events  # noqa: E402
from tracer.events import collect  # noqa: E402
from tracer.clang_ast import SourceModel  # noqa: E402

# Each recording's source, from the source root.
SOURCES = {"pass_by_value": "copying/pass_by_value.cpp",
           "employee_polymorphic": "virtual/employee_polymorphic.cpp",
           "exception_frames": "tour/tests/fixtures/programs/exception_frames.cpp",
           "lambda_capture": "tour/tests/fixtures/programs/lambda_capture.cpp"}


def first_difference(made, saved, at="trace"):
    """Where two JSON values first differ, as a path, or None."""
    if isinstance(made, dict) and isinstance(saved, dict):
        for key in sorted(set(made) | set(saved)):
            if key not in made or key not in saved:
                return "%s.%s (%s)" % (at, key, "missing" if key not in made else "new")
            found = first_difference(made[key], saved[key], "%s.%s" % (at, key))
            if found:
                return found
        return None
    if isinstance(made, list) and isinstance(saved, list):
        for i, (a, b) in enumerate(zip(made, saved)):
            found = first_difference(a, b, "%s[%d]" % (at, i))
            if found:
                return found
        return None if len(made) == len(saved) else "%s (%d items, saved %d)" % (at, len(made), len(saved))
    return None if made == saved else "%s: %r, saved %r" % (at, made, saved)


_made = {}


def made(name):
    """The trace made again from the recording of name, and the one saved when it was recorded."""
    if name not in _made:
        recording = load_recording(os.path.join(RECORDED, name + ".records.jsonl.gz"))
        with gzip.open(os.path.join(RECORDED, name + ".trace.json.gz"), "rt", encoding="utf-8") as f:
            saved = json.load(f)
        _made[name] = from_recording(recording, os.path.join(ROOT, recording.source)), saved
    return _made[name]


def events(trace, kind, occasion):
    return [e for e in trace["events"] if e["kind"] == kind and e["occasion"] == occasion]


class Replay(unittest.TestCase):
    def test_each_recording_makes_its_saved_trace(self):
        for name, source in SOURCES.items():
            with self.subTest(name):
                trace, saved = made(name)
                self.assertEqual(trace["source"], source)
                # JSON's own round trip: the saved trace has lists where the made one may have tuples
                self.assertIsNone(first_difference(json.loads(json.dumps(trace)), saved))

    def test_every_recording_is_tested(self):
        recorded = {f.split(".")[0] for f in os.listdir(RECORDED)}
        self.assertEqual(recorded, set(SOURCES))


class Facts(unittest.TestCase):
    """What each program's trace must say, whatever the saved trace holds."""

    def test_a_by_value_parameter_is_a_copy_of_the_argument(self):
        trace, _ = made("pass_by_value")
        copy, = events(trace, "copy_constructor", "argument")
        parameter = trace["objects"][copy["object"]]
        self.assertEqual(parameter["role"]["kind"], "parameter")
        self.assertEqual(trace["objects"][copy["source"]]["name"], "tanaka")
        self.assertEqual(len(events(trace, "destructor", "call_end")), 1)
        self.assertTrue(trace["snapshots"])   # the memory of each moment was recorded too

    def test_a_base_is_built_and_ended_inside_its_whole(self):
        trace, _ = made("employee_polymorphic")
        objects = trace["objects"]
        bases = [o for o in objects if o["role"]["kind"] == "base"]
        self.assertEqual(len(bases), 6)
        for base in bases:
            whole = objects[base["role"]["owner"]]
            self.assertEqual(base["role"]["whole"], whole["name"])
            for end in ("constructed", "destroyed"):
                self.assertEqual(trace["events"][base[end]]["parent"], whole[end])

    def test_a_thrown_exception_ends_the_frames_it_leaves(self):
        trace, _ = made("exception_frames")
        throw, = trace["throws"]
        self.assertIsNotNone(throw["caught"])
        self.assertEqual(len(throw["leaves"]), 2)
        unwound = events(trace, "destructor", "unwinding")
        self.assertEqual(len(unwound), 2)
        self.assertEqual({e["thrown"] for e in unwound}, {0})
        self.assertEqual(len(events(trace, "destructor", "handler_end")), 1)

    def test_a_lambda_copy_is_its_own_object_copied_from_the_variable(self):
        trace, _ = made("lambda_capture")
        copy, = [e for e in trace["events"] if e["kind"] == "copy_constructor"]
        variable = trace["objects"][copy["source"]]
        self.assertEqual((variable["name"], variable["role"]["kind"]), ("token", "local"))
        self.assertEqual(trace["objects"][copy["object"]]["role"]["captured"],
                         {"variable": "token", "closure": "show", "lambda_line": None})


class Stages(unittest.TestCase):
    """What the stages hand each other."""

    def test_no_stage_edits_the_records_or_the_index_it_is_given(self):
        """A call's line the line table puts elsewhere (a capture's copy, after its lambda) is moved in
        the index the stage that knows hands on; the records and the index the assembly was given
        stay as gdb wrote them."""
        moved = {}
        for name, source in SOURCES.items():
            with self.subTest(name):
                recording = load_recording(os.path.join(RECORDED, name + ".records.jsonl.gz"))
                model = SourceModel(os.path.join(ROOT, source), recording.ast).analyse()
                run = records.Run(records.load(recording.records), model.virtual_calls)
                written = [list(r.get("chain", [])) for r in run.records]
                handed = lives_and_events(run, model).run
                self.assertEqual([r.get("chain", []) for r in run.records], written)
                self.assertEqual([run.chain(pos) for pos in range(len(written))], written)
                moved[name] = {pos: (written[pos], handed.chain(pos)) for pos in range(len(written))
                               if handed.chain(pos) != written[pos]}
        copy, = [e for e in made("lambda_capture")[1]["events"] if e["kind"] == "copy_constructor"]
        self.assertTrue(moved["lambda_capture"])
        for pos, (was, now) in moved["lambda_capture"].items():   # the caller's frame, at the lambda
            self.assertEqual([s.line for s in now], [was[0].line, copy["line"]] + [s.line for s in was[2:]])

    def test_later_stages_leave_the_events_as_the_events_stage_made_them(self):
        """The object stages hand on each event as a record of their own: every event collect makes is
        among those the assembly hands on, field for field, and none of its fields can be set there."""
        for name, source in SOURCES.items():
            with self.subTest(name):
                recording = load_recording(os.path.join(RECORDED, name + ".records.jsonl.gz"))
                model = SourceModel(os.path.join(ROOT, source), recording.ast).analyse()
                run = records.Run(records.load(recording.records), model.virtual_calls)
                made_first = Counter(repr(raw) for raw in collect(run, model)[0])
                handed = lives_and_events(run, model).events
                self.assertEqual(made_first - Counter(repr(e.raw) for e in handed), Counter())
                with self.assertRaises(AttributeError):
                    handed[0].pos = 0


if __name__ == "__main__":
    unittest.main()
