"""Which bytes of the program's memory hold a value, and which heap block an
address lies in: the two questions the memory walker (gdb_memory.py) asks
that no debugger answers. Read inside gdb for gdb_trace.py, from one of two
sources with the same interface:

    source.vbits(address, size) -> [bool] * size     True where the byte holds a value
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
  kept at breakpoints on the allocation functions (`Heap`); free is made to
  free nothing, so that a released block is never handed out again.

The leader (the run gdb_trace.py records) asks the follower, over two pipes,
for the bytes of a range at the current stop; at the end of each stop it lets
it go on to the next one (`Lockstep`).
"""

import bisect
import errno
import gzip
import json
import os
import re
import time

import gdb

STACK_SIZE = 64 << 20   # more than a stack may take, far less than lies between it and the heap
RED_ZONE = 128          # below the stack pointer, what a function that calls none may use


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

class PeerGone(Exception):
    pass


OPEN_TIMEOUT = 60


def open_for_writing(path, timeout):
    """A pipe opened for writing once its reader has opened it; PeerGone if none does in time."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            fd = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
            break
        except OSError as error:
            if error.errno != errno.ENXIO or time.monotonic() > deadline:
                raise PeerGone("the second run never began: %s" % error)
            time.sleep(0.005)
    os.set_blocking(fd, True)
    return fd


class Lockstep:
    """The two ends of the pipes between the runs. The leader asks; the
    follower, stopped at the same stop, answers, until told to go on."""

    def __init__(self, requests, replies, leads):
        self.leads = leads
        if leads:   # both open the request pipe first; the leader waits a minute at most for the other
            self.out = open_for_writing(requests, OPEN_TIMEOUT)
            self.into = os.open(replies, os.O_RDONLY)
        else:
            self.requests = open(requests, "rb")
            self.out = os.open(replies, os.O_WRONLY)
        self.stops = 0

    def read(self, address, size):
        """The follower's bytes of a range at this stop, or None where it cannot read them."""
        self.send(b"R %x %d\n" % (address, size))
        if self.receive(1) != b"+":
            return None
        return self.receive(size)

    def go_on(self, pc):
        """The leader is done with this stop: the follower runs to its next."""
        self.send(b"C %d %x\n" % (self.stops, pc))

    def serve(self, pc):
        """The follower at a stop: answers reads until the leader goes on from the same stop."""
        inferior = gdb.selected_inferior()
        while True:
            line = self.requests.readline()
            if not line:
                raise PeerGone("the recording run ended")
            kind, first, second = line.split()
            if kind == b"C":
                if int(first) != self.stops or int(second, 16) != pc:
                    raise PeerGone("the runs went apart at stop %d (at 0x%x and 0x%s)" % (self.stops, pc, second.decode()))
                return
            try:
                data = b"+" + bytes(inferior.read_memory(int(first, 16), int(second)))
            except (gdb.error, gdb.MemoryError):
                data = b"-"
            os.write(self.out, data)

    def send(self, data):
        try:
            os.write(self.out, data)
        except OSError as error:
            raise PeerGone("the second run is gone: %s" % error)

    def receive(self, size):
        parts = []
        while size > 0:
            part = os.read(self.into, size)
            if not part:
                raise PeerGone("the second run is gone")
            parts.append(part)
            size -= len(part)
        return b"".join(parts)


class TwinRuns:
    """The leader's answers: a byte holds a value where both runs hold the same
    byte there; none below the red zone under the stack pointer (a returned
    frame), none in a released block; blocks from the heap table."""

    def __init__(self, lockstep, heap):
        self.lockstep, self.heap = lockstep, heap
        self.sp = None     # (stop, the stack pointer then)

    def vbits(self, address, size):
        if size <= 0:
            return []
        try:
            own = bytes(gdb.selected_inferior().read_memory(address, size))
        except (gdb.error, gdb.MemoryError):
            return [False] * size
        other = self.lockstep.read(address, size)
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
            self.sp = (self.lockstep.stops, int(gdb.parse_and_eval("(unsigned long) $sp")))
        return self.sp[1]

    def block(self, address):
        return self.heap.block(address)


# ------------------------------------------------------------- the heap

def write_register(name, value):
    gdb.execute("set var $%s = %d" % (name, value), to_string=True)


def register(name):
    return int(gdb.parse_and_eval("(unsigned long) $%s" % name))


