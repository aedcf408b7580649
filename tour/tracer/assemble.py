"""Events and lives → the trace's functions, objects and events, each event
with its occasion, effect and parent (trace_format.py says what they mean).

    Functions(records, model)   the functions, by signature, each with its id
    occasion(e, life, parent, model), effect(e, life, model), parents(run, events)
"""

from cxx_names import FunctionName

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
        site = e.site or {}
        return "value_initialised" if site.get("value_initialised") else "aggregate_partial" if site.get("partly") \
            else "aggregate"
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
    if e.extra.get("library") and kind in ("element", "heap", "pointee") and e.part_of is None \
            and not (parent is not None and life.owner is not None):
        return "library"
    if e.kind == "destructor":
        if e.extra.get("handler_end"):
            return "handler_end"
        ending = end_occasion(e, life, parent, model)
        unwound = ending in ("scope_end", "call_end", "full_expression_end") \
            or (ending == "owner" and parent is not None and parent.kind in CONSTRUCTIONS)
        if e.extra.get("thrown") is not None and unwound:
            return "unwinding" if e.extra.get("leaves") else "unwinding_block"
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
    if e.extra.get("occasion"):
        return e.extra["occasion"]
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
        if e.part_of is not None or e.extra.get("parent") is not None:
            found[id(e)] = e.part_of or e.extra["parent"]
        elif e.extra.get("occasion") is None:
            chain = run.chain(e.pos)[1 if e.key else 0:]
            if e.site is not None and e.extra.get("site_frame"):
                keys = [s.key for s in chain]
                chain = chain[keys.index(e.extra["site_frame"]):] if e.extra["site_frame"] in keys else chain
            found[id(e)] = next((current[s.key] for s in chain if s.key in current
                                 and current[s.key].end_pos >= e.pos), None)
        if e.key:
            current[e.key] = e
    return found
