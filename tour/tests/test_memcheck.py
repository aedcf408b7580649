#!/usr/bin/python3
"""The tracer's two native runs against valgrind's memcheck: which bytes hold
a value, which heap block a pointer points into and whether it is released
must be answered alike. Every program of the suite and every fixture program
is traced both ways (the tracer, and the tracer with --memcheck) and the traces
compared whole, so that any difference is found; the one kind of program the
two can answer differently, a value computed from bytes that hold none whose
result does not depend on them, is the fixture definedness.cpp, and its
trace says what the native runs show.

Run by CTest as tour.memcheck, after the target tour. Environment:
SUITE_SOURCE_DIR, SUITE_TOUR_DIR, SUITE_PROGRAM_LIST, SUITE_TOUR_PYTHON,
SUITE_TOUR_GDB, SUITE_TOUR_CLANG, SUITE_TOUR_VALGRIND, SUITE_TOUR_PCH,
SUITE_OUTPUT_ENCODING, SUITE_TOUR_PROGRAM_FIXTURES.
"""

import concurrent.futures
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.environ["SUITE_SOURCE_DIR"]
sys.path.insert(0, os.path.join(ROOT, "tour"))
from pages.memory_view import cell_name  # noqa: E402  (the tour's own modules)

TOUR_DIR = os.environ["SUITE_TOUR_DIR"]
PYTHON = os.environ.get("SUITE_TOUR_PYTHON", "/usr/bin/python3")
FIXTURES = os.path.join(ROOT, "tour", "tests", "fixtures", "programs")
BUILT = os.environ["SUITE_TOUR_PROGRAM_FIXTURES"]
# The fixtures the tracer follows (the others it refuses, without running them under either).
TRACED_FIXTURES = ("namespaced", "local_class", "template_members", "virtual_delete", "vector_growth",
                   "member_copy", "unique_owner", "lambda_capture", "exception_frames", "cerr_output",
                   "loop_objects", "temporaries", "vector_copies", "function_capture", "linked_list",
                   "throwing_constructor", "missing_virtual", "exit_midmain", "quick_exit", "exception_types",
                   "library_objects", "dangling_return", "diamond_ends", "identity_names", "elision_returns",
                   "read_input", "two_statements", "indeterminate_read", "folded_loop", "definedness")
# large_output, of 100,000 lines, is left out: under memcheck it alone takes minutes.
INPUTS = {"read_input": "read_input.txt"}   # the standard input a fixture reads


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


def differences(first, second, path="", out=None):
    """Where two traces differ, as paths into them, the first few."""
    out = [] if out is None else out
    if len(out) >= 5:
        return out
    if isinstance(first, dict) and isinstance(second, dict):
        for key in sorted(set(first) | set(second)):
            differences(first.get(key), second.get(key), "%s.%s" % (path, key), out)
    elif isinstance(first, list) and isinstance(second, list) and len(first) == len(second):
        for i, (a, b) in enumerate(zip(first, second)):
            differences(a, b, "%s[%d]" % (path, i), out)
    elif first != second:
        out.append("%s: %s against %s" % (path, json.dumps(first)[:120], json.dumps(second)[:120]))
    return out


def values_at(trace_, moment):
    """{cell's name: its value} at a moment."""
    snapshot = trace_["snapshots"][trace_["moments"][moment]["snapshot"]]
    return {cell_name(trace_["storage"], c): trace_["values"][v] for c, v in snapshot["cells"]}


class AgreementTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="tour-memcheck-")
        cls.calls = {}   # (name, how) -> the arguments of its trace()
        for program, exe in programs():
            name = os.path.basename(program)
            cls.calls[(name, "memcheck")] = (name, exe, os.path.join(ROOT, program + ".cpp"), ROOT,
                                             os.path.join(cls.work, name + ".memcheck.json"), "--memcheck")
        for name in TRACED_FIXTURES:
            exe, source = os.path.join(BUILT, "tour_fixture_" + name), os.path.join(FIXTURES, name + ".cpp")
            given = ("--stdin", os.path.join(FIXTURES, INPUTS[name])) if name in INPUTS else ()
            for how, options in (("native", given), ("memcheck", given + ("--memcheck",))):
                cls.calls[(name, how)] = (name, exe, source, FIXTURES,
                                          os.path.join(cls.work, "%s.%s.json" % (name, how))) + options
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(2, os.cpu_count() or 2)) as pool:
            jobs = {key: pool.submit(trace, *arguments) for key, arguments in cls.calls.items()}
        cls.traces = {key: job.result() for key, job in jobs.items()}
        for program, _exe in programs():
            name = os.path.basename(program)
            with open(os.path.join(TOUR_DIR, name + ".trace.json"), encoding="utf-8") as f:
                cls.traces[(name, "native")] = json.load(f)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def test_every_program_and_fixture_is_traced_alike(self):
        names = [os.path.basename(program) for program, _exe in programs()] + list(TRACED_FIXTURES)
        for name in names:
            if name == "definedness":
                continue
            with self.subTest(program=name):
                native, memcheck = self.traces[(name, "native")], self.traces[(name, "memcheck")]
                self.assertTrue(native.get("snapshots"), "%s: the trace has no memory" % name)
                found = differences(native, memcheck)
                if found:
                    # On a busy machine gdb under memcheck's gdbserver at times loses a frame of a stop:
                    # a difference that is the tracer's own is there again in a second run, alone.
                    found = differences(native, trace(*self.calls[(name, "memcheck")]))
                self.assertEqual([], found)

    def test_a_value_from_bytes_without_value_that_does_not_depend_on_them(self):
        """unset * zero is 0 in both runs (memcheck: no value); the bytes the patterns are made of, a
        number added to no value and a union with one byte of four set are answered alike."""
        native, memcheck = self.traces[("definedness", "native")], self.traces[("definedness", "memcheck")]
        first_line = native["lines"][0]["moment"]
        shown = values_at(native, first_line)
        for name, value in (("total", {"indeterminate": True}), ("mark", {"value": 254}), ("other", {"value": 1}),
                            ("bytes.whole", {"indeterminate": True}), ("bytes.first", {"value": 1}),
                            ("unset", {"indeterminate": True}), ("*box.set", {"value": 1}),
                            ("*box.unset", {"indeterminate": True}), ("product", {"value": 0})):
            with self.subTest(cell=name):
                self.assertEqual(value, shown[name])
        checked = values_at(memcheck, memcheck["lines"][0]["moment"])
        self.assertEqual({"indeterminate": True}, checked["product"])
        self.assertEqual(dict(shown, product=checked["product"]), checked)
        after_delete = values_at(native, native["lines"][1]["moment"])
        self.assertTrue(after_delete["box"].get("dangling"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
