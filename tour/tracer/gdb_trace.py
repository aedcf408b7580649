# Runs inside gdb (gdb -batch -x in_gdb.py <program>) and records one run
# of a program of the suite as a list of raw records (records.py lists their
# kinds and fields), which the tracer's command (tour/tracer/command.py)
# turns into the trace. It stops at every write(2) and read(2); at the entry
# to every function of the program's own source (its special members
# included, the compiler-generated ones too); at every line where the AST
# shows something that runs without a call, and with the memory view at every
# line; where an exception is thrown, thrown again and caught; where the
# library builds an object in place; where the program calls std::exit,
# std::quick_exit and _exit. Every stop records and
# lets the program go on (stop() returns False), but the one at _exit and one
# where the two runs in lockstep part, so the program runs through in one go.
#
# It is written for x86-64 Linux and GCC's or Clang's -O0 code: a write's
# arguments are read from their registers, and a frame is told apart from
# another by its frame pointer.
#
# A record carries the call chain in the program's source; one where objects
# begin, change or are passed on (an entry, a construction, a line with a
# site) also the names visible at that moment (variables of every frame, their
# members, elements and pointees), from which the tracer (objects.py) names
# each object over its lifetime.
# The configuration comes as JSON in the file named by TOUR_GDB_CONFIG, read
# once as gdb starts (main()) into the run's Session, which every stop
# reaches; the records go as JSON to the file named in it. With "memory" set,
# it also stops at every line and reads memory there (gdb_memory.py), knowing
# which bytes hold a value from two native runs in lockstep ("twin": this
# module runs in both, the second with "role": "follower", which records
# nothing and only answers the first's reads, gdb_bytes.py, lockstep.py) or
# from valgrind's memcheck ("memcheck", with "remote": how gdb reaches its
# gdbserver).

import json
import os
import re
import time

import gdb

from cxx_names import ClassTable, FunctionName, template_base  # in tour/, which in_gdb.py puts on the path
from tracer.naming import Named, part, role
from tracer import gdb_bytes
from tracer import gdb_memory
from tracer import gdb_parts
from tracer.heap_table import Heap
from tracer.lockstep import Lockstep, PeerGone

# An lvalue that gdb can take the address of without running any code.
SIMPLE_EXPR = re.compile(r"^\s*[A-Za-z_]\w*(\s*(\.|->)\s*[A-Za-z_]\w*|\s*\[\s*(\d+|[A-Za-z_]\w*)\s*\])*\s*$")
MAX_ELEMENTS = 64
MAX_DEPTH = 4


class Session:
    """One traced run, inside gdb: its configuration, the program's source and classes, what is parsed
    once, what the stops share (the exception in flight, the frames exit left, the heap's blocks seen),
    and the records written."""

    def __init__(self, config):
        self.config = config
        self.mode = config.get("memory")   # None, "twin" or "memcheck"
        self.follows = config.get("role") == "follower"
        # The program's classes (cxx_names.class_key), those defined in a function by its lines.
        self.classes = ClassTable(config["classes"], config.get("local_classes"))
        # The program's own source is the file that holds main, as its debug
        # information names it (which the build may have given under another path).
        self.source = self.source_name = None
        self.lockstep = None   # lockstep.Lockstep between the two runs, in "twin"
        self.stack = None      # gdb_bytes.StackFill, in "twin"
        self.memory = None     # gdb_memory.Memory, with "memory" set
        self.records = []
        # said while the program runs, recorded with those said before it starts: a record between
        # stops would be read as a stop
        self.late_warnings = []
        self.in_source, self.class_names, self.function_names = {}, {}, {}   # each parsed once
        self.globals, self.statics = [], []   # symbols; (symbol, function's print name) of each static local
        self.line_only = set()   # start addresses of the functions gdb finds by their line only
        self.abandoned = set()   # the keys of the frames std::exit or quick_exit left: they never return
        self.in_flight = []      # the exception last thrown, as [object, type]
        self.handled = []        # the exceptions whose handlers run now, innermost last
        self.memcheck_errors = 0   # the errors memcheck has stopped the program for
        self.progress = Progress()

    def find_source(self):
        main_symbol = gdb.lookup_global_symbol("main")
        if main_symbol is None or main_symbol.symtab is None:
            raise RuntimeError("the program has no debug information for main")
        self.source_name = main_symbol.symtab.filename
        self.source = os.path.realpath(main_symbol.symtab.fullname())

    def is_program_symtab(self, symtab):
        if symtab is None:
            return False
        name = symtab.filename
        if name not in self.in_source:
            try:
                self.in_source[name] = os.path.realpath(symtab.fullname()) == self.source
            except (gdb.error, ValueError):
                self.in_source[name] = False
        return self.in_source[name]

    def class_name(self, gdb_type, line=None):
        """The program class of a type as the trace writes it, or None; line, in
        the function whose names see the type, tells local classes apart."""
        t = gdb_type.strip_typedefs().unqualified()
        if t.code not in (gdb.TYPE_CODE_STRUCT, gdb.TYPE_CODE_UNION):
            return None
        key = (t.name or str(t), line)
        if key not in self.class_names:
            self.class_names[key] = self.classes.canonical(*key)
        return self.class_names[key]

    def function_name(self, function):
        """A function's print name with its class written as the trace writes it (parsed once per function)."""
        key = (function.print_name, function.line)
        if key not in self.function_names:
            self.function_names[key] = self.classes.function(*key)
        return self.function_names[key]

    def warn(self, message):
        self.late_warnings.append({"t": "warning", "message": message})

    def write_log(self):
        with open(self.config["log"], "w", encoding="utf-8") as log:
            records = self.records
            start = next((i for i, r in enumerate(records) if r["t"] == "stack"), len(records))
            # dumps, not dump: dump encodes piece by piece in Python, about three times slower
            log.write(json.dumps(records[:start] + self.late_warnings + records[start:]))


