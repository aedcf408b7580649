# How the tour reads C++ function names: gdb's print names
# ("Point<int>::operator+(Point<int> const&) const") and clang's function
# types ("void (const Jugyoin &)"), split into scope, name, parameters and
# qualifiers, with every type written the way a learner reads it: const
# first, "std::string" for the library's long spelling.
#
# Only the standard library: gdb's Python imports this module as well as
# the tour's scripts.

import functools
import re
from typing import NamedTuple

OPERATORS = tuple("operator" + symbol for symbol in (
    "+", "-", "*", "/", "%", "^", "&", "|", "~", "!", "=", "<", ">",
    "+=", "-=", "*=", "/=", "%=", "^=", "&=", "|=", "<<", ">>", "<<=", ">>=",
    "==", "!=", "<=", ">=", "<=>", "&&", "||", "++", "--", ",", "->*", "->",
    "()", "[]",
    " new", " new[]", " delete", " delete[]", " co_await"))

# The spellings that hold bracket characters or commas, longest first so that
# "operator<=>" is not read as "operator<=" followed by ">".
_SYMBOLS = sorted((op[len("operator"):] for op in OPERATORS if op[len("operator")] != " "),
                  key=len, reverse=True)
_OPEN, _CLOSE = "<([{", ">)]}"
_INSIDE, _OPERATOR = "\0", "\1"

# A bracket pair at the outer level of a masked text, and the pieces of a type.
_GROUP = re.compile(r"[<(\[{]\0*[>)\]}]?")
_TOKEN = re.compile(r"&&|[*&,]|(?:[^\s*&,()\[\]{}<>]|<\0*>?|\{\0*\}?|\(\0*\)(?=::))+|[(\[]\0*[)\]]?|\S")
# What may follow a parameter list: qualifiers, a noexcept or throw() clause,
# clang's trailing return type.
_TAIL = re.compile(r"(?:\s*(?:const|volatile|&&|&|noexcept\b(?:\s*\(.*\))?|throw\s*\(.*\)|->.*|\[clone [^]]*\]))*\s*")
_CV = ("const", "volatile", "__restrict", "restrict")
_ELABORATED = ("struct", "class", "union", "enum")
_LIBRARY = re.compile(
    r"std::(?:__cxx11::|__1::)?basic_(string|ostream|istream|iostream|streambuf|ostringstream|"
    r"istringstream|stringstream|ifstream|ofstream|fstream)"
    r"<char(?:,\s*std::char_traits<char>)?(?:,\s*std::allocator<char>)?\s*>")
# gcc tags a function that returns std::string: "make[abi:cxx11](int)".
_ABI_TAG = re.compile(r"\[abi:\w+\]")
_CONVERSION = re.compile(r"operator\s+(?!(?:new|delete|co_await)\b)(.+)")


# ------------------------------------------------------------ brackets

def _operator_length(text, i):
    """Length of the operator spelling with symbols that starts at i ("operator<=" is 10), else 0."""
    if not text.startswith("operator", i) or (i and (text[i - 1].isalnum() or text[i - 1] == "_")):
        return 0
    j = i + len("operator")
    while j < len(text) and text[j] == " ":
        j += 1
    symbol = next((s for s in _SYMBOLS if text.startswith(s, j)), None)
    return j + len(symbol) - i if symbol else 0


# The one place brackets are matched. What stays visible is the outer
# structure, so the "<" of "Point<int>" opens a pair and that of "operator<"
# does not; every other function here searches the masked text.
def _mask(text):
    """text, same length, with what lies inside brackets blanked to \\0 and each operator spelling to \\1."""
    out, depth, i = [], 0, 0
    while i < len(text):
        length = _operator_length(text, i)
        if length:
            out.append((_INSIDE if depth else _OPERATOR) * length)
            i += length
            continue
        ch = text[i]
        if ch in _CLOSE:
            depth = max(depth - 1, 0)
        out.append(_INSIDE if depth else ch)
        if ch in _OPEN:
            depth += 1
        i += 1
    return "".join(out)


def _split(text, separator):
    """text cut at each separator that stands outside brackets and operator spellings."""
    parts, start = [], 0
    for found in re.finditer(re.escape(separator), _mask(text)):
        parts.append(text[start:found.start()])
        start = found.end()
    parts.append(text[start:])
    return parts


