"""The fixture programs of tour/tests/fixtures/programs/: every source there is one, built by CMake as
tour_fixture_<name> (refused.cpp four times, REFUSAL=1..4, as refused_1..refused_4); a fixture that
reads its standard input has it beside it, <name>.txt. tour.programs and tour.memcheck trace them."""

import os

FOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "programs")
REFUSED = "refused"   # the programs the tracer refuses, none of them traced


def traced():
    """The names of the fixtures the tracer follows, in name order."""
    return sorted(name[:-4] for name in os.listdir(FOLDER) if name.endswith(".cpp") and name[:-4] != REFUSED)


def stdin_option(name):
    """The tracer's options that give a fixture its standard input (--stdin <name>.txt), none where it
    reads none."""
    path = os.path.join(FOLDER, name + ".txt")
    return ("--stdin", path) if os.path.isfile(path) else ()
