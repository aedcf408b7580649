"""What the program's source says, from Clang's JSON AST: its classes and
which of their special members the compiler generates, its functions, the
scope of each variable, and the sites where something runs that compiles to
no call (a trivial construction, copy or assignment, an aggregate
initialisation, a delete of a trivially destructible object), for gdb to
stop at, each an AstSite.

    SourceModel(source_path, ast_json).analyse()    .sites: [AstSite], by id
"""

import bisect
import dataclasses
import json
import os
import re
import subprocess
import sys
from dataclasses import dataclass
from typing import Dict, List, NamedTuple, Optional, Set, Tuple

from cxx_names import ClassTable, ctor_kind_of_type, template_base
from tracer.naming import element_name, member_expression, member_name, pointee_name

TIMEOUT = 120
CALLS = ("CallExpr", "CXXMemberCallExpr", "CXXOperatorCallExpr")
FUNCTION_DECLS = ("FunctionDecl", "CXXMethodDecl", "CXXConstructorDecl", "CXXDestructorDecl")
WRAPPERS = {"ImplicitCastExpr", "ExprWithCleanups", "CXXBindTemporaryExpr", "ParenExpr",
            "ConstantExpr", "CXXFunctionalCastExpr", "MaterializeTemporaryExpr"}
# Statements whose parts are full-expressions or declarations of their own.
STATEMENTS = ("CompoundStmt", "IfStmt", "ForStmt", "WhileStmt", "DoStmt", "SwitchStmt", "ReturnStmt")
# cxx_names' constructor kinds as the sites' short names.
SUB_OF_CTOR = {"default_constructor": "default", "copy_constructor": "copy", "move_constructor": "move",
               "constructor": "other"}
KIND_OF_SUB = {"default": "constructor", "aggregate": "constructor", "copy": "copy_constructor",
               "move": "copy_constructor", "copy_assign": "assignment", "move_assign": "assignment"}


class AstError(Exception):
    """Clang could not read the source."""


@dataclass
class ClassInfo:
    """What the source says of one class: where it is defined, which of its special members are trivial
    and which the source writes, its bases and data members, and whether it has a move constructor and
    a virtual destructor. A class declared before it is defined gets its definition's when that comes."""
    line: Optional[int]
    trivial: Dict[str, bool]       # by constructor kind (default, copy, move, copy_assign, move_assign, dtor)
    user: Set[str]                 # the kinds the source writes (not defaulted, not implicit)
    bases: List[str]               # the base classes' types, as written
    fields: List[Tuple[Optional[str], str]]   # (name, type) of each data member
    moves: bool                    # a move constructor is declared, by the source or by the compiler
    virtual_dtor: bool             # its own destructor is declared virtual


@dataclass(frozen=True)
class AstSite:
    """A place where something runs that compiles to no call, for gdb to stop at: the expressions it
    evaluates there say where the object is and what it is copied from. A base or member a
    compiler-generated special member builds is a site of its own, part of its whole's."""
    kind: str                      # the event's kind: constructor, copy_constructor, assignment, delete
    sub: str                       # default, aggregate, copy, move, copy_assign, move_assign, delete
    cls: Optional[str]             # the class built, assigned or deleted (saved as "class")
    line: int                      # where gdb stops: the statement's line, a constructor's for a member
    caller: Optional[str]          # the name of the function the statement is in; None outside any
    at: str = "line"               # when gdb reads it: "line" (a stop at the line), "enter" (a constructor's
                                   # entry, for a member of its initialiser list), "start" (before main)
    id: int = -1                   # its index in SourceModel.sites, set as it is added
    function_range: Optional[Tuple[int, int]] = None   # first and last line of the function holding the line
    target_expr: Optional[str] = None   # the expression for the object: a variable, an element, a member
    source_expr: Optional[str] = None   # a copy's or assignment's: the expression copied from
    cast: Optional[str] = None          # a base part's: the base class target_expr (or member) is cast to
    source_cast: Optional[str] = None   # and the base class source_expr is cast to
    member: Optional[str] = None        # an initialiser list's: the member of *this (a path: a.b, a[2])
    function_line: Optional[int] = None   # and the line of the constructor at whose entry gdb reads it
    pointee: Optional[str] = None       # a new-expression's: the name of its object once a pointer holds it
    param: Optional[str] = None         # a copy into a by-value parameter: the parameter, of the function
    callee: Optional[str] = None        # callee (by the AST's name of it), at the call of call_range
    call_range: Optional[Tuple[int, int]] = None   # (byte offsets of the call in the source)
    part_of: Optional[int] = None       # a base's or member's: the id of its whole's site
    whole_class: Optional[str] = None   # and the whole's class
    pointer_expr: Optional[str] = None  # a delete's: the pointer it deletes through
    after_calls: bool = False           # an assignment whose right side calls: it runs after those calls
    value_initialised: bool = False     # an aggregate initialisation from empty braces
    partly: bool = False                # an aggregate initialisation that gives some members, not all

    def saved(self):
        """The site as gdb_trace.py reads it from its configuration: a JSON object of the fields set."""
        return {("class" if k == "cls" else k): v for k, v in dataclasses.asdict(self).items() if v is not None}


