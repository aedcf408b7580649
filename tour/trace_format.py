"""The trace: what the tracer (tour/tracer/) writes and the pages (tour/pages/) read.

A trace is pure structure. Functions, objects, events and calls are lists
that refer to each other by index (small ids); no field holds a sentence, so
every word a reader sees is chosen by the pages (tour/explain.py) from this
data. `validate()` is the one check of the format, used by the tracer before
it writes a trace, by the pages before they read one, and by the tests.

    trace      = {program, folder, source, encoding, functions, objects,
                  events, calls, lines, writes, warnings, throws, exit, input, undefined, plain_differs,
                  storage, values, snapshots, moments, steps, blocks}
    function   = {signature, short, class, special, implicit, line}
    object     = {name, class, role, constructed, destroyed, no_end}
    no_end     = {why, line, event, static}     why an object is never destroyed
    role       = {kind, function, owner, whole, member, index, pointer[, key][, captured]}
    captured   = {variable, closure, lambda_line}   a lambda's copy of a variable
    event      = {kind, move, function, object, source, implicit, trivial,
                  effect, occasion, parent, call, caller, line, phase,
                  at_line, end_line, at_call, thrown, threw, undefined}
    throw      = {type, object, rethrow_of, line, function, call, caught, leaves}   one per throw
    exit       = {how, line, function}     where the program called std::exit or quick_exit, or null
    undefined  = {what, object, static_class, skipped}    a delete through a base without a
                                        virtual destructor, on the destructor that ran
    call       = {function, parent, line, object, via, event, dispatch, phase,
                  at_line, end_line}    dispatch: a virtual call's {class, arrow, through}
    line       = {text, phase, pieces}
    piece      = {text, calls, object, event}
    frame      = {call, function, line, object}       innermost first
    write      = {line, bytes, text, calls, event}
    input      = {given, bytes, text, reads}      standard input: the file given (given false: none,
                                        /dev/null), and every read(2) from it
    read       = {line, bytes, text, calls}      the bytes one read returned (none: the input's end)
    undefined  = {kind, line, calls}     where memcheck reported an error: kind indeterminate (a value
                                        that holds none is used), invalid (another), or null;
                                        plain_differs: the run on its own printed other output
    cell       = {id, parent, label, type, kind, class, base, area, objects}   storage:
                                        one per piece of memory a name or `this` reaches
    area       = {kind: global | static (function) | frame (call) | heap (block)}
    value      = {value | indeterminate | changing, count, last, target, block, released_by,
                  dangling, ended, returned, text, dynamic_type, elements, owners,
                  null_reference: {call, local}}      each distinct one once
    snapshot   = {cells: [[cell, value], ...], blocks: [[block, text, released], ...],
                  names: [[cell, name], ...]}   names: a heap object its own name no longer
                                        reaches then, and its parts, by the way the program does
    moment     = {snapshot, objects}    the cells shown and the objects alive;
                                        events[], lines[] and calls[] have one
    step       = {line, call, moment, phase, lines, events, calls, passes}  one per statement
                                        run; passes: static locals whose definition it passes again
    block      = {id, size, allocated, released}     a heap block seen through a pointer
"""

import re
from typing import List, Optional, TypedDict

PHASES = ("before_main", "main", "after_main")
EVENT_KINDS = ("constructor", "copy_constructor", "destructor", "assignment")
SPECIALS = ("default_constructor", "constructor", "copy_constructor", "move_constructor",
            "destructor", "copy_assignment", "move_assignment")
# What an object is, by where it lives or what holds it.
ROLE_KINDS = ("local", "parameter", "global", "static_local", "static_member", "member",
              "element", "base", "pointee", "heap", "temporary", "extended", "exception")
