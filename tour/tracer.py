#!/usr/bin/python3
"""Traces one program of the suite: which function wrote each output line,
and every construction, copy, assignment and destruction of an object of the
program's own classes, in the order they ran, each object named.

    trace.py --name <name> --exe <program> --source <folder/name.cpp> --out <name.trace.json>

The program runs twice: plainly, and under gdb with tour/gdb_trace.py. Clang's
AST of the source says where a special member runs that compiles to no call
(a trivial copy or assignment); gdb stops there and at every function of the
source. The traced output must equal the plain output byte for byte. On any
failure the script names the program, exits non-zero and writes no trace.
The trace's format is described in the README, section "Tour".
"""

import argparse
import bisect
import json
import os
import re
import subprocess
import sys
import tempfile

from naming import member_name

HERE = os.path.dirname(os.path.abspath(__file__))
TIMEOUT = 120


class TraceError(Exception):
    pass


# ---------------------------------------------------------------- the AST

KIND_OF_CTOR = {"default": "constructor", "copy": "copy_constructor", "move": "copy_constructor"}
WRAPPERS = {"ImplicitCastExpr", "ExprWithCleanups", "CXXBindTemporaryExpr", "ParenExpr",
            "ConstantExpr", "CXXFunctionalCastExpr", "MaterializeTemporaryExpr"}


def parenthesised(text, start):
    """What stands between the "(" at start and its matching ")"."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] == "(":
            depth += 1
        elif text[i] == ")":
            depth -= 1
            if depth == 0:
                return text[start + 1:i].strip()
    return text[start + 1:].strip()


def ctor_subkind(signature, cls):
    """'default', 'copy', 'move' or 'other' for a constructor's type 'void (const X &)'."""
    params = parenthesised(signature, signature.index("("))  # void (a, b) noexcept(false)
    if params in ("", "void"):
        return "default"
    if "," in params:
        return "other"
    plain = params.replace("const ", "").replace(" ", "")
    if plain == cls + "&&":
        return "move"
    if plain == cls + "&":
        return "copy"
    return "other"