def program_frames(session, entries=None):
    """The frames of the program's own source, innermost first; none is older than main. entries, if
    given, receives per frame the library function the frame called on the way to the stop (the
    outermost frame between it and the newer program frame, std::vector<Token>::push_back and not the
    helpers it calls), or None where it called the newer one itself."""
    frames, outermost = [], None
    frame = gdb.newest_frame()
    while frame is not None:
        function = frame.function()
        if function is not None and session.is_program_symtab(function.symtab) and not is_machinery(function) \
                and not abandoned(session, frame, function):
            if entries is not None:
                entries.append(frame_name(outermost) if outermost is not None else None)
            frames.append((frame, function))
            outermost = None
            if function.name.split("(")[0] == "main":
                break
        else:
            outermost = frame
        try:
            frame = frame.older()
        except gdb.error:
            break
    return frames


def frame_key(frame, function):
    """What tells a call apart from every other one alive: its function and its frame pointer."""
    return "%s@%x" % (function.print_name, int(frame.read_register("rbp")))


def abandoned(session, frame, function):
    """Whether a frame is one the program left by calling exit: what runs after (the destructors of
    statics) runs in no call of the program, though those frames still lie on the stack."""
    return bool(session.abandoned) and frame_key(frame, function) in session.abandoned


def frame_name(frame):
    """The print name of a frame's function, or the symbol its code lies in."""
    function = frame.function()
    return function.print_name if function is not None else frame.name()


def is_machinery(function):
    """The functions the compiler adds to run the initialisation of globals."""
    name = function.print_name
    return name.startswith(("__static_initialization", "_GLOBAL__", "__cxx_global_var_init"))


def this_of(session, frame):
    try:
        this = frame.read_var("this")
    except (gdb.error, ValueError):
        return None
    try:
        cls = session.class_name(this.type.target(), frame.function().line)
        return {"address": int(this), "cls": cls or str(this.type.target().unqualified()),
                "how": "this", "parameter": None}
    except gdb.error:
        return None


def chain(session, frames):
    out = []
    for frame, function in frames:
        sal = frame.find_sal()
        entry = {
            "function": session.function_name(function),
            "line": sal.line,
            "decl_line": function.line,
            "key": frame_key(frame, function),
            "sp": int(frame.read_register("rsp")),   # the frame's storage lies from here up to its caller's
        }
        entry["object"] = this_of(session, frame) or designated_by_parameter(session, frame)
        out.append(entry)
    return out


def designated_by_parameter(session, frame):
    """The object a free function's first reference or pointer parameter
    of a program class designates: j refers to first, p points to sato."""
    try:
        block = frame.block()
    except RuntimeError:
        return None
    for symbol in block:
        if not symbol.is_argument:
            continue
        try:
            value = symbol.value(frame)
            code = value.type.strip_typedefs().code
            if code in (gdb.TYPE_CODE_REF, gdb.TYPE_CODE_RVALUE_REF):
                cls = session.class_name(value.type.strip_typedefs().target(), frame.function().line)
                if cls is not None:
                    return {"address": int(value.referenced_value().address), "cls": cls,
                            "how": "reference", "parameter": symbol.name}
            elif code == gdb.TYPE_CODE_PTR:
                cls = session.class_name(value.type.strip_typedefs().target(), frame.function().line)
                if cls is not None and int(value) != 0:
                    return {"address": int(value), "cls": cls, "how": "pointer", "parameter": symbol.name}
        except (gdb.error, gdb.MemoryError):
            continue
    return None


def entry(address, cls, named, line):
    return {"address": address, "cls": cls, "name": named.name, "role": named.role, "rank": named.rank,
            "line": line, "depth": 0}


def expand(session, value, named, line, out, depth=0):
    """Adds a name for value (a naming.Named) and for what it holds: members, elements, pointees. What
    a value is made of is gdb_parts.py's; this walk's reach is its own: MAX_DEPTH steps, MAX_ELEMENTS
    elements, pointers to the program's classes wherever they point, with no question of which bytes
    hold a value (it runs without the memory view too): what a pointer not yet set seems to point to
    is named as well."""
    if depth > MAX_DEPTH:
        return
    try:
        t = value.type.strip_typedefs()
    except gdb.error:
        return
    try:
        for found in named_parts(session, value, t, named, line, out):
            expand(session, found.value, step(named, found), line, out, depth + 1)
    except (gdb.error, gdb.MemoryError, RuntimeError):
        return


def named_parts(session, value, t, named, line, out):
    """The parts of a value the names walk goes on to: a program class's bases and members (its own
    name added first), elements of an array of classes or pointers, the object a pointer to a program
    class points to (at its dynamic type), what a library holder or a closure holds."""
    code = t.code
    if code in gdb_parts.STRUCTURES:
        cls = session.class_name(t, line)
        if cls is None:
            return held_parts(value, t)
        if value.address is None:
            return ()
        out.append(entry(int(value.address), cls, named, line))
        return gdb_parts.class_parts(value, t)
    if code == gdb.TYPE_CODE_ARRAY:
        low, high = t.range()
        target = t.target().strip_typedefs()
        if target.code not in (gdb.TYPE_CODE_STRUCT, gdb.TYPE_CODE_ARRAY, gdb.TYPE_CODE_PTR):
            return ()
        return (gdb_parts.element(value, i) for i in range(low, min(high, low + MAX_ELEMENTS - 1) + 1))
    if code == gdb.TYPE_CODE_PTR:
        target = t.target().strip_typedefs()
        if session.class_name(target, line) is None or int(value) == 0:
            return ()
        return (gdb_parts.pointee(value, lambda pointee: program_dynamic_type(session, pointee, target, line)),)
    return ()


