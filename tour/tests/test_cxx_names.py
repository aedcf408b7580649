#!/usr/bin/python3
"""C++ function names as gdb and clang spell them, read by tour/cxx_names.py.

The spellings below were taken from gdb's print names and clang's AST for
programs built with g++ and clang++; no build is needed to run these tests.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from cxx_names import (OPERATORS, FunctionName, assignment_kind_of_type, constructor_name,  # noqa: E402
                       ctor_kind_of_type, parameters_of_type, readable_type, template_base, unqualified)

# Every operator a class may overload, written out here rather than taken
# from the module so that a missing one shows.
EVERY_OPERATOR = """
    + - * / % ^ & | ~ ! = < > += -= *= /= %= ^= &= |= << >> <<= >>=
    == != <= >= <=> && || ++ -- , ->* -> () []
""".split()
WORD_OPERATORS = ["operator new", "operator new[]", "operator delete", "operator delete[]", "operator co_await"]

# (print name, scope, name, parameters, qualifiers, readable)
SIGNATURES = [
    ("Point<int>::operator+(Point<int> const&) const",
     "Point<int>", "operator+", ("const Point<int>&",), "const", "Point<int>::operator+(const Point<int>&) const"),
    ("Jugyoin::Jugyoin(Jugyoin const&)", "Jugyoin", "Jugyoin", ("const Jugyoin&",), "", "Jugyoin::Jugyoin(const Jugyoin&)"),
    ("operator+(int, Point)", "", "operator+", ("int", "Point"), "", "operator+(int, Point)"),
    ("main()::Local::Local()", "main()::Local", "Local", (), "", "main()::Local::Local()"),
    ("main()::{lambda(int)#1}::operator()(int) const",
     "main()::{lambda(int)#1}", "operator()", ("int",), "const", "main()::{lambda(int)#1}::operator()(int) const"),
    ("main::$_0::operator()(int) const", "main::$_0", "operator()", ("int",), "const", "main::$_0::operator()(int) const"),
    ("operator()(std::string const&) const", "", "operator()", ("const std::string&",), "const",
     "operator()(const std::string&) const"),
    ("shop::Ticket::~Ticket()", "shop::Ticket", "~Ticket", (), "", "shop::Ticket::~Ticket()"),
    ("func()", "", "func", (), "", "func()"),
    ("main", "", "main", (), "", "main"),
    ("Point<int>::operator>", "Point<int>", "operator>", (), "", "Point<int>::operator>"),
    ("Greeter::Say(char const*, int) const", "Greeter", "Say", ("const char*", "int"), "const",
     "Greeter::Say(const char*, int) const"),
    ("Foo::f(char const*, int* const*, Jugyoin const*, Foo const volatile&)", "Foo", "f",
     ("const char*", "int* const*", "const Jugyoin*", "const volatile Foo&"), "",
     "Foo::f(const char*, int* const*, const Jugyoin*, const volatile Foo&)"),
    ("Foo::g(void (*)(int), int (&) [3], Point<Point<int> >)", "Foo", "g",
     ("void (*)(int)", "int (&)[3]", "Point<Point<int>>"), "", "Foo::g(void (*)(int), int (&)[3], Point<Point<int>>)"),
    ("shop::Ticket::take(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&, "
     "std::vector<int, std::allocator<int> >)", "shop::Ticket", "take", ("const std::string&", "std::vector<int>"), "",
     "shop::Ticket::take(const std::string&, std::vector<int>)"),
    ("operator<<(std::basic_ostream<char, std::char_traits<char> >&, Foo const&)", "", "operator<<",
     ("std::ostream&", "const Foo&"), "", "operator<<(std::ostream&, const Foo&)"),
    ("E::name[abi:cxx11]() const", "E", "name", (), "const", "E::name() const"),
    ("Foo::operator char const*() const", "Foo", "operator const char*", (), "const", "Foo::operator const char*() const"),
    ("Foo::operator int() const", "Foo", "operator int", (), "const", "Foo::operator int() const"),
    ("Foo::operator Point<int>()", "Foo", "operator Point<int>", (), "", "Foo::operator Point<int>()"),
    ("Foo::operator[](int) &&", "Foo", "operator[]", ("int",), "&&", "Foo::operator[](int) &&"),
    ("Foo::h() const &", "Foo", "h", (), "const &", "Foo::h() const &"),
    ("Foo::k(int, char const*) noexcept", "Foo", "k", ("int", "const char*"), "", "Foo::k(int, const char*)"),
    ("operator\"\" _f(unsigned long long)", "", "operator\"\" _f", ("unsigned long long",), "",
     "operator\"\" _f(unsigned long long)"),
    ("operator< <Foo>(Foo, Foo)", "", "operator< <Foo>", ("Foo", "Foo"), "", "operator< <Foo>(Foo, Foo)"),
    ("Point<int>::take<char const*>(char const*)", "Point<int>", "take<const char*>", ("const char*",), "",
     "Point<int>::take<const char*>(const char*)"),
    ("(anonymous namespace)::hidden(int)", "(anonymous namespace)", "hidden", ("int",), "",
     "(anonymous namespace)::hidden(int)"),
    ("Arr<-1>::f(void)", "Arr<-1>", "f", (), "", "Arr<-1>::f()"),
]

# (print name, special member)
SPECIAL = [
    ("Point<int>::Point()", "default_constructor"),
    ("Point<int>::Point(int, int)", "constructor"),
    ("Point<int>::Point(int)", "constructor"),
    ("Jugyoin::Jugyoin(char const*)", "constructor"),
    ("Jugyoin::Jugyoin(Jugyoin const&)", "copy_constructor"),
    ("Jugyoin::Jugyoin(Jugyoin&)", "copy_constructor"),
    ("Jugyoin::Jugyoin(Jugyoin const volatile&)", "copy_constructor"),
    ("Jugyoin::Jugyoin(Jugyoin const*)", "constructor"),
    ("Jugyoin::Jugyoin(Jugyoin const&, int)", "constructor"),
    ("Jugyoin::Jugyoin(Jugyoin&&)", "move_constructor"),
    ("Registry<int>::Registry(Registry<int> const&)", "copy_constructor"),
    ("Registry<int>::Registry(Registry const&)", "copy_constructor"),
    ("Registry<int>::Registry(Registry<double> const&)", "constructor"),
    ("Registry<int>::Registry(Registry<int>&&)", "move_constructor"),
    ("shop::Ticket::Ticket(shop::Ticket const&)", "copy_constructor"),
    ("shop::Ticket::Ticket(Ticket&&)", "move_constructor"),
    ("shop::Ticket::Ticket(other::Ticket const&)", "constructor"),
    ("main()::Local::Local()", "default_constructor"),
    ("main::Local::Local(main::Local const&)", "copy_constructor"),
    ("Local::Local()", "default_constructor"),
    ("shop::Ticket::~Ticket()", "destructor"),
    ("Point<int>::~Point()", "destructor"),
    ("Jugyoin::operator=(Jugyoin const&)", "copy_assignment"),
    ("Jugyoin::operator=(Jugyoin&)", "copy_assignment"),
    ("Registry<int>::operator=(Registry<int>)", "copy_assignment"),
    ("shop::Ticket::operator=(shop::Ticket&&)", "move_assignment"),
    ("Jugyoin::operator=(int)", None),
    ("Point<int>::operator+(Point<int> const&) const", None),
    ("Point<int>::operator>(Point<int>) const", None),
    ("main()::{lambda(int)#1}::operator()(int) const", None),
    ("main::$_0::operator()(int) const", None),
    ("operator()(int) const", None),
    ("Point(int, int)", None),
    ("Point<int>::Pointer()", None),
    ("Point<int>::Point", None),
    ("(anonymous namespace)::hidden()", None),
]

# (clang's function type, class, parameters, constructor kind, assignment kind)
CLANG_TYPES = [
    ("void ()", "Jugyoin", (), "default_constructor", None),
    ("void (void)", "Jugyoin", (), "default_constructor", None),
    ("void (const Jugyoin &)", "Jugyoin", ("const Jugyoin&",), "copy_constructor", "copy_assignment"),
    ("Jugyoin &(Jugyoin &&) noexcept", "Jugyoin", ("Jugyoin&&",), "move_constructor", "move_assignment"),
    ("void (int, int) noexcept", "Point", ("int", "int"), "constructor", None),
    ("Point (const Point &) const", "Point", ("const Point&",), "copy_constructor", "copy_assignment"),
    ("void (const char *, int)", "Jugyoin", ("const char*", "int"), "constructor", None),
    ("void (const Registry<T> &)", "Registry<T>", ("const Registry<T>&",), "copy_constructor", "copy_assignment"),
    ("void (const Registry<T> &)", "Registry", ("const Registry<T>&",), "copy_constructor", "copy_assignment"),
    ("Registry<T> &(Registry<T>)", "Registry<T>", ("Registry<T>",), "constructor", "copy_assignment"),
    ("void (const Registry<double> &)", "Registry<int>", ("const Registry<double>&",), "constructor", None),
    ("void (const shop::Ticket &)", "Ticket", ("const shop::Ticket&",), "copy_constructor", "copy_assignment"),
    ("void (const other::Ticket &)", "shop::Ticket", ("const other::Ticket&",), "constructor", None),
    ("void (const int, const char *const) noexcept", "Jugyoin", ("int", "const char*"), "constructor", None),
    ("void (const Jugyoin *)", "Jugyoin", ("const Jugyoin*",), "constructor", None),
    ("void (struct Jugyoin &) noexcept(false)", "Jugyoin", ("Jugyoin&",), "copy_constructor", "copy_assignment"),
    ("int (FILE *__restrict, const char *__restrict, ...)", "FILE", ("FILE*", "const char*", "..."), "constructor", None),
    ("void (const std::basic_string<char> &)", "Jugyoin", ("const std::string&",), "constructor", None),
    ("void (void (*)(int), int *const *)", "Jugyoin", ("void (*)(int)", "int* const*"), "constructor", None),
    ("auto (int) -> int", "Jugyoin", ("int",), "constructor", None),
]

# (gdb's spelling, clang's spelling, as learners read it)
TYPES = [
    ("char const*", "const char *", "const char*"),
    ("Jugyoin const*", "const Jugyoin *", "const Jugyoin*"),
    ("Point<int> const&", "const Point<int> &", "const Point<int>&"),
    ("unsigned long const&", "const unsigned long &", "const unsigned long&"),
    ("int* const*", "int *const *", "int* const*"),
    ("Point<Point<int> >", "Point<Point<int>>", "Point<Point<int>>"),
    ("std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >",
     "std::basic_string<char>", "std::string"),
    ("std::basic_ostream<char, std::char_traits<char> >&", "std::ostream &", "std::ostream&"),
    ("std::vector<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, "
     "std::allocator<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > > >",
     "std::vector<std::string>", "std::vector<std::string>"),
    ("std::map<int, Item, std::less<int>, std::allocator<std::pair<int const, Item> > >",
     "std::map<int, Item>", "std::map<int, Item>"),
    ("std::map<int, Item, std::greater<int>, std::allocator<std::pair<int const, Item> > >",
     "std::map<int, Item, std::greater<int>>", "std::map<int, Item, std::greater<int>>"),
    ("int (&) [3]", "int (&)[3]", "int (&)[3]"),
    ("void (*)(Foo const&)", "void (*)(const Foo &)", "void (*)(const Foo&)"),
    ("int Foo::*", "int Foo::*", "int Foo::*"),
    ("Holder<&counter, -1>", "Holder<&counter, -1>", "Holder<&counter, -1>"),
]


class OperatorNames(unittest.TestCase):
    def test_the_list_holds_every_operator(self):
        expected = ["operator" + symbol for symbol in EVERY_OPERATOR] + WORD_OPERATORS
        self.assertEqual(sorted(OPERATORS), sorted(expected))
        self.assertEqual(len(set(OPERATORS)), len(OPERATORS))

    def test_every_operator_as_member_template_member_free_and_bare(self):
        for op in OPERATORS:
            forms = [
                ("Foo::%s(Foo) const" % op, "Foo", ("Foo",), "const", "Foo::%s(Foo) const" % op),
                ("Point<int>::%s(Point<int> const&) const" % op, "Point<int>", ("const Point<int>&",), "const",
                 "Point<int>::%s(const Point<int>&) const" % op),
                ("%s(Foo, Point<Point<int> > const&)" % op, "", ("Foo", "const Point<Point<int>>&"), "",
                 "%s(Foo, const Point<Point<int>>&)" % op),
            ]
            for text, scope, parameters, qualifiers, readable in forms:
                with self.subTest(text):
                    parsed = FunctionName.parse(text)
                    self.assertEqual(parsed, (scope, op, parameters, qualifiers, True))
                    self.assertEqual(parsed.short, "%s::%s" % (scope, op) if scope else op)
                    self.assertEqual(parsed.readable(), readable)
                    self.assertEqual(FunctionName.parse(parsed.readable()), parsed)
            with self.subTest(op + " without parameters"):
                bare = FunctionName.parse("Point<int>::" + op)
                self.assertEqual(bare, ("Point<int>", op, (), "", False))
                self.assertEqual(bare.readable(), "Point<int>::" + op)
                self.assertEqual(template_base(op), op)
                self.assertEqual(unqualified("Point<int>::" + op), op)


class Signatures(unittest.TestCase):
    def test_parts_and_readable_form(self):
        for text, scope, name, parameters, qualifiers, readable in SIGNATURES:
            with self.subTest(text):
                parsed = FunctionName.parse(text)
                self.assertEqual(parsed[:4], (scope, name, parameters, qualifiers))
                self.assertEqual(parsed.short, "%s::%s" % (scope, name) if scope else name)
                self.assertEqual(parsed.readable(), readable)
                self.assertEqual(FunctionName.parse(readable), parsed)

    def test_a_library_call_as_the_program_writes_it(self):
        """A library template's default arguments dropped, and the arguments the call deduces."""
        cases = (
            ("std::map<int, Item, std::less<int>, std::allocator<std::pair<int const, Item> > >::emplace<int, Item>"
             "(int&&, Item&&)", "std::map<int, Item>::emplace<int, Item>(int&&, Item&&)", "std::map<int, Item>::emplace"),
            ("std::set<int, std::less<int>, std::allocator<int> >::insert(int const&)",
             "std::set<int>::insert(const int&)", "std::set<int>::insert"),
            ("std::unordered_map<int, Item, std::hash<int>, std::equal_to<int>, std::allocator<std::pair<int const, "
             "Item> > >::clear()", "std::unordered_map<int, Item>::clear()", "std::unordered_map<int, Item>::clear"),
            # a map whose mapped type is itself a comparison keeps it
            ("std::map<int, std::less<int>, std::less<int>, std::allocator<std::pair<int const, std::less<int> > > >"
             "::clear()", "std::map<int, std::less<int>>::clear()", "std::map<int, std::less<int>>::clear"),
            ("take<double>(double)", "take<double>(double)", "take"),
        )
        for text, readable, called in cases:
            with self.subTest(text):
                self.assertEqual((FunctionName.parse(text).readable(), FunctionName.parse(text).called()),
                                 (readable, called))

    def test_class_name(self):
        cases = [("Point<int>::Show() const", "Point<int>"), ("main()::Local::Local()", "main()::Local"),
                 ("func()", ""), ("operator>(Foo, Foo)", ""), ("(anonymous namespace)::hidden(int)", "")]
        for text, expected in cases:
            with self.subTest(text):
                self.assertEqual(FunctionName.parse(text).class_name, expected)

    def test_names_of_classes(self):
        cases = [("Point<int>", "Point", "Point<int>", "Point"),
                 ("shop::Ticket", "shop::Ticket", "Ticket", "Ticket"),
                 ("shop::Box<std::pair<int, int> >", "shop::Box", "Box<std::pair<int, int> >", "Box"),
                 ("main()::Local", "main()::Local", "Local", "Local"),
                 ("Outer<int>::Inner", "Outer<int>::Inner", "Inner", "Inner"),
                 ("take<double>", "take", "take<double>", "take"),
                 ("operator< <Foo>", "operator<", "operator< <Foo>", "operator<")]
        for name, base, last, constructor in cases:
            with self.subTest(name):
                self.assertEqual((template_base(name), unqualified(name), constructor_name(name)),
                                 (base, last, constructor))


