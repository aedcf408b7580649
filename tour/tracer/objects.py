"""Events → objects: one object per lifetime of an address and class, named
by the plainest name that reaches it as it is made (once the statement that
made it is done, for one a new-expression makes), with its role, and each of
its events by the name that reaches it then; and every object that
the run ends gets its end where the language puts it, also where no code runs
there (assemble.py gives events their occasions and parents).

Each event of the events stage is handed on as an Event of this stage's, which
reads the RawEvent through and adds what the steps find; an object is a Life.
assemble.assemble runs the steps in order: as_events(raw, run) -> [Event],
split_lives(events, run) -> [Life], then marks, names and links them (mark_failed_constructions, name_lives,
which hands on the run's index with the lines of the captures it moves,
name_array_elements, link_owners), adds the ends (Ends(...).place()) and
names the events (name_events) and says the calls' names (call_names).
"""

import bisect
from bisect import bisect_left, bisect_right
from dataclasses import dataclass, field, fields
from typing import List, NamedTuple, Optional

from cxx_names import in_closure
from tracer.events import RawEvent, signature
from tracer.naming import captured, element_name, member_name, pointee_name, role, unnamed_name


@dataclass
class Event:
    """An event with what this stage finds of it, each field with the step that sets it. The events
    stage's record, raw, is read through (e.kind, e.pos, e.site, ...) and cannot be set here."""
    raw: RawEvent
    line: Optional[int]                    # where the reader sees it: raw's, but a capture's copy at its
                                           # lambda (name_capture), a local's end at an early return (end_at_returns)
    lines_at: int                          # output lines complete as it happens (Event.of; Ends)
    life: Optional["Life"] = None          # its object (split_lives)
    part_of: Optional["Event"] = None      # the construction of the whole this part is built in (as_events)
    name: Optional[str] = None             # the name that reaches its object then, where not its own (name_events)
    unwinding: Optional["Unwinding"] = None   # an end while an exception is in flight (mark_unwinding)
    handler_end: bool = False              # an exception object's end, once a handler caught it (mark_unwinding)
    scope_frame: Optional[str] = None      # a part's end as an exception leaves its whole's constructor: that call
    undefined: Optional["ThroughBase"] = None   # the end a delete through a base without a virtual destructor ran
    occasion: Optional[str] = None         # why it happened, where the step that made it knows (Ends, end_at_returns)
    parent: Optional["Event"] = None       # an end Ends placed: the event it ran within

    @classmethod
    def of(cls, raw, run, **found):
        """raw with what is found of it; the output lines complete as it happens, unless found says."""
        if "lines_at" not in found:
            found["lines_at"] = run.lines_after[raw.pos] if raw.after else run.lines_at[raw.pos]
        return cls(raw, raw.line, **found)


def _read_through(name):
    return property(lambda event: getattr(event.raw, name), doc="The events stage's %s." % name)


for _field in fields(RawEvent):
    if _field.name not in {own.name for own in fields(Event)}:
        setattr(Event, _field.name, _read_through(_field.name))


class Unwinding(NamedTuple):
    """An end while an exception is in flight, which the exception's passing causes."""
    thrown: int                    # the throw record
    exception: Optional["Life"]    # the exception's object, where it is of a program class
    leaves: bool                   # whether it leaves the call whose scope ends, or only a block of the handler's call


class ThroughBase(NamedTuple):
    """A delete through a pointer to a base whose destructor is not virtual (the behaviour is undefined)."""
    object: "Life"                 # the object deleted
    static: str                    # the pointer's class
    skipped: List["Life"]          # the object and its parts, whose destructors did not run


