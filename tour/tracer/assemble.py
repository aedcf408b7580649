"""The assembly: a run's records → the trace's body (trace_format.py says
what each part means). The stages run in order, each handing the next its
records: events (the run's events), objects (their objects, names and ends),
then here each event's occasion, effect and parent, the functions, the calls,
lines and writes (lines.py), and the memory (world.py).

    assemble(run, model, codec, traced, given)   -> the trace's body
    lives_and_events(run, model)    -> Assembled: the events, each with its object
    Functions(records, model)   the functions, by signature, each with its id
    occasion(e, life, parent, model), effect(e, life, model), parents(run, events)
"""

from typing import Dict, List, NamedTuple

from cxx_names import FunctionName
from tracer.events import collect, signature
from tracer.lines import Calls, input_read, lines_and_writes, undefined_behaviour
from tracer.objects import (AliveAt, Ends, Event, Life, Names, alive_at, as_events, begin_aggregate_temporaries,
                            call_names, end_at_returns, link_owners, mark_failed_constructions, mark_unwinding,
                            name_array_elements, name_events, name_lives, split_lives)
from tracer.records import Run
from tracer.world import World

CONSTRUCTIONS = ("constructor", "copy_constructor")


class Functions:
    """The functions the trace names, by readable signature."""

    def __init__(self, records, model):
        self.model, self.index, self.table, self.by_name = model, {}, [], {}
        for r in records:
            if r["t"] == "functions":
                for function, line in r["functions"]:
                    self.add(function, line)

    def add(self, function, line=None):
        """The id of a function by gdb's print name or a readable signature (each name parsed once)."""
        if function in self.by_name:
            return self.by_name[function]
        self.by_name[function] = found = self.added(function, line)
        return found

    def added(self, function, line):
        """The id of a function not asked for by this name before."""
        name = FunctionName.parse(function)
        signature = name.readable()
        if signature not in self.index:
            special = name.special_member()
            implicit = special is not None and self.model.is_generated(name.scope, SUB.get(special, "other"))
            self.index[signature] = len(self.table)
            self.table.append({"signature": signature, "short": name.short, "class": name.class_name or None,
                               "special": special if name.class_name and self.is_class(name) else None,
                               "implicit": implicit, "line": None if implicit or not line else line})
        return self.index[signature]

    def find_short(self, name):
        """The id of a function named as memcheck's stacks name it (main, Jugyoin::Jugyoin())."""
        parsed = FunctionName.parse(name)
        if parsed.readable() in self.index:
            return self.index[parsed.readable()]
        return next((i for i, f in enumerate(self.table) if f["short"] == parsed.short), None)

    def is_class(self, name):
        return self.model.info(name.scope) is not None

    def id(self, function):
        return None if function is None else self.add(function)


SUB = {"default_constructor": "default", "constructor": "other", "copy_constructor": "copy",
       "move_constructor": "move", "destructor": "dtor", "copy_assignment": "copy_assign",
       "move_assignment": "move_assign"}


def effect(e, life, model):
    """What an event where no code runs means."""
    if not e.trivial:
        return None
    if e.kind == "destructor":
        return "no_code"
    if e.sub == "aggregate":
        site = e.site
        if site is None:
            return "aggregate"
        return "value_initialised" if site.value_initialised else "aggregate_partial" if site.partly else "aggregate"
    if e.sub == "default":
        if e.phase == "before_main":
            return "zero_filled"
        return "indeterminate" if model.has_data(e.cls) else "no_code"
    return "member_copy"


def occasion(e, life, parent, model):
    """Why an event happened."""
    kind = life.role.get("kind")
    if e.kind == "assignment":
        return "assignment"
    if kind == "exception" and e.kind != "destructor":
        return "throw"
    if e.library and kind in ("element", "heap", "pointee") and e.part_of is None \
            and not (parent is not None and life.owner is not None):
        return "library"
    if e.kind == "destructor":
        if e.handler_end:
            return "handler_end"
        ending = end_occasion(e, life, parent, model)
        unwound = ending in ("scope_end", "call_end", "full_expression_end") \
            or (ending == "owner" and parent is not None and parent.kind in CONSTRUCTIONS)
        if e.unwinding is not None and unwound:
            return "unwinding" if e.unwinding.leaves else "unwinding_block"
        return ending
    if e.part_of is not None or (parent is not None and parent.kind in CONSTRUCTIONS and life.owner is not None):
        return "owner"
    if kind in ("member", "base"):
        return "owner"   # a part of an object the trace does not follow, such as a lambda's closure
    if e.elided:
        return "copy_elision"
    if kind in ("temporary", "extended"):
        return "return" if e.temporary else "temporary"
    return {"parameter": "argument", "heap": "new"}.get(kind, "definition")


