"""Which bytes of the program's memory hold a value, and which heap block an
address lies in: the two questions the memory walker (gdb_memory.py) asks
that no debugger answers. Read inside gdb for gdb_trace.py, from one of two
sources with the same interface:

    source.vbits(address, size) -> [bool] * size     True where the byte holds a value
    source.vbits_of([(address, size), ...]) -> the same of each range, asked at once
    source.prefetch(address, size)           a range the stop will ask about, asked now if that helps
    source.block(address) -> {"start", "size", "released", "stacks"} or None

`stacks` is the program's own frames ([function, line], innermost first) of
where the block was released, then of where it was allocated, each left out
where it has none of the program's frames.

- `Memcheck`: the program runs under valgrind's memcheck, whose gdbserver
  answers both (`get_vbits`, `check_memory`). Slow, and kept as the check of
  the other.
- `TwinRuns`: the program runs natively, twice, one gdb each, in lockstep:
  every stop of one run is the same stop of the other (same breakpoints, same
  order; without address randomisation and with environments of the same
  length, the same addresses). Memory that holds no value is filled with a
  pattern, another in each run: the C library fills each new heap block
  (MALLOC_PERTURB_), and at each entry to a function of the program its new
  frame is filled (`StackFill`). A byte that differs between the two runs at
  the same stop holds no value. The heap blocks are the tracer's own table,
  kept at breakpoints on the allocation functions (`heap_breakpoints`, the
  table in heap_table.py); free is made to free nothing, so that a released
  block is never handed out again.

The leader (the run gdb_trace.py records) asks the follower, over two pipes,
for the bytes of the ranges it reads at the current stop, as many at once as
it can; at the end of each stop it lets it go on to the next one
(lockstep.py). What a prologue writes to the stack is
read in prologue.py.
"""

import gzip
import json
import os
import re

import gdb

from tracer.prologue import RED_ZONE, Prologue

STACK_SIZE = 64 << 20   # more than a stack may take, far less than lies between it and the heap


# ------------------------------------------------------------- memcheck

BLOCK = re.compile(r"Address 0x([0-9a-fA-F]+) is (\d+) bytes inside a block of size (\d+) (alloc'd|free'd)")
AT = re.compile(r"(?:at|by) 0x[0-9A-Fa-f]+: (.+?) \((?:[^():]*/)?([^/():]+):(\d+)\)")


class Memcheck:
    """Answers from valgrind's memcheck, through its gdbserver's monitor commands."""

    def __init__(self, source_name):
        self.source_name = source_name

    def vbits(self, address, size):
        if size <= 0:
            return []
        try:
            text = gdb.execute("monitor get_vbits 0x%x %d" % (address, size), to_string=True)
        except gdb.error:
            return [False] * size    # unaddressable: no byte holds a value
        digits = "".join(text.split())
        if len(digits) < 2 * size:
            return [False] * size
        return [digits[2 * i:2 * i + 2] == "00" for i in range(size)]

    def vbits_of(self, ranges):
        return [self.vbits(address, size) for address, size in ranges]

    def prefetch(self, address, size):
        pass     # the answers come from valgrind as they are asked

    def block(self, address):
        try:
            text = gdb.execute("monitor check_memory addressable 0x%x 1" % address, to_string=True)
        except gdb.error:
            return None
        match = BLOCK.search(text)
        if not match:
            return None
        return {"start": address - int(match.group(2)), "size": int(match.group(3)),
                "released": match.group(4) == "free'd", "stacks": self.stacks(text[match.end():])}

    def stacks(self, text):
        """The program's own lines in memcheck's free'd and alloc'd stacks."""
        out = []
        for part in re.split(r"\b(?:Block was alloc'd at|free'd)\b", text):
            frames = [[m.group(1), int(m.group(3))] for m in AT.finditer(part) if m.group(2) == self.source_name]
            if frames:
                out.append(frames)
        return out


# ------------------------------------------------------------- the two runs

def own_bytes(address, size):
    """This run's bytes of a range, or None where it cannot read them: what the follower answers."""
    try:
        return bytes(gdb.selected_inferior().read_memory(address, size))
    except (gdb.error, gdb.MemoryError):
        return None