@dataclass
class Life:
    """One object over its life, as this stage finds it (split_lives and the steps after)."""
    cls: str
    address: int
    constructed: Optional[Event]
    destroyed: Optional[Event] = None
    first: int = 0
    last: Optional[int] = None
    name: str = ""
    role: dict = field(default_factory=dict)
    root: Optional[str] = None         # a part's: the kind of the variable its name starts from (records.Name)
    decl_line: Optional[int] = None
    owner: Optional["Life"] = None
    parts: List["Life"] = field(default_factory=list)
    unnamed: Optional[dict] = None     # no name reaches it: {"how": made, ended or thrown, "line"}
    threw: Optional[int] = None        # the throw record whose exception left its constructor: never completed
    no_end: Optional[dict] = None      # why it is never destroyed: {"why", "line", "static" (a delete's class)}
    gone: Optional[Event] = None       # the event after which it exists no more, though never destroyed


def as_events(raw_events, run):
    """The events stage's events as this stage's, a part's with its whole's construction."""
    events = [Event.of(raw, run) for raw in raw_events]
    by_raw = {id(e.raw): e for e in events}
    for e in events:
        e.part_of = by_raw.get(id(e.raw.part_of))
    return events


# ------------------------------------------------------------ exceptions

def mark_unwinding(events, lives, run):
    """A destruction while an exception is in flight, of any type, happens as the exception passes
    (unwinding); the exception object's own, once a handler has caught it, at that handler's end
    (handler_end)."""
    for e in events:
        if e.kind != "destructor":
            continue
        pos = e.pos - 1 if e.trivial else e.pos   # a trivial end is placed at the first record past it
        thrown = run.in_flight[pos] if 0 <= pos < len(run.in_flight) else None
        life = e.life
        if thrown is not None:
            address = run.records[thrown]["object"]
            exception = next((l for l in alive_at(lives, thrown) if l.address == address), None)
            if exception is life:
                continue
            frame = e.scope_frame or scope_frame(run, e)
            e.unwinding = Unwinding(thrown, exception, frame is not None and run.escapes(thrown, frame))
        elif life.role.get("kind") == "exception":
            e.handler_end = any(r["t"] == "catch" for r in run.records[life.first:e.pos])


def scope_frame(run, e):
    """The key of the call whose scope a destructor's call ends: its caller's."""
    chain = run.chain(e.pos) if e.key else []
    return chain[1].key if len(chain) > 1 else None


def mark_failed_constructions(lives, run):
    """A constructor that an exception leaves never completes: its object never exists and is never
    destroyed; it is gone once the exception has left the constructor."""
    for life in lives:
        made = life.constructed
        if made is None or not made.key or made.kind not in ("constructor", "copy_constructor"):
            continue
        start = bisect.bisect_left(run.throws, made.pos)
        for thrown in run.throws[start:bisect.bisect_right(run.throws, made.end_pos)]:
            if run.escapes(thrown, made.key):
                life.threw, life.last, life.gone = thrown, made.end_pos, made
                throw_chain = run.chain(thrown)
                life.no_end = {"why": "constructor_threw", "line": throw_chain[0].line if throw_chain else made.line}
                break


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
        e.life = live[key]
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
        fits = [t for t in temporaries_at(model, caller.line, life.cls) if t.aggregate] if caller else []
        start = statement_start(run, ended.pos, caller.key, fits[0].full_expression[0]) if len(fits) == 1 else None
        if start is None:
            continue
        raw = RawEvent(kind="constructor", sub="aggregate", function=None, cls=life.cls, implicit=False,
                       trivial=True, line=fits[0].line, caller=ended.caller, phase=run.phase[start],
                       pos=start, order=(start, 1.0), address=life.address, end_pos=start,
                       expression=fits[0].text, frame=caller.key, full_expression=fits[0].full_expression)
        event = Event.of(raw, run, life=life)
        life.constructed, life.first = event, start
        made.append(event)
    return made


def temporaries_at(model, line, cls):
    """The source's temporaries of a class in the full-expressions that hold a line."""
    return [t for t in model.temporaries
            if t.cls == cls and t.full_expression[0] <= line <= t.full_expression[1]]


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


def full_expression_at(model, line):
    """The lines of the narrowest full-expression the source model knows that holds a line (the line alone
    if none does)."""
    spans = [found.full_expression for found in model.temporaries + model.value_calls
             if found.full_expression and found.full_expression[0] <= line <= found.full_expression[1]]
    return min(spans, key=lambda span: span[1] - span[0], default=(line, line))


