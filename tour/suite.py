"""Where a program of the suite lies: its folder and name, from its source's path below the source root.

The tracer writes them into the trace, the pages read them from the build's
list of programs (suite_programs.txt, `<folder>/<name>` a line); both ask
`place`, so that a program's folder is derived in one way.
"""

import os
from typing import NamedTuple


class Place(NamedTuple):
    """A program's folder below the source root ("" for a source in the root itself) and its name."""
    folder: str
    name: str


def place(path):
    """The folder and name of a program from its path below the source root, with / (its source
    'functions/twice_overload.cpp', or 'functions/twice_overload' as the list of programs writes it)."""
    folder, slash, rest = path.partition("/")
    if not slash:
        folder, rest = "", folder
    return Place(folder, rest[:-len(".cpp")] if rest.endswith(".cpp") else rest)


def relative_source(source, root=None):
    """A source's path below the source root, with / (root None: the folder above the source's folder)."""
    root = root or os.path.dirname(os.path.dirname(source))
    return os.path.relpath(source, root).replace(os.sep, "/")