class VirtualCall(NamedTuple):
    """A member call the object's dynamic type decides."""
    line: int
    method: str                    # the function's name
    cls: str                       # the static type of the object it is called on
    arrow: bool                    # through a pointer (->), else a reference or an object
    expression: Optional[str]      # the pointer or object, for gdb to read; "this" for this

    def saved(self):
        """The call as gdb_trace.py reads it from its configuration."""
        return {"line": self.line, "method": self.method, "class": self.cls, "arrow": self.arrow,
                "expression": self.expression}


class ValueCall(NamedTuple):
    """A call whose value is an object of a program class."""
    line: int
    callee: Optional[str]          # the function's name, as the AST gives it
    text: Optional[str]            # the call's source text: the temporary's name where nothing else names it
    var: Optional[str]             # the variable the call initialises (the callee builds it), or None
    range: Tuple[int, int]         # byte offsets of the call in the source
    full_expression: Optional[Tuple[int, int]]   # lines of the full-expression it is in


class Temporary(NamedTuple):
    """A temporary of a program class, which no name reaches (Token(3), Token{1})."""
    line: int
    cls: str
    text: Optional[str]            # its source text
    full_expression: Tuple[int, int]   # lines of the full-expression it is made in
    aggregate: bool                # made by aggregate initialisation: runs no code as it begins
    extended_by: Optional[str]     # the reference it is bound to, which it lives as long as, or None


class Capture(NamedTuple):
    """A copy of a variable of a program class that a lambda captures."""
    line: int                      # the lambda's first line
    cls: str
    variable: Optional[str]


def ctor_sub(qual_type, cls):
    """'default', 'copy', 'move' or 'other' for a constructor of cls declared with qual_type."""
    return SUB_OF_CTOR[ctor_kind_of_type(qual_type, cls)]


FUNCTIONS = ("FunctionDecl", "CXXMethodDecl", "CXXConstructorDecl", "CXXDestructorDecl", "CXXConversionDecl",
             "LambdaExpr")


