"""gdb_memory's snapshots → the trace's states and blocks: what memory held
after each output line and each event, by the reader's names.

    Memory(run, lives, functions, calls, codec).state_at(pos) -> index in states

A state: {"values": [value, ...], "blocks": [block state, ...]}. A value:
{name, type, scope, call, function, kind, value | indeterminate, target |
unnamed, dangling, block, dynamic_type, last, count}; a block state: {id,
text, released}. The blocks themselves: {id, size, allocated, released},
where and when each was allocated and released.
"""

import json

from naming import member_name
from objects import alive_at


class Blocks:
    """The heap blocks seen through pointers, each with an id of its own; a
    block allocated again at a released block's address is a new block."""

    def __init__(self, functions):
        self.functions, self.table, self.current = functions, [], {}

    def place(self, frames):
        """{line, function} of the innermost frame of a memcheck stack."""
        function, line = frames[0]
        return {"line": line, "function": self.functions.find_short(function)}

    def release(self, address, place, at_line):
        """A delete released the block an address lies in."""
        for start, known in self.current.items():
            entry = self.table[known]
            if start <= address < start + max(entry["size"], 1) and entry["released"] is None:
                entry["released"] = dict(place, at_line=at_line)

    def id_of(self, block, at_line):
        """The id of the block a leaf points into, noting its release."""
        start = block["start"]
        known = self.current.get(start)
        if known is None or (self.table[known]["released"] is not None and not block["released"]):
            alloc = block["stacks"][-1] if block["stacks"] else None
            self.table.append({"id": len(self.table), "size": block["size"],
                               "allocated": self.place(alloc) if alloc else None, "released": None})
            self.current[start] = known = len(self.table) - 1
        entry = self.table[known]
        if block["released"] and entry["released"] is None:
            freed = block["stacks"][0] if len(block["stacks"]) > 1 else None
            entry["released"] = dict(self.place(freed) if freed else {"line": None, "function": None},
                                     at_line=at_line)
        return known


