"""The one model of memory: what exists at every moment of the run and what
it holds, by identity. The only place that decides what is alive; the pages
draw what it says and parse no names.

    World(run, lives, life_ids, events, calls, functions, codec).build() -> Model

- `storage`: every cell a name (or a frame's `this`) reaches, once: {id,
  parent (the cell it is part of), label (tanaka, phone, [2], this; for an
  object only `this` reaches, its object's name), type, kind, class, base,
  area (global, static of a function, a call's frame, a heap block),
  objects (the objects that occupy it over the run, one after another)}. A cell
  is told by where it lies (its area and address) and its type, never by a
  name: the copy the copy constructor builds through `this` is the `j` that
  Show then names.
- `snapshots`: the visible cells and their values, each distinct snapshot
  once; `values`: each distinct value once. A pointer's or reference's
  `target` is {"storage": id}, {"block": id} or null.
- `moments`: a snapshot and the objects alive then; one at every stop of the
  run, and one just after every event, so that events at one stop each have
  their own (objects ending at one closing brace leave one by one).
- `steps`: one per executed statement: its line and call, the moment once it
  has run, the output lines complete then, and the events and calls it holds.

An object is alive from the start of its construction to the end of its
destruction, by the events' order; a cell that holds an object is shown just
while that object is alive, a cell of any other type while its whole is (a
local from the line after its definition). A pointer to an object that has
ended is dangling from that moment, whatever its storage.
"""

import bisect
import json
from collections import deque
from dataclasses import dataclass, field
from typing import Dict, List, Optional, Tuple

from tracer.naming import member_name, pointee_name

INFINITY = float("inf")


@dataclass
class Model:
    """The model as the trace holds it."""
    storage: List[dict]
    values: List[dict]
    snapshots: List[dict]
    moments: List[dict]
    steps: List[dict]
    blocks: List[dict]
    event_moments: List[int]
    event_steps: List[int]
    line_moments: List[Optional[int]]
    line_steps: List[Optional[int]]
    call_moments: List[Optional[int]]
    call_steps: List[Optional[int]]


@dataclass
class Cell:
    """One piece of storage over the whole run."""
    id: int
    parent: Optional[int]
    label: Optional[str]
    type: str
    tid: str
    kind: str
    at: Optional[int]
    area: dict
    cls: Optional[str] = None
    base: bool = False
    builds: Optional[object] = None   # the object a constructor builds here, away from where it will live
    children: Dict[Tuple, int] = field(default_factory=dict)

    def out(self):
        return {"id": self.id, "parent": self.parent, "label": self.label, "type": self.type, "kind": self.kind,
                "class": self.cls, "base": self.base, "area": self.area}


class Blocks:
    """The heap blocks seen through pointers, each with an id of its own; a
    block allocated again at a released block's address is a new block."""

    def __init__(self, functions):
        self.functions, self.table, self.current = functions, [], {}
        self.texts = {}    # block id -> its last text while allocated

    def place(self, frames):
        """{line, function} of the innermost frame of a memcheck stack."""
        function, line = frames[0]
        return {"line": line, "function": self.functions.find_short(function)}

    def id_of(self, block, at_line):
        """The id of a block as memcheck describes it, noting its release."""
        start = block.start
        known = self.current.get(start)
        if known is None or (self.table[known]["released"] is not None and not block.released):
            alloc = block.stacks[-1] if block.stacks else None
            self.table.append({"id": len(self.table), "size": block.size,
                               "allocated": self.place(alloc) if alloc else None, "released": None})
            self.current[start] = known = len(self.table) - 1
        entry = self.table[known]
        if block.released and entry["released"] is None:
            freed = block.stacks[0] if len(block.stacks) > 1 else None
            entry["released"] = dict(self.place(freed) if freed else {"line": None, "function": None},
                                     at_line=at_line)
        return known

    def holding(self, address):
        """The id of the allocated block an address lies in, where one was seen."""
        for start, known in self.current.items():
            if start <= address < start + max(self.table[known]["size"], 1) and self.table[known]["released"] is None:
                return known
        return None

    def states(self):
        return [[b["id"], self.texts.get(b["id"]), b["released"] is not None] for b in self.table]


@dataclass
class Stop:
    """One stop's memory as cells: values by cell, the roots, and the pointers to resolve."""
    pos: int
    values: Dict[int, dict] = field(default_factory=dict)
    roots: Dict[int, dict] = field(default_factory=dict)     # cell -> node, of each variable
    pointers: List[Tuple[int, dict]] = field(default_factory=list)   # (cell, node)
    cells: Dict[Tuple[int, str], int] = field(default_factory=dict)   # (address, tid) -> cell, at this stop
    blocks: list = field(default_factory=list)
    raw: Dict[int, tuple] = field(default_factory=dict)   # cell -> what its bytes held, a pointer's address


# How far back mark_changing looks for an event still running at a stretch's first stop.
RUNNING_BACK = 64


