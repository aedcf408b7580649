#!/usr/bin/python3
"""The tracer's two native runs against valgrind's memcheck: which bytes hold
a value, which heap block a pointer points into and whether it is released
must be answered alike.

Every answer the memory walker uses at a stop (tracer/gdb_bytes.py, Answers: the
definedness of a range, the block an address lies in) is kept with its
question, by addresses that do not depend on where a run's memory lies, and
memcheck's answers, recorded once, are checked in, gzipped, in
tests/fixtures/memcheck/<program>.answers.gz. The test compares the answers of
the native runs (the build's traces of the suite's programs, tour.programs'
of the fixture programs) with them: at every stop, every byte both
were asked about, and every block in the order asked. The one kind of program
the two can answer differently, a value computed from bytes that hold none
whose result does not depend on them, is the fixture definedness.cpp: there
the one difference must be that value, and its trace says what the native
runs show.

A recording says which stops read memory, in order: where a program, a
fixture, the compiler or the tracer's walk of memory changes, the run no
longer matches it, and the test says so. Then record again, with valgrind
(from a build of the default preset, which has the fixtures built):

    cmake --build --preset default --target tour_memcheck_record

which runs this file with --record: every program and fixture traced under
memcheck, whose answers become the new recordings, and natively, the two
traces compared whole (the live check, which also finds a difference a
recording cannot show); commit the recordings with the change.

Run by CTest as tour.memcheck, after the target tour. Environment:
SUITE_SOURCE_DIR, SUITE_TOUR_DIR, SUITE_TOUR_ANSWERS (the build's answers),
SUITE_TOUR_PROGRAMS_OUT (tour.programs' traces and answers), SUITE_PROGRAM_LIST, SUITE_TOUR_PYTHON, SUITE_TOUR_GDB, SUITE_TOUR_CLANG,
SUITE_TOUR_VALGRIND (for --record), SUITE_TOUR_PCH, SUITE_OUTPUT_ENCODING,
SUITE_TOUR_PROGRAM_FIXTURES.
"""

import concurrent.futures
import gzip
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.environ["SUITE_SOURCE_DIR"]
sys.path.insert(0, os.path.join(ROOT, "tour"))
from cxx_names import FunctionName  # noqa: E402  (the tour's own modules)
from pages.memory_view import cell_name  # noqa: E402
import fixture_programs  # noqa: E402  (beside this file)

TOUR_DIR = os.environ["SUITE_TOUR_DIR"]
PYTHON = os.environ.get("SUITE_TOUR_PYTHON", "/usr/bin/python3")
FIXTURES = os.path.join(ROOT, "tour", "tests", "fixtures", "programs")
RECORDED = os.path.join(ROOT, "tour", "tests", "fixtures", "memcheck")
BUILT = os.environ["SUITE_TOUR_PROGRAM_FIXTURES"]
RECORD = "--record" in sys.argv
# The fixtures the tracer follows (the others it refuses, without running them under either), but
# large_output, of 100,000 lines: under memcheck it alone takes minutes.
TRACED_FIXTURES = tuple(name for name in fixture_programs.traced() if name != "large_output")
# The fixtures whose two native runs print otherwise (a value from bytes that hold none), so that the
# tracer runs them under memcheck instead.
UNDER_MEMCHECK = ("indeterminate_read",)
AGAIN = ("record again with valgrind: cmake --build --preset default --target tour_memcheck_record, "
         "and commit tour/tests/fixtures/memcheck/ (see tour/tests/test_memcheck.py)")


def programs():
    with open(os.environ["SUITE_PROGRAM_LIST"], encoding="utf-8") as f:
        return [tuple(line.rstrip("\n").split("\t", 1)) for line in f if line.strip()]


