"""Events → objects: one object per lifetime of an address and class, named
by the plainest name seen during its life, with its role; every object that
the run ends gets its end where the language puts it, also where no code runs
there; and every event its occasion and parent.

    lives(run, model, events, deletes) -> [Life]   (adds the ends to events)
"""

import bisect
from dataclasses import dataclass, field
from typing import List, Optional

from cxx_names import in_closure
from events import RawEvent, at_lambda, signature
from naming import capture_name, pointee_name, role, unnamed_name



@dataclass
class Life:
    """One object over its life."""
    cls: str
    address: int
    constructed: Optional[RawEvent]
    destroyed: Optional[RawEvent] = None
    first: int = 0
    last: Optional[int] = None
    name: str = ""
    role: dict = field(default_factory=dict)
    decl_line: Optional[int] = None
    owner: Optional["Life"] = None
    parts: List["Life"] = field(default_factory=list)
    unnamed: Optional[dict] = None     # no name reaches it: {"how": made, ended or thrown, "line"}


# ------------------------------------------------------------ exceptions

def mark_unwinding(events, lives, run):
    """A destruction while an exception is in flight happens as the exception passes (its object in
    extra["exception_life"]); the exception object's own, once a handler has caught it, at that
    handler's end (extra["handler_end"])."""
    for e in events:
        if e.kind != "destructor":
            continue
        pos = e.pos - 1 if e.trivial else e.pos   # a trivial end is placed at the first record past it
        thrown = run.in_flight[pos] if 0 <= pos < len(run.in_flight) else None
        life = e.extra["life"]
        if thrown is not None:
            address = run.records[thrown]["object"]
            exception = next((l for l in alive_at(lives, thrown) if l.address == address), None)
            if exception is not None and exception is not life:
                e.extra["exception_life"] = exception
        elif life.role.get("kind") == "exception":
            e.extra["handler_end"] = any(r["t"] == "catch" for r in run.records[life.first:e.pos])


# ------------------------------------------------------------ lifetimes

def split_lives(events, run):
    """One Life per construction; an event of an address with no live object
    starts one that was never seen made."""
    lives, live = [], {}
    for e in events:
        key = (e.address, e.cls)
        if e.kind in ("constructor", "copy_constructor"):
            if key in live:
                live[key].last = e.pos
            live[key] = Life(e.cls, e.address, e, first=e.pos)
            lives.append(live[key])
        elif key not in live:
            live[key] = Life(e.cls, e.address, None)
            lives.append(live[key])
        e.extra["life"] = live[key]
        if e.kind == "destructor":
            live[key].destroyed, live[key].last = e, e.end_pos
            del live[key]
    return lives


def begin_aggregate_temporaries(lives, run, model):
    """The beginnings of temporaries made by aggregate initialisation (Token{1}), which run no code: a
    destructor the program calls at a line of a full-expression that makes one such temporary of its
    class, alone, ends that temporary, which began where its full-expression did."""
    made = []
    for life in lives:
        ended = life.destroyed
        if life.constructed is not None or ended is None or not ended.key or run.records[ended.pos].get("library"):
            continue
        chain = run.chain(ended.pos)
        caller = chain[1] if len(chain) > 1 else None
        fits = [t for t in temporaries_at(model, caller.line, life.cls) if t["aggregate"]] if caller else []
        start = statement_start(run, ended.pos, caller.key, fits[0]["full_expression"][0]) if len(fits) == 1 else None
        if start is None:
            continue
        event = RawEvent(kind="constructor", sub="aggregate", function=None, cls=life.cls, implicit=False,
                         trivial=True, line=fits[0]["line"], caller=ended.caller, phase=run.phase[start],
                         pos=start, order=(start, 1.0), address=life.address, end_pos=start)
        event.extra.update(life=life, expression=fits[0]["text"], frame=caller.key,
                           full_expression=fits[0]["full_expression"])
        life.constructed, life.first = event, start
        made.append(event)
    return made


def temporaries_at(model, line, cls):
    """The source's temporaries of a class in the full-expressions that hold a line."""
    return [t for t in model.temporaries
            if t["class"] == cls and t["full_expression"][0] <= line <= t["full_expression"][1]]


