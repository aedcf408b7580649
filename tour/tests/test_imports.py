#!/usr/bin/python3
"""The tour's modules as a pipeline: what each imports, read from its source (nothing is run).

The tracer (tour/tracer/) and the pages (tour/pages/) meet only in the
trace: neither imports the other, and the modules of tour/ that both use
import neither. No module imports itself by a circle, not even through an
import inside a function; the program pages and the comparisons are
siblings, neither importing the other. An import under `if TYPE_CHECKING:`
names a type for a checker and never runs: it is not counted.
"""

import ast
import os
import tempfile
import unittest
from pathlib import Path

TOUR = Path(__file__).resolve().parent.parent
COMMANDS = ("tour", "workbench")   # the commands of tour/: they may use every stage


def module_files(tour=TOUR):
    """{module name: its file} of tour/: pages.site, tracer.world, trace_format, tour (the command)."""
    found = {"tour": tour / "tour"}
    for path in tour.glob("*.py"):
        found[path.stem] = path
    for package in ("tracer", "pages"):
        for path in (tour / package).glob("*.py"):
            found[package if path.stem == "__init__" else f"{package}.{path.stem}"] = path
    return found


def type_checking(node):
    """Whether a node is `if TYPE_CHECKING:`, whose imports name types for a checker and never run."""
    test = getattr(node, "test", None)
    return isinstance(node, ast.If) and (getattr(test, "id", None) == "TYPE_CHECKING"
                                         or getattr(test, "attr", None) == "TYPE_CHECKING")


def nodes(tree):
    """Every node of a parsed source, but those inside `if TYPE_CHECKING:`."""
    for node in ast.iter_child_nodes(tree):
        yield node
        if type_checking(node):
            yield from (n for other in node.orelse for n in [other, *nodes(other)])
        else:
            yield from nodes(node)


def imported(tree, modules):
    """The modules of `modules` a parsed source imports, anywhere in it that runs."""
    out = set()
    for node in nodes(tree):
        if isinstance(node, ast.Import):
            names = [alias.name for alias in node.names]
        elif isinstance(node, ast.ImportFrom) and not node.level and node.module:
            names = [node.module] + [f"{node.module}.{alias.name}" for alias in node.names]
        else:
            continue
        out |= {name for name in names if name in modules}
    return out


def import_graph(tour=TOUR):
    """{module: the modules of tour/ it imports}."""
    files = module_files(tour)
    return {name: imported(ast.parse(path.read_text(encoding="utf-8")), files) - {name}
            for name, path in files.items()}


def stage(module):
    """The part of the pipeline a module is in: tracer, pages, command, or shared (between them)."""
    if module in COMMANDS:
        return "command"
    return module.split(".")[0] if module.split(".")[0] in ("tracer", "pages") else "shared"


def circle(graph):
    """A list of modules that import one another round to the first, or None."""
    state, path = {}, []

    def visit(module):
        state[module] = "open"
        path.append(module)
        for other in sorted(graph[module]):
            if state.get(other) == "open":
                return path[path.index(other):] + [other]
            if other not in state:
                found = visit(other)
                if found:
                    return found
        state[module] = "done"
        path.pop()
        return None
    for module in sorted(graph):
        if module not in state:
            found = visit(module)
            if found:
                return found
    return None


class ImportsTest(unittest.TestCase):

    def test_no_circle(self):
        self.assertIsNone(circle(import_graph()))

    def test_each_stage_imports_only_itself_and_the_shared_modules(self):
        # A command may import every stage; a stage never the other, nor a shared module either.
        allowed = {"shared": {"shared"}, "tracer": {"tracer", "shared"}, "pages": {"pages", "shared"},
                   "command": {"command", "tracer", "pages", "shared"}}
        for module, imports in import_graph().items():
            for other in imports:
                with self.subTest(module=module, imports=other):
                    self.assertIn(stage(other), allowed[stage(module)])

    def test_the_tracers_stages_import_no_later_stage(self):
        # The order the data travels after the run; each stage may use those before it.
        order = ["tracer.records", "tracer.events", "tracer.objects", "tracer.world", "tracer.lines",
                 "tracer.assemble", "tracer.command"]
        graph = import_graph()
        for at, module in enumerate(order):
            with self.subTest(module=module):
                self.assertEqual(set(), graph[module] & set(order[at + 1:]))

    def test_program_pages_and_comparisons_are_siblings(self):
        graph = import_graph()
        self.assertNotIn("pages.compare", graph["pages.site"])
        self.assertNotIn("pages.site", graph["pages.compare"])

    def test_the_graph_sees_imports_inside_functions_and_circles(self):
        # A small tree of its own: a circle hidden in a function is a circle; a shared module importing
        # the pages is found out.
        with tempfile.TemporaryDirectory() as work:
            tour = Path(work)
            (tour / "pages").mkdir()
            (tour / "tracer").mkdir()
            (tour / "tour").write_text("import shared\n", encoding="utf-8")
            (tour / "shared.py").write_text("def f():\n    from pages import site\n", encoding="utf-8")
            (tour / "pages" / "site.py").write_text(
                "import shared\nfrom typing import TYPE_CHECKING\nif TYPE_CHECKING:\n    import tracer.world\n",
                encoding="utf-8")
            (tour / "tracer" / "world.py").write_text("", encoding="utf-8")
            graph = import_graph(tour)
            self.assertEqual({"pages.site"}, graph["shared"])
            self.assertEqual({"shared"}, graph["pages.site"])   # the checker's import never runs
            self.assertEqual(["pages.site", "shared", "pages.site"], circle(graph))
            self.assertEqual("pages", stage("pages.site"))
        self.assertIsNone(circle({"a": {"b"}, "b": set()}))


if __name__ == "__main__":
    os.chdir(TOUR)
    unittest.main()
