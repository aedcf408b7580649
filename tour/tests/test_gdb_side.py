#!/usr/bin/python3
"""Tests of what the tracer's gdb side decides on plain data, without gdb: the names of the parts the
walk of a stop comes to, a std::map's nodes in order from its tree's links and which library classes
are holders whose parts a walk shows, what a prologue writes to a new frame and what of the frame is
filled, the table of heap blocks the allocation functions keep, and the protocol between the two runs
in lockstep.

Run by CTest as tour.gdb_side, among the default tests (Python alone).
"""

import os
import sys
import tempfile
import threading
import types
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tour"))
from tracer.heap_table import Heap  # noqa: E402  (the tour's own modules)
from tracer.lockstep import Lockstep, PeerGone  # noqa: E402
from tracer.naming import Named, member_expression, part, role  # noqa: E402
from tracer.prologue import Prologue, split_operands  # noqa: E402

# gdb_parts imports gdb, which only gdb's own Python has: what its walk steps need of it here is the
# type codes; the values it steps through are the tests' own.
sys.modules.setdefault("gdb", types.SimpleNamespace(TYPE_CODE_STRUCT=3, TYPE_CODE_UNION=4, TYPE_CODE_PTR=1,
                                                    error=RuntimeError))
from tracer import gdb_parts  # noqa: E402

# GCC's -O0 prologue of a member function taking an int: the frame pointer pushed and set, 32 bytes
# taken, `this` and the int stored below the frame pointer.
MEMBER = ["push   %rbp", "mov    %rsp,%rbp", "sub    $0x20,%rsp", "mov    %rdi,-0x18(%rbp)",
          "mov    %esi,-0x1c(%rbp)"]
SLOT = 0x7FFFFFFFE000   # where the return address lies


class PartNameTest(unittest.TestCase):
    """Walking down from a variable: each step's name, rank and role."""

    def test_walk_down_a_list(self):
        local = Named("list", role("local", function="main()"), 0)
        # (the whole's name, the step, its arguments) -> (name, rank, the role's kind, what it is part of)
        steps = [
            ("list", ("member", "head"), "list.head", 1, "member", {"whole": "list", "member": "head"}),
            ("list.head", ("pointee",), "*list.head", 3, "pointee", {"pointer": "list.head"}),
            ("*list.head", ("member", "next"), "list.head->next", 4, "member", {"whole": "*list.head"}),
            ("list.head->next", ("pointee",), "*list.head->next", 6, "pointee", {}),
            ("*list.head->next", ("base",), "*list.head->next", 6, "base", {"whole": "*list.head->next"}),
            ("list", ("member", "spare"), "list.spare", 1, "member", {"member": "spare"}),
            ("list.spare", ("element", None, 2), "list.spare[2]", 2, "element", {"whole": "list.spare", "index": 2}),
            ("list.spare[2]", ("pointee",), "*list.spare[2]", 4, "pointee", {"pointer": "list.spare[2]"}),
            ("*list.spare[2]", ("element", None, 1), "(*list.spare[2])[1]", 5, "element", {"index": 1}),
        ]
        named = {"list": local}
        for whole, step, name, rank, kind, fields in steps:
            with self.subTest(whole=whole, step=step):
                found = part(named[whole], *step)
                self.assertEqual((found.name, found.rank, found.role["kind"]), (name, rank, kind))
                self.assertEqual({k: found.role[k] for k in fields}, fields)
                self.assertEqual((found.role["function"], found.role["root"]), ("main()", "local"))
                named[found.name] = found

    def test_elements_and_captures(self):
        stock = Named("stock", role("global"), 0)
        keyed = part(stock, "element", index=4, key=True)
        self.assertEqual((keyed.name, keyed.role["index"], keyed.role.get("key")), ("stock[4]", 4, True))
        self.assertNotIn("key", part(stock, "element", index=4).role)
        copy = part(Named("show", role("local", function="main()"), 0), "captured", "counter")
        self.assertEqual((copy.name, copy.rank, copy.role["member"], copy.role["whole"]), ("counter", 1, "counter", "show"))
        self.assertEqual(copy.role["captured"], {"variable": "counter", "closure": "show", "lambda_line": None})
        with self.assertRaises(ValueError):
            part(stock, "friend")

    def test_member_expressions_for_gdb(self):
        # A site's part is found by an expression of its whole's: the whole's text stays whole, where a
        # reader's name (member_name) would bind the member to its last operand.
        cases = [("tanaka", "(tanaka).phone"), ("*p", "(*p).phone"), ("flag ? a : b", "(flag ? a : b).phone"),
                 ("(Base&)d", "((Base&)d).phone")]
        for owner, expression in cases:
            with self.subTest(owner=owner):
                self.assertEqual(member_expression(owner, "phone"), expression)