def trace(name, exe, source, root, out, *options):
    """A trace made by the tracer, as JSON."""
    command = [PYTHON, "-B", os.path.join(ROOT, "tour", "tracer"), "--name", name, "--exe", exe,
               "--source", source, "--out", out, "--root", root,
               "--encoding", os.environ.get("SUITE_OUTPUT_ENCODING", "CP932"),
               "--gdb", os.environ.get("SUITE_TOUR_GDB", "gdb"), "--clang", os.environ.get("SUITE_TOUR_CLANG", "clang++"),
               "--valgrind", os.environ.get("SUITE_TOUR_VALGRIND", "valgrind")] + list(options)
    if os.environ.get("SUITE_TOUR_PCH"):
        command += ["--pch", os.environ["SUITE_TOUR_PCH"]]
    result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, timeout=1800)
    assert result.returncode == 0, result.stderr.decode("utf-8", "replace")
    with open(out, encoding="utf-8") as f:
        return json.load(f)


def traced_all(calls):
    """{key: trace} of every call of trace(), side by side."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(2, len(os.sched_getaffinity(0)))) as pool:
        jobs = {key: pool.submit(trace, *arguments) for key, arguments in calls.items()}
    return {key: job.result() for key, job in jobs.items()}


def fixture_call(name, out, *options):
    exe, source = os.path.join(BUILT, "tour_fixture_" + name), os.path.join(FIXTURES, name + ".cpp")
    given = fixture_programs.stdin_option(name)
    return (name, exe, source, FIXTURES, out) + given + options


def program_call(program, exe, out, *options):
    name = os.path.basename(program)
    return (name, exe, os.path.join(ROOT, program + ".cpp"), ROOT, out) + options


def names():
    return [os.path.basename(program) for program, _exe in programs()] + list(TRACED_FIXTURES)


# ------------------------------------------------------------- answers

def read_answers(path):
    with gzip.open(path, "rt", encoding="utf-8") as f:
        return json.load(f)


def stops(answers):
    """[(["@", function, line], [question, ...]), ...]: the questions of each stop that read memory."""
    out = []
    for entry in answers["answers"]:
        if entry[0] == "@":
            out.append((entry, []))
        else:
            out[-1][1].append(entry)
    return out


def bits(entry):
    """{(place, offset): holds a value} of a definedness question's bytes."""
    place, size, runs = entry[1], entry[2], entry[3]
    flat, value = [], True
    for count in runs:
        flat += [value] * count
        value = not value
    if not isinstance(place[-1], int):   # a place without an offset: the question's own bytes
        place = place + [0]
    return {(tuple(place[:-1]), place[-1] + i): flat[i] for i in range(size)}


def block_answer(entry):
    """A block question's place and answer, its stacks' functions as both runs name them."""
    answer = entry[2]
    if answer is not None:
        size, released, stacks = answer
        answer = [size, released, [[[FunctionName.parse(f).short, line] for f, line in s] for s in stacks]]
    return entry[1], answer


def stop_differences(at, native, memcheck):
    """Where one stop's answers differ: every byte both were asked about, every block in order. Bytes
    the native runs asked about that memcheck was not asked about show that the recording is stale."""
    out, recorded = [], {}
    for entry in memcheck:
        if entry[0] == "v":
            recorded.update(bits(entry))
    for entry in native:
        if entry[0] != "v":
            continue
        for key, value in bits(entry).items():
            if recorded.get(key, value) != value:
                out.append(("vbits", at, key, value, recorded[key]))
            elif key not in recorded:
                out.append(("unrecorded", at, key))
    asked = [block_answer(e) for e in native if e[0] == "b"]
    answered = [block_answer(e) for e in memcheck if e[0] == "b"]
    if len(asked) != len(answered):
        out.append(("blocks", at, len(asked), len(answered)))
    out += [("block", at, a, b) for a, b in zip(asked, answered) if a != b]
    return out


def differences(native, memcheck):
    """Every difference between two runs' answers, or ["stale", ...] where their stops differ."""
    first, second = stops(native), stops(memcheck)
    for i, ((a, _), (b, _)) in enumerate(zip(first, second)):
        if a != b:
            return [("stale", i, a, b)]
    if len(first) != len(second):
        return [("stale", min(len(first), len(second)), len(first), len(second))]
    out = []
    for i, ((at, asked), (_, answered)) in enumerate(zip(first, second)):
        out += stop_differences((i,) + tuple(at[1:]), asked, answered)
    return out