class Memory:
    """The states of a run, each stored once."""

    def __init__(self, run, lives, functions, calls, codec, deletes=()):
        self.run, self.lives, self.functions, self.calls = run, lives, functions, calls
        self.releases = sorted(self.release_points(deletes), key=lambda r: r[0])
        self.codec = codec
        self.blocks = Blocks(functions)
        self.states, self.index = [], {}
        self.texts = {}    # block id -> its last text while allocated

    def read_all(self, event_index, cuts):
        """Every record's state, in the order of the run (blocks are seen in that
        order); and the state just after each event of cuts {record: [event
        index, ...]}: at one record several events may have ended, one after
        another, so which objects are alive is told by the events' order."""
        self.at, self.event_index, self.after_event = {}, event_index, {}
        pending = list(self.releases)
        for pos, r in enumerate(self.run.records):
            while pending and pending[0][0] <= pos:
                self.blocks.release(*pending.pop(0)[1:])
            if r.get("memory") is not None:
                self.at[pos] = self.read(pos)
                for cut in cuts.get(self.snapshot_at(pos), []):
                    self.after_event[cut] = self.read(pos, cut=cut)
        last = max(self.at) if self.at else None
        for cut in cuts.get(len(self.run.records), []) if last is not None else []:
            self.after_event[cut] = self.store(self.read(last, final=True, cut=cut))

    def snapshot_at(self, pos):
        """The record whose snapshot serves a place: the first from pos on that has one."""
        while pos < len(self.run.records) and self.run.records[pos].get("memory") is None:
            pos += 1
        return pos

    def release_points(self, deletes):
        """(record where the delete statement has finished, address, place,
        output lines then) of each delete: the block is released there."""
        for pos, address, site in deletes:
            key = self.run.chain(pos)[0].key
            done = next((p for p in range(pos + 1, len(self.run.records))
                         if self.run.chain(p) and self.run.chain(p)[0].key == key
                         and self.run.records[p]["t"] != "enter"), len(self.run.records))
            lines = self.run.lines_at[done] if done < len(self.run.records) else self.run.total_lines
            function = self.functions.find_short(self.run.chain(pos)[0].function)
            yield done, address, {"line": site["line"], "function": function}, lines

    def state_at(self, pos):
        """The state at a record (the first record from pos on that has one);
        past the last one, the state once every frame has returned."""
        while pos < len(self.run.records) and pos not in self.at:
            pos += 1
        if pos < len(self.run.records):
            return self.at[pos]
        if not self.at:
            return None
        return self.store(self.read(max(self.at), final=True))

    def store(self, state):
        """The index of a state, stored once."""
        key = json.dumps(state, sort_keys=True)
        if key not in self.index:
            self.index[key] = len(self.states)
            self.states.append(state)
        return self.index[key]

    def read(self, pos, final=False, cut=None):
        """The state at a record that has a snapshot; final: once main and
        every object of static storage have ended, what statics still hold;
        cut: just after that event."""
        leaves = self.run.records[pos]["memory"]
        for leaf in leaves:
            if leaf["kind"] == "released" and leaf["block"]["start"] in self.blocks.current:
                self.blocks.id_of(leaf["block"], self.run.lines_at[pos])
        leaves = [leaf for leaf in leaves if leaf["kind"] != "released"]
        if final:
            leaves = [leaf for leaf in leaves if leaf["scope"] != "frame"]
        at = len(self.run.records) if final else pos
        values = [v for v in (self.value(leaf, pos, at, cut) for leaf in leaves) if v is not None]
        state = {"values": values, "blocks": self.block_states()}
        return state if final else self.store(state)

    def block_states(self):
        return [{"id": b["id"], "text": self.texts.get(b["id"]), "released": b["released"] is not None}
                for b in self.blocks.table]

    def value(self, leaf, pos, at=None, cut=None):
        """A leaf in the trace's form, or None for an object not alive (at: when)."""
        if not self.alive(leaf, pos if at is None else at, cut):
            return None
        out = {"name": self.heap_name(leaf, pos) if leaf["scope"] == "heap" else leaf["name"],
               "type": leaf["type"], "scope": leaf["scope"], "kind": leaf["kind"],
               "call": self.call_of(leaf, pos), "function": None}
        if out["name"] is None:
            return None
        if leaf["scope"] == "heap":
            out["object_block"] = self.block_holding(leaf["object_address"])
        if leaf["scope"] == "frame" and out["call"] is None:
            return None    # a frame the trace has no call for (one gdb did not stop at)
        if leaf["scope"] == "static":
            out["function"] = self.functions.add(leaf["frame"])
        if leaf["kind"] == "range":
            out.update(last=leaf["last"], count=leaf["count"], indeterminate=True)
        elif not leaf["defined"]:
            out["indeterminate"] = True
        elif leaf["kind"] in ("pointer", "reference"):
            self.pointer(out, leaf, pos)
        elif leaf["kind"] == "text":
            out["value"] = bytes.fromhex(leaf["value"]).decode(self.codec, "replace")
        elif leaf["kind"] == "bool":
            out["value"] = 1 if leaf["value"] else 0
        else:
            out["value"] = leaf["value"]
        return out

    def heap_name(self, leaf, pos):
        """A heap object's part by the object's own name: suzuki->phone.telno,
        whichever pointer gdb reached it through; None where nothing names it."""
        whole = self.name_at(leaf["object_address"], pos)
        if whole is None:
            return None
        name, via = leaf["name"], leaf["via"]
        if name == via:
            return whole
        for prefix in (via[1:] + "->", "(%s)." % via, via + "."):   # p->number, (*(a[1])).number, tokens[0].id
            if name.startswith(prefix):
                return member_name(whole, name[len(prefix):])
        return None

    def block_holding(self, address):
        """The id of the block an address lies in, where a pointer showed it."""
        for start, known in self.blocks.current.items():
            if start <= address < start + max(self.blocks.table[known]["size"], 1):
                return known
        return None

    def call_of(self, leaf, pos):
        return self.calls.calls_at[pos].get(leaf["frame"]) if leaf["scope"] == "frame" else None

    KINDS_OF_SCOPE = {"frame": ("local", "parameter", "element", "member", "base"),
                      "global": ("global", "static_member", "element", "member", "base"),
                      "static": ("static_local", "element", "member", "base"), "heap": ()}

    def alive(self, leaf, pos, cut=None):
        """A variable that is an object of a class, or holds one, is shown
        only while that object is alive: a static from its construction on, a
        local until its destructor has run (its frame outlives it at the
        closing brace)."""
        root = leaf["name"].split(".")[0].split("[")[0]
        objects = [l for l in self.lives if l.name.split(".")[0].split("[")[0] == root
                   and l.role.get("kind") in self.KINDS_OF_SCOPE[leaf["scope"]]]
        if not objects:
            return True
        if cut is not None:
            return any(self.lives_through(l, cut) for l in objects)
        if pos >= len(self.run.records):
            return False
        return any(l in objects for l in alive_at(self.lives, pos))

    def lives_through(self, life, cut):
        """Whether an object is alive just after the event of index cut."""
        made, ended = (self.event_index.get(id(e)) if e is not None else None
                       for e in (life.constructed, life.destroyed))
        return made is not None and made <= cut and (ended is None or ended > cut)

    def pointer(self, out, leaf, pos):
        """Where a pointer or reference points: an object, a block, nothing."""
        address = leaf["address"]
        if not address:
            out["target"] = None
            return
        block = leaf.get("block")
        if block is not None:
            out["block"] = self.blocks.id_of(block, self.run.lines_at[pos])
            if block["released"]:
                out["dangling"] = True
            elif leaf.get("text") is not None:
                self.texts[out["block"]] = bytes.fromhex(leaf["text"]).decode(self.codec, "replace")
        elif leaf.get("text") is not None:
            out["text"] = bytes.fromhex(leaf["text"]).decode(self.codec, "replace")
        named = self.name_at(address, pos)
        if named is not None:
            out["target"] = named
        elif block is not None:
            out["target"] = "block:%d" % out["block"]
        else:
            out["unnamed"] = True
        if leaf.get("dynamic_type"):
            out["dynamic_type"] = leaf["dynamic_type"]

    def name_at(self, address, pos):
        """The reader's name of what lies at an address: an object, or a named value."""
        alive = [l for l in alive_at(self.lives, pos) if l.address == address]
        alive.sort(key=lambda l: l.role.get("kind") == "base")
        if alive:
            return alive[0].name
        for leaf in self.run.records[pos]["memory"]:
            if leaf.get("at") == address and leaf["kind"] != "range":
                return leaf["name"]
        return None