def program_dynamic_type(session, pointee, target, line):
    """The class of the program the vtable of the object a pointer points to names, where it is not the
    pointer's target; else None."""
    try:
        dynamic = gdb_parts.vtable_class(pointee)
        if session.class_name(dynamic, line) is not None and dynamic.strip_typedefs() != target:
            return dynamic
    except gdb.error:
        pass
    return None


def held_parts(value, t):
    """What the library's holders and lambdas hold, as parts: a std::vector's elements (tokens[0]), a
    std::map's values by their integer keys (stock[4]), a closure's copies of what it captures. The
    pointer a std::unique_ptr or std::shared_ptr holds is a part named as its holder (*owner)."""
    kind = gdb_parts.holder(t.name or "")
    if kind == "vector":
        start = gdb_parts.vector_start(value)
        return gdb_parts.vector_elements(start, min(gdb_parts.vector_count(value), MAX_ELEMENTS))
    if kind == "map":
        return map_items(value)
    if kind in ("unique_ptr", "shared_ptr"):
        pointer = gdb_parts.held_pointer(value, kind)
        return () if pointer is None else (gdb_parts.Part("held", pointer),)
    if gdb_parts.is_closure(t):
        return gdb_parts.class_parts(value, t)   # inside the lambda's body the variable's name is the copy's
    return ()


def step(named, found):
    """The name of a part the walk comes to (a gdb_parts.Part)."""
    if found.kind == "held":
        return named
    if found.kind == "mapped":
        return part(named, "element", index=found.index, key=True)
    return part(named, found.kind, found.name, found.index)


def map_items(value):
    """The mapped values of a std::map whose key is an integer, in key order (stock[4] names the value
    of key 4); none where the tree does not hold as many nodes as it counts (a map not yet made)."""
    key = gdb_parts.map_pair_type(value).template_argument(0).strip_typedefs()
    if key.code != gdb.TYPE_CODE_INT or key.sizeof == 1:
        return []   # a character's key is no number a reader writes
    count = gdb_parts.map_count(value)
    if count > MAX_ELEMENTS:
        return []
    elements = gdb_parts.map_elements(value, count + 1)   # one more than it counts: no node after the last
    return [gdb_parts.mapped(element) for element in elements] if len(elements) == count else []


def closure_of(frame):
    """(start, end) of the closure a lambda's body runs for, or None."""
    for name in ("__closure", "this"):   # gcc's name for it, clang's
        try:
            this = frame.read_var(name)
            t = this.type.target().strip_typedefs()
        except (gdb.error, ValueError, RuntimeError):
            continue
        return (int(this), int(this) + t.sizeof) if gdb_parts.is_closure(t) else None
    return None


def captured(value, closure):
    """Whether a variable of a lambda's body is the closure's own copy."""
    return closure is not None and value.address is not None and closure[0] <= int(value.address) < closure[1]


def collect_statics(session, functions):
    """The static locals of the program's functions."""
    for function in functions:
        try:
            block = gdb.block_for_pc(int(function.value().address))
        except (gdb.error, RuntimeError):
            continue
        for symbol in block or []:
            if symbol.is_variable and symbol.addr_class == gdb.SYMBOL_LOC_STATIC:
                session.statics.append((symbol, function.print_name))


def begun(symbol, frame):
    """Whether a local's life has begun: its definition lies above the line the frame is at."""
    return symbol.line < frame.find_sal().line


def collect_globals(session):
    symtab = gdb.lookup_global_symbol("main").symtab
    seen = set()
    for block in (symtab.global_block(), symtab.static_block()):
        for symbol in block:
            if symbol.is_variable and not symbol.name.startswith("_") and session.is_program_symtab(symbol.symtab):
                if symbol.name not in seen:
                    seen.add(symbol.name)
                    session.globals.append(symbol)


def global_role(session, name):
    """A static member's role, or a global's: "Registry<int>::counter" is a member of a class."""
    parsed = FunctionName.parse(name)
    if parsed.scope and session.classes.key(parsed.scope) is not None:
        return role("static_member", whole=parsed.scope, member=parsed.name)
    return role("global")


def names(session, frames):
    """Every object a name reaches now (records.Name); depth counts frames
    from the innermost, so that of two equally good names the caller's wins
    (a global's is the largest)."""
    out = []
    for symbol in session.globals:
        try:
            expand(session, symbol.value(), Named(symbol.name, global_role(session, symbol.name), 0), symbol.line, out)
        except (gdb.error, gdb.MemoryError):
            pass
    for found in out:
        found["depth"] = len(frames)
    for depth, (frame, function) in enumerate(frames):
        start = len(out)
        owner = session.function_name(function)
        closure = closure_of(frame)
        for symbol in gdb_memory.block_symbols(frame):
            if symbol.is_argument:
                about = role("parameter", function=owner)
            elif symbol.addr_class == gdb.SYMBOL_LOC_STATIC:
                about = role("static_local", function=owner)
            else:
                about = role("local", function=owner)
            try:
                value = symbol.value(frame)
            except (gdb.error, gdb.MemoryError, TypeError):
                continue
            if value.type.strip_typedefs().code in (gdb.TYPE_CODE_REF, gdb.TYPE_CODE_RVALUE_REF):
                continue   # a reference names an object that has a name of its own
            if captured(value, closure):
                continue   # a lambda's copy, named from the closure outside
            expand(session, value, Named(symbol.name, about, 0), symbol.line, out)
        for found in out[start:]:
            found["depth"] = depth
    return out


