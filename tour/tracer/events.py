"""gdb's records → the run's events: every construction, copy, assignment
and destruction of an object of the program's classes that ran as a call (gdb
stopped in the special member) or without one (a site of the AST that gdb
stopped at), in the order they ran, each with the address of its object.

    collect(run, model)     -> [RawEvent] sorted by when they began, the deletes, and
                               the run's index with the lines this stage moves

A RawEvent's fields say what the run shows of it, and nothing after this
stage changes them: objects.py hands on each as an Event of its own with what
it finds (its object, names, how it ends).
"""

from dataclasses import dataclass
from typing import Optional, Tuple

from cxx_names import FunctionName, constructor_name, template_base
from tracer.clang_ast import AstSite

# cxx_names' special members as (event kind, the AST sites' short name).
SPECIAL = {"default_constructor": ("constructor", "default"), "constructor": ("constructor", "other"),
           "copy_constructor": ("copy_constructor", "copy"), "move_constructor": ("copy_constructor", "move"),
           "destructor": ("destructor", "dtor"), "copy_assignment": ("assignment", "copy_assign"),
           "move_assignment": ("assignment", "move_assign")}
SIGNATURE = {"default": "{c}::{b}()", "aggregate": "{c}::{b}()", "copy": "{c}::{b}(const {c}&)",
             "move": "{c}::{b}({c}&&)", "copy_assign": "{c}::operator=(const {c}&)",
             "move_assign": "{c}::operator=({c}&&)", "dtor": "{c}::~{b}()"}


@dataclass
class RawEvent:
    """One event as the run shows it, before objects are known."""
    kind: str
    sub: str                    # default, other, copy, move, copy_assign, move_assign, dtor, aggregate
    function: Optional[str]     # readable signature; None for an aggregate initialisation
    cls: str
    implicit: bool
    trivial: bool
    line: Optional[int]
    caller: Optional[str]       # readable signature of the function holding the line
    phase: str
    pos: int                    # the record where it began
    order: Tuple                # sort key: when it began
    address: Optional[int]
    source: Optional[int] = None           # the address copied from
    source_name: Optional[str] = None      # a temporary copied from, by the call that made it
    key: Optional[str] = None              # its call's frame key, where code ran
    site: Optional[AstSite] = None         # the AST site, where no call ran
    part_of: Optional["RawEvent"] = None   # the construction of the whole this part is built in
    temporary: Optional[str] = None        # the call whose returned value it is
    elided: bool = False                   # the returned value is the variable the call initialises
    end_pos: int = 0
    library: bool = False                  # the library made it (a container's element), not the program
    library_function: Optional[str] = None   # the library's function it was made in, as gdb names it
    site_frame: Optional[str] = None       # an AST site's: the frame key of the function it runs in
    after: bool = False                    # it runs after the calls of its line (an assignment of a call's value)
    elided_local: Optional[str] = None     # the returning function's local that is its object (copy elision)
    frame: Optional[str] = None            # a temporary's: the frame key of the call its full-expression is in
    full_expression: Optional[Tuple[int, int]] = None   # and that full-expression's lines
    expression: Optional[str] = None       # a temporary no function returns (Token{1}): its source text


def special_of(function, model):
    """(kind, sub, class) of a special member of a program class, else None."""
    name = FunctionName.parse(function)
    special = name.special_member()
    if special is None or model.info(name.scope) is None:
        return None
    kind, sub = SPECIAL[special]
    return kind, sub, name.scope


def signature(cls, sub):
    """The signature of a special member the compiler generates."""
    return SIGNATURE[sub].format(c=cls, b=constructor_name(cls))


def readable(function):
    return FunctionName.parse(function).readable() if function else None


def compiled_specials(records, model):
    """(class, sub) of every special member the binary has as a function."""
    found = set()
    for r in records:
        if r["t"] == "functions":
            for function, _line in r["functions"]:
                special = special_of(function, model)
                if special is not None:
                    found.add((special[2], special[1]))
    return found