def statement_start(run, pos, key, line):
    """The last stop before pos at the first line of a statement, in the frame of that key."""
    for earlier in range(pos - 1, -1, -1):
        record = run.records[earlier]
        chain = run.chain(earlier)
        if record["t"] == "line" and chain and chain[0].key == key and chain[0].line == line:
            return earlier
        if all(frame.key != key for frame in chain):
            return None   # before the frame's call began
    return None


def alive_at(lives, pos):
    for life in lives:
        last = life.last if life.last is not None else float("inf")
        if life.first <= pos <= last:
            yield life


# ---------------------------------------------------------------- names

class Names:
    """Every name gdb saw for each address, over the whole run."""

    def __init__(self, run):
        self.by_address = {}
        self.positions = {}   # address -> the records' positions of its names, in order: found by bisection
        for pos, r in enumerate(run.records):
            for name in r.get("names", []):
                self.by_address.setdefault(name.address, []).append((pos, name))
                self.positions.setdefault(name.address, []).append(pos)

    def best(self, address, cls, first, last, preferred=None):
        """The plainest name of an object of cls at the address between two
        records; the preferred one (the pointer its delete goes through)
        before another pointer still holding an address that was freed."""
        positions = self.positions.get(address, [])
        low, high = bisect.bisect_left(positions, first), bisect.bisect_right(positions, last)
        found = self.by_address.get(address, [])
        options = [(0 if n.cls == cls else 1, n.name != preferred, n.rank, pos, -n.depth, i, n)
                   for i, (pos, n) in zip(range(low, high), found[low:high])]
        return min(options)[-1] if options else None


def name_lives(lives, names, run, model):
    """Gives each life its name and role."""
    end = len(run.records)
    for life in lives:
        last = life.last if life.last is not None else end
        ended = life.destroyed
        chain = run.chain(ended.pos) if ended is not None else []
        deleted = next((model.delete_operands[s.line] for s in chain if s.line in model.delete_operands), None)
        found = names.best(life.address, life.cls, life.first, last, deleted and pointee_name(deleted))
        made = life.constructed
        fits = temporaries_at(model, made.line, life.cls) if made is not None and made.line is not None else []
        if made is not None and made.temporary:
            chain = run.chain(made.pos)
            life.name = made.temporary
            life.role = role("temporary", function=chain[1 if made.key else 0].function)
        elif made is not None and made.extra.get("expression"):
            life.name, life.role = made.extra["expression"], role("temporary")   # returned by no function
        elif found is not None:
            life.name, life.role, life.decl_line = found.name, dict(found.role), found.line
        elif run.on_stack(life.address) and len(fits) == 1:
            name_temporary(life, fits[0], run)
        else:
            line, how = first_seen(life)
            life.name, life.unnamed = unnamed_name(life.cls, line, how), {"how": how, "line": line}
            life.role = role("temporary" if run.on_stack(life.address) else "heap")
            if made_in_closure(life, run):
                name_capture(life, model, run)
        if life.role["kind"] == "pointee" and made is not None and is_new(made, model):
            life.role["kind"] = "heap"
        if found is None and made is not None and made.line in model.throw_lines and not made.extra.get("library"):
            life.role = role("exception")   # made by a throw-expression, where no name reaches it
            life.name, life.unnamed = unnamed_name(life.cls, made.line, "thrown"), {"how": "thrown", "line": made.line}


def made_in_closure(life, run):
    """Whether a lambda's closure made or ended the object, which is then what it captured: a closure
    the trace does not follow (kept in a std::function, say), whose special members are the compiler's."""
    for event in (life.constructed, life.destroyed):
        chain = run.chain(event.pos) if event is not None and event.key else []
        if len(chain) > 1 and in_closure(chain[1].function):
            return True
    return False


def name_capture(life, model, run):
    """What a closure the trace does not follow captured: by its variable and its lambda's line when the
    source has one such capture of the class ("counter (captured by the lambda at line 17)"), else a
    member of that closure. Made in the lambda's full-expression, it is made at the lambda's line."""
    life.role = role("member")
    found = [c for c in model.captures if c["class"] == life.cls and c["variable"]]
    if len(found) == 1:
        life.name, life.unnamed = capture_name("the lambda at line %d" % found[0]["line"], found[0]["variable"]), None
        made = life.constructed
        if made is not None and made.key and made.caller and not in_closure(made.caller):
            made.line = found[0]["line"]
            at_lambda(run, made.pos, made.key, found[0]["line"])