# Why an event happened.
OCCASIONS = (
    "definition",           # a variable's definition (or a static's, before main)
    "argument",             # a by-value parameter made from the call's argument
    "return",               # the value a function returns, as a temporary
    "copy_elision",         # the returned value built in place as the variable it initialises
    "temporary",            # a temporary object made by an expression
    "new",                  # a new-expression
    "throw",                # a throw-expression: the exception object
    "library",              # a library function the program called (a container adding, moving or
                            # dropping an element, a smart pointer's deleter), with no code of the program between
    "owner",                # a base or member, by its owner's special member
    "assignment",           # an assignment expression
    "scope_end",            # the closing brace of the block that defines it
    "return_end",           # a return statement that leaves its block before the function's last statement
    "call_end",             # a by-value parameter's end: with GCC's ABI, the end of the full-expression
                            # holding its call
    "full_expression_end",  # the end of the full-expression that made the temporary
    "unwinding",            # an exception passing out of the call that holds the block (`thrown` says
                            # which; `exception` names its object, of a program class)
    "unwinding_block",      # an exception leaving a block for a handler in the same call
    "handler_end",          # the end of the handler that caught it, for an exception object
    "delete",               # a delete-expression
    "exit",                 # the exit machinery after main, for an object of static storage
)
# What an event where no code runs means.
EFFECTS = (
    "indeterminate",   # a trivial default construction: the members hold no value yet
    "zero_filled",     # a static's trivial construction: zero-filled before main starts
    "aggregate",       # aggregate initialisation: every member set from the braces
    "value_initialised",  # aggregate initialisation from empty braces: every member set to zero
    "aggregate_partial",  # aggregate initialisation from braces that leave members out: those value-initialised
                          # or set from their default member initialisers
    "member_copy",     # a trivial copy or assignment: no call, the compiler copies each member as it is
    "no_code",         # a trivial destruction, or construction of an object without data: no code runs
)
AGGREGATES = ("aggregate", "value_initialised", "aggregate_partial")   # effects of braces: no function runs
VIA = ("this", "reference", "pointer")
FDS = (1, 2)   # a write's file: standard output (the lines) or standard error
# What a value in a state is: a number, a bool (as the program prints it: 1
# or 0), a floating-point number, a char array's text, a pointer or
# reference, or a run of array elements none of which holds a value.
CELL_KINDS = ("struct", "array", "scalar", "bool", "float", "text", "pointer", "reference", "range")
AREAS = {"global": None, "static": "function", "frame": "call", "heap": "block"}   # kind -> what it names


# signature: Jugyoin::Jugyoin(const char*, long); short: Jugyoin::Jugyoin;
# class: of a member function, else null; special: the special member it is;
# implicit: generated by the compiler; line: its definition in the source
# (null for a compiler-generated one).
Function = TypedDict("Function", {"signature": str, "short": str, "class": Optional[str],
                                  "special": Optional[str], "implicit": bool, "line": Optional[int]})


class Role(TypedDict):
    kind: str                 # one of ROLE_KINDS
    function: Optional[int]   # local, parameter, static_local: its function; temporary: the function that returned it
    owner: Optional[int]      # member, base: the object it is part of
    whole: Optional[str]      # element: the array's name; member, base: the owner's name
    member: Optional[str]     # member: the member's name
    index: Optional[int]      # element: its index (of a map's element, its key, with `key` true)
    pointer: Optional[str]    # pointee, heap: the pointer that names it


class Captured(TypedDict):
    """A member's role where it is a lambda's copy of a variable: the closure by its name, or the lambda
    by its line, whichever the run shows (at least one)."""
    variable: str
    closure: Optional[str]
    lambda_line: Optional[int]


