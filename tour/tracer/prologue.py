"""What a function's prologue writes to the stack, read from its instructions (AT&T syntax, as gdb
disassembles x86-64 code): gdb_bytes.StackFill fills a new frame around those bytes. Plain Python,
so that it can be tested without gdb."""

import re

RED_ZONE = 128          # below the stack pointer, what a function that calls none may use

REGISTER_SIZES = {}
for _names, _size in ((("rax", "rbx", "rcx", "rdx", "rsi", "rdi", "rbp", "rsp"), 8),
                      (("eax", "ebx", "ecx", "edx", "esi", "edi", "ebp", "esp"), 4),
                      (("ax", "bx", "cx", "dx", "si", "di", "bp", "sp"), 2),
                      (("al", "bl", "cl", "dl", "sil", "dil", "bpl", "spl", "ah", "bh", "ch", "dh"), 1)):
    REGISTER_SIZES.update(dict.fromkeys(_names, _size))
for _n in range(8, 16):
    REGISTER_SIZES.update({"r%d" % _n: 8, "r%dd" % _n: 4, "r%dw" % _n: 2, "r%db" % _n: 1})
# What a move from a vector register stores, by its mnemonic.
VECTOR_STORES = {"movss": 4, "movd": 4, "movsd": 8, "movq": 8, "movlps": 8, "movlpd": 8, "movhps": 8,
                 "movhpd": 8, "movaps": 16, "movups": 16, "movapd": 16, "movupd": 16, "movdqa": 16, "movdqu": 16}
SUFFIX_SIZES = {"b": 1, "w": 2, "l": 4, "q": 8}
FRAME_OPERAND = re.compile(r"^(-?(?:0x[0-9a-f]+|\d+))?\(%(rbp|rsp)\)$")


class Prologue:
    """What a function's code from its first instruction to the stop after its
    prologue does to the stack, read once: where the stack pointer and the
    frame pointer end up, and the bytes its pushes and stores write, all as
    offsets from the slot of the return address. Not readable where it does
    anything else to the stack pointer."""

    def __init__(self, instructions):
        self.sp, self.fp, self.kept = 0, None, [(0, 8)]    # the call wrote the return address
        self.readable = all(self.step(text) for text in instructions)

    def step(self, text):
        parts = text.split(None, 1)
        mnemonic, operands = parts[0], split_operands(parts[1] if len(parts) > 1 else "")
        if mnemonic in ("push", "pushq"):
            self.sp -= 8
            self.kept.append((self.sp, 8))
            return True
        destination = operands[-1] if operands else ""
        if destination == "%rsp":
            return self.move_sp(mnemonic, operands)
        if destination == "%rbp" and mnemonic in ("mov", "movq") and operands[0] == "%rsp":
            self.fp = self.sp
            return True
        where = FRAME_OPERAND.match(destination)
        if where and mnemonic.startswith("mov"):
            size = store_size(mnemonic, operands[0])
            if size is None:
                return False
            base = self.fp if where.group(2) == "rbp" else self.sp
            if base is None:
                return False
            self.kept.append((base + int(where.group(1) or "0", 0), size))
        return not mnemonic.startswith(("call", "pop", "leave", "ret", "enter"))

    def move_sp(self, mnemonic, operands):
        if not operands[0].startswith("$"):
            return False
        amount = int(operands[0][1:], 0)
        if amount >= 1 << 63:
            amount -= 1 << 64     # "add $0xffffffffffffff80,%rsp" takes 128 bytes
        if mnemonic in ("sub", "subq"):
            self.sp -= amount
        elif mnemonic in ("add", "addq"):
            self.sp += amount
        else:
            return False
        return True

    def fills(self, sp, fp):
        """The (address, size) ranges of a frame just entered that hold no value yet, from the red zone
        below its stack pointer sp up to its return address, around what the call and the prologue
        wrote; None where the frame is not where this reading puts it (fp: the frame pointer, read
        where the prologue sets one)."""
        slot = sp - self.sp
        if not self.readable or (self.fp is not None and fp != slot + self.fp):
            return None
        out, at = [], sp - RED_ZONE
        for offset, size in sorted(k for k in self.kept if k[0] < 0):
            out.append((at, slot + offset - at))
            at = max(at, slot + offset + size)
        out.append((at, slot - at))
        return [(address, size) for address, size in out if size > 0]


def split_operands(text):
    """AT&T operands, source first: commas inside parentheses do not split."""
    out, depth, current = [], 0, ""
    for c in text.split("#")[0].split("<")[0].strip():
        if c == "," and depth == 0:
            out.append(current.strip())
            current = ""
            continue
        depth += (c == "(") - (c == ")")
        current += c
    if current.strip():
        out.append(current.strip())
    return out


def store_size(mnemonic, source):
    if source.startswith("%xmm"):
        return VECTOR_STORES.get(mnemonic)
    if source.startswith("%"):
        return REGISTER_SIZES.get(source[1:])
    if source.startswith("$") and mnemonic[-1] in SUFFIX_SIZES and mnemonic[:-1] == "mov":
        return SUFFIX_SIZES[mnemonic[-1]]
    return None