def name_temporary(life, temporary, run):
    """A temporary by its source text (Token(3)); one bound to a reference by the reference (kept)."""
    function = run.chain(life.constructed.pos)[1 if life.constructed.key else 0].function
    if temporary["extended_by"]:
        life.name, life.role, life.decl_line = temporary["extended_by"], role("extended", function=function), \
            temporary["line"]
    else:
        life.name, life.role = temporary["text"], role("temporary")


def first_seen(life):
    """(line, "made" or "ended") of the first event the run shows of an object."""
    if life.constructed is not None:
        return life.constructed.line, "made"
    return (life.destroyed.line if life.destroyed is not None else life.decl_line), "ended"


def is_new(event, model):
    """Whether a construction is that of a new-expression."""
    return (event.site is not None and bool(event.site.get("pointee"))) or event.line in model.new_lines


def link_owners(lives):
    """A member or base part is part of the object its name's whole names."""
    named = {}
    for life in lives:
        named.setdefault(life.name, []).append(life)
    for life in lives:
        if life.role.get("kind") not in ("member", "base"):
            continue
        candidates = [o for o in alive_at(named.get(life.role["whole"], []), life.first) if o is not life]
        candidates.sort(key=lambda o: o.role.get("kind") == "base")
        if candidates:
            life.owner = candidates[0]
            candidates[0].parts.append(life)


# ----------------------------------------------------------------- ends