# name: the reader's name (tanaka, tanaka.phone, jugyoin[2], *p, p1 + 10);
# unnamed: where no name reaches the object, how the run shows it ({"how":
# one of UNNAMED, "line"}), for the pages to word; its `name` ("the Token
# made at line 15") then only tells it apart;
# constructed, destroyed: event indexes (destroyed null only for an object
# still alive when the program ends; constructed null only where the run
# shows no making: a temporary built without code inside an expression).
UNNAMED = ("made", "ended", "thrown")
# Why an object is never destroyed, where the run shows it made: an exception left its constructor (it
# never existed; `event` is its construction); it was deleted through a pointer to a base whose
# destructor is not virtual (`static` that base; `event` the destructor that ran instead); std::exit
# left its scope (a local, parameter or temporary of a call that never returns); quick_exit ended
# the program (statics too).
NO_END = ("constructor_threw", "deleted_through_base", "exit", "quick_exit")
TraceObject = TypedDict("TraceObject", {"name": str, "class": str, "role": Role, "unnamed": Optional[dict],
                                        "constructed": Optional[int], "destroyed": Optional[int],
                                        "no_end": Optional[dict]})


class Throw(TypedDict):
    type: Optional[str]       # the exception's type as a reader writes it (int, std::runtime_error), where known
    object: Optional[int]     # its object, where it is of a program class
    rethrow_of: Optional[int]  # `throw;`: the throw whose exception it throws again
    line: Optional[int]       # where it was thrown
    function: Optional[int]   # ... in which function
    call: Optional[int]
    caught: Optional[dict]    # the handler that caught it: {function, line (of the handler), call}
    leaves: List[int]         # the calls it passes out of on its way there, innermost first


class Event(TypedDict):
    kind: str                 # one of EVENT_KINDS; `move` true for a move
    move: bool
    function: Optional[int]   # function index: the special member that runs (or would run); null for an aggregate initialisation
    object: int
    name: Optional[str]       # how the program reaches the object then, where its `name` does not
    local: Optional[str]      # occasion "copy_elision": the returning function's local that is the object
    source: Optional[int]     # copy or assignment: the object copied from, where known
    implicit: bool            # the special member is generated by the compiler
    trivial: bool             # no code runs; `effect` says what it means
    effect: Optional[str]
    occasion: str
    library: Optional[int]    # occasion "library": the library function the program called, where known
    exception: Optional[int]  # occasion "unwinding": the exception object passing, of a program class
    thrown: Optional[int]     # occasion "unwinding" or "unwinding_block": the throw (trace["throws"])
    threw: Optional[int]      # a construction left by an exception (that throw): it never completed
    undefined: Optional[dict]  # the destructor a delete ran through a base without a virtual one
    parent: Optional[int]     # the event during which it ran
    call: Optional[int]       # the call that ran it, where code ran
    caller: Optional[int]     # the function holding `line`, null before and after main
    line: int                 # the source line that caused it
    phase: str
    at_line: int              # output lines complete when it began
    end_line: int             # ... and when it returned
    at_call: int              # calls begun before it began (its own call's index, where it has one):
                              # with `at_line`, it places an event that ran no call among the calls
    expression: Optional[str]  # occasion "new": the new-expression's source text, where its line holds one


class Call(TypedDict):
    function: int
    parent: Optional[int]     # the caller's call
    line: Optional[int]       # the caller's line
    object: Optional[int]     # `this`, or the object its reference or pointer parameter designates
    name: Optional[str]       # how the program reaches that object then, where its own `name` does not
    via: Optional[dict]       # {"how": one of VIA, "parameter": name or null}
    event: Optional[int]      # the event of a special member's call
    phase: str
    at_line: int
    end_line: int


class Frame(TypedDict):
    call: int
    function: int
    line: int
    object: Optional[int]


class Piece(TypedDict):
    text: str
    calls: List[Frame]
    object: Optional[int]     # the innermost frame's object, where a frame names one
    event: Optional[int]      # the innermost special member's event


class Line(TypedDict):
    text: str
    phase: str
    pieces: List[Piece]


class TraceFormatError(ValueError):
    """The trace breaks the format; the message says where."""


def _need(condition, where, what):
    if not condition:
        raise TraceFormatError("%s: %s" % (where, what))


def _index(value, size, where, nullable=True):
    if value is None and nullable:
        return
    _need(isinstance(value, int) and not isinstance(value, bool) and 0 <= value < size,
          where, "must be an index below %d%s" % (size, " or null" if nullable else ""))