class SourceModel:
    """What the source itself says: its classes, their special members, its
    functions, and the sites where a trivial special member runs."""

    def __init__(self, source_path, data):
        self.source_path = source_path
        self.data = data
        self.text_bytes = open(source_path, "rb").read()
        self.newlines = [i for i, b in enumerate(self.text_bytes) if b == 0x0A]
        self.basename = os.path.basename(source_path)
        self.classes = {}      # class_key -> ClassInfo
        self.table = ClassTable(())   # which class a name means; local classes by their function's lines
        self.functions = []    # (begin line, end line, name, is special member of class)
        self.sites = []        # AstSites, by id
        self.file = None
        self.in_source = False
        self.decls = {}        # id -> function decl node
        self.return_lines = set()
        self.automatic = {}    # id -> name of each variable of automatic storage in a function
        self.local_returns = {}   # first line of a function -> the local it returns a reference to
        self.early_returns = set()   # lines of return statements other than a function body's last one
        self.value_calls = []  # ValueCalls: calls that return an object of a program class
        self.member_calls = []   # (call, its member expression) of every member call, to find the virtual ones
        self.virtual_calls = []  # VirtualCalls: member calls that dispatch on the object's dynamic type
        self.scopes = {}       # (declaration line, name) -> (first, last line) of the variable's block
        self.delete_lines, self.new_lines, self.throw_lines = set(), set(), set()
        self.array_new_lines = set()   # lines of a new[]
        self.new_texts = {}    # line -> the source text of each new-expression that begins there
        self.delete_operands = {}  # line of a delete-expression -> the pointer it deletes through
        self.lambda_ends = {}  # last line of a lambda -> its first, where its captures are copied
        self.temporaries = []  # Temporaries of program classes: Token(3), Token{1}
        self.captures = []     # Captures: the copies lambdas capture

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
        self._find_virtual_calls()
        return self

    def _find_virtual_calls(self):
        """The member calls the object's dynamic type decides: a virtual function (one declared virtual,
        or an override) called by its plain name, not a qualified one such as Jugyoin::Show(), through
        a pointer or a reference: VirtualCalls."""
        for node, member in self.member_calls:
            decl = self.decls.get(member.get("referencedMemberDecl"))
            if decl is None or not (decl.get("virtual") or any(c.get("kind") in ("OverrideAttr", "FinalAttr")
                                                                  for c in decl.get("inner", []))):
                continue
            text, name = self.text(member) or "", member.get("name")
            if text.replace(" ", "").endswith("::" + name):
                continue   # a qualified name calls that very function
            base = self._unwrap_down(member["inner"][0]) if member.get("inner") else None
            if base is None:
                continue
            line = self.line_of(node["_range"][0])
            cls = self._class_of(base.get("type", {}).get("qualType", "").rstrip("*& "), line)
            if cls is None:
                continue
            self.virtual_calls.append(VirtualCall(line, name, cls, bool(member.get("isArrow")),
                                                  "this" if base.get("kind") == "CXXThisExpr" else self.text(base)))

    def _walk(self, node, parents):
        loc = self._loc(node.get("loc")) if "loc" in node else None
        node["_loc"] = loc
        node["_range"] = self.node_range(node)
        kind = node.get("kind")
        in_main = node["_range"] is not None or loc is not None
        if kind in ("CXXRecordDecl", "ClassTemplateSpecializationDecl") and node.get("completeDefinition") and in_main \
                and not node.get("isImplicit"):
            self._record_class(node, parents)
        if kind in ("FunctionDecl", "CXXMethodDecl", "CXXConstructorDecl", "CXXDestructorDecl"):
            self.decls[node["id"]] = node
            if in_main and node["_range"] is not None and any(c.get("kind") == "CompoundStmt" for c in node.get("inner", [])):
                self.functions.append((self.line_of(node["_range"][0]), self.line_of(node["_range"][1] - 1),
                                       node.get("name"), node))
        if kind in ("CallExpr", "CXXMemberCallExpr", "CXXOperatorCallExpr") and node["_range"] is not None:
            self._value_call(node, parents)
            callee = self._unwrap_down(node["inner"][0]) if kind == "CXXMemberCallExpr" and node.get("inner") else {}
            if callee.get("kind") == "MemberExpr":
                self.member_calls.append((node, callee))
        if kind == "VarDecl" and node.get("storageClass") not in ("static", "extern") \
                and self._enclosing_function(parents) is not None:
            self.automatic[node["id"]] = node.get("name")
        if kind == "ReturnStmt" and node["_range"] is not None and not self._last_of_body(node, parents):
            self.early_returns.add(self.line_of(node["_range"][0]))
        if kind == "ReturnStmt" and node["_range"] is not None and node.get("inner"):
            self._local_return(node, parents)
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
            elif kind == "VarDecl":
                self._variable(node, parents)
            elif kind == "CXXThrowExpr":
                self.throw_lines.add(self.line_of(node["_range"][0]))
            elif kind == "CXXDeleteExpr":
                self.delete_lines.add(self.line_of(node["_range"][0]))
                if node.get("inner"):
                    self.delete_operands[self.line_of(node["_range"][0])] = self.text(self._unwrap_down(node["inner"][0]))
                self._delete_site(node, parents)
            elif kind == "CXXNewExpr":
                self.new_lines.add(self.line_of(node["_range"][0]))
                if node.get("isArray"):
                    self.array_new_lines.add(self.line_of(node["_range"][0]))
                self.new_texts.setdefault(self.line_of(node["_range"][0]), []).append(self.text(node))
            elif kind == "LambdaExpr":
                first, last = self.lines_of(node)
                self.lambda_ends[last] = first
                self._lambda_captures(node, first)
            elif kind == "MaterializeTemporaryExpr":
                self._temporary(node, parents)

    def _local_return(self, node, parents):
        """A return of a reference to the function's own local: the returned expression is an lvalue
        (a value returned would be converted or copied) that names the local itself, through
        parentheses and the casts that keep it one (adding const, to a base)."""
        returned = node["inner"][0]
        if returned.get("valueCategory") != "lvalue":
            return
        while returned.get("kind") in ("ParenExpr", "ImplicitCastExpr") and returned.get("inner") \
                and returned["inner"][0].get("valueCategory") == "lvalue":
            returned = returned["inner"][0]
        decl = returned.get("referencedDecl") or {}
        function = self._enclosing_function(parents)
        if returned.get("kind") == "DeclRefExpr" and decl.get("id") in self.automatic and function is not None \
                and function.get("_range") is not None:
            self.local_returns[self.line_of(function["_range"][0])] = self.automatic[decl["id"]]
    @staticmethod
    def _last_of_body(node, parents):
        """Whether a statement is the last of a function's body, where leaving by it and by the closing
        brace are one."""
        if len(parents) < 2 or parents[-1].get("kind") != "CompoundStmt":
            return False
        return parents[-2].get("kind") in FUNCTIONS and parents[-1]["inner"][-1] is node

    def _lambda_captures(self, node, line):
        """The variables of program classes a lambda captures by copy: their initialisers stand between
        the closure's class and the body."""
        for init in node.get("inner", [])[1:-1]:
            init = self._unwrap_down(init)
            if init.get("kind") != "CXXConstructExpr" or not init.get("inner"):
                continue
            source = self._unwrap_down(init["inner"][0])
            cls = self._class_of(init.get("type", {}).get("qualType", ""), line)
            if source.get("kind") == "DeclRefExpr" and cls is not None:
                self.captures.append(Capture(line, cls, source.get("referencedDecl", {}).get("name")))

    def _temporary(self, node, parents):
        """A temporary of a program class, by its source text (Token(3), Token{1}): no name reaches it. One
        made by aggregate initialisation runs no code as it begins; one a reference binds lives as long as
        the reference."""
        init = self._unwrap_down(node)
        line = self.line_of(node["_range"][0])
        cls = self._class_of(node.get("type", {}).get("qualType", ""), line)
        lines = self.full_expression(parents + [node])
        if cls is not None and lines is not None:
            self.temporaries.append(Temporary(line, cls, self.text(node), lines, init.get("kind") == "InitListExpr",
                                              (node.get("extendingDecl") or {}).get("name")))

    def _variable(self, node, parents):
        """A variable's block, and an aggregate initialisation, which runs no code."""
        block = next((p for p in reversed(parents) if p.get("kind") in STATEMENTS and p.get("_range")), None)
        if block is not None and self._enclosing_function(parents) is not None:
            self.scopes[(self.line_of(node["_loc"]), node.get("name"))] = self.lines_of(block)
        init = self._unwrap_down(node["inner"][0]) if node.get("inner") else None
        cls = self._class_of(node.get("type", {}).get("qualType", ""), self.line_of(node["_range"][0]))
        if init is None or init.get("kind") != "InitListExpr" or cls is None:
            return
        function = self._enclosing_function(parents)
        static = function is None or node.get("storageClass") == "static"
        self._add_with_parts(AstSite(kind="constructor", sub="aggregate", cls=cls, line=self.line_of(node["_range"][0]),
                                     target_expr=node.get("name"), caller=function.get("name") if function else None,
                                     at="start" if static else "line",
                                     value_initialised=self._value_initialised(init),
                                     partly=self._partly_braced(init)))

    @staticmethod
    def _value_initialised(init_list):
        """Whether braces hold no initialiser: clang fills each member they leave out with an
        ImplicitValueInitExpr (a member aggregate with a list of its own), where a default member
        initialiser or a constructor would stand otherwise."""
        return all(item.get("kind") == "ImplicitValueInitExpr"
                   or (item.get("kind") == "InitListExpr" and SourceModel._value_initialised(item))
                   for item in init_list.get("inner", []))

    @staticmethod
    def _partly_braced(init_list):
        """Whether braces give some members and leave others out (each of those filled by clang with
        an ImplicitValueInitExpr or, from a default member initialiser, a CXXDefaultInitExpr)."""
        kinds = set()

        def walk(items):
            for item in items:
                if item.get("kind") == "InitListExpr":
                    walk(item.get("inner", []))
                else:
                    kinds.add(item.get("kind") in ("ImplicitValueInitExpr", "CXXDefaultInitExpr"))
        walk(init_list.get("inner", []))
        return kinds == {True, False}

    def _delete_site(self, node, parents):
        """A delete: gdb reads the pointer, whose block it releases, and whose
        object ends there too where its end runs no code."""
        operand = self._unwrap_down(node["inner"][0]) if node.get("inner") else None
        if operand is None:
            return
        pointee = node.get("destroyedType", {}).get("qualType") or \
            (operand or {}).get("type", {}).get("qualType", "").rstrip("* ")
        cls = self._class_of(pointee, self.line_of(node["_range"][0]))
        function = self._enclosing_function(parents)
        self._add(AstSite(kind="delete", sub="delete", cls=cls, line=self.line_of(node["_range"][0]),
                          caller=function.get("name") if function else None, pointer_expr=self.text(operand)))

    def _class_of(self, qual_type, line=None):
        """The program class a type names (const, arrays and pointers aside), as
        the trace writes it ("shop::Ticket", "main()::Local"), or None."""
        cls = re.sub(r"\s*\[\d*\]$", "", qual_type.replace("const ", "").replace("volatile ", "")).strip()
        return self.table.canonical(cls, line)

    def info(self, cls, line=None):
        """What the source says of a class, by any name of it, or None."""
        key = self.table.key(cls, line)
        return self.classes.get(key) if key is not None else None

    @staticmethod
    def scope_of_decl(parents):
        """The scope a declaration stands in, as class_key writes it: "shop", "main()", "Outer"."""
        names = []
        for parent in parents:
            kind = parent.get("kind")
            if kind == "NamespaceDecl":
                names.append(parent.get("name") or "(anonymous namespace)")
            elif kind in ("CXXRecordDecl", "ClassTemplateSpecializationDecl") and parent.get("name"):
                names.append(parent["name"])
            elif kind in FUNCTION_DECLS and parent.get("name"):
                names.append(parent["name"] + "()")
        return "::".join(names)

    def lines_of(self, node):
        """First and last line of a node."""
        return self.line_of(node["_range"][0]), self.line_of(node["_range"][1] - 1)

    def full_expression(self, parents):
        """Lines of the full-expression that holds the node under parents."""
        for i in range(len(parents) - 1, 0, -1):
            if parents[i - 1].get("kind") in STATEMENTS and parents[i].get("_range"):
                return self.lines_of(parents[i])
        return None

    def _record_class(self, node, parents):
        name = node.get("name")
        if not name:
            return
        scope = self.scope_of_decl(parents)
        base = "%s::%s" % (scope, template_base(name)) if scope else template_base(name)
        self.table.keys.add(base)
        function = self._enclosing_function(parents)
        if function is not None and function.get("_range"):
            self.table.local[base] = list(self.lines_of(function))
        data = node.get("definitionData", {})
        trivial = {
            "default": bool(data.get("defaultCtor", {}).get("trivial")),
            "copy": bool(data.get("copyCtor", {}).get("trivial")),
            "move": bool(data.get("moveCtor", {}).get("trivial")),
            "copy_assign": bool(data.get("copyAssign", {}).get("trivial")),
            "move_assign": bool(data.get("moveAssign", {}).get("trivial")),
            "dtor": bool(data.get("dtor", {}).get("trivial")),
        }
        moves = bool(data.get("moveCtor"))   # declared, by the source or by the compiler
        user = set()
        bases = [b.get("type", {}).get("qualType", "") for b in node.get("bases", [])]
        fields = []
        for member in node.get("inner", []):
            if member.get("kind") == "FieldDecl":
                fields.append((member.get("name"), member.get("type", {}).get("qualType", "")))
        virtual = any(member.get("kind") == "CXXDestructorDecl" and member.get("virtual")
                      for member in node.get("inner", []))
        for member in node.get("inner", []):
            k = member.get("kind")
            if member.get("isImplicit") or member.get("explicitlyDefaulted"):
                continue
            if k == "CXXConstructorDecl":
                user.add(ctor_sub(member.get("type", {}).get("qualType", "void ()"), name))
            elif k == "CXXDestructorDecl":
                user.add("dtor")
            elif k == "CXXMethodDecl" and member.get("name") == "operator=":
                sig = member.get("type", {}).get("qualType", "")
                user.add("move_assign" if "&&" in sig else "copy_assign")
        line = self.line_of(node["_loc"]) if node.get("_loc") is not None else None
        entry = self.classes.setdefault(base, ClassInfo(line, trivial, set(), bases, fields, moves, virtual))
        if node.get("kind") == "CXXRecordDecl":
            entry.trivial, entry.line, entry.bases, entry.fields = trivial, line, bases, fields
            entry.moves, entry.virtual_dtor = moves, virtual
            entry.user |= user

    def _value_call(self, node, parents):
        """A call whose value is an object of a program class: it names the
        object the callee returns, or the variable that object becomes."""
        if node.get("valueCategory") != "prvalue":
            return
        if self._class_of(node.get("type", {}).get("qualType", ""), self.line_of(node["_range"][0])) is None:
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
        self.value_calls.append(ValueCall(self.line_of(node["_range"][0]), name, self.text(node), var, node["_range"],
                                          self.full_expression(parents + [node])))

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
        """A construction by a compiler-generated constructor: where gdb must
        stop to see it, by what it initialises (a variable, a parameter, a
        member in an initialiser list, the object of a new-expression)."""
        qual = node.get("type", {}).get("qualType", "")
        cls = self._class_of(qual, self.line_of(node["_range"][0]))
        info = self.info(cls) if cls else None
        if info is None or node.get("elidable"):
            return
        sub = ctor_sub(node.get("ctorType", {}).get("qualType", "void ()"), cls)
        if sub == "other" or sub in info.user:
            return   # written in the source: gdb sees it as a function
        # Compiler-generated: a trivial one compiles to no call, and GCC may
        # inline a simple one (setting the vtable pointer); where the binary
        # has the function, the site is dropped and gdb's stop at it counts.
        parent, child = self._unwrap_up(node, parents)
        function = self._enclosing_function(parents)
        source = self.text(self._unwrap_down(node["inner"][0])) if sub in ("copy", "move") and node.get("inner") \
            else None
        site = AstSite(kind=KIND_OF_SUB[sub], sub=sub, cls=cls, line=self.line_of(node["_range"][0]),
                       caller=function.get("name") if function else None, source_expr=source)
        placed = self._place_site(site, parent, child, parents, function) if parent is not None else None
        if placed is None:
            return   # a temporary: nothing names it before it is used
        self._add_each_element(placed, qual)

    def _place_site(self, site, parent, child, parents, function):
        """The site with where gdb finds what it constructs; None where nothing names it."""
        kind = parent.get("kind")
        if kind == "VarDecl":
            static = function is None or parent.get("storageClass") == "static"
            return dataclasses.replace(site, target_expr=parent.get("name"), at="start" if static else "line")
        if kind in CALLS:
            return self._parameter_site(site, parent, child)
        if kind == "CXXCtorInitializer" or (parents and parents[-1].get("kind") == "CXXCtorInitializer"):
            return self._member_site(site, parent if kind == "CXXCtorInitializer" else parents[-1], parents)
        if kind == "CXXNewExpr":
            return self._new_site(site, parent, parents)
        return None

    def _parameter_site(self, site, call, child):
        """A copy into a by-value parameter, made by the caller, or None."""
        inner = call.get("inner", [])
        index = inner.index(child) - 1
        callee = self._unwrap_down(inner[0])
        decl = self.decls.get((callee.get("referencedDecl") or {}).get("id") or callee.get("referencedMemberDecl"))
        if decl is None:
            return None
        if call.get("kind") == "CXXOperatorCallExpr" and decl.get("kind") == "CXXMethodDecl":
            index -= 1
        params = [p.get("name") for p in decl.get("inner", []) if p.get("kind") == "ParmVarDecl"]
        if not 0 <= index < len(params) or not params[index]:
            return None
        return dataclasses.replace(site, at="line", param=params[index], callee=decl.get("name"),
                                   call_range=tuple(call["_range"]))

    def _member_site(self, site, init, parents):
        """A member built in a constructor's initialiser list: seen at the constructor's entry (or None)."""
        member = (init.get("anyInit") or {}).get("name")
        ctor = self._enclosing_function(parents)
        if not member or ctor is None or ctor.get("_loc") is None:
            return None
        line = self.line_of(ctor["_loc"])
        return dataclasses.replace(site, at="enter", member=member, function_line=line, line=line)

    def _new_site(self, site, new, parents):
        """The object of a new-expression: known once the pointer holds it (or None)."""
        holder, _ = self._unwrap_up(new, parents[:parents.index(new)])
        if holder is None:
            return None
        if holder.get("kind") == "VarDecl":
            pointer = holder.get("name")
        elif holder.get("kind") == "BinaryOperator" and holder.get("opcode") == "=":
            pointer = self.text(self._unwrap_down(holder["inner"][0]))
        else:
            return None
        return dataclasses.replace(site, at="line", pointee=pointee_name(pointer))

    def _add_each_element(self, site, qual):
        """A site for each element where an array is constructed."""
        count = re.search(r"\[(\d+)\]$", qual)
        if count and site.target_expr:
            for i in range(int(count.group(1))):
                self._add_with_parts(dataclasses.replace(site, target_expr=element_name(site.target_expr, i)))
        elif count and site.member:
            for i in range(int(count.group(1))):
                self._add_with_parts(dataclasses.replace(site, member=element_name(site.member, i)))
        else:
            self._add_with_parts(site)

    def _add(self, site):
        """Adds a site, with its id and its function's lines."""
        found = self.function_at(site.line)
        site = dataclasses.replace(site, id=len(self.sites),
                                   function_range=(found[0], found[1]) if found is not None else None)
        self.sites.append(site)
        return site

    def _add_with_parts(self, site, depth=0):
        """Adds a site and, for a construction, the same construction of its
        bases and members, which a compiler-generated constructor runs."""
        site = self._add(site)
        if depth > 4 or site.param is not None:
            return
        info = self.info(site.cls)
        if info is None:
            return
        parts = [(b, None) for b in info.bases]
        parts += [(t, name) for name, t in info.fields]
        for cls, member in parts:
            cls = self._class_of(cls, site.line)
            part_info = self.info(cls) if cls else None
            if part_info is None or site.sub in part_info.user:
                continue   # not a class of the program, or a call gdb sees
            self._add_with_parts(self._part_site(site, cls, member), depth + 1)

    @staticmethod
    def _part_site(site, cls, member):
        """The site of a base (member None) or member of class cls of a whole's site: a base found by a
        cast of the whole, a member by its name under the whole's."""
        whole = dict(cls=cls, part_of=site.id, whole_class=site.cls)
        if member is None:
            return dataclasses.replace(site, cast=cls, source_cast=cls if site.source_expr else None, **whole)
        return dataclasses.replace(
            site, target_expr=site.target_expr and member_expression(site.target_expr, member),
            pointee=site.pointee and member_name(site.pointee, member),
            member=site.member and member_name(site.member, member),
            source_expr=site.source_expr and member_expression(site.source_expr, member), **whole)

    def _assign_site(self, node, parents):
        inner = node.get("inner", [])
        if len(inner) != 3:
            return
        callee = self._unwrap_down(inner[0])
        ref = callee.get("referencedDecl") or {}
        if ref.get("name") != "operator=":
            return
        lhs, rhs = inner[1], inner[2]
        cls = self._class_of(lhs.get("type", {}).get("qualType", ""), self.line_of(node["_range"][0]))
        info = self.info(cls) if cls else None
        if info is None:
            return
        sub = "move_assign" if "&&" in ref.get("type", {}).get("qualType", "") else "copy_assign"
        if sub in info.user:
            return
        function = self._enclosing_function(parents)
        calls = self._has_call(rhs)
        self._add_with_parts(AstSite(kind="assignment", sub=sub, after_calls=calls, cls=cls,
                                     line=self.line_of(node["_range"][0]),
                                     caller=function.get("name") if function else None,
                                     target_expr=self.text(self._unwrap_down(lhs)),
                                     source_expr=self.text(self._unwrap_down(rhs))))

    def returned_local(self, line):
        """The local whose reference the function defined at a line returns, or None."""
        found = self.function_at(line) if line else None
        return self.local_returns.get(found[0]) if found else None

    def function_at(self, line):
        """The innermost function whose body holds the line, as (name, node)."""
        best = None
        for begin, end, name, node in self.functions:
            if begin <= line <= end and (best is None or begin >= best[0]):
                best = (begin, end, name, node)
        return best


    def is_generated(self, cls, sub):
        """Whether the compiler generates the special member sub of cls: the one answer."""
        info = self.info(cls)
        return info is not None and sub != "other" and sub not in info.user

    def is_trivial(self, cls, sub):
        """Whether the special member sub of cls runs no code."""
        info = self.info(cls)
        return info is not None and self.is_generated(cls, sub) and info.trivial.get(sub, False)

    def copy_sub(self, cls, rvalue):
        """Which constructor copies from an rvalue or an lvalue: "move", or
        "copy" (also for an rvalue of a class without a move constructor)."""
        info = self.info(cls)
        return "move" if rvalue and info is not None and info.moves else "copy"

    def has_data(self, cls):
        """Whether objects of cls hold any data member, their bases' included."""
        info = self.info(cls)
        if info is None:
            return True
        return bool(info.fields) or any(self.has_data(base) for base in info.bases)

    def derives(self, cls, base):
        """Whether cls has base among its bases, at any depth."""
        info = self.info(cls)
        return info is not None and any(self.info(b) is self.info(base) or self.derives(b, base)
                                        for b in info.bases if self.info(b) is not None)

    def virtual_destructor(self, cls):
        """Whether the destructor of cls is virtual: declared so, or that of a base is."""
        info = self.info(cls)
        return info is None or info.virtual_dtor or any(self.virtual_destructor(b) for b in info.bases)

    def scope_of(self, decl_line, name):
        """First and last line of the block a variable is defined in, or None."""
        return self.scopes.get((decl_line, name))


