"""What memory holds at a stop, read inside gdb for gdb_trace.py: every
live variable the program names and every part of it, down to its scalars,
with whether each byte holds a value, and the heap block each pointer points
into. Which bytes hold a value and which heap block, allocated or released
where, an address lies in are asked of the run's Memory, whose source is one
of gdb_bytes.py's (two native runs compared, or valgrind's memcheck). What a
value is made of is gdb_parts.py's; this walk's reach is its own (16 parts
deep, at most 64 elements of each array, vector or map, the objects on the
heap that pointers lead to, within the stop's budget).

    snapshot(memory, frames, globals, statics, begun, class_of) -> [node, ...]

Each node is one piece of storage, its parts after it: {"id", "parent" (the
id of the node it is part of, None for a variable), "label" (the variable's
name, a member's, "[2]", "this", or None for the object `this` designates),
"type" (as the source writes it), "tid" (the type without typedefs and
qualifiers, to match a pointer's target), "at" (its address), "kind":
struct | array | scalar | bool | float | text | pointer | reference | range
(elements none of whose bytes holds a value: "count", "last") | released (a
block no pointer shows any more, now released, in "block"), "cls" (a
struct's class of the program, "base" for a base-class part), "value"
(scalars as the program would print them, text as bytes' hex), "defined",
"address" and "target_tid" (a pointer's or reference's target), "block"
(where it points into the heap), "text", "dynamic_type"}. A variable's node
also has "scope" (global | static | frame | heap), "frame" (its frame's key,
or a static's function), "begun" (a local: its definition lies above the
frame's line), "line" (a local's definition) and, on the heap, "object_address"; `this_of` marks the object a
frame's `this` designates, read whether or not a name reaches it, so that an
object under construction is seen.
"""

import gdb

from cxx_names import FunctionName, readable_type
from tracer import gdb_parts
from tracer.prologue import RED_ZONE

MAX_ELEMENTS = 64
STACK_SIZE = 64 << 20   # more than a stack may take, far less than lies between it and the heap
MAX_TEXT = 1 << 16      # the longest std::string read as text
MAX_HEAP_OBJECTS = 256  # heap objects read at one stop, however deep the pointers lead: a budget per moment
MAX_DEPTH = 16          # parts within parts of one object
MAX_STACK_AHEAD = 64 << 10   # the most of the stack asked for ahead of a snapshot


class Memory:
    """What the walker asks at every stop of a run, and what it keeps from one stop to the next."""

    def __init__(self, source):
        self.source = source      # vbits(address, size) and block(address): see gdb_bytes.py
        self.allocated = set()    # the start of every heap block seen allocated and not yet seen released


class Stop:
    """One stop's reads: each variable's bytes and definedness read once."""

    def __init__(self, memory, class_of):
        self.memory, self.class_of = memory, class_of
        self.nodes = []      # every node of the stop, in the order read
        self.stack = None    # the innermost frame's stack pointer: the stack lies from there up
        self.heap_read = 0   # heap objects read at this stop, MAX_HEAP_OBJECTS at most
        self.blocks = {}
        self.regions = []    # (start, definedness per byte) read ahead in one request each
        self.heap_regions = []   # the same for a vector's elements on the heap
        self.pointees = []   # (label, value) of the objects on the heap that pointers point to
        self.seen = set()
        self.building = []   # `this` of each frame running a constructor or destructor, innermost first
        self.referents = []  # (object, frame key) a reference variable refers to in a frame's storage

    def read_ahead(self, variables, objects=()):
        """Asks the source at once for every run of nearby spans (address, size): a request is a round
        trip. variables: spans of variables (on the stack or among the statics), where no heap block
        lies; objects: spans of objects that may lie on the heap."""
        runs = [(self.regions, run) for run in nearby(variables)] + \
            [(self.heap_regions, run) for run in nearby(objects)]
        answers = self.memory.source.vbits_of([(start, end - start) for _, (start, end) in runs])
        for (regions, (start, end)), bits in zip(runs, answers):
            regions.append((start, end, bits))

    def vbits(self, address, size):
        """Per byte: True where the byte holds a value; a source that keeps answers hears of each the walk uses."""
        bits = self.known_vbits(address, size)
        source = self.memory.source
        if hasattr(source, "used"):
            source.used(address, size, bits)
        return bits

    def known_vbits(self, address, size):
        for start, end, bits in self.regions + self.heap_regions:
            if start <= address and address + size <= end:
                return bits[address - start:address - start + size]
        return self.ask_vbits(address, size)

    def ask_vbits(self, address, size):
        return self.memory.source.vbits(address, size)

    def block(self, address):
        """The heap block an address lies in, or None."""
        if any(start <= address < end for start, end, _ in self.regions) or \
                (self.stack is not None and self.stack <= address < self.stack + STACK_SIZE):
            return None     # on the stack or among the statics: no heap block
        if address in self.blocks:
            return self.blocks[address]
        found = self.memory.source.block(address)
        self.blocks[address] = found
        if found is not None and not found["released"]:
            self.memory.allocated.add(found["start"])
        return found


    def may_be_built(self, gdb_type):
        """Whether a variable whose definition has not been passed may hold an object of the program
        under construction: a scalar or pointer, or a class of the program, or an array of them; never
        an object of a library class, which is read only once made."""
        t = gdb_type.strip_typedefs()
        while t.code == gdb.TYPE_CODE_ARRAY:
            t = t.target().strip_typedefs()
        return t.code not in (gdb.TYPE_CODE_STRUCT, gdb.TYPE_CODE_UNION) or self.class_of(t) is not None

    def add(self, node, parent):
        """A node, numbered in the stop, as a part of its parent (a node's id, or None)."""
        node.update(id=len(self.nodes), parent=parent)
        self.nodes.append(node)
        return node["id"]