def end_occasion(e, life, parent, model):
    """Why an object ended, but for an exception passing."""
    kind = life.role.get("kind")
    if e.occasion:
        return e.occasion
    if parent is not None and parent.kind == "destructor" and life.owner is not None:
        return "owner"
    if e.line in model.delete_lines and (kind in ("heap", "pointee") or deleted_through_base(life.owner)):
        return "delete"
    if e.phase == "after_main":
        return "exit"
    if kind in ("member", "base"):
        return "owner"   # a part of an object the trace does not follow (a lambda's closure) ends with it
    return {"parameter": "call_end", "temporary": "full_expression_end"}.get(kind, "scope_end")


def deleted_through_base(whole):
    """Whether a whole was deleted through a pointer to its base without a virtual destructor: the
    delete then destroys its base part, and nothing else of it."""
    return whole is not None and (whole.no_end or {}).get("why") == "deleted_through_base"


def parents(run, events):
    """The event during which each event ran: the innermost special member
    whose call holds it, or its whole's construction or end."""
    current, found = {}, {}
    for e in events:
        if e.part_of is not None or e.parent is not None:
            found[id(e)] = e.part_of or e.parent
        elif e.occasion is None:
            chain = run.chain(e.pos)[1 if e.key else 0:]
            if e.site is not None and e.site_frame:
                keys = [s.key for s in chain]
                chain = chain[keys.index(e.site_frame):] if e.site_frame in keys else chain
            found[id(e)] = next((current[s.key] for s in chain if s.key in current
                                 and current[s.key].end_pos >= e.pos), None)
        if e.key:
            current[e.key] = e
    return found


# ------------------------------------------------------------- the assembly

class Assembled(NamedTuple):
    """A run's events and objects, each event with its object and what the object stages found of it;
    the run's index as they leave it (with the lines they moved)."""
    run: Run
    events: List[Event]        # sorted by when they began
    lives: List[Life]
    names: Names
    sources: Dict[int, Life]   # by id(event): the object a copy or assignment copies from, where known


def lives_and_events(run, model) -> Assembled:
    """The events of the run and the objects they make, named, with every end placed."""
    raw, deletes, run = collect(run, model)
    events = as_events(raw, run)
    lives = split_lives(events, run)
    mark_failed_constructions(lives, run)
    events += begin_aggregate_temporaries(lives, run, model)
    names = Names(run)
    run = name_lives(lives, names, run, model)
    name_array_elements(lives, run, model)
    link_owners(lives)
    events += Ends(run, model, lives, deletes).place()
    mark_unwinding(events, lives, run)
    end_at_returns(events, run, model)
    events.sort(key=lambda e: e.order)
    name_events(events, names, run, model)
    return Assembled(run, events, lives, names, source_lives(events, lives))