class Progress:
    """How far the run has come, for the tracer's progress line: stops recorded, output lines written."""

    EVERY = 1.0   # seconds

    def __init__(self):
        self.stops, self.lines, self.said = 0, 0, time.monotonic()

    def count(self, kind, fields):
        """Counts a stop; once a second, says on standard error how many there have been."""
        self.stops += 1
        if kind == "write" and fields.get("fd") == 1:
            self.lines += bytes.fromhex(fields["data"]).count(b"\n")
        now = time.monotonic()
        if now - self.said >= self.EVERY:
            self.said = now
            # straight to the file: gdb's own streams are captured while "continue" runs (to_string)
            os.write(2, b"tour-progress: %d %d\n" % (self.stops, self.lines))


def snapshot(session, frames):
    """What memory holds at this stop (gdb_memory.py); frames: (frame, function, key), innermost first."""
    if isinstance(session.memory.source, gdb_bytes.Answers):
        session.memory.source.begin(frames)
    return gdb_memory.snapshot(session.memory, frames, session.globals, session.statics, begun, session.class_name)


def record(session, kind, frames, **fields):
    # Names are read where objects begin, change or are passed on: at entries
    # and at sites. A write or a stop only there to read memory needs none.
    session.progress.count(kind, fields)
    named = kind != "write" and not (kind == "line" and not fields.get("sites"))
    read = session.mode and not (kind == "write" and b"\n" not in bytes.fromhex(fields["data"]))
    span = gdb_memory.stack_span(frames) if read else None
    if span is not None:   # asked now, answered while the chain and the names are read
        session.memory.source.prefetch(*span)
    entry = {"t": kind, "chain": chain(session, frames), "names": names(session, frames) if named else []}
    if read:
        keyed = [(frame, function, c["key"]) for (frame, function), c in zip(frames, entry["chain"])]
        entry["memory"] = snapshot(session, keyed)
    entry.update(fields)
    session.records.append(entry)


def address_of(expression, cast=None):
    if not expression or not SIMPLE_EXPR.match(expression.replace("(", "").replace(")", "")) \
            or re.search(r"\)\s*\(", expression):
        return None
    text = "&(%s)" % expression
    if cast:
        text = "(%s *) %s" % (cast, text)
    try:
        return int(gdb.parse_and_eval("(unsigned long) (%s)" % text))
    except (gdb.error, gdb.MemoryError, RuntimeError):
        return None


def pointer_value(expression):
    """The address a pointer holds (what a delete releases), or None."""
    if not expression or address_of(expression) is None:
        return None
    try:
        return int(gdb.parse_and_eval("(unsigned long) (%s)" % expression))
    except (gdb.error, gdb.MemoryError, RuntimeError):
        return None


class Breakpoint(gdb.Breakpoint):
    """A breakpoint of a session that records and lets the program go on. An
    error while recording is kept for the tracer to report, and never stops the
    program. Of two runs in lockstep, both do what prepare() does to the
    program; the leader records (on_stop) while the follower waits, answering
    its reads."""

    ends_run = False

    def __init__(self, session, *args, **kwargs):
        self.session = session
        super().__init__(*args, **kwargs)

    def prepare(self):
        pass

    def on_stop(self):
        return False

    def stop(self):
        session = self.session
        result = False
        try:
            if session.lockstep is not None:
                session.lockstep.stops += 1
            self.prepare()
            result = self.ends_run if session.follows else self.on_stop()
        except Exception as error:   # reported by the tracer, which names the program
            session.records.append({"t": "error", "message": "%s at a stop: %s" % (type(error).__name__, error)})
        if session.lockstep is None:
            return result
        try:
            pc = int(gdb.newest_frame().pc())
            if session.follows:
                session.lockstep.serve(pc, gdb_bytes.own_bytes)
            else:
                session.lockstep.go_on(pc)
        except PeerGone as error:
            session.records.append({"t": "error", "message": "the two runs: %s" % error})
            return True
        return result


class WriteBreakpoint(Breakpoint):
    def on_stop(self):
        fd = int(gdb.parse_and_eval("$rdi"))
        if fd in (1, 2):
            buffer = int(gdb.parse_and_eval("$rsi"))
            size = int(gdb.parse_and_eval("$rdx"))
            data = bytes(gdb.selected_inferior().read_memory(buffer, size)) if size else b""
            record(self.session, "write", program_frames(self.session), fd=fd, data=data.hex())
        return False


class ReadBreakpoint(Breakpoint):
    """A read(2) from standard input: what it returns is recorded as it returns."""

    def on_stop(self):
        if int(gdb.parse_and_eval("$rdi")) == 0:
            ReadReturn(self.session, gdb.newest_frame(), int(gdb.parse_and_eval("$rsi")),
                       chain(self.session, program_frames(self.session)))
        return False