def nearby(spans):
    """Spans (address, size) as runs [start, end) of those that lie close together."""
    merged = []
    for start, end in sorted((a, a + n) for a, n in spans if n > 0):
        if merged and start <= merged[-1][1] + 4096:
            merged[-1][1] = max(merged[-1][1], end)
        else:
            merged.append([start, end])
    return merged


def read(value):
    """The bytes of a value, or None."""
    try:
        return bytes(gdb.selected_inferior().read_memory(int(value.address), value.type.sizeof))
    except (gdb.error, gdb.MemoryError, TypeError):
        return None


def type_id(t):
    """A type as a pointer's target is matched against: without typedefs and qualifiers."""
    return str(t.strip_typedefs().unqualified())


def node(of, label, kind, **fields):
    """A node of a value with an address."""
    fields.update(label=label, kind=kind, type=str(of.type), tid=type_id(of.type), at=int(of.address))
    return fields


def walk(stop, value, label, parent, base, data, defined, depth=0, is_base=False):
    """Adds the nodes of a value: itself, then its parts recursively, down to its scalars, texts and pointers."""
    t = value.type.strip_typedefs()
    offset = int(value.address) - base
    here = defined[offset:offset + t.sizeof]
    code = t.code
    if code in gdb_parts.STRUCTURES and gdb_parts.is_library(t):
        library_value(stop, value, t, label, parent, base, data, defined)
    elif code in gdb_parts.STRUCTURES and depth < MAX_DEPTH:
        me = stop.add(node(value, label, "struct", cls=stop.class_of(t), base=is_base), parent)
        for shared in ([] if is_base else gdb_parts.virtual_bases(t)):   # one part of the whole, built first
            part = base_part(lambda: value.cast(shared), (base, base + len(data)))
            if part is not None:
                walk(stop, part, shared.name, me, base, data, defined, depth + 1, True)
        for found in gdb_parts.class_parts(value, t, virtual=False, skip_unreadable=True):
            if found.kind != "base":
                walk(stop, found.value, found.name, me, base, data, defined, depth + 1)
            elif base_part(lambda: found.value) is not None:
                walk(stop, found.value, found.name, me, base, data, defined, depth + 1, True)
    elif code == gdb.TYPE_CODE_ARRAY:
        array(stop, value, t, label, parent, base, data, defined, depth)
    else:
        leaf = scalar(stop, value, t, here)
        if leaf is not None:
            leaf.update(node(value, label, leaf["kind"]))
            stop.add(leaf, parent)
            queue_pointee(stop, leaf, value, t)


def base_part(read_part, within=None):
    """A base-class part, or None where it cannot be read. A virtual base is found through the vtable
    pointer, which is not set before the constructor runs, and may lie outside the part of a whole
    that `this` designates while a base is built (it is read with the whole): within, the bytes read."""
    try:
        part = read_part()
        at = int(part.address)
    except (gdb.error, gdb.MemoryError):
        return None
    return part if within is None or within[0] <= at and at + part.type.sizeof <= within[1] else None


