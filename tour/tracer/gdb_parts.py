"""What a value is made of, read inside gdb: the one home of how a value
steps into its parts, which the two walks of a stop share. The names walk
(gdb_trace.names) and the memory walk (gdb_memory.snapshot) each keep their
own policy (how deep, how many elements, which pointers they follow, whether
bytes hold values); what a class, an array, a pointer or a library holder
holds, and where, is said here once.

A part is a `Part`: its kind (base | member | captured | element | mapped |
pointee | held, the pointer a library holder holds), the member's or captured
variable's name or the base's class, an element's index or a mapped value's
key, and the gdb value.
"""

from typing import NamedTuple, Optional

import gdb

STRUCTURES = (gdb.TYPE_CODE_STRUCT, gdb.TYPE_CODE_UNION)
LIBRARY = ("std::", "__gnu_cxx::")
# The library's holders whose parts a walk shows, by the start of their type's name.
HOLDERS = {"std::vector<": "vector", "std::map<": "map", "std::unique_ptr<": "unique_ptr",
           "std::shared_ptr<": "shared_ptr", "std::weak_ptr<": "weak_ptr"}


class Part(NamedTuple):
    """One step from a value into a part of it."""
    kind: str                    # base | member | captured | element | mapped | pointee | held
    value: "gdb.Value"
    name: Optional[str] = None   # a member's, a captured variable's, a base's class
    index: Optional[int] = None  # an element's index; a mapped value's key


def is_library(t):
    """Whether a class is the library's (its insides are not the program's)."""
    return (t.name or "").startswith(LIBRARY)


def is_closure(t):
    """Whether a class is a lambda's closure."""
    return not t.name and "{...}" in str(t)


def holder(name):
    """Which of the library's holders a class of this name is (HOLDERS), or None."""
    return HOLDERS.get(name[:name.find("<") + 1])   # a name with no "<" looks up ""


def class_parts(value, t, virtual=True, skip_unreadable=False):
    """A class's bases and data members, in the order the class declares them: a lambda closure's
    members as the copies of the variables it captures (GCC names the copy of counter __counter).
    virtual: also a virtual base, found through the vtable pointer. A base part may not be readable
    (a vtable pointer not set yet): skip_unreadable, it is left out, else the error is raised."""
    closure = is_closure(t)
    for field in t.fields():
        if field.is_base_class:
            if virtual or field.bitpos is not None:
                found = base_part(value, field, skip_unreadable)
                if found is not None:
                    yield found
        elif field.name and not field.artificial and hasattr(field, "bitpos"):
            if closure:
                yield Part("captured", value[field.name], copy_name(field.name))
            else:
                yield Part("member", value[field.name], field.name)


def base_part(value, field, skip_unreadable):
    """The part of a class's object that a base field designates, or None where it cannot be read."""
    try:
        return Part("base", value[field], field.type.strip_typedefs().name)
    except gdb.error:   # gdb.MemoryError among them
        if not skip_unreadable:
            raise
        return None


def copy_name(member):
    """The variable a closure's member is the copy of."""
    return member[2:] if member.startswith("__") else member


def virtual_bases(t):
    """The virtual bases of a class, each once, in the order they are built: a diamond's shared base
    is one part of the whole object, not one in each base that names it."""
    found, names = [], set()
    for field in t.fields():
        if not field.is_base_class:
            continue
        inner = field.type.strip_typedefs()
        for shared in virtual_bases(inner) + ([inner] if field.bitpos is None else []):
            if shared.name not in names:
                names.add(shared.name)
                found.append(shared)
    return found


def element(value, index):
    """An element of an array."""
    return Part("element", value[index], index=index)


def pair_parts(value):
    """A std::pair's two members, first and second."""
    return (Part("member", value[name], name) for name in ("first", "second"))


def string_length(value):
    """A std::string's length, as the gdb value of the member that holds it."""
    return value["_M_string_length"]


def string_characters(value):
    """The address of a std::string's characters."""
    return int(value["_M_dataplus"]["_M_p"])