class World:
    """Builds the model from the run's stops, its objects and its events."""

    def __init__(self, run, lives, life_ids, events, calls, functions, codec, parents=None, returned_local=None):
        self.run, self.lives, self.life_ids, self.events = run, lives, life_ids, events
        self.returned_local = returned_local or (lambda function: None)   # the local a function returns by reference
        self.parents = parents or {}   # id(event) -> the event during which it ran
        self.calls, self.functions, self.codec = calls, functions, codec
        self.blocks = Blocks(functions)
        self.cells: List[Cell] = []
        self.by_place: Dict[Tuple, List[int]] = {}     # (area key, address, tid) -> cells
        self.by_address: Dict[Tuple[int, str], List[int]] = {}   # (address, tid) -> cells
        self.event_index = {id(e): i for i, e in enumerate(events)}
        self.orders = [e.order for e in events]
        self.lives_at: Dict[Tuple[int, str], list] = {}
        for life in lives:
            self.lives_at.setdefault((life.address, life.cls), []).append(life)
        self.values, self.value_ids = [], {}
        self.snapshots, self.snapshot_ids = [], {}
        self.moments, self.moment_ids = [], {}
        self.now = None            # the record whose stop is being read, for a destructor running there
        self.active = set()        # the calls on the stack at the moment being made
        self.occupant_ids: Dict[int, frozenset] = {}
        self.lives_by_id = {id(life): life for life in lives}
        self.event_moments: List[Optional[int]] = []
        self.invalid: Dict[int, Tuple[int, dict]] = {}   # cell -> (address, value): a pointer into storage that has ended

    # ----------------------------------------------------------- storage

    def area_of(self, node, stop_pos):
        """(key, area) of a variable's node at a stop, or None where no call holds its frame."""
        scope = node.scope
        if scope == "global":
            return ("g",), {"kind": "global"}
        if scope == "static":
            function = self.functions.add(node.frame)
            return ("s", function), {"kind": "static", "function": function}
        if scope == "heap" or (node.this_of and node.block):   # an object new made
            block = node.block
            known = self.blocks.id_of(block, self.run.lines_at[stop_pos]) if block else \
                self.blocks.holding(node.object_address or node.at)
            return (("b", known), {"kind": "heap", "block": known}) if known is not None else None
        key = self.frame_holding(node, stop_pos)
        call = self.calls.calls_at[stop_pos].get(key)
        return (("c", call), {"kind": "frame", "call": call}) if call is not None else None

    def frame_holding(self, node, pos):
        """The key of the frame whose storage holds a node: where its address lies, for a by-value
        parameter the caller made, or an object `this` designates; else the frame that names it."""
        at, found = node.at, node.frame
        if at is None:
            return found
        frames = [site for site in self.run.chain(pos) if site.sp is not None]
        for site in frames:   # innermost first: the last whose stack pointer lies below the address
            if site.sp <= at:
                found = site.key
        return found

    def new_cell(self, node, parent, area, label):
        cell = Cell(len(self.cells), parent, label, node.type, node.tid, node.kind,
                    node.at, area, node.cls, bool(node.base))
        self.cells.append(cell)
        if cell.at is not None:
            self.by_address.setdefault((cell.at, cell.tid), []).append(cell.id)
        return cell.id

    def root_cell(self, node, place, area, label, stop):
        """The cell of a variable: the one at its place with its label, or one that only `this` had reached."""
        key = place + (node.at, node.tid)
        if node.at is None:
            key = place + (label,)
        known = self.by_place.setdefault(key, [])
        if label is None:
            if (node.at, node.tid) in stop.cells:
                return None    # a name reaches it at this stop: read there
            if known:
                return known[-1]
        for cell in known:
            if self.cells[cell].label == label:
                return cell
        for cell in known:
            if self.cells[cell].label is None:
                self.cells[cell].label = label
                return cell
        known.append(self.new_cell(node, None, area, label))
        return known[-1]

    def built_away(self, root, pos):
        """The object a constructor builds through `this` where it will not live (a value returned in
        registers is built in the callee's frame, then copied to the variable its call initialises)."""
        if not root.this_of:
            return None
        call = self.calls.calls_at[pos].get(root.this_of)
        obj = self.calls.table[call]["object"] if call is not None else None
        life = self.lives[obj] if obj is not None else None
        if life is None or life.address == root.at or life.cls != root.cls:
            return None
        return life

    def child_cell(self, node, parent):
        key = (node.label, node.tid, node.kind == "range")   # a run of empty elements is a cell of its own
        children = self.cells[parent].children
        if key not in children:
            children[key] = self.new_cell(node, parent, self.cells[parent].area, node.label)
        return children[key]

    # ----------------------------------------------------------- one stop

    def read_stop(self, pos):
        """The cells and values of the stop at a record."""
        nodes = self.run.records[pos]["memory"]
        stop = Stop(pos)
        at_line = self.run.lines_at[pos]
        for node in nodes:
            if node.kind == "released":
                if node.block.start in self.blocks.current:
                    self.blocks.id_of(node.block, at_line)
            elif node.block and node.kind in ("pointer", "reference"):
                self.blocks.id_of(node.block, at_line)
        named = [n for n in nodes if n.parent is None and n.kind != "released" and not n.this_of
                 and not n.referent]
        # outermost frame first: a whole read through its constructor's `this` holds the member that an
        # inner constructor's `this` reaches, which is then that member, not a second box
        through_this = [n for n in reversed(nodes) if n.parent is None and n.this_of]
        # last, what only a reference reaches (a temporary bound to a parameter)
        referred = [n for n in nodes if n.parent is None and n.referent]
        cell_of = {}
        for group in (named, through_this, referred):
            for root in group:
                placed = self.area_of(root, pos)
                if placed is None:
                    continue
                label, builds = root.label, self.built_away(root, pos)
                if builds is not None:
                    placed = (placed[0] + ("builds", id(builds)), placed[1])
                cell = self.root_cell(root, placed[0], placed[1], label, stop)
                if builds is not None and cell is not None:
                    self.cells[cell].builds, self.cells[cell].label = builds, builds.name
                if cell is None:
                    continue
                cell_of[root.id] = cell
                stop.roots[cell] = root
                self.add_parts(root, cell, nodes, cell_of, stop)
        return stop

    def add_parts(self, root, cell, nodes, cell_of, stop):
        """The root's node and every node under it, as cells with their values."""
        wanted = {root.id}
        for node in nodes:
            if node is not root and node.parent in wanted and node.parent in cell_of:
                wanted.add(node.id)
                cell_of[node.id] = self.child_cell(node, cell_of[node.parent])
        for node in nodes:
            if node.id in wanted:
                self.take(node, cell_of[node.id], stop)

    def take(self, node, cell, stop):
        if node.at is not None:
            stop.cells.setdefault((node.at, node.tid), cell)
        stop.values[cell] = self.value(node)
        stop.raw[cell] = (node.defined, node.value, node.address)
        if node.kind in ("pointer", "reference") and node.defined:
            stop.pointers.append((cell, node))

    def value(self, node):
        """A node's value, before its target is known."""
        kind = node.kind
        if kind in ("struct", "array"):
            return {}
        if kind == "range":
            return {"indeterminate": True, "count": node.count, "last": node.last}
        if not node.defined:
            return {"indeterminate": True}
        if kind == "text":
            return {"value": bytes.fromhex(node.value).decode(self.codec, "replace")}
        if kind == "bool":
            return {"value": 1 if node.value else 0}
        if kind in ("pointer", "reference"):
            return {}
        return {"value": node.value}

    def resolve(self, stop):
        """Each pointer's target: the cell at its address (of its type where there are several), or the block."""
        for cell, node in stop.pointers:
            address, out = node.address, {}
            invalid = self.invalid.pop(cell, None)
            if invalid is not None and invalid[0] == address:
                self.invalid[cell] = invalid
                stop.values[cell] = dict(invalid[1])
                continue   # storage reused since (a later call's frame, a new block) is not what it points to
            if not address:
                out["target"] = None
                made = self.null_reference(node, stop.pos) if node.kind == "reference" else None
                if made is not None:
                    out["null_reference"] = made
            else:
                target = self.target_cell(address, node.target_tid, stop)
                block = node.block
                if target is not None:
                    out["target"] = {"storage": target}
                elif block is not None:
                    out["target"] = {"block": self.blocks.id_of(block, self.run.lines_at[stop.pos])}
                else:
                    out["target"] = {"unseen": True}
                    if self.below_the_stack(address, stop.pos):
                        out["dangling"] = out["returned"] = True
                if block is not None:
                    known = self.blocks.id_of(block, self.run.lines_at[stop.pos])
                    out["block"] = known
                    if block.released:
                        out["released"] = True
                    elif node.text is not None:
                        self.blocks.texts[known] = bytes.fromhex(node.text).decode(self.codec, "replace")
                if node.text is not None and block is None:
                    out["text"] = bytes.fromhex(node.text).decode(self.codec, "replace")
                if node.dynamic_type:
                    out["dynamic_type"] = node.dynamic_type
            for held in ("elements", "owners"):   # a library object's size; the owners a shared object has
                if getattr(node, held) is not None:
                    out[held] = getattr(node, held)
            stop.values[cell] = out

    def null_reference(self, node, pos):
        """Where a reference variable holds a null address because the call that initialised it
        returned a reference to its own local (GCC compiles that return as a null address):
        {call, local}; else None."""
        frame = self.calls.calls_at[pos].get(node.frame)
        if frame is None or node.line is None:
            return None
        for i, call in enumerate(self.calls.table):
            if call["parent"] == frame and call["line"] == node.line:
                local = self.returned_local(call["function"])
                if local is not None:
                    return {"call": i, "local": local}
        return None

    def calls_on_stack(self, pos):
        """The calls whose frames are on the stack at a record's stop."""
        keys = self.calls.calls_at[pos]
        return {keys[site.key] for site in self.run.chain(pos) if site.key in keys}

    def below_the_stack(self, address, pos):
        """Whether an address lies in stack storage no frame owns now: below the innermost frame (and
        the 128 bytes under it a leaf function may use), in a frame that has returned."""
        chain = self.run.chain(pos)
        sp = chain[0].sp if chain and chain[0].sp is not None else None
        return sp is not None and self.run.on_stack(address) and address < sp - 128

    def target_cell(self, address, tid, stop):
        """The cell a pointer designates: at this stop, else the last one seen there (an ended object's)."""
        if (address, tid) in stop.cells:
            return stop.cells[(address, tid)]
        here = [cell for (at, _), cell in stop.cells.items() if at == address]
        if here:
            return min(here)    # the outermost: made first
        known = self.by_address.get((address, tid))
        return known[-1] if known else None

    # ----------------------------------------------------------- alive

    def occupants(self, cell):
        """The ids of the lives that could occupy a cell, as a set (made once a cell)."""
        found = self.occupant_ids.get(cell)
        if found is None:
            found = self.occupant_ids[cell] = frozenset(id(life) for life in self.life_of(cell))
        return found

    def life_of(self, cell):
        """The lives that could occupy a cell: of its class at its address."""
        c = self.cells[cell]
        if c.builds is not None:
            return [c.builds]
        return self.lives_at.get((c.at, c.cls), []) if c.cls else []

    def enclosing_calls(self):
        """For each event, the events of special members whose call was running when it began."""
        out, open_calls = [], []
        for e in self.events:
            open_calls = [c for c in open_calls if c.pos <= e.pos <= c.end_pos]
            out.append(list(open_calls))
            if e.key:
                open_calls.append(e)
        return out

    def last_events_inside(self):
        """For each event, the last event that ran during it (its own index where none did): once a
        constructor has returned, the members and bases it built are built too."""
        out = list(range(len(self.events)))
        for j, e in enumerate(self.events):
            parent = self.parents.get(id(e))
            while parent is not None:
                k = self.event_index[id(parent)]
                out[k] = max(out[k], j)
                parent = self.parents.get(id(parent))
        return out

    def alive_after_events(self):
        """The objects alive just after each event, as sets of life ids, by the events' order."""
        made, ended = {}, {}
        inside = self.last_events_inside()
        for life in self.lives:
            if life.constructed is not None:
                made.setdefault(self.event_index.get(id(life.constructed)), []).append(id(life))
            if life.destroyed is not None:
                ended.setdefault(self.event_index.get(id(life.destroyed)), []).append(id(life))
            elif life.gone is not None:   # never destroyed, gone once that event and all it ran are over
                ended.setdefault(inside[self.event_index[id(life.gone)]], []).append(id(life))
        alive = set(made.get(None, [])) | {id(life) for life in self.lives if life.constructed is None}
        out = []
        for k in range(len(self.events)):
            alive |= set(made.get(k, []))
            alive -= set(ended.get(k, []))
            out.append(frozenset(alive))
        return out

    def alive_at_stops(self):
        """A function of a record, called in increasing order: the objects alive at its stop."""
        begins = sorted(((life.constructed.order if life.constructed is not None else (-1,)), i)
                        for i, life in enumerate(self.lives))
        ends = sorted((((end.end_pos, 0.75) if end.key else end.order), i)
                      for i, end in enumerate(life.destroyed or life.gone for life in self.lives) if end is not None)
        state = {"begin": 0, "end": 0, "alive": set()}

        def at(pos):
            point = (pos, 0.5)
            while state["begin"] < len(begins) and begins[state["begin"]][0] < point:
                state["alive"].add(id(self.lives[begins[state["begin"]][1]]))
                state["begin"] += 1
            while state["end"] < len(ends) and ends[state["end"]][0] <= point:
                state["alive"].discard(id(self.lives[ends[state["end"]][1]]))
                state["end"] += 1
            return set(state["alive"])
        return at

    def visible(self, stop, alive):
        """The cells of a stop shown at a moment, given which objects are alive (a set of life ids)."""
        shown = set()
        parents = {}
        for cell in stop.values:
            parents[cell] = self.cells[cell].parent
        for cell in stop.values:
            lives = self.occupants(cell)
            if lives:
                if not lives.isdisjoint(alive):
                    shown.add(cell)
            elif parents[cell] is None:
                root = stop.roots.get(cell)
                if root is None or root.begun is not False:   # a variable not yet defined is not shown
                    shown.add(cell)
        for cell in sorted(stop.values):   # parents come before their parts
            if cell not in shown and parents[cell] in shown and not self.occupants(cell):
                shown.add(cell)
        return shown

    def moment(self, stop, alive, values, k, blocks=None):
        """The id of the moment of a stop's values with a set of live objects; k: events begun; blocks:
        their states, if not as they are now."""
        shown = self.visible(stop, alive)
        cells = []
        for cell in sorted(shown):
            value = dict(values.get(cell, {}))
            self.mark_dangling(value, shown, alive, k, cell)
            self.keep_invalid(stop, cell, value)
            cells.append([cell, self.value_id(value)])
        snapshot = self.snapshot_id({"cells": cells, "blocks": blocks if blocks is not None else self.blocks.states()})
        objects = sorted(self.life_ids[i] for i in alive)
        key = (snapshot, tuple(objects))
        if key not in self.moment_ids:
            self.moment_ids[key] = len(self.moments)
            self.moments.append({"snapshot": snapshot, "objects": objects})
        return self.moment_ids[key]

    def mark_dangling(self, value, shown, alive, k, cell):
        """A pointer to an object that has ended, or into a released block, is dangling; a block its own
        object's destructor has just released is said so instead."""
        target = value.get("target") or {}
        if value.pop("released", False):
            owner = self.owner_being_destroyed(cell, alive)
            if owner is not None:
                value["released_by"] = owner
            else:
                value["dangling"] = True
            return
        if "storage" in target and target["storage"] not in shown:
            ended = self.ended_object(target["storage"], alive, k)
            area = self.cells[target["storage"]].area
            if ended is not None:
                value["dangling"] = True
                value["ended"] = ended
            elif area.get("kind") == "frame" and area["call"] not in self.active:
                value["dangling"] = value["returned"] = True   # into the frame of a call that has returned

    def keep_invalid(self, stop, cell, value):
        """A pointer into a frame that has returned or a block that has been released holds an invalid
        value from then on, whatever later comes to lie at its address, until the pointer is set again."""
        raw = stop.raw.get(cell)
        if value.get("dangling") and raw is not None and raw[2] and \
                (value.get("returned") or (value.get("block") is not None and value.get("ended") is None)):
            self.invalid[cell] = (raw[2], value)

    def owner_being_destroyed(self, cell, alive):
        """The destruction event of the object that holds a cell, where that object's destructor runs now."""
        c = self.cells[cell]
        while c is not None:
            for life in (self.lives_by_id[i] for i in self.occupants(c.id) & alive):
                if life.destroyed is not None and life.destroyed.key \
                        and self.now is not None and life.destroyed.pos <= self.now <= life.destroyed.end_pos:
                    return self.event_index[id(life.destroyed)]
            c = self.cells[c.parent] if c.parent is not None else None
        return None

    def ended_object(self, cell, alive, k):
        """The object that occupied a cell and has ended by now (the innermost of the cell's wholes)."""
        c = self.cells[cell]
        while c is not None:
            ended = [life for life in self.life_of(c.id) if id(life) not in alive
                     and (life.destroyed or life.gone) is not None
                     and self.event_index[id(life.destroyed or life.gone)] < k]
            if ended:
                return self.life_ids[id(ended[-1])]
            c = self.cells[c.parent] if c.parent is not None else None
        return None

    def value_id(self, value):
        key = json.dumps(value, sort_keys=True, ensure_ascii=False)
        if key not in self.value_ids:
            self.value_ids[key] = len(self.values)
            self.values.append(value)
        return self.value_ids[key]

    def snapshot_id(self, snapshot):
        key = json.dumps(snapshot)
        if key not in self.snapshot_ids:
            self.snapshot_ids[key] = len(self.snapshots)
            self.snapshots.append(snapshot)
        return self.snapshot_ids[key]

    # ----------------------------------------------------------- the run

    def build(self):
        """The model of the whole run."""
        stops = [pos for pos, r in enumerate(self.run.records) if r.get("memory") is not None]
        self.event_moments = [None] * len(self.events)
        event_stop = [self.stop_after(e, stops) for e in self.events]
        waiting = {}
        for k, pos in enumerate(event_stop):
            waiting.setdefault(pos, []).append(k)
        self.alive_after = self.alive_after_events()
        self.enclosing = self.enclosing_calls()
        self.last_inside = self.last_events_inside()
        at_stop, last, begun, previous = {}, {}, 0, None
        sweep = self.alive_at_stops()
        for pos in stops:
            stop = self.read_stop(pos)
            self.resolve(stop)
            while begun < len(self.events) and self.events[begun].order < (pos, 0.5):
                begun += 1
            for k in waiting.get(pos, []):
                self.event_moment(k, stop, last, previous)
            self.now = pos
            self.active = self.calls_on_stack(pos)
            at_stop[pos] = self.moment(stop, sweep(pos), stop.values, begun)
            stop.blocks = self.blocks.states()
            for cell, value in stop.values.items():
                last[cell] = (value, stop)
            self.place_dispatch(pos, stop)
            previous = stop
        self.now = None
        final = self.final_moment(previous, last)
        for k in waiting.get(None, []):
            self.event_moment(k, None, last, previous)
        return self.model(stops, at_stop, final)

    def place_dispatch(self, pos, stop):
        """The cell a virtual call went through, by the address its caller's frame read at its entry:
        the pointer (of pointer type, not the array or object that begins at the same address)."""
        record = self.run.records[pos]
        address = (record.get("dispatch") or {}).get("through")
        if record["t"] != "enter" or address is None:
            return
        call = self.calls.calls_at[pos].get(self.run.chain(pos)[0].key)
        dispatch = self.calls.table[call].get("dispatch") if call is not None else None
        if dispatch is None:
            return
        here = [cell for (at, _), cell in stop.cells.items() if at == address]
        pointers = [c for c in here if self.cells[c].kind in ("pointer", "reference")]
        chosen = pointers if dispatch["arrow"] else here
        dispatch["through"] = max(chosen) if chosen else None   # the innermost: made last

    def stop_after(self, e, stops):
        """The first stop once an event has returned: its memory shows what the event did."""
        after = (e.end_pos + 1, 0.0) if e.key else e.order
        i = bisect.bisect_left(stops, after[0])
        while i < len(stops) and not (stops[i], 0.5) > after:
            i += 1
        return stops[i] if i < len(stops) else None

    def event_moment(self, k, stop, last, previous):
        """The moment just after event k: the next stop's values, but an object that has left the view
        by then keeps the values it had last, and what a later event of the same stretch changes keeps
        its value from before (an assignment after a temporary's construction has not run yet)."""
        alive = set(self.alive_after[self.last_inside[k]])   # what ran during it has run too
        values = dict(stop.values) if stop is not None else {}
        roots = dict(stop.roots) if stop is not None else {}
        later = self.changed_later(k, stop)
        own = {id(self.events[k].life)}
        active = self.active = self.calls_on_stack(stop.pos) if stop is not None else set()
        for cell in (previous.values if previous is not None else ()):
            value, seen = last[cell]
            if self.cells[cell].area.get("kind") == "frame" and self.cells[cell].area["call"] not in active:
                continue   # its frame has gone: where the object lives now, no stop has seen
            if cell in values and (not self.whole_in(cell, later) or self.whole_in(cell, own)):
                continue
            if cell not in values and not self.whole_in(cell, alive):
                continue
            values[cell] = value
            root = self.root_of(cell)
            if root not in roots and root in seen.roots:
                roots[root] = seen.roots[root]
        self.drop_ended_with(k, values, roots)
        self.mark_changing(k, values, previous, stop, later | own)
        merged = Stop(stop.pos if stop is not None else -1, values, roots, [], {})
        self.now = self.events[k].end_pos if self.events[k].key else None
        blocks = self.blocks_after(k, stop, previous)
        held = {b[0] for b in blocks if not b[2]} & {b[0] for b in self.blocks.states() if b[2]}
        for cell, value in list(values.items()):   # a pointer into a block not yet released: as it was
            if value.get("block") in held and value.get("released") and previous is not None and cell in previous.values:
                values[cell] = previous.values[cell]
        self.event_moments[k] = self.moment(merged, alive, values, self.last_inside[k] + 1, blocks)

    def mark_changing(self, k, values, previous, stop, involved):
        """A cell the statement changes that no event of its stretch explains (a pointer that takes what
        new returned, a counter) changes at some point of the stretch the stops cannot tell: just after
        event k, the model says so rather than show a value from before or after it."""
        if previous is None:
            return
        involved = set(involved)
        first = bisect.bisect_left(self.orders, (previous.pos, 0.5))
        for e in self.events[first:k + 1]:   # the events of the stretch up to k
            if e.life is not None:
                involved.add(id(e.life))
        # and those begun before it that were still running at its first stop and have returned by k
        # (a constructor the stretch began inside): what their bodies wrote is theirs, done by then
        for e in self.events[max(0, first - RUNNING_BACK):first]:
            if e.key and e.end_pos >= previous.pos and (e.end_pos, 0.75) < self.events[k].order \
                    and e.life is not None:
                involved.add(id(e.life))
        for cell in list(values):
            was, now = previous.raw.get(cell), stop.raw.get(cell) if stop is not None else None
            if was is not None and now is not None and was != now and not self.whole_in(cell, involved):
                values[cell] = {"changing": True}

    def blocks_after(self, k, stop, previous):
        """The blocks just after event k: one the stretch allocates is there already (new allocates before
        it constructs); one it releases is released only once no event of the stretch follows (delete
        releases after the destructors of the object and its parts have run), unless event k's own
        function released it (a destructor's delete[] of a member's block, done before it returned)."""
        states = self.blocks.states()
        if previous is None or stop is None:
            return states
        before = {b[0]: b[2] for b in previous.blocks}
        follows = k + 1 < len(self.events) and self.events[k + 1].order < (stop.pos, 0.5)
        if not follows:
            return states
        own = self.functions.index.get(self.events[k].function) if self.events[k].key else None
        return [[b[0], b[1], b[2] if not b[2] or self.released_by(b[0], own) else before.get(b[0], False)]
                for b in states]

    def released_by(self, block, function):
        """Whether a block's release was seen in this function (None: no function)."""
        released = self.blocks.table[block]["released"]
        return function is not None and released is not None and released.get("function") == function

    def drop_ended_with(self, k, values, roots):
        """Once a local object (or a part of one, which ends after it) has ended at its block's end, the
        variables of no class defined after it in its frame have ended too (a block's variables end in
        reverse order of definition), though the stop at the closing brace still reads them."""
        event = self.events[k]
        life = event.life
        while life is not None and life.owner is not None and life.owner.destroyed is not None:
            life = life.owner   # a part ends after its whole's destructor has run: as late as the whole
        if event.kind != "destructor" or life is None or life.role.get("kind") != "local" or life.decl_line is None:
            return
        calls = {self.cells[c].area.get("call") for c in roots if id(life) in self.occupants(c)}
        if len(calls) != 1:
            return
        call = calls.pop()
        gone = {c for c, node in roots.items() if self.cells[c].area.get("call") == call and not self.occupants(c)
                and node.line is not None and node.line > life.decl_line}
        for cell in list(values):
            if self.root_of(cell) in gone:
                del values[cell]
        for cell in gone:
            roots.pop(cell, None)

    def root_of(self, cell):
        while self.cells[cell].parent is not None:
            cell = self.cells[cell].parent
        return cell

    def changed_later(self, k, stop):
        """The objects whose values at the next stop may come from after event k: those that later events
        of the stretch change, and those of the calls around k that return before that stop (a derived
        constructor's body, run once its base part is built). Their values are the ones from before."""
        point = (stop.pos, 0.5) if stop is not None else (INFINITY,)
        found, event = set(), self.events[k]
        for j in range(k + 1, len(self.events)):
            e = self.events[j]
            if not e.order < point:
                break
            life = e.life
            if life is not None and e.kind in ("assignment", "constructor", "copy_constructor"):
                found.add(id(life))
        for e in self.enclosing[k]:
            if (e.end_pos + 1, 0.5) <= point:
                found.add(id(e.life))
        found.discard(id(event.life))
        return found

    def whole_in(self, cell, lives):
        """Whether a cell is part of the storage of one of the objects."""
        c = self.cells[cell]
        while c is not None:
            if not self.occupants(c.id).isdisjoint(lives):
                return True
            c = self.cells[c.parent] if c.parent is not None else None
        return False

    def final_moment(self, previous, last):
        """Once main and every object of static storage have ended: what statics still hold."""
        if previous is None:
            return None
        values = {cell: value for cell, (value, _) in last.items()
                  if self.cells[cell].area["kind"] in ("global", "static")}
        roots = {c: n for c, n in previous.roots.items() if c in values}
        alive = {id(life) for life in self.lives
                 if life.destroyed is None and life.gone is None and life.constructed is not None}
        return self.moment(Stop(-1, values, roots, [], {}), alive, values, len(self.events))

    # ----------------------------------------------------------- steps

    def statement_stops(self, stops):
        """The stops where a statement begins: a line stop, one of several at one line and frame."""
        found, before = [], None
        for pos in stops:
            r = self.run.records[pos]
            if r["t"] != "line" or not self.run.chain(pos):
                continue
            here = (self.run.chain(pos)[0].key, self.run.chain(pos)[0].line)
            between = before is not None and any(self.run.records[p]["t"] != "line"
                                                 for p in range(found[-1] + 1, pos))
            if here != before or between:
                found.append(pos)
            before = here
        return found

    def steps(self, starts, at_stop, final):
        """One step per statement: from its stop to the next statement's."""
        steps = []
        for i, pos in enumerate(starts):
            end = starts[i + 1] if i + 1 < len(starts) else len(self.run.records)
            frame = self.run.chain(pos)[0]
            done = end < len(self.run.records)
            steps.append({"line": frame.line, "call": self.calls.calls_at[pos].get(frame.key),
                          "moment": at_stop[end] if done else final, "phase": self.run.phase[pos],
                          "lines": self.run.lines_at[end] if done else self.run.total_lines,
                          "events": [], "calls": []})
        return steps

    def passes(self, steps, starts):
        """A static local's definition passed again: its object, constructed the first time, is not
        constructed now (steps[].passes)."""
        statics = [life for life in self.lives if life.role.get("kind") == "static_local" and life.constructed]
        for step, pos in zip(steps, starts):
            step["passes"] = []
            if step["call"] is None:
                continue
            function = self.calls.table[step["call"]]["function"]
            for life in statics:
                if life.decl_line == step["line"] and self.functions.id(life.role.get("function")) == function \
                        and life.constructed.order < (pos, 0.0):
                    step["passes"].append(self.life_ids[id(life)])

    def name_reached(self):
        """Each snapshot's names of the heap objects their own names no longer reach, the labels being
        final; an element of a new[] keeps its own (row[2] reaches it while row holds the array)."""
        kept = {cell.id for cell in self.cells if cell.parent is None and any(
            life.role.get("index") is not None for life in self.life_of(cell.id))}
        for snapshot in self.snapshots:
            shown = {c: self.values[v] for c, v in snapshot["cells"]}
            names = reaching_names(self.cells, shown, kept)
            if names:
                snapshot["names"] = names

    def model(self, stops, at_stop, final):
        starts = self.statement_stops(stops)
        steps = self.steps(starts, at_stop, final)
        self.passes(steps, starts)
        event_steps = [step_at(starts, e.order) for e in self.events]
        for k, step in enumerate(event_steps):
            steps[step]["events"].append(k)
        enters = [pos for pos, r in enumerate(self.run.records) if r["t"] == "enter"]
        call_steps = [step_at(starts, (pos, 0.5)) for pos in enters]
        for c, step in enumerate(call_steps):
            steps[step]["calls"].append(c)
        line_ends = []
        for pos, r in enumerate(self.run.records):
            if r["t"] == "write" and r["fd"] == 1:
                line_ends += [pos] * (self.run.lines_after[pos] - self.run.lines_at[pos])
        event_moments = [m if m is not None else final for m in self.event_moments]
        for cell in self.cells:
            if cell.label is None:   # reached through `this` alone: labelled by its object
                cell.label = next((life.name for life in self.life_of(cell.id)), None)
        self.name_reached()
        storage = []
        for cell in self.cells:
            out = cell.out()
            out["objects"] = [self.life_ids[id(life)] for life in self.life_of(cell.id)]
            storage.append(out)
        return Model(storage=storage, values=self.values, snapshots=self.snapshots,
                     moments=self.moments, steps=steps, blocks=self.blocks.table, event_moments=event_moments,
                     event_steps=event_steps, line_moments=[at_stop.get(pos) for pos in line_ends],
                     line_steps=[step_at(starts, (pos, 0.5)) for pos in line_ends],
                     call_moments=[at_stop.get(pos) for pos in enters], call_steps=call_steps)


