"""Which lane each object's bar is drawn in.

An object's base parts and member objects are drawn as narrow columns inside
its lane, when they follow it (or another part of it) in the trace's list of
objects. Objects of one name and class whose lives do not overlap, such as
the variable of a loop's body made anew on every turn, share one lane, read
downwards one after another. A page with many lanes reuses the lane of an
object that has ended for the next one that begins, so that the lanes stay
as many as the objects alive at once, up to a limit: an object that begins
while that many lanes are taken gets none (the page says how many, and its
table of objects lists every one). Letters name the lanes in the order their
first object begins.
"""

from typing import List, NamedTuple, Optional

# Up to this many lanes each lane keeps its own name; beyond, a lane whose object has ended is reused.
OWN_LANES = 16
# The most lanes a page draws: more would not be told apart, and every row would carry them all.
MOST_LANES = 48


class Column(NamedTuple):
    """One column of the lanes: a lane's own (slot 0) or one of its parts' (slot 1, 2, ...)."""
    lane: int
    slot: int
    objects: List[int]   # the objects drawn in it, in order of their rows


class Layout(NamedTuple):
    """lane (None: drawn in none) and slot per object, the columns left to right, the objects of each lane
    (wholes only), and the wholes drawn in no lane."""
    lane: List[Optional[int]]
    slot: List[int]
    columns: List[Column]
    wholes: List[List[int]]
    undrawn: List[int]

    def inside(self, o):
        """Whether object o is a part drawn inside its whole's lane."""
        return self.lane[o] is not None and self.slot[o] > 0

    def width(self):
        """The columns' width in lanes (a part's column is half a lane)."""
        return sum(1 if column.slot == 0 else 0.5 for column in self.columns)


class Group(NamedTuple):
    """A whole and the parts drawn inside its lane, and the rows they take."""
    whole: int
    parts: List[int]
    first: int
    last: int


def groups_of(objects, spans):
    """The groups of objects, in the trace's order: a base or member follows its whole or another part of it."""
    groups, group_of = [], {}
    for o, obj in enumerate(objects):
        owner = obj["role"].get("owner")
        if (obj["role"]["kind"] in ("base", "member") and owner in group_of and groups
                and group_of[owner] == len(groups) - 1 and all(group_of.get(k) == group_of[owner]
                                                                for k in range(owner, o))):
            groups[-1][1].append(o)
        else:
            groups.append((o, []))
        group_of[o] = len(groups) - 1
    return [Group(whole, parts, min(spans[k].first for k in [whole] + parts),
                  max(spans[k].last for k in [whole] + parts)) for whole, parts in groups]


def same_kind(objects, a, b):
    """Objects a reader would take for one variable made anew: one name, one class, one role."""
    return all(objects[a][key] == objects[b][key] for key in ("name", "class")) and \
        objects[a]["role"]["kind"] == objects[b]["role"]["kind"]


def choose_lane(objects, group, lanes, reuse):
    """The lane for a group: a free lane of its own kind, else (reusing) any free lane, else None (a new one)."""
    free = [k for k, lane in enumerate(lanes) if lane[-1].last < group.first]
    for k in free:
        if same_kind(objects, lanes[k][-1].whole, group.whole):
            return k
    return free[0] if reuse and free else None


def layout(objects, spans, own_lanes=OWN_LANES, most=MOST_LANES):
    """The layout of a trace's objects, given their spans (timeline.Span, rows first to last)."""
    groups = sorted(groups_of(objects, spans), key=lambda g: (g.first, g.whole))
    lanes, undrawn = place(objects, groups, False, most)
    if len(lanes) > own_lanes:
        lanes, undrawn = place(objects, groups, True, most)
    return build(len(objects), lanes, undrawn)


def place(objects, groups, reuse, most):
    """The groups of each lane, placed in order of their first rows; and the groups left without one."""
    lanes: List[List[Group]] = []
    undrawn = []
    for group in groups:
        k: Optional[int] = choose_lane(objects, group, lanes, reuse)
        if k is not None:
            lanes[k].append(group)
        elif len(lanes) < most:
            lanes.append([group])
        else:
            undrawn.append(group)
    return lanes, undrawn


def build(count, lanes, undrawn):
    """The layout from the groups of each lane."""
    lane, slot, columns, wholes = [None] * count, [0] * count, [], []
    for k, groups in enumerate(lanes):
        slots = 1 + max(len(g.parts) for g in groups)
        for s in range(slots):
            members = [([g.whole] + g.parts)[s] for g in groups if s <= len(g.parts)]
            columns.append(Column(k, s, members))
            for o in members:
                lane[o], slot[o] = k, s
        wholes.append([g.whole for g in groups])
    return Layout(lane, slot, columns, wholes, sorted(g.whole for g in undrawn))


def key(lane):
    """A lane's letter: A to Z, then AA, AB, ..."""
    letters = ""
    lane += 1
    while lane:
        lane, rest = divmod(lane - 1, 26)
        letters = chr(ord("A") + rest) + letters
    return letters