class SpecialMembers(unittest.TestCase):
    def test_from_print_names(self):
        for text, expected in SPECIAL:
            with self.subTest(text):
                self.assertEqual(FunctionName.parse(text).special_member(), expected)

    def test_from_clang_types(self):
        for qual_type, cls, parameters, ctor_kind, assignment_kind in CLANG_TYPES:
            with self.subTest(qual_type=qual_type, cls=cls):
                self.assertEqual(parameters_of_type(qual_type), parameters)
                self.assertEqual(ctor_kind_of_type(qual_type, cls), ctor_kind)
                self.assertEqual(assignment_kind_of_type(qual_type, cls), assignment_kind)

    def test_gdb_and_clang_agree(self):
        # The copy constructor of the same class, seen by gdb and by clang.
        pairs = [("Registry<int>::Registry(Registry<int> const&)", "void (const Registry<int> &)", "Registry<int>"),
                 ("shop::Ticket::Ticket(shop::Ticket&&)", "void (shop::Ticket &&) noexcept", "shop::Ticket"),
                 ("Point<Point<int> >::Point(Point<Point<int> > const&)", "void (const Point<Point<int>> &)",
                  "Point<Point<int> >")]
        for text, qual_type, cls in pairs:
            with self.subTest(text):
                parsed = FunctionName.parse(text)
                self.assertEqual(parsed.parameters, parameters_of_type(qual_type))
                self.assertEqual(parsed.special_member(), ctor_kind_of_type(qual_type, cls))


class Types(unittest.TestCase):
    def test_gdb_and_clang_spellings_read_alike(self):
        for gdb_spelling, clang_spelling, expected in TYPES:
            with self.subTest(gdb_spelling):
                self.assertEqual(readable_type(gdb_spelling), expected)
                self.assertEqual(readable_type(clang_spelling), expected)
                self.assertEqual(readable_type(expected), expected)


if __name__ == "__main__":
    unittest.main()