def _source_line(value, count, where, nullable=False):
    if value is None and nullable:
        return
    _need(isinstance(value, int) and not isinstance(value, bool) and 1 <= value <= count,
          where, "must be a line of the source (1 to %d)" % count)


def _validate_functions(trace, count):
    for i, f in enumerate(trace["functions"]):
        at = "functions[%d]" % i
        _need(isinstance(f.get("signature"), str) and isinstance(f.get("short"), str), at, "needs signature and short")
        _need(f.get("special") is None or f["special"] in SPECIALS, at + ".special", "unknown")
        _need(isinstance(f.get("implicit"), bool), at + ".implicit", "must be true or false")
        _source_line(f.get("line"), count, at + ".line", nullable=True)


def _validate_captured(role, count, at):
    captured = role["captured"]
    _need(role["kind"] == "member" and isinstance(captured, dict) and isinstance(captured.get("variable"), str)
          and (captured.get("closure") is None or isinstance(captured["closure"], str)), at,
          "only a member's, with variable and closure")
    _source_line(captured.get("lambda_line"), count, at + ".lambda_line", nullable=True)
    _need(captured.get("closure") is not None or captured.get("lambda_line") is not None, at,
          "needs closure or lambda_line")


def _validate_objects(trace, count):
    sizes = len(trace["functions"]), len(trace["objects"]), len(trace["events"])
    for i, o in enumerate(trace["objects"]):
        at = "objects[%d]" % i
        _need(isinstance(o.get("name"), str) and isinstance(o.get("class"), str), at, "needs name and class")
        role = o.get("role")
        _need(isinstance(role, dict) and role.get("kind") in ROLE_KINDS, at + ".role.kind", "unknown")
        _index(role.get("function"), sizes[0], at + ".role.function")
        _index(role.get("owner"), sizes[1], at + ".role.owner")
        if "captured" in role:
            _validate_captured(role, count, at + ".role.captured")
        _index(o.get("constructed"), sizes[2], at + ".constructed")
        _index(o.get("destroyed"), sizes[2], at + ".destroyed")
        no_end = o.get("no_end")
        _need(no_end is None or (isinstance(no_end, dict) and no_end.get("why") in NO_END
                                 and o.get("destroyed") is None and isinstance(no_end.get("line"), int)),
              at + ".no_end", "needs why (one of %s) and line, and no destruction" % ", ".join(NO_END))
        if no_end is not None:
            _index(no_end.get("event"), sizes[2], at + ".no_end.event")
        unnamed = o.get("unnamed")
        _need(unnamed is None or (isinstance(unnamed, dict) and unnamed.get("how") in UNNAMED
                                  and (unnamed.get("line") is None or isinstance(unnamed["line"], int))),
              at + ".unnamed", "needs how (one of %s) and line" % ", ".join(UNNAMED))