def vector_start(value):
    """A std::vector's pointer to its first element."""
    return value["_M_impl"]["_M_start"]


def vector_count(value):
    """How many elements a std::vector holds (a number that means nothing where its pointers hold none)."""
    return int(value["_M_impl"]["_M_finish"] - value["_M_impl"]["_M_start"])


def vector_elements(start, count):
    """The first count elements a std::vector's storage holds, from start."""
    return (Part("element", (start + i).dereference(), index=i) for i in range(count))


def map_count(value):
    """How many elements a std::map holds, as it counts them."""
    return int(value["_M_t"]["_M_impl"]["_M_node_count"])


def map_pair_type(value):
    """The std::pair of key and mapped value a std::map's nodes hold."""
    return value["_M_t"].type.strip_typedefs().template_argument(1)


def map_elements(value, limit):
    """A std::map's elements (its key and value pairs) in key order, at most limit of them: each lies
    in a node of its red-black tree, after the node's links."""
    header = value["_M_t"]["_M_impl"]["_M_header"]
    pair = map_pair_type(value).pointer()
    return [gdb.Value(at + header.type.sizeof).cast(pair).dereference() for at in tree_nodes(header, limit)]


def tree_nodes(header, count):
    """The addresses of a red-black tree's first count nodes, in order (the header's left is the first)."""
    node_at, seen = header["_M_left"], 0
    end = int(header.address)
    while seen < count and int(node_at) and int(node_at) != end:
        yield int(node_at)
        seen += 1
        if int(node_at["_M_right"]):
            node_at = node_at["_M_right"]
            while int(node_at["_M_left"]):
                node_at = node_at["_M_left"]
        else:
            parent = node_at["_M_parent"]
            while int(parent) != end and int(node_at) == int(parent["_M_right"]):
                node_at, parent = parent, parent["_M_parent"]
            node_at = parent


def mapped(element_of_map):
    """A std::map element's mapped value, by its key."""
    return Part("mapped", element_of_map["second"], index=int(element_of_map["first"]))


def held_pointer(value, kind):
    """The pointer a std::unique_ptr, std::shared_ptr or std::weak_ptr holds (kind, from holder()), or None."""
    if kind != "unique_ptr":
        return value["_M_ptr"]
    found = [value["_M_t"]]   # the _M_head_impl of its tuple
    while found:
        current = found.pop()
        for field in current.type.strip_typedefs().fields():
            part = current[field]
            if field.name == "_M_head_impl" and part.type.strip_typedefs().code == gdb.TYPE_CODE_PTR:
                return part
            if part.type.strip_typedefs().code == gdb.TYPE_CODE_STRUCT:
                found.append(part)
    return None


def use_count(value):
    """How many std::shared_ptr own the object a std::shared_ptr or std::weak_ptr shares."""
    counts = value["_M_refcount"]["_M_pi"]
    return int(counts.dereference()["_M_use_count"]) if int(counts) else 0


def pointee(pointer, whole=None):
    """The object a pointer points to. whole(object): the class of the whole object it is (its dynamic
    type), as far as the walk knows it, or None; the object is read at that class where it can be."""
    target = pointer.dereference()
    cls = whole(target) if whole is not None else None
    if cls is None:
        return Part("pointee", target)
    try:
        at = target.cast(cls)
        int(at.address)
        return Part("pointee", at)
    except (gdb.error, gdb.MemoryError, RuntimeError):
        return Part("pointee", target)


def vtable_class(value):
    """The class the vtable of an object names, as gdb reads it (for an object that has none, its own)."""
    return value.dynamic_type


def polymorphic(t):
    """Whether objects of a class carry a vtable pointer, their bases' included."""
    for field in t.fields():
        if field.name and field.name.startswith("_vptr"):
            return True
        if field.is_base_class and polymorphic(field.type.strip_typedefs()):
            return True
    return False


def derives(t, base):
    """Whether class t has base among its bases, directly or not."""
    for field in t.fields():
        if field.is_base_class:
            inner = field.type.strip_typedefs().unqualified()
            if str(inner) == str(base) or derives(inner, base):
                return True
    return False
