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
every object a name reaches at that moment; memory (at a stop, where the run
reads memory) is every piece of storage a name reaches, as gdb_memory.py
writes it. `load()` turns the records' chains, names and memory into the
typed records below; the rest stays as JSON.
`Run(records)` is the index of them that every later stage reads: output
lines done, phase, calls begun, throws and catches, each record's chain.
"""

from typing import List, NamedTuple, Optional

from cxx_names import FunctionName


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
    root: Optional[str] = None   # a part's: the kind of the variable its name starts from (local, global)


class Block(NamedTuple):
    """The heap block a pointer points into, as gdb_bytes.py describes it."""
    start: int
    size: int
    released: bool
    stacks: list         # the stacks of its allocation (last) and, once released, of its release (first): [[function, line], ...]


class MemoryNode(NamedTuple):
    """One piece of storage at a stop (gdb_memory.py), its parts after it in the stop's list; a released
    block no pointer shows any more is a node of kind released with its block alone."""
    parent: Optional[int]          # the node it is part of; None for a variable
    label: Optional[str]           # a variable's or member's name, "[2]", "this"; None for what `this` designates
    kind: str                      # struct, array, scalar, bool, float, text, pointer, reference, range, released
    id: Optional[int] = None
    type: Optional[str] = None     # as the source writes it
    tid: Optional[str] = None      # the type without typedefs and qualifiers, to match a pointer's target
    at: Optional[int] = None       # its address
    cls: Optional[str] = None      # a struct's class of the program
    base: Optional[bool] = None    # a base-class part
    value: object = None           # a scalar as the program would print it; text as its bytes' hex
    defined: Optional[bool] = None   # whether its bytes hold a value
    address: Optional[int] = None  # a pointer's or reference's target
    target_tid: Optional[str] = None
    block: Optional[Block] = None  # the heap block it points into; a released one's own
    text: Optional[str] = None     # the text a pointer's target holds, as hex
    dynamic_type: Optional[str] = None
    elements: Optional[int] = None   # a library container's size
    owners: Optional[int] = None     # the owners a shared object has
    count: Optional[int] = None    # a range: how many elements hold no value, and the last one's index
    last: Optional[str] = None     # (the last index, as the reader writes it)
    # a variable's
    scope: Optional[str] = None    # global, static, frame or heap
    frame: Optional[str] = None    # its frame's key, or a static's function
    begun: Optional[bool] = None   # a local: its definition lies above its frame's line
    line: Optional[int] = None     # a local's definition
    object_address: Optional[int] = None   # on the heap: the object's address
    via: Optional[int] = None      # on the heap: the id of the pointer's node it was reached through
    this_of: Optional[str] = None  # the frame key whose `this` designates it, read whether or not a name reaches it
    referent: Optional[bool] = None   # what only a reference variable reaches (a temporary bound to a parameter)


def memory_node(entry: dict) -> MemoryNode:
    """A memory entry as written by gdb_memory.py."""
    block = entry.get("block")
    if block is not None:
        entry = dict(entry, block=Block(**block))
    return MemoryNode(**entry)


def site(entry: dict) -> Site:
    """A chain entry as written by gdb_trace.py."""
    designated = entry.get("object")
    return Site(entry["function"], entry["line"], entry["decl_line"], entry["key"],
                Designated(**designated) if designated else None, entry.get("sp"))


def name(entry: dict) -> Name:
    """A names entry as written by gdb_trace.py, whose role carries a part's root kind as "root"."""
    role = entry["role"]
    root = role.get("root")
    if root is not None:
        role = {k: v for k, v in role.items() if k != "root"}
    return Name(entry["address"], entry["cls"], entry["name"], role, entry["rank"], entry["line"], entry["depth"], root)


def load(raw: List[dict]) -> List[dict]:
    """The records with their chains, names and memory typed."""
    for record in raw:
        if "chain" in record:
            record["chain"] = [site(entry) for entry in record["chain"]]
        if "names" in record:
            record["names"] = [name(entry) for entry in record["names"]]
        if record.get("memory") is not None:
            record["memory"] = [memory_node(entry) for entry in record["memory"]]
    return raw


STACK_SIZE = 64 << 20   # more than a stack may take (8 MB by default), far less than lies between it and the heap