class Link:
    """A pointer to a node of a red-black tree as the walk reads it: its address, and the links of the
    node it points to by name."""

    def __init__(self, node=None):
        self.node = node

    def __int__(self):
        return 0 if self.node is None else self.node.at

    def __getitem__(self, name):
        return Link(self.node.links.get(name))


class Node:
    def __init__(self, at):
        self.at, self.links = at, {}

    @property
    def address(self):
        return Link(self)

    def __getitem__(self, name):
        return Link(self.links.get(name))


def tree(shape):
    """The header of a tree of a shape (left, key, right) or None, each node at its key's address (the
    header at 1000), linked as the library links them: the header's parent is the root, whose parent is
    the header; the header's left is the first node and its right the last."""
    header = Node(1000)
    nodes = []

    def build(part, parent):
        if part is None:
            return None
        left, key, right = part
        node = Node(key)
        node.links = {"_M_parent": parent, "_M_left": build(left, node), "_M_right": build(right, node)}
        nodes.append(node)
        return node

    root = build(shape, header)
    ordered = sorted(nodes, key=lambda n: n.at)
    header.links = {"_M_parent": root, "_M_left": ordered[0] if nodes else header,
                    "_M_right": ordered[-1] if nodes else header}
    return header


class MapTreeTest(unittest.TestCase):
    """A std::map's nodes in key order, from its tree's links alone."""

    def test_nodes_in_order(self):
        leaf = lambda key: (None, key, None)  # noqa: E731
        seven = ((leaf(1), 2, leaf(3)), 4, (leaf(5), 6, leaf(7)))
        cases = [   # shape, how many to read -> the nodes' addresses
            (None, 3, []),
            (leaf(1), 1, [1]),
            ((leaf(1), 2, None), 5, [1, 2]),             # the root is the last: the walk ends at the header
            ((None, 1, (None, 2, leaf(3))), 5, [1, 2, 3]),
            (((leaf(1), 2, None), 3, None), 5, [1, 2, 3]),
            (seven, 10, [1, 2, 3, 4, 5, 6, 7]),
            (seven, 3, [1, 2, 3]),                       # no more than asked for
        ]
        for shape, count, expected in cases:
            with self.subTest(shape=shape, count=count):
                self.assertEqual(list(gdb_parts.tree_nodes(tree(shape), count)), expected)

    def test_a_map_not_made_yet(self):
        # a global's storage before its constructor runs is zeros: no link leads anywhere
        header = Node(1000)
        header.links = {"_M_parent": None, "_M_left": None, "_M_right": None}
        self.assertEqual(list(gdb_parts.tree_nodes(header, 3)), [])

    def test_holders_by_their_names(self):
        cases = [("std::vector<int, std::allocator<int> >", "vector"),
                 ("std::map<int, Item, std::less<int>, std::allocator<std::pair<int const, Item> > >", "map"),
                 ("std::unique_ptr<Token, std::default_delete<Token> >", "unique_ptr"),
                 ("std::shared_ptr<Token>", "shared_ptr"), ("std::weak_ptr<Token>", "weak_ptr"),
                 ("std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >", None),
                 ("std::pair<int const, int>", None), ("Token", None)]
        for name, kind in cases:
            with self.subTest(name=name):
                self.assertEqual(gdb_parts.holder(name), kind)