class Heap:
    """Every heap block the program allocated since its start, by start address;
    blocks overlap only where a block the C library released inside realloc is
    handed out again, and the newest wins."""

    def __init__(self, frames_of, pattern):
        self.frames_of = frames_of   # () -> the program's frames of the current stop, or None (not asked)
        self.pattern = pattern
        self.starts, self.blocks = [], {}
        self.pending = 0    # allocation calls entered and not yet returned: one inside another is the same

    def allocated(self, start, size, stacks):
        at = bisect.bisect_left(self.starts, start)
        if at > 0 and self.starts[at - 1] + self.blocks[self.starts[at - 1]]["size"] > start:
            at -= 1    # an older block that reaches into this one
        while at < len(self.starts) and self.starts[at] < start + max(size, 1):
            del self.blocks[self.starts.pop(at)]
        bisect.insort(self.starts, start)
        self.blocks[start] = {"start": start, "size": size, "released": False, "stacks": stacks}

    def released(self, start):
        found = self.blocks.get(start)
        if found is not None and not found["released"]:
            freed = self.frames_of()
            stacks = ([freed] if freed else []) + found["stacks"]
            self.blocks[start] = dict(found, released=True, stacks=stacks)

    def block(self, address):
        """The block an address lies in, as the walker keeps it (a copy: it is recorded as it is now)."""
        at = bisect.bisect_right(self.starts, address) - 1
        if at < 0:
            return None
        found = self.blocks[self.starts[at]]
        return dict(found) if address < found["start"] + found["size"] else None

    def released_within(self, start, end):
        at = max(bisect.bisect_right(self.starts, start) - 1, 0)
        while at < len(self.starts) and self.starts[at] < end:
            found = self.blocks[self.starts[at]]
            if found["released"] and found["start"] + found["size"] > start:
                yield found["start"], found["start"] + found["size"]
            at += 1


# The allocation functions, by the registers their arguments come in: the size, or (count, size) for
# calloc, the pointer a realloc moves, the pointer posix_memalign writes the block's start through.
ALLOCATORS = (("malloc", "size", ("rdi",)), ("calloc", "size", ("rdi", "rsi")), ("realloc", "realloc", ("rsi",)),
              ("aligned_alloc", "size", ("rsi",)), ("memalign", "size", ("rsi",)),
              ("posix_memalign", "memptr", ("rdx",)))


def heap_breakpoints(heap, base):
    """Stops at each allocation function and at free, one per address (aliases are one function).
    base: the breakpoint class whose stops both runs count alike."""
    addresses = set()

    def place(make):
        breakpoint = make()
        where = {location.address for location in getattr(breakpoint, "locations", [])}
        if not where or where & addresses:
            breakpoint.delete()
        addresses.update(where)

    class Return(base, gdb.FinishBreakpoint):
        def __init__(self, frame, call):
            super().__init__(frame, internal=True)
            self.call = call

        def prepare(self):
            heap.pending -= 1
            start = register("rax")
            if self.call["how"] == "memptr":
                start = 0 if start != 0 else int(gdb.parse_and_eval("*(unsigned long *) %d" % self.call["memptr"]))
            if not start:
                return
            old = self.call.get("old")
            if old and old in heap.blocks and start == old:
                grown = heap.blocks[old]
                if self.call["size"] > grown["size"]:    # grown in place: the new bytes hold no value
                    fill(start + grown["size"], self.call["size"] - grown["size"], heap.pattern)
                grown["size"] = self.call["size"]
                return
            if old:
                heap.released(old)
            heap.allocated(start, self.call["size"], self.call["stacks"])

        def out_of_scope(self):
            heap.pending -= 1

    class Allocation(base):
        def __init__(self, function, how, sizes):
            super().__init__("*" + function, internal=True)
            self.how, self.sizes = how, sizes

        def prepare(self):
            heap.pending += 1
            if heap.pending > 1:      # realloc(0, n) calls malloc: one block
                heap.pending -= 1
                return
            size = 1
            for name in self.sizes:
                size *= register(name)
            frames = heap.frames_of()
            call = {"how": self.how, "size": size, "stacks": [frames] if frames else []}
            if self.how == "realloc":
                call["old"] = register("rdi")
            elif self.how == "memptr":
                call["memptr"] = register("rdi")
            Return(gdb.newest_frame(), call)

    class Free(base):
        def prepare(self):
            start = register("rdi")
            if start:
                heap.released(start)
                write_register("rdi", 0)   # freed memory is never handed out again

    for function, how, sizes in ALLOCATORS:
        try:
            place(lambda: Allocation(function, how, sizes))
        except gdb.error:
            pass
    place(lambda: Free("*free", internal=True))


def fill(address, size, pattern):
    if size > 0:
        gdb.selected_inferior().write_memory(address, bytes([pattern]) * size)


# ------------------------------------------------------------- the stack

