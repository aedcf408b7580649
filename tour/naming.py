# How the tracer writes the name of a member, shared by trace.py and by
# gdb_trace.py, which gdb runs.


def member_name(owner, member):
    """tanaka.phone, p->phone for the object p points to, (*a[1]).phone."""
    if owner.startswith("*"):
        pointer = owner[1:]
        if pointer.isidentifier():
            return "%s->%s" % (pointer, member)
        return "(%s).%s" % (owner, member)
    return "%s.%s" % (owner, member)