class ReadReturn(gdb.FinishBreakpoint):
    """The return of one read(2) from standard input: the bytes it read, by the chain that asked."""

    def __init__(self, session, frame, buffer, frames):
        super().__init__(frame, internal=True)
        self.session, self.buffer, self.frames = session, buffer, frames

    def stop(self):
        records = self.session.records
        try:
            count = int(gdb.parse_and_eval("(long) $rax"))
            data = bytes(gdb.selected_inferior().read_memory(self.buffer, count)) if count > 0 else b""
            records.append({"t": "read", "chain": self.frames, "names": [], "data": data.hex()})
        except Exception as error:   # reported by the tracer, which names the program
            records.append({"t": "error", "message": "%s at a read: %s" % (type(error).__name__, error)})
        return False

    def out_of_scope(self):
        self.session.records.append({"t": "warning",
                                     "message": "a read from standard input did not return where it was called"})


class ThrowBreakpoint(Breakpoint):
    """An exception leaves its throw-expression: the exception object is the first argument, its
    type's std::type_info the second."""

    def on_stop(self):
        session = self.session
        thrown = [int(gdb.parse_and_eval("$rdi")), thrown_type(int(gdb.parse_and_eval("$rsi")))]
        session.in_flight[:] = [thrown]
        session.records.append({"t": "throw", "chain": chain(session, program_frames(session)), "names": [],
                                "object": thrown[0], "type": thrown[1]})
        return False


class RethrowBreakpoint(Breakpoint):
    """`throw;` throws again the exception whose handler runs now."""

    def on_stop(self):
        session = self.session
        if not session.handled:
            return False
        session.in_flight[:] = [session.handled[-1]]
        session.records.append({"t": "throw", "chain": chain(session, program_frames(session)), "names": [],
                                "object": session.handled[-1][0], "type": session.handled[-1][1], "rethrow": True})
        return False


class EndCatchBreakpoint(Breakpoint):
    """A handler ends: the exception it handled is no longer the one `throw;` throws again."""

    def on_stop(self):
        if self.session.handled:
            self.session.handled.pop()
        return False


def thrown_type(address):
    """The type an exception object has, from the symbol of its std::type_info ("typeinfo for int"),
    or None where that symbol is not known."""
    try:
        found = gdb.execute("info symbol 0x%x" % address, to_string=True)
    except gdb.error:
        return None
    match = re.match(r"typeinfo for (.*?)(?:@\S*)?(?: \+ \d+)? in section ", found)
    return match.group(1) if match else None


class CatchBreakpoint(Breakpoint):
    """A handler has caught the exception in flight."""

    def on_stop(self):
        session = self.session
        session.handled.append(session.in_flight[0] if session.in_flight else [None, None])
        session.records.append({"t": "catch", "chain": chain(session, program_frames(session)), "names": []})
        return False


class ExitCallBreakpoint(Breakpoint):
    """The program calls std::exit or std::quick_exit: the frames that call it never return, so their
    locals are never destroyed; what runs after it (the destructors of statics, for exit) runs in no
    call of the program. Called after main has returned, it is the end of the program as usual."""

    def __init__(self, session, function):
        super().__init__(session, function, internal=True)
        self.how = function

    def on_stop(self):
        session = self.session
        frames = program_frames(session)
        if not frames:
            return False
        session.records.append({"t": "exit_call", "how": self.how, "chain": chain(session, frames), "names": [],
                                "status": int(gdb.parse_and_eval("$rdi")) & 0xFF})
        session.abandoned.update(frame_key(frame, function) for frame, function in frames)
        return False


class ExitBreakpoint(Breakpoint):
    ends_run = True

    def on_stop(self):
        session = self.session
        entry = {"t": "exit", "status": int(gdb.parse_and_eval("$rdi")) & 0xFF}
        if session.mode:
            # the last look at memory: what the statics hold, and the blocks released since the last stop
            entry["memory"] = snapshot(session, [])
        session.records.append(entry)
        return True


class EnterBreakpoint(Breakpoint):
    def __init__(self, session, function, member_sites, param_sites):
        self.start = int(function.value().address)
        self.name = function.print_name
        if self.start in session.line_only:
            # At its first line gdb stops past the prologue, as at a function;
            # other functions on that line stop there too, and are passed by.
            super().__init__(session, source=session.source_name, line=function.line, internal=True)
        else:
            self.start = None
            super().__init__(session, function=function.print_name, source=session.source_name, internal=True)
        self.member_sites = member_sites
        self.param_sites = param_sites   # copies into this function's parameters, by the caller's line

    def caller_sources(self, frames):
        """What the caller's line passes by value, read in the caller's frame
        (each time: on a line that loops, it changes from call to call)."""
        if len(frames) < 2 or not self.param_sites:
            return {}
        caller, _ = frames[1]
        line = caller.find_sal().line
        sites = [site for site in self.param_sites if site["line"] == line and site.get("source_expr")]
        if not sites:
            return {}
        found = {}
        try:
            caller.select()
            for site in sites:
                found[str(site["id"])] = address_of(site["source_expr"], site.get("source_cast"))
        finally:
            gdb.newest_frame().select()
        return found

    def entered(self, frame):
        """Whether the stop is this function's entry (a stop by line is also where other functions start)."""
        return self.start is None or (frame.function() is not None
                                      and int(frame.function().value().address) == self.start)

    def prepare(self):
        frame = gdb.newest_frame()
        if self.session.stack is not None and self.entered(frame):
            # the function whose code the stop is in: of a destructor's two (complete, deleting), either
            self.session.stack.enter(frame, int(frame.function().value().address), self.name)

    def on_stop(self):
        frame = gdb.newest_frame()
        if not self.entered(frame):
            return False
        entries = []
        frames = program_frames(self.session, entries)
        arguments = {}
        try:
            for symbol in frame.block():
                if symbol.is_argument and symbol.name != "this" and not symbol.name.startswith("__"):
                    value = symbol.value(frame)   # not the compiler's own (__in_chrg, __vtt_parm)
                    if value.type.strip_typedefs().code in (gdb.TYPE_CODE_REF, gdb.TYPE_CODE_RVALUE_REF):
                        arguments[symbol.name] = int(value.referenced_value().address)
                    elif value.address is not None:
                        arguments[symbol.name] = int(value.address)
        except (gdb.error, RuntimeError):
            pass
        if not arguments:
            # A compiler-generated copy or assignment names no parameter; at
            # its first line the second argument is still in its register.
            try:
                arguments["(second argument)"] = int(gdb.parse_and_eval("$rsi"))
            except gdb.error:
                pass
        sites = {}
        for site in self.member_sites:
            sites[str(site["id"])] = {"target": address_of("this->" + site["member"], site.get("cast")),
                                      "source": address_of(site.get("source_expr"), site.get("source_cast"))}
        entry = entries[1] if frames[1:] else None
        library = entry is not None if frames[1:] else frame.older() is not None
        record(self.session, "enter", frames, arguments=arguments, sites=sites, sources=self.caller_sources(frames),
               library=library, library_entry=entry, dispatch=dispatch_of(self.session, frames))
        return False