def reaching_names(cells, shown, kept=()):
    """[[cell, name]] of the heap objects at a moment (shown: its cells and their values) and of their
    parts, by the shortest way the program reaches them then: from a variable through the pointers
    that point to them (list.head->next->next), told by the cells' targets, never by parsing a name.
    An object its own name reaches then keeps it, and so does one of kept (an element of a new[]) and
    one nothing reaches; one only `this` reaches is named through the innermost call's `this`."""
    kids = {}
    for c in sorted(shown):
        if cells[c].parent is not None:
            kids.setdefault(cells[c].parent, []).append(c)
    variables = [(c, cells[c].label) for c in sorted(shown) if cells[c].parent is None and cells[c].label
                 and cells[c].area.get("kind") != "heap" and cells[c].label != "this"]
    _named, reached = walk(cells, shown, kids, variables)
    own = [(c, cells[c].label) for c in sorted(shown) if cells[c].parent is None and cells[c].label
           and (c in kept or cells[c].label in reached.get(c, ()))]
    named, _reached = walk(cells, shown, kids, own + variables)
    this = [c for c in sorted(shown) if cells[c].parent is None and cells[c].label == "this"
            and cells[c].area.get("kind") == "frame"]
    if this:   # an object only the running member function reaches (one being built): *this, this->next
        innermost = max(this, key=lambda c: cells[c].area.get("call", -1))
        for c, name in walk(cells, shown, kids, [(innermost, "this")])[0].items():
            named.setdefault(c, name)
    return sorted([c, name] for c, name in named.items() if cells[c].area.get("kind") == "heap"
                  and not cells[c].base and (cells[c].parent is not None or name != cells[c].label))