class Ast:
    """What the source itself says: its classes, their special members, its
    functions, and the sites where a trivial special member runs."""

    def __init__(self, source_path, data):
        self.source_path = source_path
        self.data = data
        self.text_bytes = open(source_path, "rb").read()
        self.newlines = [i for i, b in enumerate(self.text_bytes) if b == 0x0A]
        self.basename = os.path.basename(source_path)
        self.classes = {}      # base name -> {"line", "trivial": {...}, "user": set()}
        self.functions = []    # (begin line, end line, name, is special member of class)
        self.sites = []
        self.file = None
        self.in_source = False
        self.decls = {}        # id -> function decl node
        self.return_lines = set()
        self.value_calls = []  # calls that return an object of a program class

    # Locations: clang writes "file" only where it changes, so the walk keeps
    # the current file; lines are computed from the byte offset.
    def _loc(self, loc):
        if not isinstance(loc, dict):
            return None
        if "spellingLoc" in loc:
            self._loc(loc["spellingLoc"])
            return self._loc(loc["expansionLoc"])
        if "file" in loc:
            self.file = loc["file"]
            self.in_source = os.path.basename(self.file) == self.basename and "includedFrom" not in loc
        if "offset" not in loc or not self.in_source:
            return None
        return loc["offset"]

    def line_of(self, offset):
        return bisect.bisect_left(self.newlines, offset) + 1

    def node_range(self, node):
        r = node.get("range", {})
        begin = self._loc(r.get("begin"))
        end_loc = r.get("end")
        end = self._loc(end_loc)
        if begin is None or end is None:
            return None
        return begin, end + end_loc.get("tokLen", 0)

    def text(self, node):
        r = node.get("_range")
        if r is None:
            return None
        return self.text_bytes[r[0]:r[1]].decode("utf-8", "replace")

    def analyse(self):
        self._walk(self.data, [])
        return self

    def _walk(self, node, parents):
        loc = self._loc(node.get("loc")) if "loc" in node else None
        node["_loc"] = loc
        node["_range"] = self.node_range(node)
        kind = node.get("kind")
        in_main = node["_range"] is not None or loc is not None
        if kind in ("CXXRecordDecl", "ClassTemplateSpecializationDecl") and node.get("completeDefinition") and in_main \
                and not node.get("isImplicit"):
            self._record_class(node)
        if kind in ("FunctionDecl", "CXXMethodDecl", "CXXConstructorDecl", "CXXDestructorDecl"):
            self.decls[node["id"]] = node
            if in_main and node["_range"] is not None and any(c.get("kind") == "CompoundStmt" for c in node.get("inner", [])):
                self.functions.append((self.line_of(node["_range"][0]), self.line_of(node["_range"][1] - 1),
                                       node.get("name"), node))
        if kind in ("CallExpr", "CXXMemberCallExpr", "CXXOperatorCallExpr") and node["_range"] is not None:
            self._value_call(node, parents)
        if kind == "ReturnStmt" and node["_range"] is not None and node.get("inner"):
            value = self._unwrap_down(node["inner"][0])
            if value.get("kind") in ("CXXTemporaryObjectExpr", "CXXConstructExpr", "InitListExpr") \
                    and not value.get("elidable"):
                self.return_lines.add(self.line_of(node["_range"][0]))   # returns an object it makes there
        for child in node.get("inner", []):
            if isinstance(child, dict):
                self._walk(child, parents + [node])
        # Sites are classified after the children, when every range is known.
        if in_main and node["_range"] is not None:
            if kind == "CXXConstructExpr":
                self._construct_site(node, parents)
            elif kind == "CXXOperatorCallExpr":
                self._assign_site(node, parents)

    def _record_class(self, node):
        name = node.get("name")
        if not name:
            return
        base = name.split("<", 1)[0]
        data = node.get("definitionData", {})
        trivial = {
            "default": bool(data.get("defaultCtor", {}).get("trivial")),
            "copy": bool(data.get("copyCtor", {}).get("trivial")),
            "move": bool(data.get("moveCtor", {}).get("trivial")),
            "copy_assign": bool(data.get("copyAssign", {}).get("trivial")),
            "move_assign": bool(data.get("moveAssign", {}).get("trivial")),
            "dtor": bool(data.get("dtor", {}).get("trivial")),
        }
        user = set()
        bases = [b.get("type", {}).get("qualType", "") for b in node.get("bases", [])]
        fields = []
        for member in node.get("inner", []):
            if member.get("kind") == "FieldDecl":
                fields.append((member.get("name"), member.get("type", {}).get("qualType", "")))
        for member in node.get("inner", []):
            k = member.get("kind")
            if member.get("isImplicit") or member.get("explicitlyDefaulted"):
                continue
            if k == "CXXConstructorDecl":
                user.add(ctor_subkind(member.get("type", {}).get("qualType", "()"), base))
            elif k == "CXXDestructorDecl":
                user.add("dtor")
            elif k == "CXXMethodDecl" and member.get("name") == "operator=":
                sig = member.get("type", {}).get("qualType", "")
                user.add("move_assign" if "&&" in sig else "copy_assign")
        line = self.line_of(node["_loc"]) if node.get("_loc") is not None else None
        entry = self.classes.setdefault(base, {"line": line, "trivial": trivial, "user": set(),
                                               "bases": bases, "fields": fields})
        if node.get("kind") == "CXXRecordDecl":
            entry.update(trivial=trivial, line=line, bases=bases, fields=fields)
            entry["user"] |= user

    def _value_call(self, node, parents):
        """A call whose value is an object of a program class: it names the
        object the callee returns, or the variable that object becomes."""
        if node.get("valueCategory") != "prvalue":
            return
        cls = node.get("type", {}).get("qualType", "").replace("const ", "").strip()
        if cls.split("<", 1)[0] not in self.classes:
            return
        inner = node.get("inner", [])
        if not inner:
            return
        callee = self._unwrap_down(inner[0])
        name = (callee.get("referencedDecl") or {}).get("name") or callee.get("name")
        if node.get("kind") == "CXXMemberCallExpr" and callee.get("kind") == "MemberExpr":
            name = callee.get("name")
        parent, _ = self._unwrap_up(node, parents)
        var = None
        if parent is not None and parent.get("kind") == "VarDecl":
            var = parent.get("name")   # guaranteed copy elision: the callee builds the variable itself
        self.value_calls.append({"line": self.line_of(node["_range"][0]), "callee": name,
                                 "text": self.text(node), "var": var})

    @classmethod
    def _has_call(cls, node):
        if node.get("kind") in ("CallExpr", "CXXMemberCallExpr", "CXXOperatorCallExpr"):
            return True
        return any(cls._has_call(c) for c in node.get("inner", []) if isinstance(c, dict))

    def _unwrap_up(self, node, parents):
        """The first ancestor that is not a mere wrapper, and the child under it."""
        child = node
        for parent in reversed(parents):
            if parent.get("kind") in WRAPPERS:
                child = parent
                continue
            return parent, child
        return None, child

    @staticmethod
    def _unwrap_down(node):
        while node.get("kind") in WRAPPERS and node.get("inner"):
            node = node["inner"][0]
        return node

    def _enclosing_function(self, parents):
        for parent in reversed(parents):
            if parent.get("kind") in ("FunctionDecl", "CXXMethodDecl", "CXXConstructorDecl", "CXXDestructorDecl"):
                return parent
        return None

    def _construct_site(self, node, parents):
        qual = node.get("type", {}).get("qualType", "")
        cls = re.sub(r"\s*\[\d*\]$", "", qual.replace("const ", "")).strip()
        base = cls.split("<", 1)[0]
        info = self.classes.get(base)
        if info is None or node.get("elidable"):
            return
        sub = ctor_subkind(node.get("ctorType", {}).get("qualType", "void ()"), cls)
        if sub == "other" or sub in info["user"]:
            return   # written in the source: gdb sees it as a function
        # Compiler-generated: a trivial one compiles to no call, and GCC may
        # inline a simple one (setting the vtable pointer); where the binary
        # has the function, the site is dropped and gdb's stop at it counts.
        parent, child = self._unwrap_up(node, parents)
        function = self._enclosing_function(parents)
        site = {"kind": KIND_OF_CTOR[sub], "sub": sub, "class": cls, "line": self.line_of(node["_range"][0]),
                "caller": function.get("name") if function else None}
        if sub in ("copy", "move") and node.get("inner"):
            site["source_expr"] = self.text(self._unwrap_down(node["inner"][0]))
        if parent is None:
            return
        pk = parent.get("kind")
        if pk == "VarDecl":
            site["target_expr"] = parent.get("name")
            if function is None or parent.get("storageClass") == "static":
                site["at"] = "start"
            else:
                site["at"] = "line"
        elif pk in ("CallExpr", "CXXMemberCallExpr", "CXXOperatorCallExpr"):
            inner = parent.get("inner", [])
            index = inner.index(child) - 1
            callee = self._unwrap_down(inner[0])
            decl_id = (callee.get("referencedDecl") or {}).get("id") or callee.get("referencedMemberDecl")
            decl = self.decls.get(decl_id)
            if decl is None:
                return
            if pk == "CXXOperatorCallExpr" and decl.get("kind") == "CXXMethodDecl":
                index -= 1
            params = [p.get("name") for p in decl.get("inner", []) if p.get("kind") == "ParmVarDecl"]
            if not 0 <= index < len(params) or not params[index]:
                return
            site.update({"at": "line", "param": params[index], "callee": decl.get("name")})
        elif pk == "CXXCtorInitializer" or (parents and parents[-1].get("kind") == "CXXCtorInitializer"):
            init = parent if pk == "CXXCtorInitializer" else parents[-1]
            member = (init.get("anyInit") or {}).get("name")
            ctor = self._enclosing_function(parents)
            if not member or ctor is None or ctor.get("_loc") is None:
                return
            site.update({"at": "enter", "member": member, "function_line": self.line_of(ctor["_loc"]),
                         "line": self.line_of(ctor["_loc"])})
        elif pk == "CXXNewExpr":
            # known once the pointer holds it: the tracer looks for *pointer after the line
            holder, _ = self._unwrap_up(parent, parents[:parents.index(parent)])
            if holder is None:
                return
            if holder.get("kind") == "VarDecl":
                pointer = holder.get("name")
            elif holder.get("kind") == "BinaryOperator" and holder.get("opcode") == "=":
                pointer = self.text(self._unwrap_down(holder["inner"][0]))
            else:
                return
            label = "*" + pointer if re.match(r"^[\w.\[\]]+$", pointer) else "*(%s)" % pointer
            site.update({"at": "line", "pointee": label})
        else:
            return   # a temporary: nothing names it before it is used
        count = re.search(r"\[(\d+)\]$", qual)
        if count and site.get("target_expr"):
            for i in range(int(count.group(1))):
                self._add_with_parts(dict(site, target_expr="%s[%d]" % (site["target_expr"], i)))
        elif count and site.get("member"):
            for i in range(int(count.group(1))):
                self._add_with_parts(dict(site, member="%s[%d]" % (site["member"], i)))
        else:
            self._add_with_parts(site)

    def _add_with_parts(self, site, depth=0):
        """Adds a site and, for a construction, the same construction of its
        bases and members, which a compiler-generated constructor runs."""
        found = self.function_at(site["line"])
        if found is not None:
            site["function_range"] = [found[0], found[1]]
        site["id"] = len(self.sites)
        self.sites.append(site)
        if depth > 4 or "param" in site:
            return
        info = self.classes.get(site["class"].split("<", 1)[0])
        if info is None:
            return
        parts = [(b, None) for b in info.get("bases", [])]
        parts += [(t, name) for name, t in info.get("fields", [])]
        for cls, member in parts:
            cls = cls.replace("const ", "").strip()
            part_info = self.classes.get(cls.split("<", 1)[0])
            if part_info is None or site["sub"] in part_info["user"]:
                continue   # not a class of the program, or a call gdb sees
            part = dict(site, **{"class": cls})
            part.pop("source_expr", None)
            if member is None:
                part["cast"] = cls
                if site.get("source_expr"):
                    part["source_expr"] = site["source_expr"]
                    part["source_cast"] = cls
            else:
                if site.get("target_expr"):
                    part["target_expr"] = "(%s).%s" % (site["target_expr"], member)
                if site.get("pointee"):
                    part["pointee"] = member_name(site["pointee"], member)
                if site.get("member"):
                    part["member"] = "%s.%s" % (site["member"], member)
                if site.get("source_expr"):
                    part["source_expr"] = "(%s).%s" % (site["source_expr"], member)
            self._add_with_parts(part, depth + 1)

    def _assign_site(self, node, parents):
        inner = node.get("inner", [])
        if len(inner) != 3:
            return
        callee = self._unwrap_down(inner[0])
        ref = callee.get("referencedDecl") or {}
        if ref.get("name") != "operator=":
            return
        lhs, rhs = inner[1], inner[2]
        cls = lhs.get("type", {}).get("qualType", "").replace("const ", "").strip()
        base = cls.split("<", 1)[0]
        info = self.classes.get(base)
        if info is None:
            return
        sub = "move_assign" if "&&" in ref.get("type", {}).get("qualType", "") else "copy_assign"
        if sub in info["user"]:
            return
        function = self._enclosing_function(parents)
        calls = self._has_call(rhs)
        site = {"kind": "assignment", "sub": sub, "after_calls": calls, "class": cls, "line": self.line_of(node["_range"][0]),
                "caller": function.get("name") if function else None, "at": "line",
                "target_expr": self.text(self._unwrap_down(lhs)), "source_expr": self.text(self._unwrap_down(rhs)),
                }
        self._add_with_parts(site)

    def function_at(self, line):
        """The innermost function whose body holds the line, as (name, node)."""
        best = None
        for begin, end, name, node in self.functions:
            if begin <= line <= end and (best is None or begin >= best[0]):
                best = (begin, end, name, node)
        return best


