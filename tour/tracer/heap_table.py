"""The tracer's own table of the program's heap blocks, kept by gdb_bytes.heap_breakpoints at the
allocation functions and at free: plain Python, so that it can be tested without gdb."""

import bisect


class Heap:
    """Every heap block the program allocated since its start, by start address;
    blocks overlap only where a block the C library released inside realloc is
    handed out again, and the newest wins."""

    def __init__(self, frames_of, pattern):
        self.frames_of = frames_of   # () -> the program's frames of the current stop, or None (not asked)
        self.pattern = pattern
        self.starts, self.blocks = [], {}
        self.pending = 0    # allocation calls entered and not yet returned: one inside another is the same

    def allocated(self, start, size, stacks):
        at = bisect.bisect_left(self.starts, start)
        if at > 0 and self.starts[at - 1] + self.blocks[self.starts[at - 1]]["size"] > start:
            at -= 1    # an older block that reaches into this one
        while at < len(self.starts) and self.starts[at] < start + max(size, 1):
            del self.blocks[self.starts.pop(at)]
        bisect.insort(self.starts, start)
        self.blocks[start] = {"start": start, "size": size, "released": False, "stacks": stacks}

    def released(self, start):
        found = self.blocks.get(start)
        if found is not None and not found["released"]:
            freed = self.frames_of()
            stacks = ([freed] if freed else []) + found["stacks"]
            self.blocks[start] = dict(found, released=True, stacks=stacks)

    def block(self, address):
        """The block an address lies in, as the walker keeps it (a copy: it is recorded as it is now)."""
        at = bisect.bisect_right(self.starts, address) - 1
        if at < 0:
            return None
        found = self.blocks[self.starts[at]]
        return dict(found) if address < found["start"] + found["size"] else None

    def released_within(self, start, end):
        at = max(bisect.bisect_right(self.starts, start) - 1, 0)
        while at < len(self.starts) and self.starts[at] < end:
            found = self.blocks[self.starts[at]]
            if found["released"] and found["start"] + found["size"] > start:
                yield found["start"], found["start"] + found["size"]
            at += 1

    def call(self, how, size, pointer=None):
        """An allocation function entered (how: "size", "realloc" of pointer, or "memptr" writing the
        start through pointer): the call whose return is awaited, or None for one inside another
        (realloc(0, n) calls malloc: one block)."""
        if self.pending:
            return None
        self.pending += 1
        frames = self.frames_of()
        call = {"how": how, "size": size, "stacks": [frames] if frames else []}
        if how == "realloc":
            call["old"] = pointer
        elif how == "memptr":
            call["memptr"] = pointer
        return call

    def returned(self, call, start):
        """A call returned the block at start (0: none): the (address, size) of the new bytes of a block
        that grew in place, which hold no value, or None."""
        self.pending -= 1
        if not start:
            return None
        old = call.get("old")
        if old and old in self.blocks and start == old:
            grown = self.blocks[old]
            new = (start + grown["size"], call["size"] - grown["size"]) if call["size"] > grown["size"] else None
            grown["size"] = call["size"]
            return new
        if old:
            self.released(old)
        self.allocated(start, call["size"], call["stacks"])
        return None