def dispatch_of(session, frames):
    """A virtual call that entered this function from its caller's line: {site, through (the address of
    the pointer, or the object, it was called through, read in the caller's frame)}, or None."""
    if len(frames) < 2:
        return None
    method = FunctionName.parse(frames[0][1].print_name).name
    caller = frames[1][0]
    line = caller.find_sal().line
    for index, site in enumerate(session.config.get("virtual_calls", [])):
        if site["line"] == line and site["method"] == method:
            try:
                caller.select()
                through = address_of(site["expression"]) if site["expression"] != "this" else None
            finally:
                gdb.newest_frame().select()
            return {"site": index, "through": through}
    return None



# The library's functions that build one object in place from another: a
# container's copy of an element (push_back, growth) is made there, and a
# trivial copy runs no function of the program.
LIBRARY_CONSTRUCTS = ("std::_Construct", "std::construct_at", "std::__new_allocator::construct",
                      "__gnu_cxx::new_allocator::construct")


REGISTERS = ("rdi", "rsi", "rdx", "rcx", "r8", "r9")   # the first arguments, in order


def template_arguments(print_name):
    """The pack's argument types of a library construct: "Token&&" of
    "std::__new_allocator<Token>::construct<Token, Token>(Token*, Token&&)"."""
    parameters = FunctionName.parse(print_name).parameters
    return [p for p in parameters if not p.endswith("*")][-1:] if len(parameters) >= 2 else []


def class_name_of_text(session, parameter, line):
    """The program class a parameter's type names ("const Token&"), or None."""
    text = parameter.replace("const ", "").rstrip("&").strip()
    return session.classes.canonical(text, line)


class ConstructBreakpoint(Breakpoint):
    """A copy or move made inside the library: the target and the source."""

    def __init__(self, session, function):
        super().__init__(session, function=function, internal=True)

    def on_stop(self):
        session = self.session
        frame = gdb.newest_frame()
        named = [symbol for symbol in frame.block() if symbol.is_argument]
        target = named[-1].value(frame) if named else None
        if target is None or target.type.strip_typedefs().code != gdb.TYPE_CODE_PTR:
            return False
        entries = []
        frames = program_frames(session, entries)
        line = frames[0][1].line if frames else None
        cls = session.class_name(target.type.strip_typedefs().target(), line)
        # The arguments of the pack have no names in the debug information;
        # at -O0, past the prologue, the first is still in its register.
        kinds = [t for t in template_arguments(frame.function().print_name)]
        if cls is None or len(kinds) != 1 or class_name_of_text(session, kinds[0], line) != cls \
                or len(named) >= len(REGISTERS):
            return False
        source = int(gdb.parse_and_eval("$" + REGISTERS[len(named)]))
        record(session, "construct", frames, cls=cls, target=int(target), source=source, move=not kinds[0].endswith("&"),
               library_entry=entries[0] if entries else None)
        return False


class LineBreakpoint(Breakpoint):
    def __init__(self, session, line, sites):
        super().__init__(session, source=session.source_name, line=line, internal=True)
        self.sites = sites

    def on_stop(self):
        values = {}
        for site in self.sites:
            values[str(site["id"])] = {
                "target": address_of(site.get("target_expr"), site.get("cast")),
                "source": address_of(site.get("source_expr"), site.get("source_cast")),
                "pointer": pointer_value(site.get("pointer_expr")),
            }
        record(self.session, "line", program_frames(self.session), sites=values)
        return False


def program_functions(session):
    """Every function with code in the program's source: those gdb finds by
    name, then those it knows only from the line table (gcc's members of a
    class defined in a function, lambdas' bodies)."""
    symtab = gdb.lookup_global_symbol("main").symtab
    found, starts = {}, set()
    for block in (symtab.global_block(), symtab.static_block()):
        for symbol in block:
            if symbol.is_function and session.is_program_symtab(symbol.symtab):
                if not is_machinery(symbol):
                    found[symbol.print_name] = symbol
                    starts.add(int(symbol.value().address))
    for item in symtab.linetable():
        block = gdb.block_for_pc(item.pc)
        function = block.function if block is not None else None
        if function is None or is_machinery(function) or not session.is_program_symtab(function.symtab):
            continue
        start = int(function.value().address)
        if start not in starts and function.print_name not in found:
            starts.add(start)
            session.line_only.add(start)
            found["%s@%x" % (function.print_name, start)] = function
    return list(found.values())