def run_clang(clang, source, pch):
    command = [clang, "-std=c++17", "-fsyntax-only", "-Xclang", "-ast-dump=json"]
    if pch and os.path.exists(pch):
        command += ["-include-pch", pch]
    command.append(source)
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT)
    if result.returncode != 0 and pch:
        return run_clang(clang, source, None)
    if result.returncode != 0:
        raise TraceError("clang++ could not parse %s: %s" % (source, result.stderr.decode("utf-8", "replace").strip()[:300]))
    return json.loads(result.stdout)


# -------------------------------------------------------- names of functions

def readable(signature):
    """'Jugyoin::Jugyoin(Jugyoin const&)' -> 'Jugyoin::Jugyoin(const Jugyoin&)'."""
    previous = None
    while previous != signature:
        previous = signature
        signature = re.sub(r"(?<![\w:>])([A-Za-z_][\w:]*(?:<[^()]*?>)?) const([&*])", r"const \1\2", signature)
    return signature


def split_function(name):
    """'Point<int>::operator+(Point<int> const&) const' -> ('Point<int>', 'operator+', 'Point<int> const&')."""
    depth = 0
    paren = None
    for i, ch in enumerate(name):
        if ch == "<":
            depth += 1
        elif ch == ">":
            depth -= 1
        elif ch == "(" and depth == 0 and not name[:i].endswith("operator"):
            paren = i
            break
    head = name[:paren] if paren is not None else name
    params = parenthesised(name, paren) if paren is not None else ""
    parts, depth, start = [], 0, 0
    i = 0
    while i < len(head):
        ch = head[i]
        if ch == "<":
            depth += 1
        elif ch == ">":
            depth -= 1
        elif head.startswith("::", i) and depth == 0:
            parts.append(head[start:i])
            start = i + 2
            i += 1
        i += 1
    parts.append(head[start:])
    return "::".join(parts[:-1]), parts[-1], params