def reverse(order):
    """A sort key that puts what began later first: objects that end at one place end in reverse order of
    construction, also those of different scopes (a temporary before the by-value parameter of the call
    whose full-expression made it)."""
    return tuple(-x for x in order)


def alive_at(lives, pos):
    for life in lives:
        last = life.last if life.last is not None else float("inf")
        if life.first <= pos <= last:
            yield life


class AliveAt:
    """The lives at each address, those alive at a record found without looking at every one that lay
    there before (a loop's local takes one address on every turn): by their starts, back from the
    record, until no life that started earlier lasts to it."""

    def __init__(self, lives):
        self.at = {}
        for k, life in enumerate(lives):
            self.at.setdefault(life.address, []).append((life.first, k, life))
        self.firsts, self.reach = {}, {}
        for address, entries in self.at.items():
            entries.sort(key=lambda entry: entry[:2])
            self.firsts[address] = [first for first, _k, _life in entries]
            reach, most = [], -float("inf")
            for _first, _k, life in entries:
                most = max(most, last_of(life))
                reach.append(most)
            self.reach[address] = reach   # the latest end of any life up to each

    def alive(self, address, pos):
        """The lives at the address alive at pos, in the order of the lives given."""
        entries, reach = self.at.get(address, []), self.reach.get(address, [])
        i, found = bisect_right(self.firsts.get(address, []), pos) - 1, []
        while i >= 0 and reach[i] >= pos:
            _first, k, life = entries[i]
            if last_of(life) >= pos:
                found.append((k, life))
            i -= 1
        return [life for _k, life in sorted(found, key=lambda item: item[0])]


def last_of(life):
    """The record a life ends at, or infinity for one that does not end."""
    return life.last if life.last is not None else float("inf")


# ---------------------------------------------------------------- names

class Names:
    """Every name gdb saw for each address, over the whole run."""

    def __init__(self, run):
        self.by_address, self.read = {}, []   # read: the records where gdb read names
        self.positions = {}   # address -> the record of each of its names, in order
        for pos, r in enumerate(run.records):
            if r.get("names"):
                self.read.append(pos)
            for name in r.get("names", []):
                self.by_address.setdefault(name.address, []).append((pos, name))
                self.positions.setdefault(name.address, []).append(pos)

    def between(self, address, first, last):
        """(pos, name) of every name of an address between two records."""
        positions = self.positions.get(address, [])
        return self.by_address.get(address, [])[bisect_left(positions, first):bisect_right(positions, last)]

    def best(self, address, cls, first, last, preferred=None):
        """The plainest name of an object of cls at the address between two
        records; the preferred one (the pointer its delete goes through)
        before another pointer still holding an address that was freed."""
        options = [(0 if n.cls == cls else 1, n.name != preferred, n.rank, pos, -n.depth, i, n)
                   for i, (pos, n) in enumerate(self.between(address, first, last))]
        return min(options)[-1] if options else None

    def next_read(self, pos):
        """The first record at or after pos where names were read, or None."""
        i = bisect_left(self.read, pos)
        return self.read[i] if i < len(self.read) else None

    def last_read(self, pos):
        """The last record at or before pos where names were read, or None."""
        i = bisect_right(self.read, pos) - 1
        return self.read[i] if i >= 0 else None


def made_as(life, names, run, last, preferred):
    """The name that reaches an object as it is made: during its construction, else at the first names
    read once the statement that made it is done (where a new-expression's pointer holds it); for one
    never seen made, the plainest over its life."""
    made = life.constructed
    if made is None:
        return names.best(life.address, life.cls, life.first, last, preferred)
    found = names.best(life.address, life.cls, life.first, min(made.end_pos, last))
    if found is None:
        after = names.next_read(statement_done(run, made))
        found = names.best(life.address, life.cls, life.first, min(after, last)) if after is not None else None
    return found