def _parameter_list(text):
    """(start, end) of the parameter list: the first outer (...) followed only by qualifiers."""
    for group in _GROUP.finditer(_mask(text)):
        if group.group().startswith("(") and group.group().endswith(")") and _TAIL.fullmatch(text, group.end()):
            return group.start(), group.end()
    return None


# ------------------------------------------------------------ types

def _library(text):
    """Spaces collapsed, ABI tags dropped, library spellings shortened: basic_string<char, ...> -> std::string."""
    text = _LIBRARY.sub(r"std::\1", _ABI_TAG.sub("", " ".join(text.split())))
    return text.replace("std::__cxx11::", "std::").replace("std::__1::", "std::")


def _group(text):
    """A bracket group with the types inside it made readable, a default allocator dropped."""
    opener, closer = text[0], text[-1] if len(text) > 1 and text[-1] in _CLOSE else ""
    inner = text[1:len(text) - len(closer)]
    if opener == "{":
        return opener + _name(inner) + closer
    items = [_type(item) for item in _split(inner, ",") if item.strip()]
    if opener == "<":
        _drop_defaults(items)
    return opener + ", ".join(items) + closer


def _drop_defaults(items):
    """A library template's default arguments dropped from the end, as a program writes it: the
    allocator or deleter, then a map's or set's comparison (std::map<int, Item>)."""
    if len(items) < 2:
        return
    key = items[0]
    pair = "std::pair<const %s, %s>" % (key, items[1])
    if items[-1] not in ("std::allocator<%s>" % key, "std::allocator<%s>" % pair, "std::default_delete<%s>" % key):
        return
    items.pop()
    if len(items) > 2 and items[-1] == "std::equal_to<%s>" % key:
        items.pop()
    if len(items) > 1 and items[-1] in ("std::less<%s>" % key, "std::hash<%s>" % key):
        items.pop()


def _name(text):
    """A qualified name with the types in its brackets made readable: Point<Point<int> > -> Point<Point<int>>."""
    out, last = [], 0
    for group in _GROUP.finditer(_mask(text)):
        out.append(text[last:group.start()] + _group(text[group.start():group.end()]))
        last = group.end()
    return "".join(out) + text[last:]


def _declarator(tokens):
    """The part of a type after its specifiers put together: "int* const*", "void (*)(int)", "int (&)[3]"."""
    out = ""
    for token in tokens:
        if token in ("*", "&", "&&") or token.startswith("["):
            out += token
        elif token.startswith("(") and re.match(r"\(\s*(?:[*&^]|[^()]*::\*)", token):
            out += " (" + _declarator(_tokens(token[1:-1])).strip() + ")"
        elif token.startswith("("):
            out += ("" if out.endswith(")") else " ") + _group(token)
        else:
            out += " " + _name(token)
    return out


def _tokens(text):
    """The pieces of a type outside brackets: words (with their brackets), *, &, &&, (...) and [...]."""
    return [text[t.start():t.end()] for t in _TOKEN.finditer(_mask(text))]


def _type(text, parameter=False):
    """One type as learners read it: "char const*" -> "const char*"; a parameter loses its top-level const."""
    tokens = [t for t in _tokens(text.strip()) if t not in _ELABORATED]
    cut = next((k for k, t in enumerate(tokens) if t[0] in "*&(["), len(tokens))
    specifiers, declarator = tokens[:cut], tokens[cut:]
    if not specifiers:
        return text.strip()          # a value such as a template's "&f" or "-1"
    if parameter and declarator:
        while declarator and declarator[-1] in _CV:
            declarator.pop()
    cv = [q for q in _CV if q in specifiers and not (parameter and not declarator)]
    words = cv + [_name(t) for t in specifiers if t not in _CV]
    return " ".join(words) + _declarator(declarator)


def readable_type(text):
    """A type as learners read it: "std::__cxx11::basic_string<...> const&" -> "const std::string&"."""
    return _type(_library(text))


def _parameters(inside):
    """The parameter types of the text between a parameter list's parentheses; "void" is none."""
    items = [item.strip() for item in _split(inside, ",")]
    if items in ([""], ["void"]):
        return ()
    return tuple(_type(item, parameter=True) for item in items)


def _qualifiers(tail):
    """"const", "const &", "&&" or "" from what follows a parameter list; noexcept is dropped."""
    tail = re.sub(r"->.*|\[clone [^]]*\]|noexcept\b(?:\s*\(.*?\))?|throw\s*\(.*?\)", "", tail)
    return " ".join(re.findall(r"\b(?:const|volatile)\b|&&|&", tail))


