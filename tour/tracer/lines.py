"""Records → the trace's calls, output lines and writes: every call of the
program's own functions with the object it works on, and every output line
made of pieces, each piece a run of writes by one call chain, each frame at one line, for one object;
and every write, to standard output (fd 1, the lines) or to standard error
(fd 2: std::cerr and std::clog, no part of any line).

    Calls(run, functions, find_object) ; lines_and_writes(run, calls, traced, codec)
    input_read(run, calls, given, codec) ; undefined_behaviour(run, calls)
"""


class Calls:
    """Every entry to a function of the program's source, as a call."""

    def __init__(self, run, functions, object_of):
        self.run, self.table, current = run, [], {}
        self.calls_at = []    # for each record: frame key -> call, as the record sees them
        for pos, r in enumerate(run.records):
            if r["t"] == "enter":
                current = dict(current)
                current[run.chain(pos)[0].key] = self.enter(pos, functions, object_of, current)
            self.calls_at.append(current)

    def enter(self, pos, functions, object_of, current):
        """The call that starts at an enter record; its id."""
        chain = self.run.chain(pos)
        frame, caller = chain[0], chain[1] if len(chain) > 1 else None
        obj, event = object_of(pos, frame)
        designated = frame.object if obj is not None else None
        self.table.append({
            "function": functions.add(frame.function, frame.decl_line),
            "parent": current.get(caller.key) if caller else None,
            "line": caller.line if caller else None,
            "object": obj,
            "via": {"how": designated.how, "parameter": designated.parameter} if designated else None,
            "event": event, "dispatch": self.dispatch(pos), "phase": self.run.phase[pos],
            "at_line": self.run.lines_at[pos],
            "end_line": self.run.lines_after[self.run.call_end(pos, frame.key)]})
        return len(self.table) - 1

    def dispatch(self, pos):
        """A virtual call's static type: {class, arrow (through a pointer, else a reference or object),
        through (the cell of the pointer; world.py finds it by the address the run read)}, or None."""
        found = self.run.records[pos].get("dispatch")
        if found is None:
            return None
        site = self.run.virtual_calls[found["site"]]
        return {"class": site.cls, "arrow": site.arrow, "through": None}

    def frames(self, pos):
        """The frames of the chain at a record, innermost first."""
        current = self.calls_at[pos]
        out = []
        for site in self.run.chain(pos):
            call = current.get(site.key)
            if call is None:
                continue
            out.append({"call": call, "function": self.table[call]["function"], "line": site.line,
                        "object": self.table[call]["object"]})
        return out


def split_writes(run, traced):
    """(line index, bytes, record position) for each part of each write, split at line ends."""
    parts, line = [], 0
    for pos, r in enumerate(run.records):
        if r["t"] != "write" or r["fd"] != 1:
            continue
        data = bytes.fromhex(r["data"])
        while data:
            cut = data.find(b"\n")
            piece, data = (data, b"") if cut < 0 else (data[:cut + 1], data[cut + 1:])
            parts.append((line, piece, pos))
            line += piece.endswith(b"\n")
    return parts


def piece_object(frames):
    """The object of the innermost frame that names one."""
    return next((f["object"] for f in frames if f["object"] is not None), None)


def innermost_event(frames, calls):
    """The event of the innermost special member in the frames."""
    return next((calls.table[f["call"]]["event"] for f in frames if calls.table[f["call"]]["event"] is not None), None)


def lines_and_writes(run, calls, traced, codec):
    """The output lines, each made of pieces, and every write."""
    texts = traced.split(b"\n")
    if texts and texts[-1] == b"":
        texts.pop()
    lines = [{"text": t.decode(codec), "phase": None, "pieces": []} for t in texts]
    for index, data, pos in split_writes(run, traced):
        if index >= len(lines):
            continue
        frames = calls.frames(pos)
        line = lines[index]
        line["phase"] = line["phase"] or run.phase[pos]
        piece = {"text": data.decode(codec), "calls": frames, "object": piece_object(frames),
                 "event": innermost_event(frames, calls)}
        last = line["pieces"][-1] if line["pieces"] else None
        # one piece per statement: the same calls, each at the same line (a loop's turns at one line are one)
        if last and last["calls"] == frames and last["object"] == piece["object"]:
            last["text"] += piece["text"]
        else:
            line["pieces"].append(piece)
    writes = []
    for pos, r in enumerate(run.records):
        if r["t"] == "write" and r["fd"] in (1, 2):
            frames = calls.frames(pos)
            writes.append({"fd": r["fd"], "line": run.lines_at[pos], "bytes": r["data"],
                           "text": bytes.fromhex(r["data"]).decode(codec, "replace"), "calls": frames,
                           "event": innermost_event(frames, calls)})
    return lines, writes


def input_read(run, calls, given, codec):
    """The standard input: given (the bytes of the file the run read from, None for none) and what each
    statement read from it: read(2)s one after another, nothing else between them, by one chain are
    one read, with the bytes they returned (an empty read is the input's end)."""
    reads, last = [], None
    for pos, r in enumerate(run.records):
        if r["t"] != "read":
            continue
        frames = calls.frames(pos)
        data = bytes.fromhex(r["data"])
        if reads and last == pos - 1 and reads[-1]["calls"] == frames and data and reads[-1]["bytes"]:
            reads[-1]["bytes"] += r["data"]
        else:
            reads.append({"line": run.lines_at[pos], "bytes": r["data"], "calls": frames})
        last = pos
    for read in reads:
        read["text"] = bytes.fromhex(read["bytes"]).decode(codec, "replace")
    return {"given": given is not None, "bytes": (given or b"").hex(),
            "text": (given or b"").decode(codec, "replace"), "reads": reads}


def undefined_behaviour(run, calls):
    """Where memcheck reported an error (undefined behaviour): kind (indeterminate: a value that holds
    none is used; invalid: another error; None: its log did not say), the output lines complete then,
    and the chain. The errors of one statement, one after another, are one."""
    found = []
    for pos, r in enumerate(run.records):
        if r["t"] != "memcheck_error":
            continue
        frames = calls.frames(pos)
        if found and found[-1]["calls"] == frames and found[-1]["kind"] == r.get("kind"):
            continue
        found.append({"kind": r.get("kind"), "line": run.lines_at[pos], "calls": frames})
    return found
