"""The reader's names of objects and what each name says the object is (its
role), shared by gdb_trace.py, which gdb runs, and the tracer.

A name is what a reader of the source would write: tanaka, tanaka.phone,
jugyoin[2], *p (the object p points to), p->phone, (*a[1]).phone. A role is
structure, never a phrase: {"kind": ..., "function": ..., "whole": ...,
"member": ..., "index": ..., "pointer": ...}; the pages word it.
"""

import re
from typing import NamedTuple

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
    """jugyoin[2], or (*p)[2] for an element of the array p points to ([] binds tighter than *)."""
    return "%s[%d]" % ("(%s)" % array if array.startswith("*") else array, index)


def member_expression(owner, member):
    """An expression of a member of the object any expression designates, for gdb to evaluate rather
    than a reader to read: (a ? b : c).phone, (*it).phone; the parentheses keep the owner's text whole."""
    return "(%s).%s" % (owner, member)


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


class Named(NamedTuple):
    """A name that reaches a value where the walk of a stop comes to it."""
    name: str
    role: dict
    rank: int   # smaller is plainer: a member or an element one more than its whole, a pointee two more


def part_role(whole_role, kind, **fields):
    """The role of a part: the variable its name starts from is the whole's (its kind kept as "root")."""
    found = role(kind, function=whole_role.get("function"), **fields)
    found["root"] = whole_role.get("root", whole_role["kind"])
    return found


def part(whole, kind, member=None, index=None, key=False):
    """The name of a part of a named value (kind): a "base" part, by the whole's own name; a "member"
    (tanaka.phone, p->phone); an "element" (jugyoin[2]; stock[4] by a map's key); the "pointee" of a
    pointer (*p); a lambda's "captured" copy of the variable member, by the variable's name, as the
    lambda's body names it."""
    if kind == "base":
        return Named(whole.name, part_role(whole.role, "base", whole=whole.name), whole.rank)
    if kind == "member":
        return Named(member_name(whole.name, member),
                     part_role(whole.role, "member", whole=whole.name, member=member), whole.rank + 1)
    if kind == "element":
        return Named(element_name(whole.name, index),
                     part_role(whole.role, "element", whole=whole.name, index=index, key=key), whole.rank + 1)
    if kind == "pointee":
        return Named(pointee_name(whole.name), part_role(whole.role, "pointee", pointer=whole.name), whole.rank + 2)
    if kind == "captured":
        return Named(member, part_role(whole.role, "member", whole=whole.name, member=member,
                                       captured=captured(member, whole.name)), whole.rank + 1)
    raise ValueError("no part of kind %r" % kind)