def special_kind(function, classes):
    """(kind, subkind, class) for a special member of a program class, else None."""
    cls, method, params = split_function(function)
    if not cls:
        return None
    base = cls.split("<", 1)[0]
    if base not in classes:
        return None
    plain = params.replace("const", "").replace(" ", "")
    if method.split("<", 1)[0] == base:
        if plain in ("", "void"):
            return "constructor", "default", cls
        if plain == cls.replace(" ", "") + "&":
            return "copy_constructor", "copy", cls
        if plain == cls.replace(" ", "") + "&&":
            return "copy_constructor", "move", cls
        return "constructor", "other", cls
    if method == "~" + base or method.split("<", 1)[0] == "~" + base:
        return "destructor", "dtor", cls
    if method == "operator=":
        return "assignment", "move_assign" if plain.endswith("&&") else "copy_assign", cls
    return None


def site_function(site):
    cls = site["class"]
    base = cls.split("<", 1)[0]
    sub = site["sub"]
    if sub == "default":
        return "%s::%s()" % (cls, base)
    if sub == "copy":
        return "%s::%s(const %s&)" % (cls, base, cls)
    if sub == "move":
        return "%s::%s(%s&&)" % (cls, base, cls)
    if sub == "copy_assign":
        return "%s::operator=(const %s&)" % (cls, cls)
    return "%s::operator=(%s&&)" % (cls, cls)


def short(function):
    return split_function(function)[1] if not split_function(function)[0] else \
        "%s::%s" % split_function(function)[:2]


# ------------------------------------------------------------- the tracing

def run_plain(name, exe):
    try:
        result = subprocess.run([exe], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=TIMEOUT)
    except (OSError, subprocess.TimeoutExpired) as error:
        raise TraceError("%s does not run: %s" % (name, error))
    if result.returncode != 0:
        raise TraceError("%s exits with status %d when run plainly" % (name, result.returncode))
    if result.stderr:
        raise TraceError("%s writes to stderr when run plainly: %r" % (name, result.stderr[:200]))
    return result.stdout


def run_gdb(name, gdb, exe, source, ast, workdir):
    log_path = os.path.join(workdir, "records.json")
    config_path = os.path.join(workdir, "config.json")
    sites = [{k: v for k, v in site.items()} for site in ast.sites]
    with open(config_path, "w", encoding="utf-8") as f:
        json.dump({"source": source, "classes": sorted(ast.classes), "sites": sites, "log": log_path}, f)
    env = dict(os.environ, TOUR_GDB_CONFIG=config_path)
    env.pop("PYTHONPATH", None)
    env.pop("PYTHONHOME", None)
    command = [gdb, "-q", "-batch", "-nx", "-x", os.path.join(HERE, "gdb_trace.py"), exe]
    try:
        result = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                env=env, timeout=TIMEOUT, cwd=workdir)
    except (OSError, subprocess.TimeoutExpired) as error:
        raise TraceError("%s: gdb did not finish: %s" % (name, error))
    if not os.path.exists(log_path):
        raise TraceError("%s: gdb wrote no record (%s)" % (name, result.stderr.decode("utf-8", "replace").strip()[-300:]))
    with open(log_path, encoding="utf-8") as f:
        records = json.load(f)
    return records, result.stdout