# ------------------------------------------------------------ classes

def in_closure(function):
    """Whether a function (gdb's print name or a readable signature) is a special member of a lambda's
    closure, which the compiler writes: <lambda>(...), ~<lambda>()."""
    return bool(function) and "<lambda>" in function


@functools.lru_cache(maxsize=None)   # a run asks of the same names at thousands of stops
def template_base(name):
    """The name without its own template arguments: "Point<int>" -> "Point", "take<double>" -> "take"."""
    found = [g for g in _GROUP.finditer(_mask(name)) if g.group().startswith("<")]
    if found and found[-1].end() == len(name.rstrip()):
        return name[:found[-1].start()].rstrip()
    return name


@functools.lru_cache(maxsize=None)
def unqualified(name):
    """The last component of a scoped name: "shop::Ticket" -> "Ticket", "main()::Local" -> "Local"."""
    return _split(name, "::")[-1].strip()


def class_key(name):
    """A class as the tour keys it: without its own template arguments, a
    function scope written with empty parentheses: "shop::Registry<int>" ->
    "shop::Registry", "f(int)::Local" -> "f()::Local"."""
    parts = _split(template_base(_library(name).strip()), "::")
    return "::".join(re.sub(r"^(~?[A-Za-z_]\w*)\s*\(.*\)$", r"\1()", part.strip()) for part in parts)


class ClassTable:
    """Which of the program's classes a name means: keys as class_key makes
    them; a class defined in a function is known by that function's lines,
    since gcc names it without its scope ("Local") and clang with the
    function's bare name ("main::Local")."""

    def __init__(self, keys, local=None):
        self.keys = set(keys)
        self.local = dict(local or {})    # key -> [first, last] line of its function

    def key(self, name, line=None):
        """The key of the class a type or scope name means, or None."""
        key = class_key(name)
        if key in self.keys:
            return key
        bare = unqualified(key)
        found = [k for k in self.keys if k.endswith("::" + key)]
        if not found:
            scope = key[:-len(bare)].rstrip(":")
            found = [k for k in self.local if unqualified(k) == bare
                     and (not scope or k[:-len(bare)].rstrip(":") == scope + "()")]
        if len(found) > 1 and line is not None:
            found = [k for k in found if k in self.local and self.local[k][0] <= line <= self.local[k][1]]
            found.sort(key=lambda k: self.local[k][0], reverse=True)   # the innermost function first
            found = found[:1]
        return found[0] if len(found) == 1 else None

    def canonical(self, name, line=None):
        """The class as the trace writes it: its key with its template
        arguments ("shop::Registry<int>", "main()::Local"), or None."""
        key = self.key(name, line)
        if key is None:
            return None
        text = _name(_library(name).strip())
        return key + text[len(template_base(text)):]

    def function(self, print_name, line=None):
        """A member function's print name with its class written canonically:
        gcc's "Local::Local()" -> "main()::Local::Local()"."""
        parsed = FunctionName.parse(print_name)
        if not parsed.scope:
            return print_name
        scope = self.canonical(parsed.scope, line)
        if scope is None or scope == parsed.scope:
            return print_name
        head = _split(_library(print_name), "::")
        return scope + "::" + "::".join(head[len(_split(parsed.scope, "::")):])


def constructor_name(class_name):
    """What a class's constructors are called: "Point<int>" -> "Point", "shop::Ticket" -> "Ticket"."""
    return template_base(unqualified(class_name))


def _names_class(type_name, class_name):
    """Whether type_name spells the class: with more or less of its scope, or by its injected name."""
    mine, theirs = _split(type_name, "::"), _split(class_name, "::")
    shared = min(len(mine), len(theirs))
    if mine[len(mine) - shared:-1] != theirs[len(theirs) - shared:-1]:
        return False
    a, b = mine[-1], theirs[-1]
    return a == b or template_base(a) == template_base(b) and template_base(a) in (a, b)


def _reference_kind(parameter, class_name):
    """"&", "&&" or "" (by value) when the parameter is the class itself, else None."""
    found = re.fullmatch(r"(?:(?:const|volatile) )*(.*?)(&&|&|)", parameter)
    return found.group(2) if _names_class(found.group(1), class_name) else None