def library_value(stop, value, t, label, parent, base, data, defined):
    """An object of a library class as its reader sees it, not its insides: a std::string's text; a
    std::vector's or std::map's elements (each in the heap, as numbers[0], names[2]) and how many; the
    object a std::unique_ptr or std::shared_ptr points to, and how many std::shared_ptr own it; a
    std::pair's first and second. Of any other, nothing."""
    shown = readable_type(str(t))
    try:
        if shown.startswith("std::pair<"):
            pair(stop, value, label, parent, base, data, defined)
            return
        leaf = library_leaf(stop, value, shown, label, base, defined)
    except (gdb.error, gdb.MemoryError, RuntimeError):
        return
    if leaf is None or (leaf.get("block") or {}).get("released"):
        return   # a live container or owner never holds a released block: this one has ended
    leaf.update(node(value, label, leaf["kind"]), type=shown)
    stop.add(leaf, parent)


def library_leaf(stop, value, shown, label, base, defined):
    """The leaf of a library object shown as text or as the pointer it holds, or None."""
    if shown == "std::string":
        return string_text(stop, value)
    kind = gdb_parts.holder(shown)
    if kind == "map":
        return map_leaf(stop, value, label)
    if kind == "vector":
        held = gdb_parts.vector_start(value)
    elif kind is not None:
        held = gdb_parts.held_pointer(value, kind)
    else:
        return None
    if held is None or held.type.strip_typedefs().code != gdb.TYPE_CODE_PTR:
        return None   # a std::vector<bool> keeps bits, not elements
    at = int(held.address) - base
    held_type = held.type.strip_typedefs()
    leaf = pointer(stop, held, held_type, all(defined[at:at + held_type.sizeof]))
    if kind == "vector":
        leaf["elements"] = gdb_parts.vector_count(value) if leaf["defined"] else None
        queue_elements(stop, leaf, held, label)
        return leaf
    if kind == "unique_ptr":
        queue_pointee(stop, leaf, held, held_type, label)
        return leaf
    leaf["owners"] = gdb_parts.use_count(value)
    if leaf["owners"]:   # not a std::weak_ptr whose object has ended; named by its object, not one owner
        queue_pointee(stop, leaf, held, held_type)
    return leaf


def pair(stop, value, label, parent, base, data, defined):
    """A std::pair as its two members, first and second."""
    me = stop.add(dict(node(value, label, "struct", cls=None, base=False), type=readable_type(str(value.type))), parent)
    for found in gdb_parts.pair_parts(value):
        walk(stop, found.value, found.name, me, base, data, defined, 1)


def map_leaf(stop, value, label):
    """A std::map: a pointer to its first element, with how many it has; its elements, in key order,
    each in its own heap block, named by their keys where the keys are numbers (names[2])."""
    count = gdb_parts.map_count(value)
    elements = gdb_parts.map_elements(value, min(max(count, 0), MAX_ELEMENTS))
    first = elements[0].address if elements else gdb.Value(0).cast(gdb_parts.map_pair_type(value).pointer())
    leaf = pointer(stop, first, first.type.strip_typedefs(), True)
    leaf["elements"] = count
    if (leaf.get("block") or {}).get("released"):
        return leaf   # the map has ended: its nodes are released
    for element in elements:
        key = element["first"]
        integral = key.type.strip_typedefs().code in (gdb.TYPE_CODE_INT, gdb.TYPE_CODE_CHAR, gdb.TYPE_CODE_ENUM)
        name = "%s[%d]" % (label, int(key)) if integral and label else None
        if int(element.address) not in stop.seen:
            stop.seen.add(int(element.address))
            stop.pointees.append((name, element, None))
    return leaf


def queue_elements(stop, leaf, start, label):
    """A vector's elements, in the heap block its storage is: read once a stop, as tokens[0]..."""
    block = leaf.get("block")
    if not block or block["released"] or not leaf.get("elements"):
        return
    count = min(leaf["elements"], MAX_ELEMENTS)
    size = start.type.strip_typedefs().target().sizeof
    stop.heap_regions.append((int(start), int(start) + count * size, stop.ask_vbits(int(start), count * size)))
    for found in gdb_parts.vector_elements(start, count):
        element = found.value
        if int(element.address) not in stop.seen:
            stop.seen.add(int(element.address))
            stop.pointees.append(("%s[%d]" % (label, found.index), element, None))


