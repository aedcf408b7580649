#!/usr/bin/python3
"""Configuring says which parts of the tour are missing, and leaves out
what cannot run.

Each case configures a fresh build tree of the suite's sources in a temporary
folder, with one part taken away, and checks the lines configuring prints and
the tour tests the tree registers (ctest -N -L tour). Nothing is built.

Environment (set by CTest; each has a default for a run by hand):
SUITE_SOURCE_DIR, SUITE_TOUR_PYTHON (a Python with Pygments), SUITE_TOUR_GDB,
SUITE_TOUR_CLANG, SUITE_CMAKE, SUITE_CTEST, SUITE_CMAKE_GENERATOR,
SUITE_MAKE_PROGRAM, SUITE_CXX_COMPILER, SUITE_OUTPUT_ENCODING.
"""

import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ENV = os.environ
ROOT = Path(ENV.get("SUITE_SOURCE_DIR") or Path(__file__).resolve().parents[2])
PYTHON = ENV.get("SUITE_TOUR_PYTHON") or sys.executable
CMAKE = ENV.get("SUITE_CMAKE") or "cmake"
CTEST = ENV.get("SUITE_CTEST") or "ctest"

TRACER_TESTS = {"tour.tracer", "tour.cxx_names", "tour.programs", "tour.configure", "tour.japanese", "tour.memcheck"}
# the page test's parts, in the order the configure step names them: by name
PAGE_PARTS = sorted(json.loads((Path(__file__).parent / "page_parts.json").read_text(encoding="utf-8")))
PAGE_TESTS = {"tour.pages." + part for part in PAGE_PARTS} | {"tour.compare", "tour.memory_view", "tour.long_page"}
# as configuring lists them
PAGE_NAMES = ", ".join(["tour.pages." + part for part in PAGE_PARTS] + ["tour.compare", "tour.memory_view", "tour.long_page"])
WORKBENCH_TESTS = {"tour.workbench"}
ALL_TESTS = TRACER_TESTS | PAGE_TESTS | WORKBENCH_TESTS


def write_script(path, text):
    path.write_text(text, encoding="utf-8")
    path.chmod(0o755)
    return str(path)


class ConfigureTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.tmp = Path(tempfile.mkdtemp(prefix="tour-configure-"))
        # Stand-ins for the tour's Python: one where Selenium is missing (a
        # package of that name that fails to import, ahead of any real one), one
        # where aiohttp is, and one where both are there (configuring only
        # imports them).
        def missing(module):
            return f"raise ModuleNotFoundError(\"No module named '{module}'\", name='{module}')\n"
        for kind, bodies in (("hidden", {"selenium": missing("selenium"), "aiohttp": ""}),
                             ("no-aiohttp", {"selenium": "", "aiohttp": missing("aiohttp")}),
                             ("present", {"selenium": "", "aiohttp": ""})):
            for module, body in bodies.items():
                package = cls.tmp / kind / module
                package.mkdir(parents=True)
                (package / "__init__.py").write_text(body, encoding="utf-8")
        cls.python = {}
        for kind in ("hidden", "no-aiohttp", "present"):
            cls.python[kind] = write_script(
                cls.tmp / f"python-selenium-{kind}",
                f"#!/bin/sh\nPYTHONPATH={shlex.quote(str(cls.tmp / kind))} exec {shlex.quote(PYTHON)} \"$@\"\n")
        # Configuring only checks that the browser and its driver exist.
        cls.chromium = write_script(cls.tmp / "chromium", "#!/bin/sh\nexit 1\n")
        cls.chromedriver = write_script(cls.tmp / "chromedriver", "#!/bin/sh\nexit 1\n")
        # ... and that axe-core's script is there, which a fresh clone lacks until npm ci.
        cls.axe = cls.tmp / "axe.min.js"
        cls.axe.write_text("", encoding="utf-8")
        # ... and the workbench's editor, from npm too.
        cls.editor = cls.tmp / "editor"
        cls.editor.mkdir()
        (cls.editor / "ace.js").write_text("", encoding="utf-8")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def configure(self, tree, settings):
        """Configures a tree; returns what it printed and {tour test: its environment}."""
        args = [CMAKE, "-S", str(ROOT), "-B", str(tree), "-G", ENV.get("SUITE_CMAKE_GENERATOR") or "Ninja"]
        for name in ("SUITE_TOUR_GDB", "SUITE_TOUR_CLANG", "SUITE_OUTPUT_ENCODING"):
            if ENV.get(name):
                args.append(f"-D{name}={ENV[name]}")
        for setting, name in (("CMAKE_MAKE_PROGRAM", "SUITE_MAKE_PROGRAM"),
                              ("CMAKE_CXX_COMPILER", "SUITE_CXX_COMPILER")):
            if ENV.get(name):
                args.append(f"-D{setting}={ENV[name]}")
        args += [f"-D{name}={value}" for name, value in settings.items()]
        run = subprocess.run(args, capture_output=True, text=True)
        printed = run.stdout + run.stderr
        self.assertEqual(0, run.returncode, printed)
        listed = subprocess.run([CTEST, "--show-only=json-v1", "-L", "tour"], cwd=tree,
                                capture_output=True, text=True, check=True)
        tests = {}
        for test in json.loads(listed.stdout)["tests"]:
            properties = {p["name"]: p["value"] for p in test.get("properties", [])}
            tests[test["name"]] = properties.get("ENVIRONMENT", [])
        return printed, tests

    def test_each_missing_part_is_named_and_leaves_out_what_needs_it(self):
        complete = {"CMAKE_BUILD_TYPE": "Debug", "SUITE_TOUR_PYTHON": self.python["present"],
                    "SUITE_CHROMIUM": self.chromium, "SUITE_CHROMEDRIVER": self.chromedriver,
                    "SUITE_AXE": str(self.axe), "SUITE_EDITOR": str(self.editor)}
        hidden = self.python["hidden"]
        cases = [
            ("complete", {}, ALL_TESTS, [
                "Tour: gdb with Python (Debian gdb): /",
                "Tour: clang++ (Debian clang): /",
                f"Tour: Pygments for {self.python['present']} (Debian python3-pygments): found",
                f"Tour page tests: Selenium for {self.python['present']} (Debian python3-selenium): found",
                f"Tour page tests: Chromium (Debian chromium): {self.chromium}",
                f"Tour page tests: chromedriver (Debian chromium-driver): {self.chromedriver}",
                "Tour page tests: axe-core (npm, tour/package.json): /",
                "The tour: target tour, tests tour.tracer, tour.cxx_names, tour.programs, tour.configure, "
                "tour.japanese, tour.memcheck, "
                + PAGE_NAMES,
                f"Tour workbench: aiohttp for {self.python['present']} (Debian python3-aiohttp): found",
                "The tour's workbench: target workbench, test tour.workbench"]),
            ("no valgrind", {"SUITE_TOUR_VALGRIND": "/nonexistent"}, ALL_TESTS, [
                "Tour recording of memcheck's answers: valgrind (Debian valgrind): MISSING, /nonexistent does not exist",
                "The tour: no target tour_memcheck_record (memcheck's answers recorded again for tour.memcheck): "
                "it needs valgrind (/nonexistent does not exist: set SUITE_TOUR_VALGRIND to a valgrind)."]),
            ("no aiohttp", {"SUITE_TOUR_PYTHON": self.python["no-aiohttp"]}, TRACER_TESTS | PAGE_TESTS, [
                f"Tour workbench: aiohttp for {self.python['no-aiohttp']} (Debian python3-aiohttp): MISSING, "
                "install python3-aiohttp",
                "The tour's workbench: no target workbench and no test tour.workbench: it needs aiohttp"]),
            ("no Selenium", {"SUITE_TOUR_PYTHON": hidden}, TRACER_TESTS, [
                f"Tour: Pygments for {hidden} (Debian python3-pygments): found",
                f"Tour page tests: Selenium for {hidden} (Debian python3-selenium): MISSING, install python3-selenium",
                f"the page tests {PAGE_NAMES} are left out: they need "
                f"Selenium for {hidden} (install python3-selenium, or set SUITE_TOUR_PYTHON to a Python that has it)."]),
            ("no chromedriver", {"SUITE_CHROMEDRIVER": "/nonexistent"}, TRACER_TESTS, [
                "Tour page tests: chromedriver (Debian chromium-driver): MISSING, /nonexistent does not exist",
                f"the page tests {PAGE_NAMES} are left out: they need chromedriver "
                "(/nonexistent does not exist: set SUITE_CHROMEDRIVER to a chromedriver)."]),
            ("no axe-core", {"SUITE_AXE": "/nonexistent"}, TRACER_TESTS, [
                "Tour page tests: axe-core (npm, tour/package.json): MISSING, run npm ci --prefix tour",
                f"the page tests {PAGE_NAMES} are left out: they need axe-core"]),
            ("no gdb", {"SUITE_TOUR_GDB": "/nonexistent"}, set(), [
                "Tour: gdb with Python (Debian gdb): MISSING, /nonexistent does not exist",
                f"Tour page tests: Chromium (Debian chromium): {self.chromium}",
                "The tour is left out (no target tour, no tour tests): it needs gdb with Python "
                "(/nonexistent does not exist: set SUITE_TOUR_GDB to a gdb)."]),
            ("optimised build type", {"CMAKE_BUILD_TYPE": "RelWithDebInfo"}, set(), [
                "Tour: an unoptimised debug build: MISSING, this build is RelWithDebInfo: "
                "configure with -DCMAKE_BUILD_TYPE=Debug",
                "The tour is left out (no target tour, no tour tests): it needs an unoptimised debug build"]),
            ("no build type, optimising flags", {"CMAKE_BUILD_TYPE": "", "CMAKE_CXX_FLAGS": "-g -O2"}, set(), [
                "Tour: an unoptimised debug build: MISSING, the flags '-g -O2' optimise (-O2)",
                "The tour is left out"]),
            ("no build type, -g alone", {"CMAKE_BUILD_TYPE": "", "CMAKE_CXX_FLAGS": "-g"}, ALL_TESTS, [
                "Tour: an unoptimised debug build: no build type, flags '-g'"]),
        ]
        for number, (case, settings, expected_tests, lines) in enumerate(cases):
            with self.subTest(case=case):
                given = {**complete, **settings}
                printed, tests = self.configure(self.tmp / f"tree-{number}", given)
                for line in lines:
                    self.assertIn(line, printed)
                # The cache variables the README names are all used.
                self.assertNotIn("not used by the project", printed)
                self.assertEqual(expected_tests, set(tests), printed)
                if "tour.pages.page" in tests:
                    environment = tests["tour.pages.page"]
                    self.assertIn("SUITE_TOUR_PAGES_PART=page", environment)
                    self.assertIn(f"SUITE_CHROMIUM={self.chromium}", environment)
                    self.assertIn(f"SUITE_CHROMEDRIVER={self.chromedriver}", environment)
                    self.assertIn(f"SUITE_TOUR_PYTHON={given['SUITE_TOUR_PYTHON']}", environment)


if __name__ == "__main__":
    unittest.main(verbosity=2)
