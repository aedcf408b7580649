"""What gdb_trace.py (inside gdb) hands the tracer: one run as a list of
records, each a JSON object tagged `t`.

    enter    a function of the program's source is entered: chain, names,
             arguments {parameter: address}, sites, sources
    write    write(2) to fd 1 or 2: chain, names, fd, data (hex)
    line     a source line where something runs that is no call (a trivial
             special member, a delete): chain, names, sites
    construct  the library builds an object from another in place (a
             container's copy of an element): chain, names, cls, target,
             source, move
    throw    an exception leaves its throw-expression: chain, object (its address), type (as the
             reader writes it: int, std::runtime_error; None where its type_info is not known); rethrow:
             true for `throw;`, which throws again the exception its handler handles
    catch    a handler catches the exception in flight: chain (the handler's frame innermost, at its line)
    exit_call  the program calls std::exit or std::quick_exit (how): chain, status; the frames of that
             chain never return, and later records leave them out
    read     read(2) from standard input returned: chain, data (hex; empty at its end)
    memcheck_error  memcheck stopped the program where it reports an error:
             chain, kind (from memcheck's log: indeterminate, invalid, or None)
    stack    where the stack begins, before anything of the program runs: top
    exit     _exit(status); signal: the program crashed
    source, functions, warning, error: the run's facts and faults

A chain is the call stack in the program's source, innermost first; names is
every object a name reaches at that moment. `load()` turns the records'
chains and names into the typed records below; the rest stays as JSON.
"""

from typing import List, NamedTuple, Optional


class Designated(NamedTuple):
    """The object a frame works on: its `this`, or what its reference or
    pointer parameter designates (how: this, reference or pointer)."""
    address: int
    cls: str
    how: str
    parameter: Optional[str]


class Site(NamedTuple):
    """One frame of a chain."""
    function: str        # gdb's print name
    line: int            # the line it is at
    decl_line: int       # the line that defines the function
    key: str             # tells this call apart from every other one alive
    object: Optional[Designated]
    sp: Optional[int] = None   # its stack pointer: its frame's storage lies from there to the caller's


class Name(NamedTuple):
    """A name that reaches an object of the program's classes at a stop."""
    address: int
    cls: str
    name: str            # the reader's name: tanaka.phone, jugyoin[2], *p
    role: dict           # naming.role(): kind, function, whole, member, index, pointer
    rank: int            # smaller is plainer: tanaka before p->... before *(...)
    line: int            # the line that declares the variable the name starts from
    depth: int           # frames from the innermost; a global's is the largest


def site(entry: dict) -> Site:
    """A chain entry as written by gdb_trace.py."""
    designated = entry.get("object")
    return Site(entry["function"], entry["line"], entry["decl_line"], entry["key"],
                Designated(**designated) if designated else None, entry.get("sp"))


def name(entry: dict) -> Name:
    """A names entry as written by gdb_trace.py."""
    return Name(**entry)


def load(raw: List[dict]) -> List[dict]:
    """The records with their chains and names typed."""
    for record in raw:
        if "chain" in record:
            record["chain"] = [site(entry) for entry in record["chain"]]
        if "names" in record:
            record["names"] = [name(entry) for entry in record["names"]]
    return raw