def string_text(stop, value):
    """A std::string's characters, where every one of them holds a value (its length too)."""
    size = gdb_parts.string_length(value)
    if not all(stop.vbits(int(size.address), size.type.sizeof)):
        return {"kind": "text", "defined": False, "value": None}   # a string not made yet
    length = int(size)
    address = gdb_parts.string_characters(value)
    if not 0 <= length <= MAX_TEXT:
        return {"kind": "text", "defined": False, "value": None}   # no string's length: not made yet, or ended
    raw = bytes(gdb.selected_inferior().read_memory(address, length)) if length else b""
    ok = all(stop.vbits(address, length)) if length else True
    return {"kind": "text", "defined": ok, "value": raw.hex() if ok else None}


def queue_pointee(stop, leaf, value, t, label=None):
    """An object of a class on the heap that a pointer points to: read once a stop, so that its
    members show too, and those its own pointers point to in turn (a cycle is read once)."""
    block = leaf.get("block")
    if leaf.get("kind") != "pointer" or not block or block["released"]:
        return
    if t.target().strip_typedefs().code == gdb.TYPE_CODE_STRUCT and leaf["address"] not in stop.seen:
        stop.seen.add(leaf["address"])
        whole = gdb_parts.pointee(value, lambda pointee: whole_class(stop, pointee))
        stop.pointees.append((label, whole.value, leaf.get("id")))


def whole_class(stop, pointee):
    """The class of the object a pointer to a polymorphic class designates, its dynamic type, so that a
    derived object seen through a base pointer shows its own members too (g->extra); while a
    constructor or destructor runs on it, the class whose constructor or destructor that is; None
    where that is the pointer's own target."""
    static = pointee.type.strip_typedefs().unqualified()
    try:
        if not gdb_parts.polymorphic(static):
            return None
        running = class_running(stop, pointee, static)
        dynamic = running if running is not None else gdb_parts.vtable_class(pointee).strip_typedefs().unqualified()
        if dynamic.code != gdb.TYPE_CODE_STRUCT or str(dynamic) == str(static) \
                or not gdb_parts.derives(dynamic, static) or stop.class_of(dynamic) is None:
            return None
        return dynamic
    except (gdb.error, gdb.MemoryError, RuntimeError):
        return None


def array(stop, value, t, label, parent, base, data, defined, depth):
    """A char array as its text; other arrays element by element, each run
    of elements that hold no value folded into one range."""
    element = t.target().strip_typedefs()
    low, high = t.range()
    offset = int(value.address) - base
    if element.code in (gdb.TYPE_CODE_INT, gdb.TYPE_CODE_CHAR) and element.sizeof == 1:
        raw = data[offset:offset + t.sizeof]
        end = raw.find(b"\0")
        ok = end >= 0 and all(defined[offset:offset + end + 1])
        stop.add(node(value, label, "text", defined=ok, value=raw[:end].hex() if ok else None), parent)
        return
    me = stop.add(node(value, label, "array", count=high - low + 1), parent)
    blank_from, shown = None, 0
    for i in range(low, high + 1):
        part = offset + (i - low) * element.sizeof
        if not any(defined[part:part + element.sizeof]):
            blank_from = i if blank_from is None else blank_from
            continue
        if blank_from is not None:
            stop.add(blank_range(value, blank_from, i - 1, element), me)
            blank_from = None
        if shown < MAX_ELEMENTS:
            walk(stop, gdb_parts.element(value, i).value, "[%d]" % i, me, base, data, defined, depth + 1)
            shown += 1
    if blank_from is not None:
        stop.add(blank_range(value, blank_from, high, element), me)


def blank_range(value, first, last, element):
    """Elements first to last, none of whose bytes holds a value."""
    return dict(node(value[first], "[%d]" % first, "range"), last="[%d]" % last, type=str(element),
                defined=False, count=last - first + 1)