class PrologueTest(unittest.TestCase):
    def test_what_each_prologue_keeps(self):
        # instructions: (readable, sp, fp, the bytes written below the return address)
        cases = [
            (MEMBER, True, -40, -8, [(-8, 8), (-32, 8), (-36, 4)]),
            ([], True, 0, None, []),
            (["push   %rbp", "mov    %rsp,%rbp", "push   %rbx", "sub    $0x18,%rsp"], True, -40, -8,
             [(-8, 8), (-16, 8)]),
            # a float, an immediate and a byte stored; 128 taken by adding its negation
            (["push   %rbp", "mov    %rsp,%rbp", "add    $0xffffffffffffff80,%rsp", "movss  %xmm0,-0x14(%rbp)",
              "movl   $0x0,-0x4(%rbp)", "movb   $0x1,-0x5(%rbp)"], True, -136, -8,
             [(-8, 8), (-28, 4), (-12, 4), (-13, 1)]),
            (["push   %rbp", "mov    %rsp,%rbp", "and    $0xfffffffffffffff0,%rsp"], False, None, None, None),
            (["push   %rbp", "mov    %rsp,%rbp", "sub    %rax,%rsp"], False, None, None, None),
            (["mov    %rdi,-0x8(%rbp)"], False, None, None, None),          # no frame pointer set yet
            (["push   %rbp", "call   0x401136 <_Z3foov>"], False, None, None, None),
            (["push   %rbp", "mov    %rsp,%rbp", "mov    %rdi,%rax", "lea    -0x10(%rbp),%rdi"], True, -8, -8,
             [(-8, 8)]),
        ]
        for instructions, readable, sp, fp, kept in cases:
            with self.subTest(instructions=instructions):
                prologue = Prologue(instructions)
                self.assertEqual(prologue.readable, readable)
                if readable:
                    self.assertEqual((prologue.sp, prologue.fp), (sp, fp))
                    self.assertEqual(sorted(k for k in prologue.kept if k[0] < 0), sorted(kept))
                    self.assertIn((0, 8), prologue.kept)   # the return address

    def test_fills_around_what_was_written(self):
        prologue = Prologue(MEMBER)
        sp, fp = SLOT - 40, SLOT - 8
        # from the red zone up to the int; between `this` and the saved frame pointer; nothing above
        self.assertEqual(prologue.fills(sp, fp), [(sp - 128, 132), (SLOT - 24, 16)])
        self.assertIsNone(prologue.fills(sp, fp + 16))   # the frame is not where the reading puts it
        self.assertIsNone(Prologue(["pop    %rbx"]).fills(sp, None))
        self.assertEqual(Prologue([]).fills(SLOT, None), [(SLOT - 128, 128)])

    def test_operands(self):
        cases = [("%rdi,-0x18(%rbp)", ["%rdi", "-0x18(%rbp)"]),
                 ("0x8(%rax,%rbx,4),%rcx", ["0x8(%rax,%rbx,4)", "%rcx"]),
                 ("0x2e8f(%rip),%rax        # 0x404010 <counter>", ["0x2e8f(%rip)", "%rax"]),
                 ("0x401136 <_Z3foov>", ["0x401136"]),
                 ("", [])]
        for text, operands in cases:
            with self.subTest(text=text):
                self.assertEqual(split_operands(text), operands)


class HeapTest(unittest.TestCase):
    def heap(self, frames=None):
        return Heap(lambda: frames, 0xFE)

    def test_blocks_and_their_release(self):
        heap = self.heap([["main()", 12]])
        heap.allocated(0x1000, 16, [[["main()", 5]]])
        heap.allocated(0x2000, 8, [])
        self.assertEqual(heap.block(0x100F), {"start": 0x1000, "size": 16, "released": False,
                                              "stacks": [[["main()", 5]]]})
        for outside in (0xFFF, 0x1010, 0x2008):
            self.assertIsNone(heap.block(outside))
        heap.block(0x1000)["size"] = 99      # a copy: the record keeps the block as it was
        self.assertEqual(heap.block(0x1000)["size"], 16)
        heap.released(0x1000)
        heap.released(0x1004)                 # no block starts there
        self.assertEqual(heap.block(0x1000)["stacks"], [[["main()", 12]], [["main()", 5]]])
        heap.frames_of = lambda: [["other()", 1]]
        heap.released(0x1000)                 # released once: the first release is the one kept
        self.assertEqual(heap.block(0x1000)["stacks"][0], [["main()", 12]])
        self.assertEqual(list(heap.released_within(0x0, 0x3000)), [(0x1000, 0x1010)])
        self.assertEqual(list(heap.released_within(0x100F, 0x1010)), [(0x1000, 0x1010)])
        self.assertEqual(list(heap.released_within(0x1010, 0x2008)), [])

    def test_a_new_block_replaces_those_it_overlaps(self):
        heap = self.heap()
        heap.allocated(0x1000, 32, [])
        heap.allocated(0x1040, 8, [])
        heap.allocated(0x1010, 0x40, [])      # into the first, over the second
        self.assertEqual(heap.starts, [0x1010])
        self.assertIsNone(heap.block(0x1000))
        self.assertEqual(heap.block(0x1044)["start"], 0x1010)

    def test_calls_and_returns(self):
        heap = self.heap([["main()", 3]])
        call = heap.call("size", 24)
        self.assertIsNone(heap.call("size", 24))   # malloc inside realloc(0, n): the same block
        self.assertIsNone(heap.returned(call, 0x5000))
        self.assertEqual((heap.pending, heap.block(0x5000)["stacks"]), (0, [[["main()", 3]]]))
        # realloc that grows in place: the new bytes are to be filled
        self.assertEqual(heap.returned(heap.call("realloc", 40, 0x5000), 0x5000), (0x5000 + 24, 16))
        self.assertEqual(heap.block(0x5027)["size"], 40)
        self.assertIsNone(heap.returned(heap.call("realloc", 8, 0x5000), 0x5000))   # shrunk in place
        self.assertEqual(heap.block(0x5000)["size"], 8)
        # realloc that moves: the old block released, the new one allocated
        self.assertIsNone(heap.returned(heap.call("realloc", 64, 0x5000), 0x6000))
        self.assertTrue(heap.block(0x5000)["released"])
        self.assertEqual(heap.block(0x6000)["size"], 64)
        heap.returned(heap.call("size", 8), 0)     # a failed allocation: no block
        self.assertEqual(heap.starts, [0x5000, 0x6000])
        self.assertEqual(heap.call("memptr", 16, 0x7FF0)["memptr"], 0x7FF0)