def terminating():
    """Whether the program is in std::terminate: an exception nobody caught."""
    frame = gdb.newest_frame()
    while frame is not None:
        if (frame.name() or "").startswith(("std::terminate", "__cxxabiv1::__terminate", "__gnu_cxx::__verbose_terminate")):
            return True
        try:
            frame = frame.older()
        except gdb.error:
            return False
    return False


def configure_gdb(session):
    """Quiet, non-interactive, and without the C library's own debug information."""
    for command in ("set pagination off", "set confirm off", "set width 0",
                    "set print inferior-events off", "set print thread-events off",
                    "set startup-with-shell off", "set debuginfod enabled off",
                    "set breakpoint pending on", "set auto-load no",
                    # The C library's own debug information, where installed, only slows
                    # gdb down: its exported symbols are all the tracer needs.
                    "set debug-file-directory " + os.path.join(os.path.dirname(session.config["log"]), "no-debug-files")):
        try:
            gdb.execute(command, to_string=True)
        except gdb.error:
            pass


def start_program(session):
    """Stops where the C library is ready but nothing of the program has run,
    not even its static initialisation, and makes stdout unbuffered there:
    every insertion into std::cout is then a write of its own."""
    gdb.execute("tbreak __libc_start_main", to_string=True)
    gdb.breakpoints()[-1].commands = "silent"
    if session.mode == "memcheck":
        # gdb may keep what it read until the program runs again: one stop's
        # many small reads then cross to valgrind once. (A native run reads its
        # program's memory faster without: the cache costs more than it saves.)
        gdb.execute("mem 0x1000 0x7fffffffffff rw cache", to_string=True)
    if session.mode:
        # Breakpoints stay in place between stops rather than being taken out
        # and put back at each stop, thousands of them.
        gdb.execute("set breakpoint always-inserted on", to_string=True)
    if session.config.get("remote"):
        # The program runs under valgrind's memcheck, whose gdbserver also
        # tells which bytes hold a value and which heap block an address is in.
        gdb.execute("target remote " + session.config["remote"], to_string=True)
        gdb.execute("continue", to_string=True)
    else:
        gdb.execute("unset environment TOUR_GDB_CONFIG", to_string=True)
        if session.mode == "twin":
            # The C library fills each new block with the pattern's complement (glibc's
            # MALLOC_PERTURB_), every allocation through the path that fills; the two runs'
            # values have the same length, so that both lay out their stacks alike.
            gdb.execute("set environment MALLOC_PERTURB_ %03d" % (session.config["pattern"] ^ 0xFF), to_string=True)
            gdb.execute("set environment GLIBC_TUNABLES glibc.malloc.tcache_count=0", to_string=True)
        gdb.execute("run", to_string=True)
    if not gdb.selected_inferior().pid:
        raise RuntimeError("the program did not start under gdb")
    gdb.execute("call (int) setvbuf(*(void **) &stdout, (char *) 0, 2, 0)", to_string=True)
    # Standard input unbuffered too: each read then takes what one statement
    # asks for, so the bytes read are told by the statement that read them.
    gdb.execute("call (int) setvbuf(*(void **) &stdin, (char *) 0, 2, 0)", to_string=True)
    # From here on, nothing gdb evaluates may run code in the program.
    gdb.execute("set may-call-functions off", to_string=True)


def sites_by(session, key, test=lambda site: True):
    """The AST's sites grouped by one of their fields."""
    grouped = {}
    for site in session.config["sites"]:
        if test(site):
            grouped.setdefault(site[key], []).append(site)
    return grouped


def stop_at_functions(session, functions):
    """A stop at the entry of every function of the program's source."""
    member_sites = sites_by(session, "function_line", lambda site: site["at"] == "enter")
    param_sites = sites_by(session, "callee", lambda site: site.get("param"))
    for function in functions:
        method = FunctionName.parse(function.print_name).name
        if not method.startswith("operator"):
            method = template_base(method)
        try:
            EnterBreakpoint(session, function, member_sites.get(function.line, []), param_sites.get(method, []))
        except gdb.error as error:
            session.records.append({"t": "warning", "message": "no stop at %s: %s" % (function.print_name, error)})


def stop_at_lines(session):
    """A stop at each line with a site, and with the memory view at every line,
    so that what each statement changes in memory is seen."""
    by_line = sites_by(session, "line", lambda site: site["at"] == "line")
    if session.mode:
        table = gdb.lookup_global_symbol("main").symtab.linetable()
        for line in sorted({entry.line for entry in table if entry.line}):
            by_line.setdefault(line, [])
    for line, sites in sorted(by_line.items()):
        try:
            breakpoint = LineBreakpoint(session, line, sites)
        except gdb.error as error:
            session.records.append({"t": "warning", "message": "no stop at line %d: %s" % (line, error)})
            continue
        if sites:
            keep_within_function(session, breakpoint, line, sites)


def keep_within_function(session, breakpoint, line, sites):
    """A line without code of its own stops at the next line that has some;
    that must still be in the same function, or the stop would mislead."""
    first, last = sites[0].get("function_range") or (line, line)
    if not hasattr(breakpoint, "locations"):
        return   # a gdb older than 13 cannot tell
    lines = [location.source[1] for location in breakpoint.locations if location.source]
    if not lines or any(not first <= found <= last for found in lines):
        breakpoint.delete()
        session.records.append({"t": "warning", "message": "no code for line %d in its function" % line})