def scalar(stop, value, t, defined):
    """A leaf: its kind, value where every byte holds one, a pointer's target."""
    code = t.code
    ok = bool(defined) and all(defined)
    if code in (gdb.TYPE_CODE_PTR, gdb.TYPE_CODE_REF, gdb.TYPE_CODE_RVALUE_REF):
        return pointer(stop, value, t, ok)
    if code == gdb.TYPE_CODE_BOOL:
        return {"kind": "bool", "defined": ok, "value": bool(int(value)) if ok else None}
    if code in (gdb.TYPE_CODE_INT, gdb.TYPE_CODE_CHAR, gdb.TYPE_CODE_ENUM):
        return {"kind": "scalar", "defined": ok, "value": int(value) if ok else None}
    if code == gdb.TYPE_CODE_FLT:
        return {"kind": "float", "defined": ok, "value": float(value) if ok else None}
    return None


def pointer(stop, value, t, ok):
    """A pointer or reference: the address it designates and its heap block."""
    kind = "pointer" if t.code == gdb.TYPE_CODE_PTR else "reference"
    if kind == "reference":
        ok, address = True, int(value.referenced_value().address)
    elif not ok:
        return {"kind": kind, "defined": False, "value": None}
    else:
        address = int(value)
    target = t.target().strip_typedefs()
    leaf = {"kind": kind, "defined": True, "address": address, "value": None, "target_tid": type_id(target)}
    if address:
        leaf["block"] = stop.block(address)
        released = leaf["block"] is not None and leaf["block"]["released"]
        if target.code == gdb.TYPE_CODE_STRUCT and not released and gdb_parts.polymorphic(target):
            leaf["dynamic_type"] = dynamic_type(stop, value, kind)
        if leaf["block"] and not leaf["block"]["released"] and target.sizeof == 1:
            leaf["text"] = block_text(stop, leaf["block"])
        elif leaf["block"] is None and target.code in (gdb.TYPE_CODE_INT, gdb.TYPE_CODE_CHAR) and target.sizeof == 1:
            leaf["text"] = c_string(stop, address)
    return leaf


def dynamic_type(stop, value, kind):
    """The class of the object a pointer to a polymorphic class points to: while a constructor or
    destructor of a class runs on the object (or on a part of it of a class derived from the
    pointer's), the class whose constructor or destructor runs innermost, as the language says; else
    the class its vtable names (during base construction that is a construction vtable, whose name
    gdb reads as the virtual base's class)."""
    try:
        pointee = value.referenced_value() if kind == "reference" else value.dereference()
        static = pointee.type.strip_typedefs().unqualified()
        running = class_running(stop, pointee, static)
        if running is not None:
            return str(running)
        dynamic = gdb_parts.vtable_class(pointee).strip_typedefs().unqualified()
        if dynamic.code == gdb.TYPE_CODE_STRUCT and dynamic != static:
            return str(dynamic)
        return str(static) if static.code == gdb.TYPE_CODE_STRUCT else None
    except (gdb.error, gdb.MemoryError, RuntimeError):
        return None


def class_running(stop, pointee, static):
    """The class of the innermost constructor or destructor running on the object a pointee is, is
    part of, or has as a base part; else None."""
    address = int(pointee.address)
    for this in stop.building:
        own = this.dereference()
        own_type = own.type.strip_typedefs().unqualified()
        try:
            if str(own_type) == str(static) or gdb_parts.derives(own_type, static):
                if int(own.cast(static).address) == address:
                    return own_type
            elif gdb_parts.derives(static, own_type) and address <= int(own.address) < address + static.sizeof:
                return own_type   # a base part of the pointee is being built or ended: so is it
        except (gdb.error, gdb.MemoryError):
            continue
    return None


def c_string(stop, address, limit=256):
    """The C string at an address outside the heap (a literal, a static array), as hex."""
    try:
        raw = bytes(gdb.selected_inferior().read_memory(address, limit))
    except (gdb.error, gdb.MemoryError):
        return None
    end = raw.find(b"\0")
    if end < 0 or not all(stop.vbits(address, end + 1)):
        return None
    return raw[:end].hex()


def block_text(stop, block):
    """The C string a heap block holds, as hex, where its bytes hold values."""
    try:
        raw = bytes(gdb.selected_inferior().read_memory(block["start"], block["size"]))
    except (gdb.error, gdb.MemoryError):
        return None
    end = raw.find(b"\0")
    if end < 0 or not all(stop.vbits(block["start"], end + 1)):
        return None
    return raw[:end].hex()