def _validate_events(trace, count):
    functions, objects, events, calls = (len(trace[k]) for k in ("functions", "objects", "events", "calls"))
    lines = len(trace["lines"])
    for i, e in enumerate(trace["events"]):
        at = "events[%d]" % i
        _need(e.get("kind") in EVENT_KINDS, at + ".kind", "unknown")
        _need(e.get("occasion") in OCCASIONS, at + ".occasion", "unknown: %r" % e.get("occasion"))
        _need(e.get("phase") in PHASES, at + ".phase", "unknown")
        _need(isinstance(e.get("trivial"), bool) and isinstance(e.get("implicit"), bool)
              and isinstance(e.get("move"), bool), at, "trivial, implicit and move must be true or false")
        _need((e.get("effect") in EFFECTS) if e["trivial"] else e.get("effect") is None,
              at + ".effect", "a trivial event needs an effect, and only a trivial one")
        _index(e.get("function"), functions, at + ".function", nullable=e.get("effect") in AGGREGATES)
        _index(e.get("object"), objects, at + ".object", nullable=False)
        _need(e.get("name") is None or (isinstance(e["name"], str) and e["name"] != trace["objects"][e["object"]]["name"]),
              at + ".name", "a name of its own, other than its object's, or null")
        _need(e.get("local") is None or (isinstance(e["local"], str) and e["occasion"] == "copy_elision"),
              at + ".local", "a local's name, only for copy_elision")
        _index(e.get("source"), objects, at + ".source")
        _index(e.get("library"), functions, at + ".library")
        _need(e.get("library") is None or e["occasion"] == "library", at + ".library", "only for occasion library")
        _index(e.get("exception"), objects, at + ".exception")
        unwinding = e["occasion"] in ("unwinding", "unwinding_block")
        _need(e.get("exception") is None or unwinding, at + ".exception", "only for unwinding")
        throws = len(trace.get("throws", []))
        _index(e.get("thrown"), throws, at + ".thrown", nullable=not unwinding or not throws)
        _need(e.get("thrown") is None or unwinding, at + ".thrown", "only for unwinding")
        _index(e.get("threw"), throws, at + ".threw")
        _need(e.get("threw") is None or e["kind"] in ("constructor", "copy_constructor"), at + ".threw",
              "only for a construction")
        undefined = e.get("undefined")
        _need(undefined is None or (e["kind"] == "destructor" and e["occasion"] == "delete"
                                    and isinstance(undefined.get("static_class"), str)
                                    and isinstance(undefined.get("skipped"), list)), at + ".undefined",
              "only for a delete's destructor, with static_class and skipped")
        if undefined is not None:
            _index(undefined.get("object"), objects, at + ".undefined.object", nullable=False)
            for f in undefined["skipped"]:
                _index(f, functions, at + ".undefined.skipped", nullable=False)
        _need(e.get("expression") is None or (e["occasion"] == "new" and isinstance(e["expression"], str)),
              at + ".expression", "only the text of a new-expression")
        _index(e.get("parent"), events, at + ".parent")
        _need(e.get("parent") is None or e["parent"] != i, at + ".parent", "an event is not its own parent")
        _index(e.get("call"), calls, at + ".call")
        _index(e.get("caller"), functions, at + ".caller")
        _source_line(e.get("line"), count, at + ".line")
        _need(isinstance(e.get("at_line"), int) and isinstance(e.get("end_line"), int)
              and 0 <= e["at_line"] <= e["end_line"] <= lines, at, "at_line <= end_line <= %d" % lines)
        _need(isinstance(e.get("at_call"), int) and not isinstance(e["at_call"], bool)
              and 0 <= e["at_call"] <= calls, at + ".at_call", "must be from 0 to %d" % calls)
        _need(e.get("call") is None or e["at_call"] == e["call"], at + ".at_call", "must be its call's index")
        _need(i == 0 or trace["events"][i - 1]["at_call"] <= e["at_call"], at + ".at_call",
              "events come in the order they began")


def _validate_throws(trace, count):
    functions, objects, calls = (len(trace[k]) for k in ("functions", "objects", "calls"))
    _need(isinstance(trace.get("throws", []), list), "trace.throws", "must be a list")
    for i, t in enumerate(trace.get("throws", [])):
        at = "throws[%d]" % i
        _need(t.get("type") is None or isinstance(t["type"], str), at + ".type", "must be a string or null")
        _index(t.get("object"), objects, at + ".object")
        _index(t.get("rethrow_of"), i, at + ".rethrow_of")
        _source_line(t.get("line"), count, at + ".line", nullable=True)
        _index(t.get("function"), functions, at + ".function")
        _index(t.get("call"), calls, at + ".call")
        caught = t.get("caught")
        _need(caught is None or isinstance(caught, dict), at + ".caught", "must be an object or null")
        if caught is not None:
            _index(caught.get("function"), functions, at + ".caught.function", nullable=False)
            _source_line(caught.get("line"), count, at + ".caught.line")
            _index(caught.get("call"), calls, at + ".caught.call")
        _need(isinstance(t.get("leaves"), list), at + ".leaves", "must be a list")
        for c in t["leaves"]:
            _index(c, calls, at + ".leaves", nullable=False)