REGISTER_SIZES = {}
for _names, _size in ((("rax", "rbx", "rcx", "rdx", "rsi", "rdi", "rbp", "rsp"), 8),
                      (("eax", "ebx", "ecx", "edx", "esi", "edi", "ebp", "esp"), 4),
                      (("ax", "bx", "cx", "dx", "si", "di", "bp", "sp"), 2),
                      (("al", "bl", "cl", "dl", "sil", "dil", "bpl", "spl", "ah", "bh", "ch", "dh"), 1)):
    REGISTER_SIZES.update(dict.fromkeys(_names, _size))
for _n in range(8, 16):
    REGISTER_SIZES.update({"r%d" % _n: 8, "r%dd" % _n: 4, "r%dw" % _n: 2, "r%db" % _n: 1})
# What a move from a vector register stores, by its mnemonic.
VECTOR_STORES = {"movss": 4, "movd": 4, "movsd": 8, "movq": 8, "movlps": 8, "movlpd": 8, "movhps": 8,
                 "movhpd": 8, "movaps": 16, "movups": 16, "movapd": 16, "movupd": 16, "movdqa": 16, "movdqu": 16}
SUFFIX_SIZES = {"b": 1, "w": 2, "l": 4, "q": 8}
FRAME_OPERAND = re.compile(r"^(-?(?:0x[0-9a-f]+|\d+))?\(%(rbp|rsp)\)$")


class Prologue:
    """What a function's code from its first instruction to the stop after its
    prologue does to the stack, read once: where the stack pointer and the
    frame pointer end up, and the bytes its pushes and stores write, all as
    offsets from the slot of the return address. None where it does anything
    else to the stack pointer."""

    def __init__(self, instructions):
        self.sp, self.fp, self.kept = 0, None, [(0, 8)]    # the call wrote the return address
        self.readable = all(self.step(text) for text in instructions)

    def step(self, text):
        parts = text.split(None, 1)
        mnemonic, operands = parts[0], split_operands(parts[1] if len(parts) > 1 else "")
        if mnemonic in ("push", "pushq"):
            self.sp -= 8
            self.kept.append((self.sp, 8))
            return True
        destination = operands[-1] if operands else ""
        if destination == "%rsp":
            return self.move_sp(mnemonic, operands)
        if destination == "%rbp" and mnemonic in ("mov", "movq") and operands[0] == "%rsp":
            self.fp = self.sp
            return True
        where = FRAME_OPERAND.match(destination)
        if where and mnemonic.startswith("mov"):
            size = store_size(mnemonic, operands[0])
            if size is None:
                return False
            base = self.fp if where.group(2) == "rbp" else self.sp
            if base is None:
                return False
            self.kept.append((base + int(where.group(1) or "0", 0), size))
        return not mnemonic.startswith(("call", "pop", "leave", "ret", "enter"))

    def move_sp(self, mnemonic, operands):
        if not operands[0].startswith("$"):
            return False
        amount = int(operands[0][1:], 0)
        if amount >= 1 << 63:
            amount -= 1 << 64     # "add $0xffffffffffffff80,%rsp" takes 128 bytes
        if mnemonic in ("sub", "subq"):
            self.sp -= amount
        elif mnemonic in ("add", "addq"):
            self.sp += amount
        else:
            return False
        return True


def split_operands(text):
    """AT&T operands, source first: commas inside parentheses do not split."""
    out, depth, current = [], 0, ""
    for c in text.split("#")[0].split("<")[0].strip():
        if c == "," and depth == 0:
            out.append(current.strip())
            current = ""
            continue
        depth += (c == "(") - (c == ")")
        current += c
    if current.strip():
        out.append(current.strip())
    return out


def store_size(mnemonic, source):
    if source.startswith("%xmm"):
        return VECTOR_STORES.get(mnemonic)
    if source.startswith("%"):
        return REGISTER_SIZES.get(source[1:])
    if source.startswith("$") and mnemonic[-1] in SUFFIX_SIZES and mnemonic[:-1] == "mov":
        return SUFFIX_SIZES[mnemonic[-1]]
    return None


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
        slot = sp - prologue.sp
        if not prologue.readable or (prologue.fp is not None and int(frame.read_register("rbp")) != slot + prologue.fp):
            if name not in self.warned:
                self.warned.add(name)
                self.warn("the frame of %s is not filled: its prologue is not one the tracer reads, so "
                          "what its variables hold before they are set may show as a value" % name)
            return
        at = sp - RED_ZONE
        for offset, size in sorted(k for k in prologue.kept if k[0] < 0):
            fill(at, slot + offset - at, self.pattern)
            at = max(at, slot + offset + size)
        fill(at, slot - at, self.pattern)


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