def assemble(run, model, codec, traced, given=None):
    """The trace's functions, objects, events, calls, lines and writes, throws, exit, input and undefined
    behaviour; and its memory, where the run recorded it."""
    run, events, lives, names, sources = lives_and_events(run, model)
    ids = {id(l): i for i, l in enumerate(lives)}
    index = {id(e): i for i, e in enumerate(events)}
    functions = Functions(run.records, model)
    found = parents(run, events)
    out = events_out(run, events, functions, ids, index, found, model, sources)
    calls = Calls(run, functions, call_objects(events, out, lives, ids))
    for call, name in zip(calls.table, call_names(calls.table, lives, names, run, model)):
        call["name"] = name
    for i, call in enumerate(calls.table):
        if call["event"] is not None:
            out[call["event"]]["call"] = i
    lines, writes = lines_and_writes(run, calls, traced, codec)
    memory = None
    if any(r.get("memory") is not None for r in run.records):
        memory = World(run, lives, ids, events, calls, functions, codec, found,
                       lambda f: model.returned_local(functions.table[f]["line"])).build()
        place_in_model(memory, out, lines, calls.table)
    body = {"functions": functions.table, "objects": objects_out(lives, functions, ids, index), "events": out,
            "calls": calls.table, "lines": lines, "writes": writes,
            "throws": throws_out(run, calls, functions, lives, ids), "exit": exit_out(run, functions),
            "input": input_read(run, calls, given, codec), "undefined": undefined_behaviour(run, calls)}
    if memory is not None:
        body.update(storage=memory.storage, values=memory.values, snapshots=memory.snapshots,
                    moments=memory.moments, steps=memory.steps, blocks=memory.blocks)
    return body


def events_out(run, events, functions, ids, index, found, model, sources):
    """The events in the trace's form, each with the output lines done by its end and the calls begun
    before it (found: each event's parent; sources: what each copies from)."""
    thrown = {pos: i for i, pos in enumerate(run.throws)}
    out = [event_out(e, functions, ids, index, found.get(id(e)), model, thrown, sources.get(id(e))) for e in events]
    for e, o in zip(events, out):
        o["end_line"] = run.lines_after[e.end_pos] if e.key else o["at_line"]
        o["at_call"] = calls_begun(run, e)
    return out


def call_objects(events, out, lives, ids):
    """The object a call works on, by its entry record and frame, and its event: a special member's
    is its event's object; another's, the object its frame designates (its this, or a parameter's)."""
    find = object_finder(lives, ids)
    by_key = {(e.pos, e.key): i for i, e in enumerate(events) if e.key}

    def object_of(pos, frame):
        event = by_key.get((pos, frame.key))
        if event is not None:
            return out[event]["object"], event
        designated = frame.object
        return (find(designated.address, designated.cls, pos) if designated else None), None
    return object_of


def objects_out(lives, functions, ids, index):
    """The objects in the trace's form."""
    return [{"name": l.name, "class": l.cls, "role": role_out(l, functions, ids), "unnamed": l.unnamed,
             "constructed": index.get(id(l.constructed)), "destroyed": index.get(id(l.destroyed)),
             "no_end": dict(l.no_end, event=index.get(id(l.gone)), destructor=functions.id(signature(l.cls, "dtor")))
             if l.no_end else None}
            for l in lives]


def object_finder(lives, ids):
    """The id of the object of a class at an address at a record, or None."""
    at = AliveAt(lives)

    def find(address, cls, pos):
        alive = at.alive(address, pos)
        alive.sort(key=lambda l: l.cls != cls)
        return ids[id(alive[0])] if alive else None
    return find


def role_out(life, functions, ids):
    out = dict(life.role)
    out["function"] = functions.id(out.get("function"))
    out["owner"] = ids[id(life.owner)] if life.owner is not None else None
    return out


UNWINDING = ("unwinding", "unwinding_block")


def undefined_out(found, functions, ids):
    """A delete through a base whose destructor is not virtual: the object, the pointer's class, and
    the destructors that did not run (the object's own and its parts'), each once."""
    if found is None:
        return None
    skipped = []
    for life in found.skipped:
        function = functions.id(signature(life.cls, "dtor"))
        if function not in skipped:
            skipped.append(function)
    return {"what": "delete_without_virtual_destructor", "object": ids[id(found.object)],
            "static_class": found.static, "skipped": skipped}


