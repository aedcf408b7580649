# What gdb runs (gdb -batch -x in_gdb.py <program>): the tracer's gdb side,
# gdb_trace.py, imported rather than run as a script, so that Python keeps it
# compiled as it keeps every module it imports (a script is compiled again at
# every run, twice a trace). Bytecode goes only into a folder of its own
# (PYTHONPYCACHEPREFIX), never into the source tree.

import os
import sys

if not sys.pycache_prefix:
    sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tour/, above the package

from tracer import gdb_trace  # noqa: E402

gdb_trace.main()