def call_event(run, pos, model):
    """The event of a special member gdb stopped in, or None."""
    chain = run.chain(pos)
    special = special_of(chain[0].function, model)
    if special is None:
        return None
    kind, sub, cls = special
    caller = chain[1] if len(chain) > 1 else None
    this = chain[0].object
    if kind == "destructor" and this is not None and ending_already(chain, this, cls, model):
        return None
    event = RawEvent(kind=kind, sub=sub, function=readable(chain[0].function), cls=cls,
                     implicit=model.is_generated(cls, sub), trivial=False,
                     line=caller.line if caller else None, caller=readable(caller.function) if caller else None,
                     phase=run.phase[pos], pos=pos, order=(pos, 0), address=this.address if this else None,
                     key=chain[0].key)
    if kind == "copy_constructor" and event.line in model.lambda_ends and caller is not None \
            and caller.line == event.line:
        event.line = model.lambda_ends[event.line]   # a capture, copied where the lambda is written
        at_lambda(run, pos, event.key, event.line)
    owner = special_of(caller.function, model) if caller else None
    if kind in ("constructor", "copy_constructor") and owner and owner[0] in ("constructor", "copy_constructor"):
        event.line = caller.decl_line   # a base or member is built before the body: at the constructor's head
        if event.line is not None and event.line != caller.line:
            at_lambda(run, pos, event.key, event.line)   # and its call is made from there, as the event says
    event.library = bool(run.records[pos].get("library"))
    event.library_function = run.records[pos].get("library_entry")
    if sub in ("copy", "move", "copy_assign", "move_assign"):
        arguments = list(run.records[pos].get("arguments", {}).values())
        event.source = arguments[0] if arguments else None
    return event


def at_lambda(run, pos, key, line):
    """The caller's frame at the lambda's line while a capture's copy (the call of frame key at pos) runs:
    the compiler's line table puts that copy after the lambda (at its last line, or its function's). So
    too a constructor's frame at its head while it builds a base or member, which its line table puts at
    its body's brace. run is this stage's own index (collect's)."""
    run.move_line(pos, key, line)


def ending_already(chain, this, cls, model):
    """Whether an outer frame is already the destructor of the same object:
    a deleting destructor runs the complete one, a thunk the deleting one,
    and the language sees one destruction."""
    for outer in chain[1:]:
        special = special_of(outer.function, model)
        if special is not None and special[0] == "destructor" and special[2] == cls \
                and outer.object is not None and outer.object.address == this.address:
            return True
    return False


def site_event(run, pos, site, values, model, frame):
    """The event of a special member that compiles to no call, at an AST site."""
    sub = site.sub
    event = RawEvent(kind=site.kind, sub=sub, function=None if sub == "aggregate" else signature(site.cls, sub),
                     cls=site.cls, implicit=sub != "aggregate",
                     trivial=sub == "aggregate" or model.is_trivial(site.cls, sub),
                     line=site.line, caller=readable(frame.function) if frame else None,
                     phase=run.phase[pos], pos=pos, order=(pos, 1 + site.id / 1e6),
                     address=values.get("target"), source=values.get("source"), site=site)
    event.site_frame = frame.key if frame else None
    if site.at == "start":
        event.phase, event.caller = "before_main", None
    if values.get("source") is None and any(c.text == site.source_expr for c in model.value_calls):
        event.source_name = site.source_expr   # the temporary a call returned
    return event


def collect(run, model):
    """Every event of the run, sorted by when it began; the deletes of
    objects whose end runs no code, as (record position, address, site); and
    the run's index with the lines of the calls at_lambda moves, which the
    later stages read (the index given stays as it was)."""
    run = run.moving_lines()
    compiled = compiled_specials(run.records, model)
    param_sites = {}
    for site in model.sites:
        if site.param:
            param_sites.setdefault((site.callee, site.line), []).append(site)
    events, deletes, last_source = [], [], {}
    for pos, r in enumerate(run.records):
        if r["t"] == "enter":
            events += parameter_copies(run, pos, param_sites, last_source, model)
            event = call_event(run, pos, model)
            events += [event] if event is not None else []
            events += entry_sites(run, pos, model)
        elif r["t"] == "line":
            events += line_sites(run, pos, model, last_source, deletes)
        elif r["t"] == "construct":
            events += library_copy(run, pos, model)
    events = [e for e in events if e.address is not None
              and (e.site is None or (e.cls, e.sub) not in compiled)]
    link_parts(events)
    events.sort(key=lambda e: e.order)
    returned = {}
    for e in events:
        if e.kind in ("constructor", "copy_constructor"):
            returned_value(run, e, model, returned)
        e.end_pos = run.call_end(e.pos, e.key) if e.key else e.pos
    return events, deletes, run