class Ends:
    """Places the end of every object whose end the run does not show as a
    call: at its block's closing brace, the end of its call or
    full-expression, its delete, after main, or with its owner; objects of
    one scope end in reverse order of construction."""

    def __init__(self, run, model, lives, deletes):
        self.run, self.model, self.lives, self.deletes = run, model, lives, deletes
        self.made = []
        self.seq = 0

    def place(self):
        groups = {}
        for life in self.lives:
            if life.constructed is None or life.owner is not None:
                continue
            where = self.scope(life)
            if where is not None:
                groups.setdefault(where[0], []).append((life, where[1:]))
        for members in groups.values():
            self.end_group(members)
        for life in self.lives:
            if life.destroyed is None and life.constructed is not None and life.owner is None:
                self.end_by_delete(life)
        return self.made

    def frame_of(self, life, function):
        """The key of the frame at the construction that runs function."""
        return next((s for s in self.run.chain(life.constructed.pos) if s.function == function), None)

    def scope(self, life):
        """(group key, first record past the scope, line, caller, occasion, phase), or None."""
        kind, made = life.role.get("kind"), life.constructed
        if kind in ("global", "static_local", "static_member"):
            return ("static",), self.run.after_main, life.decl_line, None, "exit", "after_main"
        if kind == "temporary" and made.extra.get("frame"):
            return self.expression_scope(life)
        root = life.role.get("root", kind)
        if kind == "element" and root in ("global", "static_local"):
            return ("static",), self.run.after_main, life.decl_line, None, "exit", "after_main"
        if kind in ("local", "element", "extended") and root in ("local", "extended") and life.decl_line is not None:
            return self.block_scope(life)
        if kind == "parameter":
            return self.call_scope(life)
        return None

    def block_scope(self, life):
        variable = life.name.split("[")[0].split(".")[0]
        lines = self.model.scope_of(life.decl_line, variable)
        function = life.role.get("function")
        frame = self.frame_of(life, function) if function else None
        if lines is None or frame is None:
            return None
        first, brace = lines
        past = self.first_past(life.constructed.pos, frame.key, lambda line: not first <= line < brace)
        return ("block", frame.key, lines), past, brace, function, "scope_end", self.phase_before(past, life)

    def call_scope(self, life):
        pos = life.constructed.pos
        function = life.role.get("function")
        enter = next((p for p in range(pos, len(self.run.records)) if self.run.records[p]["t"] == "enter"
                      and self.run.chain(p)[0].function == function), None)
        if enter is None or len(self.run.chain(enter)) < 2:
            return None
        callee, caller = self.run.chain(enter)[0], self.run.chain(enter)[1]
        past = self.run.call_end(enter, callee.key) + 1   # the first record once the call has returned
        return ("call", callee.key), past, caller.line, caller.function, "call_end", self.phase_before(past, life)

    def expression_scope(self, life):
        made = life.constructed
        key, lines = made.extra["frame"], made.extra.get("full_expression") or (made.line, made.line)
        frame = next(s for s in self.run.chain(made.pos) if s.key == key)
        past = self.first_past(made.pos, key, lambda line: not lines[0] <= line <= lines[1])
        return (("expression", key, made.pos), past, frame.line, frame.function, "full_expression_end",
                self.phase_before(past, life))

    def first_past(self, pos, key, outside):
        """The first record after pos where the frame has returned or its line is outside."""
        for later in range(pos + 1, len(self.run.records)):
            frame = next((s for s in self.run.chain(later) if s.key == key), None)
            if frame is None or outside(frame.line):
                return later
        return len(self.run.records)

    def phase_before(self, past, life):
        return self.run.phase[max(min(past, len(self.run.records)) - 1, life.constructed.pos)]

    def end_group(self, members):
        """Ends the objects of one scope in reverse order of construction."""
        cursor = None
        for life, (past, line, caller, occasion, phase) in sorted(
                members, key=lambda m: m[0].constructed.order, reverse=True):
            if cursor is None:
                cursor = (past, -0.5 if occasion == "exit" else -1.0)   # statics end after main's locals
            if life.destroyed is not None:
                cursor = (life.destroyed.end_pos, float("inf"))
            else:
                self.end(life, cursor, past, line, caller, occasion, phase)
            cursor = self.end_parts(life, cursor)

    def end_by_delete(self, life):
        """An object on the free store ends at the delete of its address."""
        for pos, address, site in self.deletes:
            if address == life.address and pos > life.constructed.pos:
                frame = self.run.chain(pos)[0]
                self.end(life, (pos, 0.5), pos + 1, site["line"], frame.function, "delete", self.run.phase[pos])
                self.end_parts(life, (pos, 0.5))
                return

    def end(self, life, cursor, past, line, caller, occasion, phase, parent=None):
        """A trivial end: no code runs."""
        self.seq += 1
        at = min(past, len(self.run.records))
        event = RawEvent(kind="destructor", sub="dtor", function=signature(life.cls, "dtor"), cls=life.cls,
                         implicit=True, trivial=True, line=line, caller=caller, phase=phase,
                         pos=at, order=cursor + (self.seq,), address=life.address, end_pos=at)
        event.extra.update(life=life, occasion=occasion, parent=parent, lines_at=self.lines_at(cursor))
        life.destroyed = event
        self.made.append(event)

    def lines_at(self, cursor):
        """Output lines complete at a place: before a record, or after one."""
        pos, sub = cursor[0], cursor[1]
        if pos >= len(self.run.records):
            return self.run.total_lines
        return self.run.lines_after[pos] if sub > 0 else self.run.lines_at[pos]

    def owner_line(self, whole_end):
        """Where a whole's destructor ends its members: the closing brace of a
        written destructor, else the whole's own line."""
        if whole_end.trivial or whole_end.key is None:
            return whole_end.line
        frame = next((s for s in self.run.chain(whole_end.end_pos) if s.key == whole_end.key), None)
        found = self.model.function_at(frame.line) if frame else None
        return found[1] if found else whole_end.line

    def end_parts(self, life, cursor):
        """Members, then bases, end after their whole: in reverse order of construction."""
        whole_end = life.destroyed
        if whole_end is None:
            return cursor
        after = (whole_end.end_pos, float("inf")) if not whole_end.trivial else whole_end.order
        for part in sorted(life.parts, key=lambda p: p.constructed.order if p.constructed else (0,), reverse=True):
            if part.destroyed is None:
                self.end(part, after, whole_end.pos, self.owner_line(whole_end), whole_end.function,
                         "owner", whole_end.phase, parent=whole_end)
            after = part.destroyed.order if part.destroyed.trivial else (part.destroyed.end_pos, float("inf"))
            self.end_parts(part, after)
        return cursor