def walk(cells, shown, kids, starts):
    """From the starts ([(cell, name)], first the ones to keep), every cell reached through parts and
    pointers, by the first name that reaches it; and every name that reaches each heap object."""
    queue, named, reached = deque(starts), {}, {}
    while queue:
        c, name = queue.popleft()
        if c in named:
            continue
        named[c] = name
        for kid in kids.get(c, []):
            label = cells[kid].label
            if label is not None:
                queue.append((kid, name if cells[kid].base else part_name(name, label)))
        target = ((shown.get(c) or {}).get("target") or {}) if cells[c].kind in ("pointer", "reference") else {}
        pointee = target.get("storage")
        if pointee in shown and cells[pointee].parent is None and cells[pointee].area.get("kind") == "heap":
            reached.setdefault(pointee, []).append(pointee_name(name))
            queue.append((pointee, pointee_name(name)))
    return named, reached


def part_name(whole, label):
    """A part's name from its whole's and its label: list.head->next, values[2]."""
    return whole + label if label.startswith("[") else member_name(whole, label)


def parts_of(root, kids):
    """A cell and every cell it holds, at any depth."""
    out, todo = [], [root]
    while todo:
        c = todo.pop()
        out.append(c)
        todo += kids.get(c, [])
    return out


def step_at(starts, point):
    """The step whose stretch holds a point of the run (pos, order within it); the first for
    anything before it."""
    low, high = 0, len(starts) - 1
    while low < high:
        middle = (low + high + 1) // 2
        if (starts[middle], 0.5) <= point:
            low = middle
        else:
            high = middle - 1
    return low