def library_copy(run, pos, model):
    """A copy or move that the library makes in place (a container's element,
    as it is added or moved to new storage): an event only where it runs no
    function of the program, which gdb would have stopped in."""
    r = run.records[pos]
    sub = model.copy_sub(r["cls"], r["move"])
    if not model.is_trivial(r["cls"], sub):
        return []
    chain = run.chain(pos)
    frame = chain[0] if chain else None
    event = RawEvent(kind="copy_constructor", sub=sub, function=signature(r["cls"], sub), cls=r["cls"],
                     implicit=True, trivial=True, line=frame.line if frame else None,
                     caller=readable(frame.function) if frame else None, phase=run.phase[pos], pos=pos,
                     order=(pos, 0), address=r["target"], source=r["source"])
    event.library, event.library_function = True, r.get("library_entry")
    return [event]


def callee_name(function):
    """The name the AST gives a function: Show, operator>, Point (not Point<int>)."""
    name = FunctionName.parse(function).name
    return name if name.startswith("operator") else template_base(name)


def parameter_copies(run, pos, param_sites, last_source, model):
    """Copies into the by-value parameters of the function entered at pos that
    compile to no call: made by the caller just before the call."""
    chain, r = run.chain(pos), run.records[pos]
    if len(chain) < 2:
        return []
    made = []
    for site in this_call(run, pos, param_sites.get((callee_name(chain[0].function), chain[1].line), [])):
        if site.param not in r.get("arguments", {}):
            continue
        source = r.get("sources", {}).get(str(site.id))
        if source is None:
            source = last_source.get((site.id, chain[1].key))
        values = {"target": r["arguments"][site.param], "source": source}
        event = site_event(run, pos, site, values, model, chain[1])
        event.order = (pos, -1)
        made.append(event)
    return made


def this_call(run, pos, sites):
    """The sites of the call entered at pos, of those of its function's calls on its caller's line:
    where those calls nest one in the next (a + b + c), they are entered innermost first."""
    calls = sorted({s.call_range for s in sites if s.call_range}, key=lambda r: r[1] - r[0])
    if len(calls) < 2 or any(not (outer[0] <= inner[0] and inner[1] <= outer[1])
                             for inner, outer in zip(calls, calls[1:])):
        return sites
    chain = run.chain(pos)
    callee, caller = callee_name(chain[0].function), chain[1]
    begins = statement_begins(run, pos, caller)
    turn = sum(1 for p in range(begins, pos) if run.records[p]["t"] == "enter" and len(run.chain(p)) > 1
               and run.chain(p)[1].key == caller.key and callee_name(run.chain(p)[0].function) == callee)
    return [s for s in sites if s.call_range == calls[turn]] if turn < len(calls) else []


def entry_sites(run, pos, model):
    """Members that a constructor's initialiser list builds without a call."""
    frame = run.chain(pos)[0]
    made = []
    for site_id, values in run.records[pos].get("sites", {}).items():
        if values.get("target") is not None:
            made.append(site_event(run, pos, model.sites[int(site_id)], values, model, frame))
    return made


def line_sites(run, pos, model, last_source, deletes):
    """What runs without a call at a line gdb stopped at."""
    chain = run.chain(pos)
    frame = chain[0] if chain else None
    made = []
    for site_id, values in sorted(run.records[pos].get("sites", {}).items(), key=lambda kv: int(kv[0])):
        site = model.sites[int(site_id)]
        if site.kind == "delete":
            if values.get("pointer"):
                deletes.append((pos, values["pointer"], site))
            continue
        event = site_event(run, pos, site, values, model, frame)
        if site.param:
            last_source[(site.id, frame.key)] = values.get("source")
            continue   # made at the call, by parameter_copies
        if site.after_calls and frame is not None:
            defer(run, event, frame)
        if site.pointee:
            event.address = pointee_after(run, pos, site.pointee, site.cls)
        made.append(event)
    return made