class TwinRuns:
    """The leader's answers: a byte holds a value where both runs hold the same
    byte there; none below the red zone under the stack pointer (a returned
    frame), none in a released block; blocks from the heap table."""

    def __init__(self, lockstep, heap):
        self.lockstep, self.heap = lockstep, heap
        self.sp = None     # (stop, the stack pointer then)
        self.early = None         # (stop, address, size) asked ahead at that stop
        self.early_bytes = None   # the follower's bytes of it once taken (b"" where it cannot read them)

    def vbits(self, address, size):
        return self.vbits_of([(address, size)])[0]

    def vbits_of(self, ranges):
        """Each range's definedness, the follower's bytes of all of them read in one round trip, but
        for those within the range asked ahead."""
        early = self.early_range()
        asked = [(address, size) for address, size in ranges if size > 0 and not within(early, address, size)]
        others = iter(self.lockstep.read(asked) if asked else [])
        out = []
        for address, size in ranges:
            if size <= 0:
                out.append([])
            elif within(early, address, size):
                offset = address - early[0]
                out.append(self.compare(address, size, early[2][offset:offset + size]))
            else:
                out.append(self.compare(address, size, next(others)))
        return out

    def prefetch(self, address, size):
        """Asks the follower for a range now, its reply taken when the stop first asks about memory:
        the leader goes on working while the follower reads. One a stop."""
        if self.early is not None and self.early[0] == self.lockstep.stops:
            return
        self.lockstep.ask([(address, size)])
        self.early, self.early_bytes = (self.lockstep.stops, address, size), None

    def early_range(self):
        """(address, size, the follower's bytes) asked ahead at this stop, or None."""
        if self.early is None or self.early[0] != self.lockstep.stops:
            return None
        if self.early_bytes is None:
            self.early_bytes = self.lockstep.answer()[0] or b""
        _stop, address, size = self.early
        return (address, size, self.early_bytes) if len(self.early_bytes) == size else None

    def compare(self, address, size, other):
        """A byte holds a value where both runs hold the same byte (other: the follower's, or None)."""
        try:
            own = bytes(gdb.selected_inferior().read_memory(address, size))
        except (gdb.error, gdb.MemoryError):
            return [False] * size
        if other is None:
            return [False] * size
        out = [a == b for a, b in zip(own, other)]
        self.mask_below_stack(out, address)
        for start, end in self.heap.released_within(address, address + size):
            out[max(start, address) - address:end - address] = [False] * (min(end, address + size) - max(start, address))
        return out

    def mask_below_stack(self, out, address):
        sp = self.stack_pointer()
        low = sp - RED_ZONE
        if address < low and address + len(out) > sp - STACK_SIZE:
            end = min(low, address + len(out)) - address
            out[:end] = [False] * end

    def stack_pointer(self):
        if self.sp is None or self.sp[0] != self.lockstep.stops:
            self.sp = (self.lockstep.stops, int(gdb.newest_frame().read_register("rsp")))
        return self.sp[1]

    def block(self, address):
        return self.heap.block(address)


def within(early, address, size):
    """Whether a range lies within the range asked ahead (address, size, bytes), if any."""
    return early is not None and early[0] <= address and address + size <= early[0] + early[1]


# ------------------------------------------------------------- the heap

def write_register(name, value):
    gdb.execute("set var $%s = %d" % (name, value), to_string=True)


def register(name):
    return int(gdb.parse_and_eval("(unsigned long) $%s" % name))


# The allocation functions, by the registers their arguments come in: the size, or (count, size) for
# calloc, the pointer a realloc moves, the pointer posix_memalign writes the block's start through.
ALLOCATORS = (("malloc", "size", ("rdi",)), ("calloc", "size", ("rdi", "rsi")), ("realloc", "realloc", ("rsi",)),
              ("aligned_alloc", "size", ("rsi",)), ("memalign", "size", ("rsi",)),
              ("posix_memalign", "memptr", ("rdx",)))


def heap_breakpoints(heap, base, session):
    """Stops at each allocation function and at free, one per address (aliases are one function).
    base: the breakpoint class whose stops both runs count alike, made with session first."""
    addresses = set()

    def place(make):
        breakpoint = make()
        where = {location.address for location in getattr(breakpoint, "locations", [])}
        if not where or where & addresses:
            breakpoint.delete()
        addresses.update(where)

    allocation, free = heap_classes(heap, base)
    for function, how, sizes in ALLOCATORS:
        try:
            place(lambda: allocation(session, function, how, sizes))
        except gdb.error:
            pass
    place(lambda: free(session, "*free", internal=True))


def heap_classes(heap, base):
    """The breakpoints that keep the heap table: at an allocation function's entry, at its return, at free."""

    class Return(base, gdb.FinishBreakpoint):
        def __init__(self, session, frame, call):
            super().__init__(session, frame, internal=True)
            self.call = call

        def prepare(self):
            start = register("rax")
            if self.call["how"] == "memptr":
                start = 0 if start != 0 else int(gdb.parse_and_eval("*(unsigned long *) %d" % self.call["memptr"]))
            grown = heap.returned(self.call, start)
            if grown is not None:
                fill(grown[0], grown[1], heap.pattern)

        def out_of_scope(self):
            heap.pending -= 1

    class Allocation(base):
        def __init__(self, session, function, how, sizes):
            super().__init__(session, "*" + function, internal=True)
            self.how, self.sizes = how, sizes

        def prepare(self):
            if heap.pending:      # realloc(0, n) calls malloc: one block
                return
            size = 1
            for name in self.sizes:
                size *= register(name)
            call = heap.call(self.how, size, register("rdi") if self.how != "size" else None)
            Return(self.session, gdb.newest_frame(), call)

    class Free(base):
        def prepare(self):
            start = register("rdi")
            if start:
                heap.released(start)
                write_register("rdi", 0)   # freed memory is never handed out again

    return Allocation, Free