class Builder:
    """Turns gdb's records into the trace."""

    def __init__(self, name, ast, records, encoding):
        self.name = name
        self.ast = ast
        self.records = records
        self.encoding = encoding
        self.classes = ast.classes

    def check(self, plain, gdb_stdout, source):
        for r in self.records:
            if r["t"] == "source" and os.path.realpath(r["path"]) != os.path.realpath(source) \
                    and os.path.isfile(r["path"]):
                with open(r["path"], "rb") as built, open(source, "rb") as given:
                    if built.read() != given.read():
                        raise TraceError("%s was built from %s, which differs from %s"
                                         % (self.name, r["path"], source))
            if r["t"] == "error":
                raise TraceError("%s: the tracer failed in gdb: %s" % (self.name, r["message"]))
            if r["t"] == "signal":
                raise TraceError("%s crashes under the tracer (signal %s)" % (self.name, r["signal"]))
        exits = [r for r in self.records if r["t"] == "exit"]
        if not exits:
            raise TraceError("%s did not run to its end under the tracer" % self.name)
        if exits[-1]["status"] != 0:
            raise TraceError("%s exits with status %d under the tracer" % (self.name, exits[-1]["status"]))
        stderr = b"".join(bytes.fromhex(r["data"]) for r in self.records if r["t"] == "write" and r["fd"] == 2)
        if stderr:
            raise TraceError("%s writes to stderr under the tracer: %r" % (self.name, stderr[:200]))
        traced = b"".join(bytes.fromhex(r["data"]) for r in self.records if r["t"] == "write" and r["fd"] == 1)
        for label, data in (("the writes the tracer saw", traced), ("its output under the tracer", gdb_stdout)):
            if data != plain:
                at = next((i for i in range(min(len(data), len(plain))) if data[i] != plain[i]), min(len(data), len(plain)))
                raise TraceError("%s: %s differ from its plain output at byte %d (%d bytes traced, %d plain)"
                                 % (self.name, label, at, len(data), len(plain)))
        return traced

    # -- naming
    def build_names(self):
        """address -> list of (position, class, name, about, rank, decl line)."""
        self.candidates = {}
        for pos, r in enumerate(self.records):
            for address, cls, name, about, rank, line, depth in r.get("names", []):
                self.candidates.setdefault(address, []).append((pos, cls, name, about, rank, line, depth))

    def best_name(self, address, cls, first, last):
        options = []
        for pos, c, name, about, rank, line, depth in self.candidates.get(address, []):
            if first <= pos <= last:
                options.append((0 if c == cls else 1, rank, pos, -depth, name, about, line))
        if not options:
            return None
        options.sort()
        name, about, line = options[0][4:]
        return name, about, line

    def anonymous(self, address):
        if address >= 0x7F0000000000:
            return "0x%x" % address, "temporary"
        return "0x%x" % address, "unnamed object on the free store"

    def phase_of(self, chain, main_seen):
        if any(frame["function"].split("(")[0] == "main" for frame in chain):
            return "main"
        return "after_main" if main_seen else "before_main"

    def build(self, traced):
        records = self.records
        lines_done = 0
        main_seen = False
        events = []
        last_source = {}        # (site, frame) -> address of what the line passes by value
        self.param_sites = {}   # (callee, line) -> sites that copy into the callee's parameter
        for site in self.ast.sites:
            if site.get("param"):
                self.param_sites.setdefault((site["callee"], site["line"]), []).append(site)
        self.order = []
        running = 0
        for r in records:
            r["_lines_at"] = running
            if r["t"] == "write" and r["fd"] == 1:
                running += bytes.fromhex(r["data"]).count(b"\n")
        for pos, r in enumerate(records):
            t = r["t"]
            chain = r.get("chain", [])
            self.order.append(pos)
            if t == "write" and r["fd"] == 1:
                lines_done += bytes.fromhex(r["data"]).count(b"\n")
                r["_lines_after"] = lines_done
            if t in ("exit", "signal", "error") or t == "write":
                r["_phase"] = self.phase_of(chain, main_seen)
                continue
            if t == "enter" and chain and chain[0]["function"].split("(")[0] == "main":
                main_seen = True
            phase = self.phase_of(chain, main_seen)
            r["_phase"] = phase
            if t == "enter":
                frame = chain[0]
                function = frame["function"]
                # a parameter copied by a copy that compiles to no call is made
                # just before each call from the line that passes it
                if len(chain) > 1:
                    method = split_function(function)[1]
                    if not method.startswith("operator"):
                        method = method.split("<", 1)[0]
                    for site in self.param_sites.get((method, chain[1]["line"]), []):
                        if site["param"] not in r.get("arguments", {}):
                            continue
                        source = r.get("sources", {}).get(str(site["id"]))
                        if source is None:
                            source = last_source.get((site["id"], chain[1]["key"]))
                        values = {"target": r["arguments"][site["param"]], "source": source}
                        event = self.site_event(site, values, pos, phase, lines_done, caller_frame=chain[1])
                        if not event["_compiled"]:
                            event["_order"] = (pos, -1)
                            events.append(event)
                special = special_kind(function, self.classes)
                member_site_events = []
                for site_id, values in r.get("sites", {}).items():
                    site = self.ast.sites[int(site_id)]
                    if values.get("target") is None:
                        continue
                    member_site_events.append(self.site_event(site, values, pos, phase, lines_done,
                                                              caller_frame=frame))
                if special is not None:
                    kind, sub, cls = special
                    info = self.classes.get(cls.split("<", 1)[0], {})
                    caller = chain[1] if len(chain) > 1 else None
                    this = frame.get("this", {})
                    event = {
                        "kind": kind,
                        "function": readable(function),
                        "implicit": sub not in info.get("user", set()) if sub != "other" else False,
                        "class": cls,
                        "line": caller["line"] if caller else None,
                        "caller": readable(caller["function"]) if caller else None,
                        "phase": phase,
                        "at_line": lines_done,
                        "_pos": pos,
                        "_order": (pos, len(self.order)),
                        "_address": this.get("address"),
                        "_key": frame["key"],
                    }
                    if sub in ("copy", "move", "copy_assign", "move_assign"):
                        arguments = list(r.get("arguments", {}).values())
                        if arguments:
                            event["_source"] = arguments[0]
                    if sub == "move" or sub == "move_assign":
                        event["move"] = True
                    events.append(event)
                events.extend(member_site_events)
            elif t == "line":
                frame = chain[0] if chain else None
                for site_id, values in sorted(r.get("sites", {}).items(), key=lambda kv: int(kv[0])):
                    site = self.ast.sites[int(site_id)]
                    event = self.site_event(site, values, pos, phase, lines_done, caller_frame=frame)
                    if event["_compiled"]:
                        continue
                    if site.get("after_calls") and frame is not None:
                        self.defer(event, pos, frame)
                    if site.get("pointee"):
                        event["_address"] = self.pointee_after(pos, site["pointee"], site["class"])
                    if site.get("param"):
                        last_source[(site["id"], frame["key"])] = values.get("source")
                        continue   # made at the call, above
                    if event["_address"] is None:
                        continue
                    events.append(event)
        events = [e for e in events if e.get("_address") is not None]
        events.sort(key=lambda e: e["_order"])
        for e in events:
            if e["kind"] in ("constructor", "copy_constructor"):
                self.returned_value(e)
        for e in events:
            e["_end_pos"] = self.end_pos(e)
        return events

    def pointee_after(self, pos, label, cls):
        """Address of the object made by new at a line, once the pointer holds it."""
        for r in self.records[pos + 1:]:
            for address, c, name, about, rank, line, depth in r.get("names", []):
                if name == label and c == cls:
                    return address
        return None

    def returned_value(self, event):
        """A constructor run for the value a function returns: with copy
        elision that value is the variable the call initialises; otherwise it
        is a temporary, named after the call that makes it."""
        chain = self.records[event["_pos"]].get("chain", [])
        if len(chain) < 3 or event["line"] not in self.ast.return_lines:
            return
        callee = split_function(chain[1]["function"])[1]
        caller = chain[2]
        for call in self.ast.value_calls:
            if call["line"] != caller["line"] or call["callee"] != callee:
                continue
            if call["var"]:
                owner = short(caller["function"])
                for address, cls, name, about, rank, line, depth in self.records[event["_pos"]].get("names", []):
                    if name == call["var"] and cls == event["class"] and about.endswith(" of " + owner):
                        event["_address"] = address
                        return
            else:
                event["_temporary"] = call["text"]
            return

    def defer(self, event, pos, frame):
        """An assignment from a call's result runs after the calls of its line."""
        last = pos
        for later in range(pos + 1, len(self.records)):
            chain = self.records[later].get("chain", [])
            outer = [f for f in chain if f["key"] == frame["key"]]
            if not outer or outer[0]["line"] != frame["line"] or chain[0]["key"] == frame["key"]:
                break
            last = later
        if last != pos:
            event["_order"] = (last, float("inf"))
            event["_pos"] = last
            event["at_line"] = self.records[last].get("_lines_after", self.records[last].get("_lines_at", event["at_line"]))

    def site_event(self, site, values, pos, phase, lines_done, caller_frame):
        if not hasattr(self, "compiled"):
            self.compiled = set()
            for r in self.records:
                if r["t"] == "functions":
                    for function in r["functions"]:
                        special = special_kind(function, self.classes)
                        if special is not None:
                            self.compiled.add((special[2], special[1]))
        compiled = (site["class"], site["sub"]) in self.compiled
        if compiled:
            values = {"target": None}   # gdb stops in the function itself
        event = {
            "kind": site["kind"],
            "function": site_function(site),
            "implicit": True,
            "class": site["class"],
            "line": site["line"],
            "caller": readable(caller_frame["function"]) if caller_frame else None,
            "phase": phase,
            "at_line": lines_done,
            "_pos": pos,
            "_order": (pos, len(self.order)),
            "_address": values.get("target"),
            "_source": values.get("source"),
            "_key": None,
            "_compiled": compiled,
        }
        if site["sub"] in ("move", "move_assign"):
            event["move"] = True
        if values.get("source") is None and any(c["text"] == site.get("source_expr") for c in self.ast.value_calls):
            event["_source_name"] = site["source_expr"]   # the temporary the call returned
        return event

    def finish(self, traced):
        self.build_names()
        events = self.build(traced)
        records = self.records
        # Objects: one per construction; an assignment or destruction of an
        # address with no live object starts one that was never seen made.
        objects = []
        live = {}
        for index, event in enumerate(events):
            key = (event["_address"], event["class"])
            kind = event["kind"]
            if kind in ("constructor", "copy_constructor"):
                if key in live:
                    objects[live[key]]["_last"] = event["_pos"]
                objects.append({"class": event["class"], "constructed": index, "destroyed": None,
                                "_address": event["_address"], "_first": event["_pos"], "_last": None})
                live[key] = len(objects) - 1
            elif key not in live:
                objects.append({"class": event["class"], "constructed": None, "destroyed": None,
                                "_address": event["_address"], "_first": 0, "_last": None})
                live[key] = len(objects) - 1
            event["object_id"] = live[key]
            if kind == "destructor":
                objects[live[key]]["destroyed"] = index
                objects[live[key]]["_last"] = event["_end_pos"]
                del live[key]
        end = len(records)
        for obj in objects:
            last = obj["_last"] if obj["_last"] is not None else end
            # a parameter's copy is made before its function names it
            found = self.best_name(obj["_address"], obj["class"], obj["_first"], last)
            if found is None:
                obj["name"], obj["about"] = self.anonymous(obj["_address"])
                obj["_decl_line"] = None
                if obj["constructed"] is not None:
                    made = events[obj["constructed"]]
                    if made["line"] in self.ast.return_lines and made["caller"]:
                        obj["about"] = "temporary returned by %s" % made["caller"]
                    if made.get("_temporary"):
                        obj["name"] = made["_temporary"]
            else:
                obj["name"], obj["about"], obj["_decl_line"] = found
        for event in events:
            obj = objects[event["object_id"]]
            event["object"] = obj["name"]
            event["object_about"] = obj["about"]
            if event["line"] is None and obj["_decl_line"]:
                event["line"] = obj["_decl_line"]   # run by the start-up or exit machinery
                found = self.ast.function_at(obj["_decl_line"])
                event["caller"] = None
                if found is not None:
                    event["caller"] = found[2] + "()" if found[2] else None
            if event.get("_source") is not None:
                source = self.source_object(objects, events, event)
                if source is not None:
                    event["source_object"] = objects[source]["name"]
                    event["source_object_id"] = source
            elif event.get("_source_name"):
                event["source_object"] = event["_source_name"]
                made = [i for i, obj in enumerate(objects) if obj["name"] == event["_source_name"]
                        and obj["constructed"] is not None and events[obj["constructed"]]["_pos"] <= event["_pos"]]
                if made:
                    event["source_object_id"] = made[-1]   # the temporary the call returned
        # Output lines and their call chains.
        writes = [r for r in records if r["t"] == "write" and r["fd"] == 1]
        lines = []
        offset = 0
        starts = []
        for r in writes:
            data = bytes.fromhex(r["data"])
            starts.append((offset, r))
            offset += len(data)
        line_texts = traced.split(b"\n")
        if line_texts and line_texts[-1] == b"":
            line_texts.pop()
        position = 0
        write_index = 0
        pos_index = {id(r): i for i, r in enumerate(records)}
        event_by_pos = {}
        for i, e in enumerate(events):
            if e["_key"] is not None:
                event_by_pos[e["_pos"]] = (e["_key"], i)
        current = {}
        key_at_write = {}
        for i, r in enumerate(records):
            if i in event_by_pos:
                k, e = event_by_pos[i]
                current[k] = e
            if r["t"] == "write":
                key_at_write[i] = dict(current)

        def calls_of(r):
            """The call chain of a write, and the event of its innermost special member."""
            pos = pos_index[id(r)]
            calls = []
            event_index = None
            known = key_at_write.get(pos, {})
            for frame in r["chain"]:
                function = frame["function"]
                call = {"function": readable(function), "line": frame["line"]}
                special = special_kind(function, self.classes)
                if special is not None:
                    info = self.classes.get(special[2].split("<", 1)[0], {})
                    call["implicit"] = special[1] not in info.get("user", set()) and special[1] != "other"
                    if event_index is None and frame["key"] in known:
                        event_index = known[frame["key"]]
                else:
                    call["implicit"] = False
                if "this" in frame:
                    named = None
                    if special is not None and frame["key"] in known:
                        obj = objects[events[known[frame["key"]]]["object_id"]]
                        named = obj["name"], obj["about"]
                    if named is None:
                        named = self.object_at(objects, events, frame["this"]["address"], frame["this"]["class"], pos)
                    if named is None:
                        named = self.anonymous(frame["this"]["address"])
                    call["object"], call["object_about"] = named
                calls.append(call)
            return calls, event_index

        codec = "cp932" if self.encoding.upper() == "CP932" else "utf-8"
        for raw in line_texts:
            while write_index + 1 < len(starts) and starts[write_index + 1][0] <= position:
                write_index += 1
            r = starts[write_index][1]
            calls, event_index = calls_of(r)
            try:
                text = raw.decode(codec)
            except UnicodeDecodeError as error:
                raise TraceError("%s: output line %d is not %s: %s" % (self.name, len(lines) + 1, self.encoding, error))
            lines.append({"text": text, "phase": r["_phase"], "calls": calls, "event": event_index})
            position += len(raw) + 1
        self.writes = []
        for offset, r in starts:
            data = bytes.fromhex(r["data"])
            calls, event_index = calls_of(r)
            self.writes.append({"line": traced[:offset].count(b"\n"), "bytes": r["data"],
                                "text": data.decode(codec, "replace"), "calls": calls, "event": event_index})
        for obj in objects:
            for k in [k for k in obj if k.startswith("_")]:
                del obj[k]
        for e in events:
            e["end_line"] = self.end_line(e)
        out_events = []
        for e in events:
            out_events.append({k: v for k, v in e.items() if not k.startswith("_")})
        return lines, out_events, objects

    def end_pos(self, event):
        """Position of the last record made while the special member ran."""
        last = event["_pos"]
        if event["_key"] is None:
            return last
        for pos in range(event["_pos"] + 1, len(self.records)):
            r = self.records[pos]
            keys = [f["key"] for f in r.get("chain", [])]
            if event["_key"] not in keys or (r["t"] == "enter" and keys and keys[0] == event["_key"]):
                break
            last = pos
        return last

    def end_line(self, event):
        """Output lines completely written when the special member returned."""
        done = event["at_line"]
        for r in self.records[event["_pos"] + 1:event["_end_pos"] + 1]:
            if r["t"] == "write" and r["fd"] == 1:
                done = r["_lines_after"]
        return done

    def source_object(self, objects, events, event):
        """Index of the object a copy or assignment copies from; an object no
        event made (a record initialised as an aggregate) joins the list."""
        address = event["_source"]
        for index, obj in enumerate(objects):
            if obj["_address"] == address and obj["class"] == event["class"] \
                    and obj in list(self._live_objects(objects, events, event["_pos"])):
                return index
        found = self.best_name(address, event["class"], 0, event["_pos"])
        if found is None:
            return None
        objects.append({"class": event["class"], "constructed": None, "destroyed": None,
                        "_address": address, "_first": 0, "_last": None,
                        "name": found[0], "about": found[1], "_decl_line": found[2]})
        return len(objects) - 1

    def object_at(self, objects, events, address, cls, pos):
        """(name, about) of the object at the address at a record's position."""
        best = None
        for obj in self._live_objects(objects, events, pos):
            if obj["_address"] == address:
                score = 0 if cls is None or obj["class"] == cls else 1
                if best is None or score < best[0]:
                    best = (score, obj)
        if best is not None:
            return best[1]["name"], best[1]["about"]
        found = self.best_name(address, cls, pos, pos)
        if found is not None:
            return found[0], found[1]
        return None

    def _live_objects(self, objects, events, pos):
        for obj in objects:
            first = events[obj["constructed"]]["_pos"] if obj["constructed"] is not None else 0
            last = obj["_last"] if obj["_last"] is not None else len(self.records)
            if first <= pos <= last:
                yield obj