def said(name, found):
    """What a test says of the differences it found."""
    if found and found[0][0] == "stale":
        return ("%s: the run no longer matches memcheck's recorded answers (%s): its program, the "
                "compiler or the tracer's walk of memory has changed; %s" % (name, found[0], AGAIN))
    if any(f[0] == "unrecorded" for f in found):
        return ("%s: the native runs asked about bytes memcheck was not asked about, first %s: where the "
                "tracer's walk of memory has changed, %s" % (name, next(f for f in found if f[0] == "unrecorded"),
                                                             AGAIN))
    return "%s: the native runs answer otherwise than memcheck, first: %s" % (name, found[:5])


def values_at(trace_, moment):
    """{cell's name: its value} at a moment."""
    snapshot = trace_["snapshots"][trace_["moments"][moment]["snapshot"]]
    return {cell_name(trace_["storage"], c): trace_["values"][v] for c, v in snapshot["cells"]}


class RecordedAgreementTest(unittest.TestCase):
    """The native runs' answers, the build's and the fixtures' traced again, against memcheck's recorded."""

    @classmethod
    def setUpClass(cls):
        # definedness, whose checks are these alone, is traced here; the other fixtures by tour.programs
        cls.work = tempfile.mkdtemp(prefix="tour-memcheck-")
        cls.answers = {"definedness": os.path.join(cls.work, "definedness.answers.gz")}
        cls.traces = traced_all({"definedness": fixture_call("definedness", os.path.join(cls.work, "definedness.json"),
                                                             "--answers", cls.answers["definedness"])})
        for name in TRACED_FIXTURES:
            cls.answers.setdefault(name, os.path.join(os.environ["SUITE_TOUR_PROGRAMS_OUT"], name, name + ".answers.gz"))
        cls.answers = {name: read_answers(path) for name, path in cls.answers.items()}
        for program, _exe in programs():
            name = os.path.basename(program)
            cls.answers[name] = read_answers(os.path.join(os.environ["SUITE_TOUR_ANSWERS"], name + ".answers.gz"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def recorded(self, name):
        path = os.path.join(RECORDED, name + ".answers.gz")
        self.assertTrue(os.path.exists(path), "%s: no recording of memcheck's answers at %s; %s" % (name, path, AGAIN))
        return read_answers(path)

    def test_every_program_and_fixture_answers_as_memcheck_did(self):
        for name in names():
            if name == "definedness":
                continue
            with self.subTest(program=name):
                native, memcheck = self.answers[name], self.recorded(name)
                how = "memcheck" if name in UNDER_MEMCHECK else "twin"
                self.assertEqual(how, native["source"], "%s: traced under %s" % (name, native["source"]))
                self.assertEqual("memcheck", memcheck["source"])
                self.assertTrue(any(e[0] == "v" for e in native["answers"]), "%s: no question asked" % name)
                found = differences(native, memcheck)
                self.assertEqual([], found, said(name, found))

    def test_a_value_from_bytes_without_value_that_does_not_depend_on_them(self):
        """unset * zero is 0 in both runs (memcheck: no value), and that is the one difference; the bytes
        the patterns are made of, a number added to no value and a union with one byte of four set are
        answered alike."""
        native = self.traces["definedness"]
        shown = values_at(native, native["lines"][0]["moment"])
        for name, value in (("total", {"indeterminate": True}), ("mark", {"value": 254}), ("other", {"value": 1}),
                            ("bytes.whole", {"indeterminate": True}), ("bytes.first", {"value": 1}),
                            ("unset", {"indeterminate": True}), ("*box.set", {"value": 1}),
                            ("*box.unset", {"indeterminate": True}), ("product", {"value": 0})):
            with self.subTest(cell=name):
                self.assertEqual(value, shown[name])
        after_delete = values_at(native, native["lines"][1]["moment"])
        self.assertTrue(after_delete["box"].get("dangling"))
        found = differences(self.answers["definedness"], self.recorded("definedness"))
        self.assertTrue(found, "memcheck says that the product holds a value")
        self.assertEqual({"vbits"}, {f[0] for f in found}, said("definedness", found))
        # the product's four bytes, at one place of main's frame: a value natively, none under memcheck
        self.assertEqual({(True, False)}, {(f[3], f[4]) for f in found})
        places = {f[2] for f in found}
        self.assertEqual(4, len(places), places)
        self.assertEqual(1, len({place[0] for place in places}))
        self.assertEqual(3, max(p[1] for p in places) - min(p[1] for p in places))


class LiveAgreementTest(unittest.TestCase):
    """With --record: every program and fixture traced under memcheck, its answers recorded, and its
    trace compared whole with the native runs'."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="tour-memcheck-")
        os.makedirs(RECORDED, exist_ok=True)
        cls.calls = {}   # (name, how) -> the arguments of its trace()
        for program, exe in programs():
            name = os.path.basename(program)
            cls.calls[(name, "memcheck")] = program_call(program, exe, os.path.join(cls.work, name + ".memcheck.json"),
                                                         "--memcheck", "--answers",
                                                         os.path.join(RECORDED, name + ".answers.gz"))
        for name in TRACED_FIXTURES:
            cls.calls[(name, "native")] = fixture_call(name, os.path.join(cls.work, name + ".native.json"))
            cls.calls[(name, "memcheck")] = fixture_call(name, os.path.join(cls.work, name + ".memcheck.json"),
                                                         "--memcheck", "--answers",
                                                         os.path.join(RECORDED, name + ".answers.gz"))
        cls.traces = traced_all(cls.calls)
        for program, _exe in programs():
            name = os.path.basename(program)
            with open(os.path.join(TOUR_DIR, name + ".trace.json"), encoding="utf-8") as f:
                cls.traces[(name, "native")] = json.load(f)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def test_every_program_and_fixture_is_traced_alike(self):
        for name in names():
            if name == "definedness":
                continue
            with self.subTest(program=name):
                native, memcheck = self.traces[(name, "native")], self.traces[(name, "memcheck")]
                self.assertTrue(native.get("snapshots"), "%s: the trace has no memory" % name)
                found = trace_differences(native, memcheck)
                if found:
                    # On a busy machine gdb under memcheck's gdbserver at times loses a frame of a stop:
                    # a difference that is the tracer's own is there again in a second run, alone.
                    found = trace_differences(native, trace(*self.calls[(name, "memcheck")]))
                self.assertEqual([], found)

    def test_a_value_from_bytes_without_value_that_does_not_depend_on_them(self):
        native, memcheck = self.traces[("definedness", "native")], self.traces[("definedness", "memcheck")]
        shown = values_at(native, native["lines"][0]["moment"])
        checked = values_at(memcheck, memcheck["lines"][0]["moment"])
        self.assertEqual({"value": 0}, shown["product"])
        self.assertEqual({"indeterminate": True}, checked["product"])
        self.assertEqual(dict(shown, product=checked["product"]), checked)


def trace_differences(first, second, path="", out=None):
    """Where two traces differ, as paths into them, the first few."""
    out = [] if out is None else out
    if len(out) >= 5:
        return out
    if isinstance(first, dict) and isinstance(second, dict):
        for key in sorted(set(first) | set(second)):
            trace_differences(first.get(key), second.get(key), "%s.%s" % (path, key), out)
    elif isinstance(first, list) and isinstance(second, list) and len(first) == len(second):
        for i, (a, b) in enumerate(zip(first, second)):
            trace_differences(a, b, "%s[%d]" % (path, i), out)
    elif first != second:
        out.append("%s: %s against %s" % (path, json.dumps(first)[:120], json.dumps(second)[:120]))
    return out


def load_tests(loader, tests, pattern):
    """The recorded check, or with --record the live one, which records."""
    return loader.loadTestsFromTestCase(LiveAgreementTest if RECORD else RecordedAgreementTest)


if __name__ == "__main__":
    unittest.main(verbosity=2, argv=[a for a in sys.argv if a != "--record"])
