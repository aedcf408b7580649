"""What an executable says of itself before it is traced: its machine, and
whether it has debug information and was built without optimisation, from
the flags the compiler recorded in it (DW_AT_producer).

The tracer reads x86-64 registers and follows every line and object of -O0
code; anything else would give a trace that looks right and is not.

    refusal(exe, source) -> None, or why the executable cannot be traced
"""

import os
import re
import shlex
import subprocess

X86_64 = 62   # e_machine of an x86-64 ELF file
MACHINES = {3: "x86 (32-bit)", 40: "ARM", 183: "AArch64", 243: "RISC-V", 8: "MIPS", 20: "PowerPC",
            21: "PowerPC 64", 22: "IBM Z"}
# What a compiler describes only for optimised code: call sites and values
# found from a caller's registers (clang records no flags to read).
OPTIMISED_ONLY = re.compile(r"DW_AT_call_all_calls|DW_TAG_call_site|DW_TAG_GNU_call_site|DW_OP_entry_value"
                            r"|DW_OP_GNU_entry_value")
TIMEOUT = 60


class Unreadable(Exception):
    """readelf could not be run or could not read the file."""


def machine(path):
    """The ELF machine number of a file, or None when it is no ELF file."""
    with open(path, "rb") as f:
        header = f.read(20)
    if len(header) < 20 or header[:4] != b"\x7fELF":
        return None
    order = "little" if header[5] == 1 else "big"
    return int.from_bytes(header[18:20], order)


def readelf(path, *options):
    """readelf's report of the file's debug information."""
    try:
        result = subprocess.run(["readelf", "--wide"] + list(options) + [path], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=TIMEOUT)
    except (OSError, subprocess.TimeoutExpired) as error:
        raise Unreadable("readelf (binutils) does not run: %s" % error)
    return result.stdout.decode("utf-8", "replace")


def compile_units(report):
    """{name, producer} of each compile unit in readelf's --debug-dump=info."""
    units = []
    for block in re.split(r"\(DW_TAG_compile_unit\)", report)[1:]:
        found = {}
        for key in ("name", "producer"):
            match = re.search(r"DW_AT_%s\s*:\s*(?:\([^)]*\):\s*)?(.*)" % key, block)
            found[key] = match.group(1).strip() if match else ""
        units.append(found)
    return units


def optimisation(producer):
    """The optimisation flag the producer records ("-O2"), "" for -O0, None when it records no flags."""
    flags = [flag for flag in shlex.split(producer, posix=False) if flag.startswith("-")]
    if not flags:
        return None
    levels = [flag for flag in flags if re.fullmatch(r"-O\w*", flag)]
    return "" if not levels or levels[-1] == "-O0" else levels[-1]


def refusal(exe, source):
    """Why the executable cannot be traced, or None."""
    found = machine(exe)
    if found is None:
        return "is not an ELF executable"
    if found != X86_64:
        return "is built for %s, and the tracer reads x86-64 registers" % MACHINES.get(found, "machine %d" % found)
    units = compile_units(readelf(exe, "--debug-dump=info", "--dwarf-depth=1"))
    mine = [u for u in units if os.path.basename(u["name"]) == os.path.basename(source)] or units
    if not mine:
        return "has no debug information: build it with -g"
    flags = [optimisation(u["producer"]) for u in mine]
    optimised = [flag for flag in flags if flag]
    if optimised:
        return "is optimised (%s): build it with -O0 -g" % optimised[0]
    if None in flags and OPTIMISED_ONLY.search(readelf(exe, "--debug-dump=info")):
        return "is optimised (its debug information describes optimised code): build it with -O0 -g"
    return None