def _validate_calls(trace, count):
    functions, objects, events, calls = (len(trace[k]) for k in ("functions", "objects", "events", "calls"))
    for i, c in enumerate(trace["calls"]):
        at = "calls[%d]" % i
        _index(c.get("function"), functions, at + ".function", nullable=False)
        _index(c.get("parent"), calls, at + ".parent")
        _need(c.get("parent") is None or c["parent"] < i, at + ".parent", "a caller's call comes first")
        _source_line(c.get("line"), count, at + ".line", nullable=True)
        _index(c.get("object"), objects, at + ".object")
        _need(c.get("name") is None or (c.get("object") is not None and isinstance(c["name"], str)
                                        and c["name"] != trace["objects"][c["object"]]["name"]),
              at + ".name", "a name of its own for its object, other than the object's, or null")
        _need(c.get("via") is None or c["via"].get("how") in VIA, at + ".via", "unknown")
        _index(c.get("event"), events, at + ".event")
        _need(c.get("phase") in PHASES, at + ".phase", "unknown")
        dispatch = c.get("dispatch")
        _need(dispatch is None or (isinstance(dispatch.get("class"), str) and isinstance(dispatch.get("arrow"), bool)),
              at + ".dispatch", "needs the static type's class and arrow")
        if dispatch is not None and "storage" in trace:
            _index(dispatch.get("through"), len(trace["storage"]), at + ".dispatch.through")


def _validate_frames(frames, trace, count, at):
    _need(isinstance(frames, list), at, "must be a list")
    for j, frame in enumerate(frames):
        where = "%s[%d]" % (at, j)
        _index(frame.get("call"), len(trace["calls"]), where + ".call", nullable=False)
        _need(frame.get("function") == trace["calls"][frame["call"]]["function"], where, "function differs from its call's")
        _source_line(frame.get("line"), count, where + ".line")
        _index(frame.get("object"), len(trace["objects"]), where + ".object")


def _validate_lines(trace, count):
    for i, line in enumerate(trace["lines"]):
        at = "lines[%d]" % i
        _need(isinstance(line.get("text"), str) and line.get("phase") in PHASES, at, "needs text and phase")
        pieces = line.get("pieces")
        _need(isinstance(pieces, list) and pieces, at + ".pieces", "must be a non-empty list")
        _need("".join(p.get("text", "") for p in pieces) in (line["text"], line["text"] + "\n"),
              at + ".pieces", "their texts must make up the line")
        for j, piece in enumerate(pieces):
            _validate_frames(piece.get("calls"), trace, count, "%s.pieces[%d].calls" % (at, j))
            _index(piece.get("object"), len(trace["objects"]), "%s.pieces[%d].object" % (at, j))
            _index(piece.get("event"), len(trace["events"]), "%s.pieces[%d].event" % (at, j))


def _validate_storage(trace):
    storage = trace["storage"]
    sizes = {"function": len(trace["functions"]), "call": len(trace["calls"]), "block": len(trace["blocks"])}
    for i, cell in enumerate(storage):
        at = "storage[%d]" % i
        _need(cell.get("id") == i and cell.get("kind") in CELL_KINDS, at, "needs its id and a kind")
        _index(cell.get("parent"), i, at + ".parent")     # a whole comes before its parts
        area = cell.get("area") or {}
        _need(area.get("kind") in AREAS, at + ".area", "unknown")
        for o in cell.get("objects", []):
            _index(o, len(trace["objects"]), at + ".objects", nullable=False)
        if AREAS[area["kind"]]:
            _index(area.get(AREAS[area["kind"]]), sizes[AREAS[area["kind"]]], at + ".area", nullable=False)