def variable(stop, value, label, root):
    """Adds one variable's nodes, its bytes and definedness read once; root: the fields of its node
    (scope, frame, begun)."""
    t = value.type.strip_typedefs()
    first = len(stop.nodes)
    if t.code in (gdb.TYPE_CODE_REF, gdb.TYPE_CODE_RVALUE_REF):
        leaf = pointer(stop, value, t, True)
        leaf.update(label=label, type=str(value.type), tid=type_id(value.type), at=None)
        stop.add(leaf, None)
        note_referent(stop, value, root)
    elif value.address is None:
        return
    else:
        data = read(value)
        if data is None:
            return
        walk(stop, value, label, None, int(value.address), data, stop.vbits(int(value.address), len(data)))
    if len(stop.nodes) > first:
        stop.nodes[first].update(root)
    heap_objects(stop)


def note_referent(stop, reference, root):
    """An object of the program's classes a reference variable refers to, on the stack: read once every
    variable is, where no name reaches it (a temporary bound to a parameter lies in its caller's frame)."""
    try:
        target = reference.referenced_value()
        at = int(target.address)
    except (gdb.error, gdb.MemoryError):
        return
    if stop.class_of(target.type.strip_typedefs()) is not None and stop.stack is not None \
            and stop.stack <= at < stop.stack + STACK_SIZE:
        stop.referents.append((target, root.get("frame")))


def referred_objects(stop):
    """The objects references refer to that no variable's nodes hold."""
    read = {(n["at"], n["tid"]) for n in stop.nodes if n.get("at") is not None}
    for target, key in stop.referents:
        place = (int(target.address), type_id(target.type))
        if place not in read:
            read.add(place)
            variable(stop, target, None, {"scope": "frame", "frame": key, "begun": True, "referent": True})


def heap_objects(stop):
    """Adds the nodes of the heap objects the last variable's pointers point to, and those their
    pointers point to in turn (a linked list, as deep as it goes), each object once, nearest first,
    until the stop's budget is spent: a pointer to an object not read shows its block."""
    while stop.pointees and stop.heap_read < MAX_HEAP_OBJECTS:
        pointees, stop.pointees = stop.pointees, []
        stop.read_ahead((), extents(target for _, target, _ in pointees[:MAX_HEAP_OBJECTS - stop.heap_read]))
        for label, target, via in pointees:
            if stop.heap_read >= MAX_HEAP_OBJECTS:
                break
            data = read(target)
            if data is None:
                continue
            stop.heap_read += 1
            address = int(target.address)
            first = len(stop.nodes)
            walk(stop, target, label, None, address, data, stop.vbits(address, len(data)))
            if len(stop.nodes) > first:
                stop.nodes[first].update(scope="heap", frame=None, object_address=address, via=via)
    stop.pointees = []


def this_object(frame):
    """The object a frame's `this` designates, or None."""
    try:
        this = frame.read_var("this")
        if this.type.strip_typedefs().target().strip_typedefs().code != gdb.TYPE_CODE_STRUCT or not int(this):
            return None
        return this, this.dereference()
    except (gdb.error, gdb.MemoryError, ValueError, RuntimeError):
        return None


def snapshot(memory, frames, globals_, statics, begun, class_of):
    """Every variable's nodes at this stop, read through memory (the run's Memory). frames: (frame,
    function, key) innermost first; begun(symbol, frame): whether a local's definition lies above the
    frame's line; class_of(gdb type, line): the program's class of a struct type, or None. A local is read whether or not it has begun (an object
    under construction is alive before its definition's line is passed); `begun` says which."""
    stop = Stop(memory, lambda t: class_of(t, None))
    if frames:
        try:
            stop.stack = int(frames[0][0].read_register("rsp"))
        except (gdb.error, ValueError):
            pass
    contents = [frame_contents(frame) for frame, _function, _key in frames]
    stop.building = [this[0] for (_, function, _), (_, this) in zip(frames, contents)
                     if this is not None and builds_or_ends(function)]
    variables, objects = spans(contents, globals_, statics)
    stop.read_ahead(variables, objects)   # what `this` designates may lie on the heap
    for symbol in globals_:
        try:
            variable(stop, symbol.value(), symbol.name, {"scope": "global", "frame": None})
        except (gdb.error, gdb.MemoryError):
            pass
    for symbol, function in statics:
        try:
            variable(stop, symbol.value(), symbol.name, {"scope": "static", "frame": function})
        except (gdb.error, gdb.MemoryError):
            pass
    for (frame, function, key), (symbols, this) in zip(frames, contents):
        stop.class_of = lambda t, line=function.line: class_of(t, line)
        for symbol, value in symbols:
            try:
                started = symbol.is_argument or begun(symbol, frame)
                if not started and not stop.may_be_built(value.type):
                    continue   # a library object not yet made: its bytes are no value (a string's length)
                variable(stop, value, symbol.name,
                         {"scope": "frame", "frame": key, "begun": started, "line": symbol.line})
            except (gdb.error, gdb.MemoryError, TypeError):
                pass
        if this is not None:
            variable(stop, this[0], "this", {"scope": "frame", "frame": key, "begun": True})
            variable(stop, this[1], None, {"scope": "frame", "frame": key, "begun": True, "this_of": key,
                                           "block": stop.block(int(this[0]))})
    referred_objects(stop)
    return stop.nodes + released(stop)


