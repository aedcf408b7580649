"""The reader's names of objects and what each name says the object is (its
role), shared by gdb_trace.py, which gdb runs, and the tracer.

A name is what a reader of the source would write: tanaka, tanaka.phone,
jugyoin[2], *p (the object p points to), p->phone, (*a[1]).phone. A role is
structure, never a phrase: {"kind": ..., "function": ..., "whole": ...,
"member": ..., "index": ..., "pointer": ...}; the pages word it.
"""

import re

# A postfix-expression of names, members, arrows and subscripts: list.head->next, a[1]->next.
PLAIN = re.compile(r"^[A-Za-z_]\w*(?:\.\w+|->\w+|\[\d+\])*$")


def member_name(owner, member):
    """tanaka.phone, p->phone for the object p points to, list.head->next,
    (*(*p)).phone where the pointer is itself reached through *."""
    if owner.startswith("*"):
        pointer = owner[1:]
        if PLAIN.match(pointer):
            return "%s->%s" % (pointer, member)
        return "(%s).%s" % (owner, member)
    return "%s.%s" % (owner, member)


def element_name(array, index):
    """jugyoin[2]."""
    return "%s[%d]" % (array, index)


def pointee_name(pointer):
    """*p, or *(a[1]->next) where the pointer's name is not plain."""
    return "*" + pointer if PLAIN.match(pointer) else "*(%s)" % pointer


def unnamed_name(cls, line, what="made"):
    """An object no name reaches, by where the run shows it, the same in every
    run (an address is not): "the Token made at line 15"."""
    return "the %s %s at line %s" % (cls, what, line) if line else "a %s" % cls


def role(kind, function=None, whole=None, member=None, index=None, pointer=None, key=False, captured=None):
    """A role: what the object is, by where it lives or what holds it; key: the index is a map's key;
    captured: a lambda's copy of a variable, from captured()."""
    found = {"kind": kind, "function": function, "whole": whole, "member": member,
             "index": index, "pointer": pointer}
    if key:
        found["key"] = True
    if captured is not None:
        found["captured"] = captured
    return found


def captured(variable, closure=None, lambda_line=None):
    """What a lambda's copy of a variable is a copy of: the variable, and the closure by its name
    (show) or the lambda by the line it is written at, whichever the run shows."""
    return {"variable": variable, "closure": closure, "lambda_line": lambda_line}