def _validate_target(value, trace, at):
    target = value.get("target")
    if target is None:
        return
    _need(isinstance(target, dict) and len(target) == 1 and next(iter(target)) in ("storage", "block", "unseen"),
          at + ".target", "must be {storage}, {block}, {unseen} or null")
    if "storage" in target:
        _index(target["storage"], len(trace["storage"]), at + ".target.storage", nullable=False)
    if "block" in target:
        _index(target["block"], len(trace["blocks"]), at + ".target.block", nullable=False)


def _validate_model(trace):
    """storage, values, snapshots, moments, steps and the places of events, lines and calls in them."""
    for key in ("storage", "values", "snapshots", "moments", "steps", "blocks"):
        _need(isinstance(trace.get(key), list), "trace." + key, "must be a list")
    for i, block in enumerate(trace["blocks"]):
        _need(block.get("id") == i and isinstance(block.get("size"), int), "blocks[%d]" % i, "needs its id and size")
    _validate_storage(trace)
    for i, value in enumerate(trace["values"]):
        at = "values[%d]" % i
        _need(not (value.get("indeterminate") and "value" in value), at, "an indeterminate value has no value")
        _validate_target(value, trace, at)
        _index(value.get("block"), len(trace["blocks"]), at + ".block")
        _index(value.get("ended"), len(trace["objects"]), at + ".ended")
        _index(value.get("released_by"), len(trace["events"]), at + ".released_by")
        for held in ("elements", "owners"):
            _need(value.get(held) is None or (isinstance(value[held], int) and value[held] >= 0), at + "." + held,
                  "must be a count")
        null = value.get("null_reference")
        if null is not None:
            _need("target" in value and value["target"] is None and isinstance(null.get("local"), str),
                  at + ".null_reference", "is a null target's, with the local returned")
            _index(null.get("call"), len(trace["calls"]), at + ".null_reference.call", nullable=False)
    for i, snapshot in enumerate(trace["snapshots"]):
        cells = [c for c, _ in snapshot.get("cells", [])]
        _need(cells == sorted(set(cells)), "snapshots[%d].cells" % i, "each cell once, in order")
        for c, v in snapshot["cells"]:
            _index(c, len(trace["storage"]), "snapshots[%d].cells" % i, nullable=False)
            _index(v, len(trace["values"]), "snapshots[%d].cells" % i, nullable=False)
        for b in snapshot.get("blocks", []):
            _index(b[0], len(trace["blocks"]), "snapshots[%d].blocks" % i, nullable=False)
        named = snapshot.get("names", [])
        _need(all(len(n) == 2 and n[0] in cells and isinstance(n[1], str) and n[1] for n in named),
              "snapshots[%d].names" % i, "[cell shown, name] each")
    for i, moment in enumerate(trace["moments"]):
        _index(moment.get("snapshot"), len(trace["snapshots"]), "moments[%d].snapshot" % i, nullable=False)
        for o in moment.get("objects", []):
            _index(o, len(trace["objects"]), "moments[%d].objects" % i, nullable=False)
    for i, step in enumerate(trace["steps"]):
        at = "steps[%d]" % i
        _index(step.get("moment"), len(trace["moments"]), at + ".moment")
        _index(step.get("call"), len(trace["calls"]), at + ".call")
        _need(step.get("phase") in PHASES, at + ".phase", "unknown")
        _need(isinstance(step.get("lines"), int) and 0 <= step["lines"] <= len(trace["lines"]), at + ".lines",
              "must be from 0 to %d" % len(trace["lines"]))
        for e in step.get("events", []):
            _index(e, len(trace["events"]), at + ".events", nullable=False)
        for c in step.get("calls", []):
            _index(c, len(trace["calls"]), at + ".calls", nullable=False)
        for o in step.get("passes", []):
            _index(o, len(trace["objects"]), at + ".passes", nullable=False)
    for key in ("lines", "events", "calls"):
        for i, item in enumerate(trace[key]):
            _index(item.get("moment"), len(trace["moments"]), "%s[%d].moment" % (key, i))
            _index(item.get("step"), len(trace["steps"]), "%s[%d].step" % (key, i), nullable=not trace["steps"])