def say_unusable(pch, why):
    """Says once for each state of the precompiled headers that they cannot be used, and why (a header
    changed since they were made, another clang): every AST is then a full parse, twenty times slower.
    A file beside them notes that it has been said."""
    said = pch + ".unusable"
    state = "%d\n" % os.stat(pch).st_mtime_ns
    try:
        with open(said, encoding="utf-8") as f:
            if f.read() == state:
                return
    except OSError:
        pass
    first = next((line for line in why.splitlines() if "error" in line), why.strip()[:200])
    print("tracer: the precompiled standard headers %s cannot be used (%s); every source is parsed "
          "whole, which takes seconds each: rebuild them" % (pch, first.strip()), file=sys.stderr)
    try:
        with open(said, "w", encoding="utf-8") as f:
            f.write(state)
    except OSError:
        pass


def run_clang(clang, source, pch):
    """Clang's JSON AST of the source."""
    command = [clang, "-std=c++17", "-fsyntax-only", "-Xclang", "-ast-dump=json"]
    if pch and os.path.exists(pch):
        command += ["-include-pch", pch]
    command.append(source)
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT)
    if result.returncode != 0 and pch and os.path.exists(pch):
        parsed = run_clang(clang, source, None)
        say_unusable(pch, result.stderr.decode("utf-8", "replace"))
        return parsed
    if result.returncode != 0:
        raise AstError("clang++ could not parse %s: %s" % (source, result.stderr.decode("utf-8", "replace").strip()[:300]))
    return json.loads(result.stdout)