def link_parts(events):
    """A base or member built without a call belongs to its whole's
    construction: the site's whole, or the whole's special member gdb saw."""
    by_site = {(e.pos, e.site.id): e for e in events if e.site is not None}
    for e in events:
        if e.site is None or e.site.part_of is None:
            continue
        whole = by_site.get((e.pos, e.site.part_of))
        if whole is None:
            whole = next((w for w in events if w.site is None and w.pos > e.pos and w.kind == e.kind
                          and w.cls == e.site.whole_class), None)
            if whole is not None:
                e.pos, e.order = whole.pos, (whole.pos, 0.5)   # inside the whole's call
        if whole is not None:
            e.part_of = whole
            e.caller = whole.function or signature(whole.cls, whole.sub)
            e.line = whole.line


def defer(run, event, frame):
    """An assignment from a call's value runs after the calls of its line."""
    last = event.pos
    for later in range(event.pos + 1, len(run.records)):
        chain = run.chain(later)
        outer = [s for s in chain if s.key == frame.key]
        if not outer or outer[0].line != frame.line or chain[0].key == frame.key:
            break
        last = later
    if last != event.pos:
        event.order = (last, float("inf"))
        event.pos = last
        event.after = True


def pointee_after(run, pos, label, cls):
    """Address of the object made by new at a line, once the pointer holds it."""
    for r in run.records[pos + 1:]:
        for name in r.get("names", []):
            if name.name == label and name.cls == cls:
                return name.address
    return None


def returned_value(run, event, model, returned):
    """A constructor run for the value a function returns: with copy elision
    that value is the variable the call initialises, the very object whose
    address the constructor builds; otherwise a temporary, named after the
    call that makes it. Built elsewhere (a value returned in registers), it is
    the object of the call whose turn it is, where the line's calls of that
    function nest (a + b, then a + b + c; `returned` counts the turns). A local
    the function returns by name, built in the variable its call initialises,
    is that variable too (the local's name kept in elided_local)."""
    chain = run.chain(event.pos)
    depth = 1 if event.key else 0     # the returning function's frame
    if len(chain) < depth + 2:
        return
    callee, caller = callee_name(chain[depth].function), chain[depth + 1]
    calls = [c for c in model.value_calls if c.line == caller.line and c.callee == callee]
    into = [c for c in calls if c.var and event.address in variable_addresses(run, event, c.var, caller)]
    if into:
        event.elided = True
        if event.line not in model.return_lines:
            event.elided_local = returned_local(run, event, chain[depth])
        return
    if event.line not in model.return_lines:
        return
    call = turn(run, event, caller, calls, returned)
    if call is not None and call.var:
        found = variable_addresses(run, event, call.var, caller)
        if len(found) == 1:   # the language makes it that variable
            event.address, event.elided = found.pop(), True
    elif call is not None:
        event.temporary = call.text
        event.full_expression, event.frame = call.full_expression, caller.key


def turn(run, event, caller, calls, returned):
    """The call whose value a construction at a return builds, where its address tells none: the only
    one, or, of calls nested one in the next, the innermost not yet returned in this run of the
    statement (they return innermost first); None where the order is not known."""
    nested = sorted(calls, key=lambda c: c.range[1] - c.range[0])
    if any(not (outer.range[0] <= inner.range[0] and inner.range[1] <= outer.range[1])
           for inner, outer in zip(nested, nested[1:])):
        return None
    start, key = statement_begins(run, event.pos, caller), (caller.key, calls[0].callee if calls else None)
    done = [pos for pos in returned.get(key, []) if pos >= start]
    returned[key] = done + [event.pos]
    return nested[len(done)] if len(done) < len(nested) else None


def statement_begins(run, pos, frame):
    """The first record of the run of a frame's line that holds pos."""
    begins = pos
    for earlier in range(pos - 1, -1, -1):
        now = next((s for s in run.chain(earlier) if s.key == frame.key), None)
        if now is None or now.line != frame.line:
            break
        begins = earlier
    return begins


def variable_addresses(run, event, var, frame):
    """The addresses a caller's variable of the event's class has at the event."""
    return {n.address for n in run.records[event.pos].get("names", [])
            if n.name == var and n.cls == event.cls and n.role["function"] == frame.function}


def returned_local(run, event, frame):
    """The name of the returning function's local at the event's object, or None: its return names it."""
    return next((n.name for n in run.records[event.pos].get("names", []) if n.address == event.address
                 and n.role["kind"] == "local" and n.role["function"] == frame.function), None)