def statement_done(run, made):
    """The first record once the statement that holds a construction is done: its frame has left the
    statement's line or returned."""
    chain = run.chain(made.pos)
    depth = 1 if made.key else 0
    if len(chain) <= depth:
        return made.end_pos + 1
    frame = chain[depth]
    for later in range(made.end_pos + 1, len(run.records)):
        now = next((s for s in run.chain(later) if s.key == frame.key), None)
        if now is None or now.line != frame.line:
            return later
    return len(run.records)


def name_events(events, names, run, model):
    """Each event's name for its object where the program reaches it by another name than the object's
    own at that moment (the pointer a delete goes through, a function's local that is the caller's
    object): name."""
    for e in events:
        life = e.life
        if not renamable(life):
            continue
        found = name_at(life, e.pos, names, run, model)
        if found is not None:
            e.name = found


def call_names(calls, lives, names, run, model):
    """For each call, the name of the object it works on where that object's own name does not reach it
    then, else None (the calls come one an entry record each, in order)."""
    enters = (pos for pos, r in enumerate(run.records) if r["t"] == "enter")
    out = []
    for call, pos in zip(calls, enters):
        life = lives[call["object"]] if call["object"] is not None else None
        out.append(name_at(life, pos, names, run, model) if life is not None and renamable(life) else None)
    return out


def renamable(life):
    """Whether other names than its own can reach an object: one made, with a name of the program's
    (not a temporary's text, nor an element of a new[], which row[2] reaches as long as row holds it)."""
    kind = life.role.get("kind")
    return not life.unnamed and life.constructed is not None and kind not in ("temporary", "extended", "exception") \
        and not (kind == "heap" and life.role.get("index") is not None)


def name_at(life, pos, names, run, model):
    """The plainest name that reaches an object at the last names read by a record, where its own name
    does not then, or None."""
    read = names.last_read(min(pos, len(run.records) - 1))
    if read is None or read < life.first:
        return None
    if any(n.name == life.name for _pos, n in names.between(life.address, read, read)):
        return None
    chain = run.chain(read)
    deleted = next((model.delete_operands[s.line] for s in chain if s.line in model.delete_operands), None)
    found = names.best(life.address, life.cls, read, read, deleted and pointee_name(deleted))
    return found.name if found is not None else None


def name_array_elements(lives, run, model):
    """The elements a new[] makes, one construction after another at one stride, by the pointer that
    holds the first: row[0], row[1], ... (the pointer holds the address of element 0)."""
    groups = {}
    for life in lives:
        made = life.constructed
        chain = run.chain(made.pos) if made is not None else []
        if made is None or made.line not in model.array_new_lines or not chain:
            continue
        frame = chain[1 if made.key and len(chain) > 1 else 0]
        groups.setdefault((frame.key, made.line, life.cls), []).append(life)
    for group in groups.values():
        for elements in strides(group):
            first = elements[0]
            if len(elements) > 1 and first.role.get("kind") in ("heap", "pointee") and first.role.get("pointer"):
                pointer = first.role["pointer"]
                for index, life in enumerate(elements):
                    life.name, life.unnamed, life.decl_line = element_name(pointer, index), None, first.decl_line
                    life.role, life.root = role("heap", pointer=pointer, index=index), None


def strides(lives):
    """Lives made one after another, split into runs at one stride between their addresses."""
    runs = [[lives[0]]]
    for life in lives[1:]:
        run = runs[-1]
        stride = (run[1].address - run[0].address) if len(run) > 1 else life.address - run[0].address
        if stride > 0 and life.address - run[-1].address == stride:
            run.append(life)
        else:
            runs.append([life])
    return runs