def fill(address, size, pattern):
    if size > 0:
        gdb.selected_inferior().write_memory(address, bytes([pattern]) * size)


# ------------------------------------------------------------- the stack

class StackFill:
    """Fills the frame a function has just entered, from the red zone below
    its stack pointer up to its return address, with the pattern, keeping
    what the call and the prologue wrote: memcheck's own rule for a call,
    whose new frame holds no value."""

    def __init__(self, pattern, warn):
        self.pattern, self.warn = pattern, warn
        self.prologues = {}
        self.warned = set()

    def enter(self, frame, start, name):
        pc = int(frame.pc())
        if (start, pc) not in self.prologues:
            instructions = [i["asm"] for i in frame.architecture().disassemble(start, pc - 1)] if pc > start else []
            self.prologues[(start, pc)] = Prologue(instructions)
        prologue = self.prologues[(start, pc)]
        sp = int(frame.read_register("rsp"))
        fp = int(frame.read_register("rbp")) if prologue.readable and prologue.fp is not None else None
        ranges = prologue.fills(sp, fp)
        if ranges is None:
            if name not in self.warned:
                self.warned.add(name)
                self.warn("the frame of %s is not filled: its prologue is not one the tracer reads, so "
                          "what its variables hold before they are set may show as a value" % name)
            return
        for address, size in ranges:
            fill(address, size, self.pattern)


# ------------------------------------------------------------- answers kept

def runs(bits):
    """[n, m, ...]: n bytes that hold a value, then m that hold none, and so on (the first may be 0)."""
    out, value, count = [], True, 0
    for bit in bits:
        if bit != value:
            out.append(count)
            value, count = bit, 0
        count += 1
    out.append(count)
    return out


class Answers:
    """A source that keeps every question asked of another and its answer, in
    a form that does not depend on where the run's memory lies, so that one
    run's answers can be compared with another's (the two native runs' with
    memcheck's, recorded once; see tests/test_memcheck.py). An address is an
    offset from the frame pointer of the innermost frame of the program on
    the stack ("s"); a heap block, numbered in the order the answers first
    name it, and an offset into it ("h"); in a shared library, its name
    ("o"); else an offset from the program's main ("i"). Definedness is kept as the walk uses it, range by range, not
    as it asks (nearby ranges at once, the gaps between them included). Each
    stop that reads memory begins with ["@", function, line]:

        ["v", address, size, runs(vbits)]    ["b", address, None or [size, released, stacks]]
    """

    def __init__(self, source, how, path):
        self.source, self.how, self.path = source, how, path
        self.entries, self.numbers, self.anchor = [], {}, None
        self.main = int(gdb.parse_and_eval("(unsigned long) &main"))

    def begin(self, frames):
        """A stop that reads memory; frames: (frame, function, key) of the program, innermost first."""
        if frames:
            frame, function = frames[0][0], frames[0][1]
            self.anchor = int(frame.read_register("rbp"))
            self.entries.append(["@", function.print_name, frame.find_sal().line])
        else:
            self.anchor = None
            self.entries.append(["@", None, None])

    def vbits(self, address, size):
        return self.source.vbits(address, size)

    def vbits_of(self, ranges):
        return self.source.vbits_of(ranges)

    def prefetch(self, address, size):
        self.source.prefetch(address, size)

    def used(self, address, size, bits):
        """The walk of memory used the answer for these bytes (it asks for more at once, gaps included)."""
        self.entries.append(["v", self.where(address), size, runs(bits)])

    def block(self, address):
        found = self.source.block(address)
        self.entries.append(["b", self.where(address, found),
                             found and [found["size"], found["released"], found["stacks"]]])
        return found

    def where(self, address, found=None):
        anchor = self.anchor if self.anchor is not None else int(gdb.newest_frame().read_register("rsp"))
        if abs(address - anchor) < STACK_SIZE:   # with no frame of the program (at the exit), no offset
            return ["s", address - self.anchor] if self.anchor is not None else ["s"]
        found = found or self.source.block(address)
        if found:
            number = self.numbers.setdefault(found["start"], len(self.numbers))
            return ["h", number, address - found["start"]]
        library = gdb.current_progspace().solib_name(address)
        if library:    # loaded elsewhere in each run
            return ["o", os.path.basename(library)]
        return ["i", address - self.main]

    def save(self):
        with gzip.open(self.path, "wt", encoding="utf-8") as f:
            f.write('{"source": %s, "answers": [\n' % json.dumps(self.how))
            f.write(",\n".join(json.dumps(e, separators=(",", ":")) for e in self.entries))
            f.write("\n]}\n")