def trace(args):
    name = args.name
    args.exe = os.path.abspath(args.exe)
    source = os.path.abspath(args.source)
    if not os.path.isfile(args.exe):
        raise TraceError("%s: no executable at %s" % (name, args.exe))
    plain = run_plain(name, args.exe)
    ast = Ast(source, run_clang(args.clang, source, args.pch)).analyse()
    with tempfile.TemporaryDirectory(prefix="tour-") as workdir:
        records, gdb_stdout = run_gdb(name, args.gdb, args.exe, source, ast, workdir)
    builder = Builder(name, ast, records, args.encoding)
    traced = builder.check(plain, gdb_stdout, source)
    lines, events, objects = builder.finish(traced)
    warnings = [r["message"] for r in records if r["t"] == "warning"]
    root = args.root or os.path.dirname(os.path.dirname(source))
    relative = os.path.relpath(source, root).replace(os.sep, "/")
    return {
        "program": name,
        "folder": relative.split("/")[0] if "/" in relative else "",
        "source": relative,
        "encoding": args.encoding,
        "lines": lines,
        "events": events,
        "objects": objects,
        "writes": builder.writes,
        "warnings": warnings,
    }


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--name", required=True)
    parser.add_argument("--exe", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--root", help="source root (default: the folder above the source's folder)")
    parser.add_argument("--gdb", default="gdb")
    parser.add_argument("--clang", default="clang++")
    parser.add_argument("--pch", help="precompiled standard headers for a quick AST")
    parser.add_argument("--encoding", default="CP932", help="the programs' output encoding: CP932 or UTF-8")
    args = parser.parse_args(argv)
    try:
        result = trace(args)
    except TraceError as error:
        print("trace.py: %s" % " ".join(str(error).split()), file=sys.stderr)
        return 1
    out_dir = os.path.dirname(os.path.abspath(args.out))
    os.makedirs(out_dir, exist_ok=True)
    fd, temp = tempfile.mkstemp(prefix=".%s." % args.name, suffix=".tmp", dir=out_dir)
    try:
        # mkstemp makes the file readable by its owner alone; a trace is for anyone.
        umask = os.umask(0)
        os.umask(umask)
        os.fchmod(fd, 0o666 & ~umask)
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            json.dump(result, f, ensure_ascii=False, indent=1)
            f.write("\n")
        os.replace(temp, args.out)
    except BaseException:
        os.unlink(temp)
        raise
    return 0


if __name__ == "__main__":
    sys.exit(main())