def record_start(session):
    """Where the stack begins (objects on it are no heap objects, and under
    memcheck it lies elsewhere than natively); trivially constructed globals
    exist from the start."""
    session.records.append({"t": "stack", "top": int(gdb.parse_and_eval("$sp"))})
    start_values = {}
    for site in session.config["sites"]:
        if site["at"] == "start":
            start_values[str(site["id"])] = {"target": address_of(site.get("target_expr"), site.get("cast")),
                                             "source": None}
    if start_values:
        session.records.append({"t": "line", "chain": [], "names": names(session, []), "sites": start_values})


def stop_at_library_and_system(session):
    """Stops where a library function constructs, at every write, where an
    exception is thrown and caught, and at exit."""
    for function in LIBRARY_CONSTRUCTS:
        try:
            ConstructBreakpoint(session, function)
        except gdb.error:
            pass   # not in this program
    WriteBreakpoint(session, "*write", internal=True)
    ReadBreakpoint(session, "*read", internal=True)
    ThrowBreakpoint(session, "__cxa_throw", internal=True)
    CatchBreakpoint(session, "__cxa_begin_catch", internal=True)
    RethrowBreakpoint(session, "__cxa_rethrow", internal=True)
    EndCatchBreakpoint(session, "__cxa_end_catch", internal=True)
    for function in ("exit", "quick_exit"):
        ExitCallBreakpoint(session, function)
    exit_breakpoint = ExitBreakpoint(session, "_exit", internal=True)
    exit_breakpoint.silent = True

    def on_stop(event):
        if session.config.get("remote") and not isinstance(event, (gdb.SignalEvent, gdb.BreakpointEvent)):
            # memcheck's gdbserver stops the program where it reports an error: a use of a value that
            # holds none, an invalid access. The run goes on, as it does without the tracer.
            session.memcheck_errors += 1
            session.records.append({"t": "memcheck_error", "chain": chain(session, program_frames(session)),
                                    "names": []})
        elif isinstance(event, gdb.SignalEvent):
            session.records.append({"t": "signal", "signal": event.stop_signal, "uncaught": terminating()})

    gdb.events.stop.connect(on_stop)


def allocation_frames(session):
    """The program's frames ([function, line], innermost first) of the allocation or release the
    program is stopped at the entry of, among the twelve frames from the function the program called
    (operator new rather than the malloc it calls): as memcheck's stacks show them."""
    frame = gdb.newest_frame()
    older = frame.older()
    if older is not None and (older.name() or "").startswith(("operator new", "operator delete")):
        frame = older
    out = []
    for _ in range(12):
        if frame is None:
            break
        function = frame.function()
        if function is not None and session.is_program_symtab(function.symtab):
            out.append([function.print_name, frame.find_sal().line])
        frame = frame.older()
    return out


def read_memory_from(session):
    """Where the walker learns which bytes hold a value and which heap block an address lies in."""
    if session.mode == "memcheck":
        session.memory = gdb_memory.Memory(gdb_bytes.Memcheck(os.path.basename(session.source)))
        return
    config = session.config
    session.lockstep = Lockstep(config["pipes"][0], config["pipes"][1], leads=not session.follows)
    heap = Heap((lambda: None) if session.follows else (lambda: allocation_frames(session)), config["pattern"])
    gdb_bytes.heap_breakpoints(heap, Breakpoint, session)
    session.stack = gdb_bytes.StackFill(config["pattern"], session.warn)
    session.memory = gdb_memory.Memory(gdb_bytes.TwinRuns(session.lockstep, heap))


def trace(session):
    configure_gdb(session)
    session.find_source()
    session.records.append({"t": "source", "path": session.source})
    start_program(session)
    if session.mode:
        read_memory_from(session)
        if session.config.get("answers"):   # every question and answer kept, to be compared with another run's
            session.memory.source = gdb_bytes.Answers(session.memory.source, session.mode, session.config["answers"])
    collect_globals(session)
    functions = program_functions(session)
    collect_statics(session, functions)
    session.records.append({"t": "functions", "functions": [[session.function_name(f), f.line] for f in functions]})
    stop_at_functions(session, functions)
    stop_at_lines(session)
    record_start(session)
    stop_at_library_and_system(session)
    run_to_end(session)


def run_to_end(session):
    """Lets the program run to its end, on past each error memcheck reports."""
    while True:
        reported = session.memcheck_errors
        gdb.execute("continue", to_string=True)
        if session.memcheck_errors == reported or not gdb.selected_inferior().pid:
            return


def main():
    """The run gdb was started on, traced as the configuration TOUR_GDB_CONFIG names says."""
    with open(os.environ["TOUR_GDB_CONFIG"], encoding="utf-8") as f:
        session = Session(json.load(f))
    if session.config.get("cpu") is not None:
        # gdb and the program it starts on one CPU: a stop then wakes gdb without waking another
        # CPU, which on a virtual machine costs more than the stop (where it cannot, it runs as it is)
        try:
            os.sched_setaffinity(0, {session.config["cpu"]})
        except OSError:
            pass
    try:
        trace(session)
    except Exception as error:   # reported by the tracer, which names the program
        session.records.append({"t": "error", "message": "%s: %s" % (type(error).__name__, error)})
    finally:
        if session.memory is not None and isinstance(session.memory.source, gdb_bytes.Answers):
            session.memory.source.save()
        session.write_log()
        try:
            gdb.execute("kill", to_string=True)
        except gdb.error:
            pass