def _validate_writes(trace, count):
    for i, write in enumerate(trace["writes"]):
        at = "writes[%d]" % i
        _need(write.get("fd") in FDS, at + ".fd", "must be 1 (standard output) or 2 (standard error)")
        _need(isinstance(write.get("bytes"), str) and re.fullmatch(r"(?:[0-9a-f]{2})*", write["bytes"]) is not None,
              at + ".bytes", "must be hex")
        _need(isinstance(write.get("text"), str), at + ".text", "must be a string")
        _need(isinstance(write.get("line"), int) and 0 <= write["line"] <= len(trace["lines"]), at + ".line",
              "must be from 0 to %d" % len(trace["lines"]))
        _validate_frames(write.get("calls"), trace, count, at + ".calls")
        _index(write.get("event"), len(trace["events"]), at + ".event")


def _validate_input(trace, count):
    given = trace["input"]
    _need(isinstance(given, dict) and isinstance(given.get("given"), bool), "input", "needs given")
    _need(isinstance(given.get("text"), str) and _is_hex(given.get("bytes")), "input", "needs text and bytes (hex)")
    _need(given["given"] or not given["bytes"], "input.bytes", "must be empty where no input was given")
    _need(isinstance(given.get("reads"), list), "input.reads", "must be a list")
    for i, read in enumerate(given["reads"]):
        at = "input.reads[%d]" % i
        _need(_is_hex(read.get("bytes")) and isinstance(read.get("text"), str), at, "needs bytes (hex) and text")
        _need(isinstance(read.get("line"), int) and 0 <= read["line"] <= len(trace["lines"]), at + ".line",
              "must be from 0 to %d" % len(trace["lines"]))
        _validate_frames(read.get("calls"), trace, count, at + ".calls")
    _need("".join(r["bytes"] for r in given["reads"]) == given["bytes"][:sum(len(r["bytes"]) for r in given["reads"])],
          "input.reads", "must read the input given, in order")


UNDEFINED_KINDS = ("indeterminate", "invalid", None)


def _validate_undefined(trace, count):
    _need(isinstance(trace["undefined"], list), "undefined", "must be a list")
    for i, found in enumerate(trace["undefined"]):
        at = "undefined[%d]" % i
        _need(found.get("kind", "") in UNDEFINED_KINDS, at + ".kind", "must be one of %s" % (UNDEFINED_KINDS,))
        _need(isinstance(found.get("line"), int) and 0 <= found["line"] <= len(trace["lines"]), at + ".line",
              "must be from 0 to %d" % len(trace["lines"]))
        _validate_frames(found.get("calls"), trace, count, at + ".calls")


def _is_hex(text):
    return isinstance(text, str) and re.fullmatch(r"(?:[0-9a-f]{2})*", text) is not None


def validate(trace, source_line_count):
    """Raises TraceFormatError where the trace breaks the format."""
    _need(isinstance(trace, dict), "trace", "must be a JSON object")
    for key in ("functions", "objects", "events", "calls", "lines", "writes", "warnings"):
        _need(isinstance(trace.get(key), list), "trace." + key, "must be a list")
    _validate_functions(trace, source_line_count)
    _validate_objects(trace, source_line_count)
    _validate_events(trace, source_line_count)
    _validate_calls(trace, source_line_count)
    _validate_lines(trace, source_line_count)
    _validate_writes(trace, source_line_count)
    _validate_throws(trace, source_line_count)
    exited = trace.get("exit")
    _need(exited is None or (exited.get("how") in ("exit", "quick_exit") and isinstance(exited.get("line"), int)),
          "trace.exit", "needs how (exit or quick_exit) and line")
    if "input" in trace:
        _validate_input(trace, source_line_count)
    if "undefined" in trace:
        _validate_undefined(trace, source_line_count)
        _need(trace.get("plain_differs") in (False, True) and (trace["undefined"] or not trace["plain_differs"]),
              "plain_differs", "must be a bool, true only after undefined behaviour")
    if "storage" in trace:
        _validate_model(trace)
    return trace