class Run:
    """The index of a run's records that every stage reads: each record's output lines done, phase and
    calls begun before it; the throws, their catches and the exception in flight; where the program
    called std::exit. Its chains are the records' own, but where a stage has moved a frame's line
    (`move_line`): a stage that moves one makes its own copy of the index, and hands that on."""

    def __init__(self, records, virtual_calls=()):
        self.records = records
        self.virtual_calls = list(virtual_calls)   # the source's calls that dispatch on the dynamic type
        self.chains: List[List[Site]] = [r.get("chain", []) for r in records]   # as a stage may have moved them
        self.lines_at, self.lines_after, self.phase = [], [], []
        self.enters_before = []   # calls begun before each record
        done, main_seen, enters = 0, False, 0
        for r in records:
            self.enters_before.append(enters)
            enters += r["t"] == "enter"
            chain = r.get("chain", [])
            self.lines_at.append(done)
            if r["t"] == "write" and r["fd"] == 1:
                done += bytes.fromhex(r["data"]).count(b"\n")
            self.lines_after.append(done)
            in_main = any(FunctionName.parse(s.function).short == "main" for s in chain)
            main_seen = main_seen or in_main
            self.phase.append("main" if in_main else "after_main" if main_seen else "before_main")
        self.total_lines = done
        self.total_enters = enters
        self.stack_top = next((r["top"] for r in records if r["t"] == "stack"), None)
        self.index_throws()
        # where the program called std::exit or quick_exit, and the frames that never return from it
        self.exit_call = next((p for p, r in enumerate(records) if r["t"] == "exit_call"), None)
        self.exit_how = records[self.exit_call]["how"] if self.exit_call is not None else None
        self.abandoned = set(self.keys(self.exit_call)) if self.exit_call is not None else set()
        # the first record after main has returned, where statics end
        self.after_main = next((p for p, ph in enumerate(self.phase) if ph == "after_main"), len(records))

    def index_throws(self):
        """Per record, the throw whose exception is in flight (thrown and not yet caught), or None; each
        throw's catch, by their records' positions."""
        self.in_flight, thrown, self.caught, self.throws = [], None, {}, []
        for pos, r in enumerate(self.records):
            if r["t"] == "catch" and thrown is not None:
                self.caught[thrown] = pos
            thrown = pos if r["t"] == "throw" else None if r["t"] == "catch" else thrown
            self.in_flight.append(thrown)
            if r["t"] == "throw":
                self.throws.append(pos)

    def moving_lines(self):
        """A copy of this index whose chains its owner may move lines in (move_line); this one stays as
        it is."""
        copy = object.__new__(Run)
        copy.__dict__.update(self.__dict__)
        copy.chains = list(self.chains)
        return copy

    def move_line(self, pos, key, line):
        """While the call of frame key at pos runs, its caller's frame is at line, not where the line
        table puts it (see events.call_event and objects.name_capture)."""
        caller = self.chain(pos)[1].key
        for later in range(pos, self.call_end(pos, key) + 1):
            self.chains[later] = [site._replace(line=line) if site.key == caller else site for site in self.chains[later]]

    def chain(self, pos) -> List[Site]:
        return self.chains[pos] if pos < len(self.chains) else []

    def on_stack(self, address):
        """Whether an address lies on the stack: below where it began, within what a stack may grow to."""
        if self.stack_top is None:
            return address >= 0x7F0000000000   # where Linux puts the stack of a program on its own
        return self.stack_top - STACK_SIZE <= address <= self.stack_top + 0x10000

    def keys(self, pos):
        return [s.key for s in self.chain(pos)]

    def escapes(self, thrown, key):
        """Whether the exception of a throw record leaves the call of a frame key: no handler in that
        call caught it (an uncaught one leaves every call)."""
        catch = self.caught.get(thrown)
        return catch is None or key not in self.keys(catch)

    def call_end(self, pos, key):
        """The last record made while the call with frame key at pos ran."""
        last = pos
        for later in range(pos + 1, len(self.records)):
            keys = self.keys(later)
            if key not in keys or (self.records[later]["t"] == "enter" and keys[0] == key):
                break
            last = later
        return last
