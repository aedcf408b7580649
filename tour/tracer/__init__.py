"""The tracer: one program's run under gdb, made into a trace.

The stages, in the order the data travels (each hands the next a typed record):
gdb_trace (inside gdb: the stops, with gdb_memory's walk and gdb_bytes's
definedness) → records (what gdb wrote, typed) → events (records → events) →
objects (lives, names, ends) → world (what exists at each moment) → assemble
and lines (occasions, parents, functions; calls, lines, pieces) → the trace,
checked by trace_format (in tour/, between the tracer and the pages).
clang_ast says what the compiler generated; naming names objects; executable
runs the program plainly. command is the command (`python3 tour/tracer ...`).
"""