def stack_span(frames):
    """(address, size) of the stack the program's frames lie in, from the red zone below the innermost
    one's stack pointer to the outermost one's return address, which a snapshot may ask for before it
    reads the frames; None where that is not one small range. frames: (frame, ...) innermost first."""
    try:
        low = int(frames[0][0].read_register("rsp")) - RED_ZONE
        high = int(frames[-1][0].read_register("rbp")) + 16
    except (gdb.error, ValueError, IndexError):
        return None
    return (low, high - low) if 0 < high - low <= MAX_STACK_AHEAD else None


def builds_or_ends(function):
    """Whether a function is a constructor or a destructor."""
    special = FunctionName.parse(function.print_name).special_member()
    return special is not None and not special.endswith("assignment")


def released(stop):
    """Leaves {"kind": "released", "block"} for the blocks seen allocated before that the source now says
    are released, though no pointer read at this stop shows them: a library function (a vector that
    grows) releases its storage where the program's source has no delete."""
    live = {block["start"] for block in stop.blocks.values() if block is not None and not block["released"]}
    out = []
    allocated = stop.memory.allocated
    for start in sorted(allocated - live):   # a block seen released only through an ended object's bytes too
        block = stop.block(start)
        if block is None or block["released"]:
            allocated.discard(start)
        if block is not None and block["released"] and block["start"] == start:
            out.append({"kind": "released", "scope": "heap", "label": None, "parent": None, "block": block})
    return out


def frame_contents(frame):
    """A frame's variables, each (symbol, value), and what its `this` designates (this_object): read
    once a stop."""
    symbols = []
    for symbol in frame_symbols(frame):
        try:
            symbols.append((symbol, symbol.value(frame)))
        except (gdb.error, gdb.MemoryError, TypeError):
            pass
    return symbols, this_object(frame)


def spans(contents, globals_, statics):
    """(address, size) of every variable the snapshot will read, and of every object `this` designates;
    contents: frame_contents of each frame."""
    values = [symbol.value() for symbol in globals_] + [symbol.value() for symbol, _ in statics]
    objects = []
    for symbols, this in contents:
        values += [value for _, value in symbols]
        if this is not None:
            values.append(this[0])
            objects.append(this[1])
    return extents(values), extents(objects)


def extents(values):
    found = []
    for value in values:
        try:
            if value.address is not None:
                found.append((int(value.address), value.type.sizeof))
        except (gdb.error, gdb.MemoryError, TypeError):
            continue
    return found


def block_symbols(frame):
    """A frame's parameters and variables, innermost block first: neither `this` nor the variables
    the compiler adds (__vtt_parm, __in_chrg, __for_range, __for_begin), which are no part of the
    program and are never shown."""
    try:
        block = frame.block()
    except RuntimeError:
        return
    while block is not None:
        for symbol in block:
            if (symbol.is_variable or symbol.is_argument) and symbol.name != "this" and not symbol.name.startswith("__"):
                yield symbol
        if block.function is not None:
            break
        block = block.superblock


def frame_symbols(frame):
    """A frame's parameters and automatic locals: its statics are read once, as statics."""
    return (s for s in block_symbols(frame) if s.addr_class != gdb.SYMBOL_LOC_STATIC)