class LockstepTest(unittest.TestCase):
    """A leader and a follower over two named pipes, each in a thread of its own."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.pipes = [os.path.join(self.dir.name, name) for name in ("requests", "replies")]
        for pipe in self.pipes:
            os.mkfifo(pipe)
        self.follower, self.error = None, None
        self.memory = {0x1000: b"abcd"}

    def tearDown(self):
        self.dir.cleanup()

    def read_memory(self, address, size):
        data = self.memory.get(address)
        return data[:size] if data is not None else None

    def follow(self, stops, pc):
        """The follower, in a thread: opens its ends, then serves one stop per (stops, pc) given."""
        def run():
            try:
                self.follower = Lockstep(*self.pipes, leads=False)
                for self.follower.stops, at in zip(stops, pc):
                    self.follower.serve(at, self.read_memory)
            except PeerGone as error:
                self.error = str(error)
            finally:
                if self.follower is not None:
                    os.close(self.follower.out)
                    self.follower.requests.close()
        thread = threading.Thread(target=run)
        thread.start()
        return thread

    def test_reads_then_goes_on(self):
        thread = self.follow([1, 2], [0x40, 0x48])
        leader = Lockstep(*self.pipes, leads=True)
        leader.stops = 1
        self.assertEqual(leader.read([(0x1000, 4)]), [b"abcd"])
        # several ranges in one request, one the follower cannot read, answered in order
        self.assertEqual(leader.read([(0x1000, 2), (0x2000, 2), (0x1000, 3)]), [b"ab", None, b"abc"])
        # asked ahead: the replies are taken in the order asked, one never taken is left at the go-on
        leader.ask([(0x1000, 1)])
        leader.ask([(0x1001, 3)])
        self.assertEqual(leader.answer(), [b"a"])
        leader.ask([(0x1000, 4)])
        leader.go_on(0x40)
        leader.stops = 2
        self.memory[0x1001] = b"bcd"
        self.assertEqual(leader.read([(0x1001, 3)]), [b"bcd"])
        leader.go_on(0x48)
        thread.join(10)
        self.assertIsNone(self.error)
        os.close(leader.out)

    def test_runs_that_go_apart(self):
        for stops, pc in ((2, 0x40), (1, 0x44)):
            with self.subTest(stops=stops, pc=pc):
                thread = self.follow([1], [0x40])
                leader = Lockstep(*self.pipes, leads=True)
                leader.stops = stops
                leader.go_on(pc)
                thread.join(10)
                self.assertEqual(self.error, "the runs went apart at stop 1 (at 0x40 and 0x%x)" % pc)
                os.close(leader.out)
                os.close(leader.into)

    def test_a_run_that_is_gone(self):
        thread = self.follow([1], [0x40])
        leader = Lockstep(*self.pipes, leads=True)
        os.close(leader.out)                            # the leader ends
        thread.join(10)
        self.assertEqual(self.error, "the recording run ended")
        with self.assertRaisesRegex(PeerGone, "the second run is gone"):
            leader.read([(0x1000, 4)])
        os.close(leader.into)

    def test_a_follower_that_never_begins(self):
        with self.assertRaisesRegex(PeerGone, "the second run never began"):
            Lockstep(*self.pipes, leads=True, timeout=0.05)


if __name__ == "__main__":
    unittest.main()