def _constructor_kind(parameters, class_name):
    """Which constructor takes these parameters."""
    if not parameters:
        return "default_constructor"
    kind = _reference_kind(parameters[0], class_name) if len(parameters) == 1 else None
    return {"&": "copy_constructor", "&&": "move_constructor"}.get(kind, "constructor")


def _assignment_kind(parameters, class_name):
    """"copy_assignment" or "move_assignment" for operator= taking these parameters, else None."""
    kind = _reference_kind(parameters[0], class_name) if len(parameters) == 1 else None
    return {"&": "copy_assignment", "": "copy_assignment", "&&": "move_assignment"}.get(kind)


def _class(class_name):
    """A class name spelled the way parse spells scopes."""
    return _name(_library(class_name))


def parameters_of_type(qual_type):
    """The parameter types of clang's function type: "void (const Jugyoin &)" -> ("const Jugyoin&",)."""
    text = _library(qual_type)
    found = _parameter_list(text)
    return _parameters(text[found[0] + 1:found[1] - 1]) if found else ()


def ctor_kind_of_type(qual_type, class_name):
    """"default_constructor", "copy_constructor", "move_constructor" or "constructor" for a constructor's type."""
    return _constructor_kind(parameters_of_type(qual_type), _class(class_name))


def assignment_kind_of_type(qual_type, class_name):
    """"copy_assignment", "move_assignment" or None for the type of the class's operator=."""
    return _assignment_kind(parameters_of_type(qual_type), _class(class_name))


# ------------------------------------------------------------ functions

def _function_name(name):
    """The name made readable, a conversion's type too: "operator char const*" -> "operator const char*"."""
    conversion = _CONVERSION.fullmatch(name)
    return "operator " + _type(conversion.group(1)) if conversion else _name(name)


_PARSED = {}   # print name -> its FunctionName
_SPECIAL = {}  # FunctionName -> which special member it is


class FunctionName(NamedTuple):
    """A function's name in parts, each in readable form."""
    scope: str              # "Point<int>", "shop::Ticket", "main()::Local", "" when free
    name: str               # "operator+", "~Point", "operator()", "operator int"
    parameters: tuple = ()  # ("const Point<int>&",)
    qualifiers: str = ""    # "const", "const &", "&&", ""
    listed: bool = True     # whether the text had a parameter list at all

    @classmethod
    def parse(cls, text):
        """Reads gdb's print name: "Point<int>::operator>(Point<int>) const", "main", "Foo::operator()(int)".
        A run names the same functions at thousands of stops: each text is read once."""
        found = _PARSED.get(text)
        if found is None:
            found = _PARSED[text] = cls._read(text)
        return found

    @classmethod
    def _read(cls, text):
        text = _library(text)
        found = _parameter_list(text)
        head = text[:found[0]] if found else text
        inside = text[found[0] + 1:found[1] - 1] if found else ""
        *scope, name = _split(head.strip(), "::")
        return cls(_name("::".join(scope)), _function_name(name.strip()), _parameters(inside),
                   _qualifiers(text[found[1]:]) if found else "", found is not None)

    @property
    def short(self):
        """The name with its scope and without parameters: "Point<int>::operator+", "func"."""
        return "%s::%s" % (self.scope, self.name) if self.scope else self.name

    def called(self):
        """The function as a program calls it, without the arguments the call deduces:
        "std::map<int, Item>::emplace"."""
        return "%s::%s" % (self.scope, template_base(self.name)) if self.scope else template_base(self.name)

    def readable(self):
        """The whole signature as learners read it: "Jugyoin::Jugyoin(const Jugyoin&)"."""
        if not self.listed:
            return self.short
        tail = " " + self.qualifiers if self.qualifiers else ""
        return "%s(%s)%s" % (self.short, ", ".join(self.parameters), tail)

    @property
    def class_name(self):
        """The scope of a member ("" for a free function; a named namespace reads like a class)."""
        return "" if unqualified(self.scope) == "(anonymous namespace)" else self.scope

    def special_member(self):
        """Which special member the function is: "copy_constructor", "destructor", ... or None."""
        if self not in _SPECIAL:
            _SPECIAL[self] = self._special_member()
        return _SPECIAL[self]

    def _special_member(self):
        if not self.class_name or not self.listed:
            return None
        base, bare = constructor_name(self.class_name), template_base(self.name)
        if bare == base:
            return _constructor_kind(self.parameters, self.class_name)
        if bare == "~" + base:
            return "destructor"
        if self.name == "operator=":
            return _assignment_kind(self.parameters, self.class_name)
        return None
