"""The compiler's command for a program of one's own, as the suite's programs are built: C++17 at
-O0 -g with the suite's warning flags (cmake/warning_flags.txt, one a line, the list CMake reads too).
tour/tour and the workbench both build with it."""

import os

WARNINGS = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "cmake", "warning_flags.txt")


class NoWarningFlags(Exception):
    """The list of warning flags cannot be read, or lists none."""


def warning_flags():
    """The suite's warning flags for GCC and Clang."""
    try:
        with open(WARNINGS, encoding="utf-8") as f:
            flags = [line.strip() for line in f if line.strip()]
    except OSError as error:
        raise NoWarningFlags("cannot read the warning flags: %s" % error)
    if not flags:
        raise NoWarningFlags("%s lists no warning flag" % WARNINGS)
    return flags


def build_command(source, exe, compiler, encoding):
    """The compiler's command: -O0 -g and the suite's warning flags; the output's strings in encoding."""
    return [compiler, "-std=c++17", "-O0", "-g"] + warning_flags() + [
        "-finput-charset=UTF-8", "-fexec-charset=" + encoding, "-o", exe, source]