def throws_out(run, calls, functions, lives, ids):
    """Every exception thrown: its type, its object (of a program class), where it was thrown (for
    `throw;`, the throw it throws again), the handler that caught it, and the calls it leaves on its
    way there, innermost first."""
    out = []
    for pos in run.throws:
        record, chain = run.records[pos], run.chain(pos)
        exception = next((l for l in alive_at(lives, pos) if l.address == record["object"]), None)
        catch = run.caught.get(pos)
        handler = run.chain(catch)[0] if catch is not None and run.chain(catch) else None
        kept = set(run.keys(catch)) if catch is not None else set()
        calls_then = calls.calls_at[pos]
        again = next((i for i in range(len(out) - 1, -1, -1) if run.records[run.throws[i]]["object"] == record["object"]),
                     None) if record.get("rethrow") else None
        out.append({"type": record.get("type") or (exception.cls if exception else None), "rethrow_of": again,
                    "object": ids[id(exception)] if exception is not None else None,
                    "line": chain[0].line if chain else None,
                    "function": functions.id(chain[0].function) if chain else None,
                    "call": calls_then.get(chain[0].key) if chain else None,
                    "caught": {"function": functions.id(handler.function), "line": handler.line,
                               "call": calls.calls_at[catch].get(handler.key)} if handler else None,
                    "leaves": [calls_then[s.key] for s in chain if s.key not in kept and s.key in calls_then]})
    return out


def exit_out(run, functions):
    """Where the program called std::exit or quick_exit, or None (it returned from main)."""
    if run.exit_call is None:
        return None
    frame = run.chain(run.exit_call)[0]
    return {"how": run.exit_how, "line": frame.line, "function": functions.id(frame.function)}


def event_out(e, functions, ids, index, parent, model, thrown, source):
    """An event in the trace's form (thrown: the throws' indexes by their records; source: the object
    it copies from)."""
    life, unwinding = e.life, e.unwinding
    why = occasion(e, life, parent, model)
    unwound = unwinding if why in UNWINDING else None
    return {"kind": e.kind, "move": e.sub in ("move", "move_assign"),
            "function": functions.id(e.function), "object": ids[id(life)], "name": e.name,
            "local": e.elided_local,
            "source": ids[id(source)] if source is not None else None,
            "implicit": e.implicit, "trivial": e.trivial, "effect": effect(e, life, model),
            "occasion": why,
            "library": functions.id(e.library_function) if why == "library" else None,
            "exception": ids[id(unwound.exception)] if unwound is not None and unwound.exception is not None
            else None,
            "thrown": thrown.get(unwound.thrown) if unwound is not None else None,
            "threw": thrown[life.threw] if life.threw is not None and e is life.constructed else None,
            "undefined": undefined_out(e.undefined, functions, ids),
            "parent": index[id(parent)] if parent is not None else None, "call": None,
            "caller": functions.id(e.caller), "line": e.line or life.decl_line, "phase": e.phase,
            "at_line": e.lines_at, "end_line": None, "expression": new_expression(e, why, model)}


def new_expression(e, why, model):
    """The source text of the new-expression that builds an object (`new MyClass(123)`), where its line
    holds just one: what names the object until a pointer holds its address."""
    texts = model.new_texts.get(e.line, []) if why == "new" and e.kind != "destructor" else []
    return texts[0] if len(texts) == 1 else None


def calls_begun(run, e):
    """Calls begun before an event began; its own call's index where it has one."""
    pos = e.order[0]
    if pos >= len(run.records):
        return run.total_enters
    inside = run.records[pos]["t"] == "enter" and e.order[1] > 0
    return run.enters_before[pos] + (1 if inside else 0)


def source_lives(events, lives):
    """The object each copy or assignment copies from, where it is known, by id(event)."""
    at = AliveAt(lives)
    sources = {}
    for e in events:
        life, found = e.life, None
        if e.source is not None:
            found = next((l for l in at.alive(e.source, e.pos) if l.cls == e.cls
                          and (l is not life or e.kind == "assignment")), None)   # c = c assigns c from itself
        elif e.source_name:
            found = next((l for l in reversed(lives) if l.name == e.source_name and l.first <= e.pos), None)
        sources[id(e)] = found
    return sources


def place_in_model(model, events, lines, calls):
    """Each event, output line and call: its moment (just after it; a call's at its entry) and its step."""
    for rows, moments, steps in ((events, model.event_moments, model.event_steps),
                                 (lines, model.line_moments, model.line_steps),
                                 (calls, model.call_moments, model.call_steps)):
        for row, moment, step in zip(rows, moments, steps):
            row["moment"], row["step"] = moment, step