def name_lives(lives, names, run, model):
    """Gives each life its name and role; returns the run's index with the lines of the captures'
    copies it moves (name_capture), for the stages after (the index given stays as it was)."""
    run = run.moving_lines()
    end = len(run.records)
    for life in lives:
        last = life.last if life.last is not None else end
        ended = life.destroyed
        chain = run.chain(ended.pos) if ended is not None else []
        deleted = next((model.delete_operands[s.line] for s in chain if s.line in model.delete_operands), None)
        found = made_as(life, names, run, last, deleted and pointee_name(deleted))
        made = life.constructed
        fits = temporaries_at(model, made.line, life.cls) if made is not None and made.line is not None else []
        if made is not None and made.temporary:
            chain = run.chain(made.pos)
            life.name = made.temporary
            life.role = role("temporary", function=chain[1 if made.key else 0].function)
        elif made is not None and made.expression:
            life.name, life.role = made.expression, role("temporary")   # returned by no function
        elif found is not None:
            life.name, life.role, life.decl_line, life.root = found.name, dict(found.role), found.line, found.root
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
        if found is None and made is not None and made.line in model.throw_lines and not made.library:
            life.role = role("exception")   # made by a throw-expression, where no name reaches it
            life.name, life.unnamed = unnamed_name(life.cls, made.line, "thrown"), {"how": "thrown", "line": made.line}
    return run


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
    source has one such capture of the class (counter, captured by the lambda at line 17), else a
    member of that closure. Made in the lambda's full-expression, it is made at the lambda's line, and
    its copy's call from there (run: name_lives' own index)."""
    life.role = role("member")
    found = [c for c in model.captures if c.cls == life.cls and c.variable]
    if len(found) == 1:
        life.role = role("member", captured=captured(found[0].variable, lambda_line=found[0].line))
        life.name, life.unnamed = found[0].variable, None
        made = life.constructed
        if made is not None and made.key and made.caller and not in_closure(made.caller):
            made.line = found[0].line
            run.move_line(made.pos, made.key, found[0].line)


def name_temporary(life, temporary, run):
    """A temporary by its source text (Token(3)); one bound to a reference by the reference (kept)."""
    function = run.chain(life.constructed.pos)[1 if life.constructed.key else 0].function
    if temporary.extended_by:
        life.name, life.role, life.decl_line = temporary.extended_by, role("extended", function=function), \
            temporary.line
    else:
        life.name, life.role = temporary.text, role("temporary")


def first_seen(life):
    """(line, "made" or "ended") of the first event the run shows of an object."""
    if life.constructed is not None:
        return life.constructed.line, "made"
    return (life.destroyed.line if life.destroyed is not None else life.decl_line), "ended"


def is_new(event, model):
    """Whether a construction is that of a new-expression."""
    return (event.site is not None and bool(event.site.pointee)) or event.line in model.new_lines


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
            if life.constructed is None or life.owner is not None or life.threw is not None:
                continue
            where = self.scope(life)
            if where is not None and not self.left_by_exit(life, where):
                groups.setdefault(where[0], []).append((life, where[1:]))
        for members in groups.values():
            self.end_group(members)
        for life in self.lives:
            if life.destroyed is None and life.constructed is not None and life.owner is None \
                    and life.threw is None and life.no_end is None:
                self.end_by_delete(life)
        for life in self.lives:
            if life.threw is not None:
                self.end_unwound_parts(life)
        return self.made

    def left_by_exit(self, life, where):
        """Whether the program leaves an object's scope by std::exit (which destroys no local, nor a
        temporary or parameter of a call it leaves) or quick_exit (which destroys no static either):
        the object is then never destroyed, and life.no_end says why."""
        run = self.run
        if run.exit_call is None:
            return False
        if where[0] == ("static",):
            left = run.exit_how == "quick_exit"
        else:
            left = where[0][1] in run.abandoned and where[1] > run.exit_call
        if left:
            frame = run.chain(run.exit_call)[0]
            life.no_end = {"why": run.exit_how, "line": frame.line}
        return left

    def end_unwound_parts(self, life):
        """The members and bases a constructor had built when an exception left it end as the exception
        passes out of it, in reverse order of construction: those whose end runs code in a call of their
        own, the others (no code runs) just after the throw or the end of the part built before them."""
        made = life.constructed
        cursor = (life.threw, 0.5)
        frame = next((s for s in self.run.chain(life.threw) if s.key == made.key), None)   # where it is left
        line = frame.line if frame is not None else made.line
        for part in sorted(life.parts, key=lambda p: p.constructed.order if p.constructed else (0,), reverse=True):
            if part.threw is not None or part.constructed is None:
                continue
            if part.destroyed is None:
                self.end(part, cursor, cursor[0] + 1, line, made.function, "owner", made.phase, parent=made)
                part.destroyed.scope_frame = made.key
            ended = part.destroyed
            cursor = ended.order if ended.trivial else (ended.end_pos, float("inf"))

    def through_base(self, life, site):
        """The class of a delete's pointer where the object it deletes is of a class derived from it whose
        destructor is not virtual (the behaviour is undefined), else None."""
        static = site.cls
        if static is None or static == life.cls or not self.model.derives(life.cls, static) \
                or self.model.virtual_destructor(static):
            return None
        return static

    def deleted_through_base(self, life, pos, site, static):
        """A delete through a base without a virtual destructor: the base's destructor runs, for its base
        part, and the block is released; the object and its other parts are never destroyed."""
        ran = next((l.destroyed for l in self.lives if l.cls == static and l.address == life.address
                    and l.destroyed is not None and l.destroyed.pos > pos), None)
        parts = self.built_by(life)
        base = next((p for p in parts if p.cls == static and p.address == life.address and p.destroyed is None), None)
        if ran is None and base is not None and self.model.is_trivial(static, "dtor"):
            frame = self.run.chain(pos)[0]   # the base's destructor runs no code: the base part ends at the delete
            self.end(base, (pos, 0.5), pos + 1, site.line, frame.function, "delete", self.run.phase[pos])
            ran = base.destroyed
        for part in parts:   # one object with its parts, though no name reached them through it
            if part.owner is None:
                part.owner = life
                life.parts.append(part)
            self.name_as_part(part, life)
        skipped = [life] + [p for p in parts if p.destroyed is None]
        for part in skipped:
            part.gone = ran
            part.no_end = {"why": "deleted_through_base", "line": site.line, "static": static}
        if ran is not None:
            ran.undefined = ThroughBase(life, static, skipped)

    def name_as_part(self, part, whole):
        """A part the whole's constructor built, which no name reached as a part (the pointer it is
        deleted through has the base's type): named as its base part or as the one member of its class."""
        if part.role.get("kind") in ("base", "member"):
            return
        info, own = self.model.info(whole.cls), self.model.info(part.cls)
        if info is None or own is None:
            return
        function = whole.role.get("function")
        fields = [name for name, t in info.fields if name and self.model.info(t) is own]
        if any(self.model.info(b) is own for b in info.bases) and (part.address == whole.address or not fields):
            part.name, part.role, part.root = whole.name, role("base", function=function, whole=whole.name), None
        elif len(fields) == 1:
            part.name, part.role, part.root = member_name(whole.name, fields[0]), \
                role("member", function=function, whole=whole.name, member=fields[0]), None
        else:
            return
        part.unnamed, part.decl_line = None, whole.decl_line

    def built_by(self, whole):
        """The bases and members a whole's constructor built, found by the calls that built them."""
        made = whole.constructed
        found = list(whole.parts)
        for life in self.lives:
            other = life.constructed
            if life is whole or life in found or other is None:
                continue
            chain = self.run.chain(other.pos)[1 if other.key else 0:]
            if other.part_of is made or (made.key and chain and chain[0].key == made.key and other.pos <= made.end_pos):
                found.append(life)
        return found

    def frame_of(self, life, function):
        """The key of the frame at the construction that runs function."""
        return next((s for s in self.run.chain(life.constructed.pos) if s.function == function), None)

    def scope(self, life):
        """(group key, first record past the scope, line, caller, occasion, phase), or None."""
        kind, made = life.role.get("kind"), life.constructed
        if kind in ("global", "static_local", "static_member"):
            return ("static",), self.run.after_main, life.decl_line, None, "exit", "after_main"
        if kind == "temporary" and made.frame:
            return self.expression_scope(life)
        root = life.root or kind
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
        line, occasion = brace, "scope_end"
        returned = line_before(self.run, past, frame.key, brace)
        if returned in self.model.early_returns and first <= returned < brace:
            line, occasion = returned, "return_end"   # a return statement leaves the block
        return ("block", frame.key, lines), past, line, function, occasion, self.phase_before(past, life)

    def call_scope(self, life):
        pos = life.constructed.pos
        function = life.role.get("function")
        enter = next((p for p in range(pos, len(self.run.records)) if self.run.records[p]["t"] == "enter"
                      and self.run.chain(p)[0].function == function), None)
        if enter is None or len(self.run.chain(enter)) < 2:
            return None
        callee, caller = self.run.chain(enter)[0], self.run.chain(enter)[1]
        lines = full_expression_at(self.model, caller.line)   # GCC's ABI ends it with its full-expression
        past = self.first_past(self.run.call_end(enter, callee.key), caller.key,
                               lambda line: not lines[0] <= line <= lines[1], restart=lines[0])
        return ("call", callee.key), past, caller.line, caller.function, "call_end", self.phase_before(past, life)

    def expression_scope(self, life):
        made = life.constructed
        key, lines = made.frame, made.full_expression or (made.line, made.line)
        frame = next(s for s in self.run.chain(made.pos) if s.key == key)
        past = self.first_past(made.pos, key, lambda line: not lines[0] <= line <= lines[1])
        return (("expression", key, made.pos), past, frame.line, frame.function, "full_expression_end",
                self.phase_before(past, life))

    def first_past(self, pos, key, outside, restart=None):
        """The first record after pos where the frame has returned or its line is outside (or, restart:
        the frame stops at that line again, its statement begun anew, as a loop on one line does)."""
        for later in range(pos + 1, len(self.run.records)):
            frame = next((s for s in self.run.chain(later) if s.key == key), None)
            if frame is None or outside(frame.line):
                return later
            if restart is not None and frame is self.run.chain(later)[0] and frame.line == restart \
                    and self.run.records[later]["t"] == "line":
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
                static = self.through_base(life, site)
                if static is not None:
                    self.deleted_through_base(life, pos, site, static)
                    return
                frame = self.run.chain(pos)[0]
                self.end(life, (pos, 0.5), pos + 1, site.line, frame.function, "delete", self.run.phase[pos])
                self.end_parts(life, (pos, 0.5))
                return

    def end(self, life, cursor, past, line, caller, occasion, phase, parent=None):
        """A trivial end: no code runs."""
        self.seq += 1
        at = min(past, len(self.run.records))
        raw = RawEvent(kind="destructor", sub="dtor", function=signature(life.cls, "dtor"), cls=life.cls,
                       implicit=True, trivial=True, line=line, caller=caller, phase=phase, pos=at,
                       order=cursor + (reverse(life.constructed.order) if life.constructed else (), self.seq),
                       address=life.address, end_pos=at)
        event = Event.of(raw, self.run, life=life, occasion=occasion, parent=parent, lines_at=self.lines_at(cursor))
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


def end_at_returns(events, run, model):
    """A local whose destructor runs as a return statement leaves its function early ends at that
    return's line (Factorial(1)'s local at its `return 1;`), not at the closing brace the compiler
    puts the call at: occasion "return_end"."""
    for e in events:
        life = e.life
        if e.kind != "destructor" or not e.key or life.role.get("kind") != "local" \
                or (e.unwinding is not None and e.unwinding.exception is not None) or e.occasion:
            continue
        chain = run.chain(e.pos)
        if len(chain) < 2:
            continue
        line = e.line if e.line in model.early_returns else line_before(run, e.pos, chain[1].key, e.line)
        if line in model.early_returns:
            e.line, e.occasion = line, "return_end"


def line_before(run, pos, key, line):
    """The last line other than `line` that a frame was at before pos, or None."""
    for earlier in range(pos - 1, -1, -1):
        frame = next((s for s in run.chain(earlier) if s.key == key), None)
        if frame is None:
            return None
        if frame.line != line:
            return frame.line
    return None
