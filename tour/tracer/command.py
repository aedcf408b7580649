"""The tracer's command: traces one program of the suite: which function wrote each output line,
and every construction, copy, assignment and destruction of an object of the
program's own classes, in the order they ran, each object named.

    python3 tour/tracer --name <name> --exe <program> --source <folder/name.cpp> --out <name.trace.json>

The program runs plainly, then under gdb with tracer/gdb_trace.py, twice at once
in lockstep so that the two runs' memory tells which bytes hold a value (or,
with --memcheck, once under valgrind's memcheck, which tells it). Clang's
AST of the source says where a special member runs that compiles to no call
(a trivial copy or assignment); gdb stops there and at every function of the
source. The traced output must equal the plain output byte for byte. On any
failure the script names the program, exits non-zero and writes no trace.
The trace's format is tour/trace_format.py's, described in the README, section
"Tour". The stages: clang_ast (the source), gdb_trace (the run, inside gdb),
records (the records typed, and their index), then assemble.assemble: events
(records → events), objects (lives, names, ends), assemble (occasions,
parents, functions), lines (calls, lines, pieces), world (memory). With
--save-records the run's records and the AST are saved too, and
from_recording(load_recording(f)) makes the same trace again without gdb,
valgrind or clang.
"""

import argparse
import gc
import gzip
import json
import os
import signal
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from typing import List, NamedTuple, Optional

from tracer import records as record_types
from tracer.assemble import assemble
from tracer.clang_ast import AstError, SourceModel, run_clang
from tracer.executable import Unreadable, refusal
from suite import place, relative_source
from tracer.records import Run
from trace_format import TraceFormatError, validate

HERE = os.path.dirname(os.path.abspath(__file__))
TIMEOUT = 120
# The longest the run under gdb and memcheck may take: a stop costs milliseconds there, so a run that
# takes no time on its own, a loop of a thousand objects, can take minutes on a busy machine.
TRACE_TIMEOUT = 1800


FOLLOWER_TIMEOUT = 120


class TraceError(Exception):
    pass


# On a busy machine gdb's packets to memcheck's gdbserver may cross with the server's own output: the
# first ones before the program has run at all, or a monitor command's reply garbled mid-run. Either is
# the connection's fault, not the program's, and a run of its own again goes through.
REMOTE_FAULTS = ("Remote replied unexpectedly", "Invalid hex digit")
REMOTE_TRIES = 3


# ------------------------------------------------------------- the tracing

def ended_by(number, uncaught):
    """How a signal ended the program, in words."""
    if uncaught:
        return "aborted by an uncaught exception"
    try:
        return "killed by %s" % signal.Signals(number).name
    except ValueError:
        return "killed by signal %d" % number


def standard_input(path):
    """The program's standard input: the file given, else nothing (/dev/null)."""
    return open(path or os.devnull, "rb")


def run_plain(name, exe, timeout=TIMEOUT, stdin=None):
    """What the program writes to standard output when it runs on its own, reading the file stdin."""
    try:
        with standard_input(stdin) as given:
            result = subprocess.run([exe], stdin=given, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, timeout=timeout)
    except subprocess.TimeoutExpired:
        raise TraceError("%s: runs longer than %g s (the limit; --timeout sets it)" % (name, timeout))
    except OSError as error:
        raise TraceError("%s does not run: %s" % (name, error))
    if result.returncode < 0:
        # libstdc++'s terminate handler says why it aborts on standard error
        uncaught = -result.returncode == signal.SIGABRT and b"terminate called after throwing" in result.stderr
        raise TraceError("%s: %s" % (name, ended_by(-result.returncode, uncaught)))
    if result.returncode != 0:
        raise TraceError("%s: exits with status %d" % (name, result.returncode))
    return result.stdout


def start_valgrind(valgrind, exe, workdir, stdin=None):
    """The program under memcheck, stopped before its first instruction for
    gdb, reading the file stdin; its standard output and error go to files of
    the workdir as it writes them (a pipe that nobody reads while gdb runs
    would stop it once full), valgrind's to a log."""
    prefix = os.path.join(workdir, "vgdb")
    command = [valgrind, "--tool=memcheck", "--vgdb=yes", "--vgdb-error=0", "--vgdb-prefix=" + prefix,
               "--log-file=" + os.path.join(workdir, "valgrind.log"), exe]
    with standard_input(stdin) as given, open(os.path.join(workdir, "stdout"), "wb") as out, \
            open(os.path.join(workdir, "stderr"), "wb") as err:
        process = subprocess.Popen(command, stdin=given, stdout=out, stderr=err, cwd=workdir)
    vgdb = os.path.join(os.path.dirname(os.path.realpath(shutil.which(valgrind) or valgrind)), "vgdb")
    if not os.path.exists(vgdb):
        vgdb = "vgdb"
    wait_for_gdbserver(process, workdir)
    return process, "| %s --vgdb-prefix=%s --pid=%d" % (vgdb, prefix, process.pid)


def wait_for_gdbserver(process, workdir):
    """Waits until valgrind's gdbserver listens: on a busy machine valgrind
    starts slowly, and gdb must not try to connect before."""
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline and process.poll() is None:
        if any(name.startswith("vgdb-from-vgdb-to-%d" % process.pid) for name in os.listdir(workdir)):
            return
        time.sleep(0.02)


def gdb_config(workdir, role, source, ast, **fields):
    """The path of the configuration of one gdb_trace.py, and of the records it writes (gdb passes
    neither on to the program: the two runs' environments differ in the heap's pattern alone)."""
    config_path = os.path.join(workdir, "%s.json" % role)
    log_path = os.path.join(workdir, "%s-records.json" % role)
    with open(config_path, "w", encoding="utf-8") as f:
        f.write(json.dumps(dict(fields, source=source, classes=sorted(ast.classes), local_classes=ast.table.local,
                                sites=[site.saved() for site in ast.sites],
                                virtual_calls=[call.saved() for call in ast.virtual_calls], log=log_path, role=role)))
    return config_path, log_path


def gdb_command(tools, exe, config_path):
    """gdb running gdb_trace.py (through in_gdb.py) on the program, and its environment."""
    env = dict(os.environ, TOUR_GDB_CONFIG=config_path)
    env.pop("PYTHONPATH", None)
    env.pop("PYTHONHOME", None)
    return [tools.gdb, "-q", "-batch", "-nx", "-x", os.path.join(HERE, "in_gdb.py"), exe], env


def records_of(name, log_path, errors):
    if not os.path.exists(log_path):
        raise TraceError("%s: gdb wrote no record (%s)" % (name, errors.decode("utf-8", "replace").strip()[-300:]))
    with open(log_path, encoding="utf-8") as f:
        return json.load(f)


def cpus():
    """The CPUs of the two runs: the one the tracer runs on, and the next it may run on (the same where
    it may run on one only), so that each gdb and its program share a CPU and the two runs each have
    their own."""
    allowed = sorted(os.sched_getaffinity(0))
    with open("/proc/self/stat") as f:
        current = int(f.read().rsplit(")", 1)[1].split()[36])
    first = current if current in allowed else allowed[0]
    return first, allowed[(allowed.index(first) + 1) % len(allowed)]


def run_gdb(name, tools, exe, source, ast, workdir):
    """The run's records, and what the program wrote to standard output: twice natively in lockstep,
    the leader's records with the follower's errors added; once natively without the memory view
    (--no-memory); or under memcheck (--memcheck, and where a value the program prints depends on
    bytes that hold none: memcheck says where, and its records say so)."""
    if tools.memcheck:
        return run_gdb_memcheck(name, tools, exe, source, ast, workdir)
    leader_cpu, follower_cpu = (None, None) if tools.side_by_side else cpus()
    if tools.no_memory:
        config, log = gdb_config(workdir, "leader", source, ast, cpu=leader_cpu)
        errors, stdout = run_native(name, tools, exe, config, workdir, "output", tools.progress)
        return records_of(name, log, errors), stdout
    pipes = [os.path.join(workdir, "requests"), os.path.join(workdir, "replies")]
    for pipe in pipes:
        os.mkfifo(pipe)
    leader, leader_log = gdb_config(workdir, "leader", source, ast, memory="twin", pattern=0xFE, pipes=pipes,
                                    answers=answers_path(tools), cpu=leader_cpu)
    follower, follower_log = gdb_config(workdir, "follower", source, ast, memory="twin", pattern=0x01, pipes=pipes,
                                        cpu=follower_cpu)
    command, env = gdb_command(tools, exe, follower)
    with standard_input(tools.stdin) as given, open(os.path.join(workdir, "follower-output"), "w+b") as out, \
            open(os.path.join(workdir, "follower-errors"), "w+b") as said:
        second = subprocess.Popen(command, stdin=given, stdout=out, stderr=said, env=env, cwd=workdir)
        try:
            first_errors, stdout = run_native(name, tools, exe, leader, workdir, "output", tools.progress)
            # once the first has ended the second ends at once, unless it never began to follow
            wait_for(second, FOLLOWER_TIMEOUT)
        except (TraceError, subprocess.TimeoutExpired) as error:
            second.kill()
            second.wait()
            raise error if isinstance(error, TraceError) else TraceError("%s: gdb did not finish: %s" % (name, error))
        out.seek(0)
        second_stdout = out.read()
        said.seek(0)
        second_errors = said.read()
    if second_stdout != stdout:
        # what one run printed from bytes that hold no value differs in the other
        return run_gdb_memcheck(name, tools, exe, source, ast, workdir)
    records = records_of(name, leader_log, first_errors)
    for r in records_of(name, follower_log, second_errors):
        if r["t"] == "error":
            records.append(dict(r, message="in the second run: " + r["message"]))
    return records, stdout


def answers_path(tools):
    """Where the run that reads memory keeps every question of definedness and heap blocks it asked,
    and the answers (--answers), or None."""
    return os.path.abspath(tools.answers) if getattr(tools, "answers", None) else None


def run_native(name, tools, exe, config, workdir, output, progress):
    """One native run under gdb, reading the file stdin: what gdb said on standard error, and what the
    program wrote to standard output (to a file as it is written)."""
    command, env = gdb_command(tools, exe, config)
    path = os.path.join(workdir, output)
    try:
        with standard_input(tools.stdin) as given, open(path, "wb") as out:
            errors = follow_gdb(command, env, workdir, progress, stdin=given, stdout=out)
    except (OSError, subprocess.TimeoutExpired) as error:
        raise TraceError("%s: gdb did not finish: %s" % (name, error))
    with open(path, "rb") as f:
        return errors, f.read()


def run_gdb_memcheck(name, tools, exe, source, ast, workdir):
    """The run under memcheck: its records, and what the program wrote to standard output."""
    process, remote = start_valgrind(tools.valgrind, exe, workdir, tools.stdin)
    config_path, log_path = gdb_config(workdir, "memcheck", source, ast, memory="memcheck", remote=remote,
                                       answers=answers_path(tools))
    command, env = gdb_command(tools, exe, config_path)
    try:
        errors = follow_gdb(command, env, workdir, tools.progress)
    except (OSError, subprocess.TimeoutExpired) as error:
        process.kill()
        raise TraceError("%s: gdb did not finish: %s" % (name, error))
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()     # gdb left the program stopped: the records say why
        process.wait()
    with open(os.path.join(workdir, "stdout"), "rb") as f:
        stdout = f.read()
    records = records_of(name, log_path, errors)
    name_memcheck_errors(records, os.path.join(workdir, "valgrind.log"))
    return records, stdout


def follow_gdb(command, env, workdir, progress, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL):
    """Runs gdb to its end, its progress told as it comes; what else it wrote to standard error. A
    program run natively reads and writes gdb's stdin and stdout."""
    gdb = subprocess.Popen(command, stdin=stdin, stdout=stdout, stderr=subprocess.PIPE,
                           env=env, cwd=workdir)
    errors = []

    def read():
        for line in gdb.stderr:
            if line.startswith(b"tour-progress: "):
                progress.update(*(int(n) for n in line.split()[1:3]))
            else:
                errors.append(line)
    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    try:
        wait_for(gdb, TRACE_TIMEOUT)
    except subprocess.TimeoutExpired:
        gdb.kill()
        gdb.wait()
        raise
    finally:
        reader.join(timeout=10)
    return b"".join(errors)


def wait_for(process, timeout):
    """Waits for a process to end, as Popen.wait(timeout) does but without its polling, which notices
    the end up to 50 ms late (twice a trace); TimeoutExpired where it has not ended in time."""
    waiter = threading.Thread(target=process.wait, daemon=True)
    waiter.start()
    waiter.join(timeout)
    if waiter.is_alive():
        raise subprocess.TimeoutExpired(process.args, timeout)
    return process.returncode


class Progress:
    """The progress line of a long trace, on a terminal: nothing in its first seconds, then one line
    rewritten in place every second and cleared at the end. Elsewhere (a log, a test) there is none, so
    that what the tracer says there stays one line."""
    QUIET = 2.0

    def __init__(self, name, stream):
        self.name, self.stream, self.start, self.said = name, stream, time.monotonic(), None
        self.terminal = stream is not None and stream.isatty()

    def update(self, stops, lines):
        now = time.monotonic()
        if not self.terminal or now - self.start < self.QUIET:
            return
        self.said = now
        text = "tracer: %s: tracing: %d stops, %d lines of output, %d s so far" % (self.name, stops, lines, now - self.start)
        self.stream.write("\r%s\x1b[K" % text)
        self.stream.flush()

    def done(self):
        """Clears the line on a terminal once gdb is done."""
        if self.terminal and self.said is not None:
            self.stream.write("\r\x1b[K")
            self.stream.flush()


def memcheck_errors(log_path):
    """The kind of each error memcheck's log reports, in order: indeterminate (a value that holds none is
    used) or invalid (any other: an invalid read or write, a bad free)."""
    try:
        with open(log_path, encoding="utf-8", errors="replace") as f:
            lines = [line.split(" ", 1)[1].rstrip("\n") if " " in line else "" for line in f]
    except OSError:
        return []
    return ["indeterminate" if "uninitialised" in line else "invalid"
            for line, after in zip(lines, lines[1:])
            if line.strip() and not line.startswith(" ") and after.lstrip().startswith("at 0x")]


def name_memcheck_errors(records, log_path):
    """Each memcheck_error record's kind, where memcheck's log reports as many errors as gdb saw stops."""
    stops = [r for r in records if r["t"] == "memcheck_error"]
    kinds = memcheck_errors(log_path) if stops else []
    for r, kind in zip(stops, kinds if len(kinds) == len(stops) else [None] * len(stops)):
        r["kind"] = kind


def check(name, records, plain, gdb_stdout, source):
    """The run's faults, as a TraceError; else the bytes it wrote."""
    for r in records:
        if r["t"] == "source" and os.path.realpath(r["path"]) != os.path.realpath(source) \
                and os.path.isfile(r["path"]):
            with open(r["path"], "rb") as built, open(source, "rb") as given:
                if built.read() != given.read():
                    raise TraceError("%s was built from %s, which differs from %s"
                                     % (name, r["path"], source))
        if r["t"] == "error":
            raise TraceError("%s: the tracer failed in gdb: %s" % (name, r["message"]))
        if r["t"] == "signal":
            number = getattr(signal, r["signal"], 0) if isinstance(r["signal"], str) else r["signal"]
            raise TraceError("%s: %s under the tracer" % (name, ended_by(int(number), r.get("uncaught"))))
    exits = [r for r in records if r["t"] == "exit"]
    if not exits:
        raise TraceError("%s did not run to its end under the tracer" % name)
    if exits[-1]["status"] != 0:
        raise TraceError("%s exits with status %d under the tracer" % (name, exits[-1]["status"]))
    traced = b"".join(bytes.fromhex(r["data"]) for r in records if r["t"] == "write" and r["fd"] == 1)
    # After undefined behaviour that memcheck saw, the run on its own may print otherwise (an indeterminate
    # value is whatever its bytes hold): the trace is of the traced run, and says whether the two differ.
    undefined = any(r["t"] == "memcheck_error" for r in records)
    for label, data, than in (("the writes the tracer saw", traced, gdb_stdout if undefined else plain),
                              ("its output under the tracer", gdb_stdout, None if undefined else plain)):
        if than is not None and data != than:
            at = next((i for i in range(min(len(data), len(than))) if data[i] != than[i]), min(len(data), len(than)))
            raise TraceError("%s: %s differ from its %s output at byte %d (%d bytes traced, %d %s)"
                             % (name, label, "traced" if undefined else "plain", at, len(data), len(than),
                                "traced" if undefined else "plain"))
    return traced


def progress_stream(fd):
    """Where the progress line goes: the file descriptor given (a caller that reads our standard error
    hands its own), else standard error; None for -1 (no progress line)."""
    if fd is None:
        return sys.stderr
    return None if fd < 0 else os.fdopen(fd, "w", closefd=False)


def given_input(path):
    """The bytes of the file given as standard input, or None where none was given."""
    if not path:
        return None
    with open(path, "rb") as f:
        return f.read()


# The records each made at a stop of the program.
STOPS = ("write", "line", "enter", "construct")


class Recording(NamedTuple):
    """What a trace is made from once the program has run: its records as gdb_trace.py wrote them, clang's
    AST of its source, and what the run wrote and read. Saved (--save-records), it makes the same trace again
    without gdb, valgrind or clang."""
    name: str
    source: str          # the source's path from the source root, with /
    encoding: str        # CP932 or UTF-8
    traced: bytes        # what the traced run wrote to standard output
    plain_differs: bool  # whether the run on its own wrote otherwise (only after undefined behaviour)
    given: Optional[bytes]   # the standard input given, or None
    ast: dict
    records: List[dict]


def save_recording(recording, path):
    """The recording as gzipped JSON lines: its facts, then the AST, then one record a line."""
    head = {"name": recording.name, "source": recording.source, "encoding": recording.encoding,
            "traced": recording.traced.hex(), "plain_differs": recording.plain_differs,
            "given": recording.given.hex() if recording.given is not None else None}
    text = "".join(json.dumps(item, ensure_ascii=False, separators=(",", ":")) + "\n"
                   for item in [head, recording.ast] + recording.records)
    with open(path, "wb") as f:
        f.write(gzip.compress(text.encode("utf-8"), compresslevel=9, mtime=0))


def load_recording(path):
    """A recording saved by save_recording."""
    with gzip.open(path, "rt", encoding="utf-8") as f:
        head, ast, *records = [json.loads(line) for line in f]
    return Recording(head["name"], head["source"], head["encoding"], bytes.fromhex(head["traced"]),
                     head["plain_differs"], bytes.fromhex(head["given"]) if head["given"] is not None else None,
                     ast, records)


def from_recording(recording, source, model=None):
    """The trace a recording makes, checked against its format; source is the source file's path (model:
    its SourceModel, where already made from the recording's AST)."""
    name = recording.name
    if model is None:
        model = SourceModel(source, recording.ast).analyse()
    raw = record_types.load(recording.records)    # types the records in place
    run = Run(raw, model.virtual_calls)
    codec = "cp932" if recording.encoding.upper() == "CP932" else "utf-8"
    # Nor while the model grows: its full collections walk all of it again and again, which made the
    # building grow faster than the stops; what it leaves is freed with the tracer.
    gc.disable()
    try:
        body = assemble(run, model, codec, recording.traced, recording.given)
    except UnicodeDecodeError as error:
        raise TraceError("%s: its output is not %s: %s" % (name, recording.encoding, error))
    finally:
        gc.enable()
    relative = recording.source
    result = {"program": name, "folder": place(relative).folder,
              "source": relative, "encoding": recording.encoding}
    result.update(body)
    result["warnings"] = [r["message"] for r in raw if r["t"] == "warning"]
    result["plain_differs"] = recording.plain_differs   # only after undefined behaviour: check() allows it then
    with open(source, encoding="utf-8") as f:
        count = f.read().count("\n") + 1
    try:
        validate(result, count)
    except TraceFormatError as error:
        raise TraceError("%s: the trace breaks its format: %s" % (name, error))
    return result


def trace(args):
    """The trace of one program, or a TraceError."""
    name = args.name
    args.exe = os.path.abspath(args.exe)
    source = os.path.abspath(args.source)
    if not os.path.isfile(args.exe):
        raise TraceError("%s: no executable at %s" % (name, args.exe))
    if args.stdin and not os.path.isfile(args.stdin):
        raise TraceError("%s: no input file at %s (--stdin)" % (name, args.stdin))
    try:
        refused = refusal(args.exe, source)
    except Unreadable as error:
        raise TraceError("%s: %s" % (name, error))
    if refused:
        raise TraceError("%s: %s" % (name, refused))
    plain = run_plain(name, args.exe, args.timeout, args.stdin)
    try:
        ast = run_clang(args.clang, source, args.pch)
        model = SourceModel(source, ast).analyse()
    except AstError as error:
        raise TraceError("%s: %s" % (name, error))
    started = time.monotonic()
    args.progress = Progress(name, progress_stream(args.progress_fd))
    for attempt in range(REMOTE_TRIES):
        with tempfile.TemporaryDirectory(prefix="tour-") as workdir:
            raw, gdb_stdout = run_gdb(name, args, args.exe, source, model, workdir)
        if not any(r["t"] == "error" and any(f in r["message"] for f in REMOTE_FAULTS) for r in raw):
            break
    stopped = time.monotonic()
    args.progress.done()
    # The records live to the end: the collector need not walk their millions of objects at each of its
    # full collections while the trace is built from them.
    gc.freeze()
    traced = check(name, raw, plain, gdb_stdout, source)
    recording = Recording(name, relative_source(source, args.root), args.encoding,
                          traced, traced != plain, given_input(args.stdin), ast, raw)
    if args.save_records:
        save_recording(recording, args.save_records)
    result = from_recording(recording, source, model)
    if args.stats:
        stops = sum(1 for r in raw if r["t"] in STOPS)
        print("tracer: %s: %d recorded stops in %.1f s under gdb (%.2f ms a stop), the trace made in %.1f s"
              % (name, stops, stopped - started, 1000 * (stopped - started) / max(stops, 1),
                 time.monotonic() - stopped), file=sys.stderr)
    return result


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--name", required=True)
    parser.add_argument("--exe", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--root", help="source root (default: the folder above the source's folder)")
    parser.add_argument("--gdb", default="gdb")
    parser.add_argument("--clang", default="clang++")
    parser.add_argument("--valgrind", default="valgrind", help="valgrind, for --memcheck")
    parser.add_argument("--memcheck", action="store_true",
                        help="learn which bytes hold a value, and the heap's blocks, from valgrind's memcheck "
                             "(slower: the check of the two native runs)")
    parser.add_argument("--no-memory", action="store_true",
                        help="one native run, without the memory view (what tracing costs without it)")
    parser.add_argument("--pch", help="precompiled standard headers for a quick AST")
    parser.add_argument("--side-by-side", action="store_true",
                        help="other traces run beside this one: leave each gdb and its program where the "
                             "system puts them rather than on a CPU of their own, which few cores shared "
                             "by several traces balance worse")
    parser.add_argument("--encoding", default="CP932", help="the programs' output encoding: CP932 or UTF-8")
    parser.add_argument("--timeout", type=float, default=60, help="the longest a plain run may take, in seconds")
    parser.add_argument("--stats", action="store_true", help="say how many stops the run took, and how long")
    parser.add_argument("--answers", metavar="FILE", help="also save every question of which bytes hold a value "
                        "and which heap block an address lies in, with its answer, gzipped (tests/test_memcheck.py)")
    parser.add_argument("--stdin", metavar="FILE", help="the program's standard input (default: none, /dev/null)")
    parser.add_argument("--save-records", metavar="FILE", help="also save the run's records and the source's AST "
                        "to FILE (gzipped JSON lines), from which the trace can be made again without gdb")
    parser.add_argument("--progress-fd", type=int, help="where the progress line of a long trace goes "
                        "(default: standard error; -1: nowhere)")
    args = parser.parse_args(argv)
    try:
        result = trace(args)
    except TraceError as error:
        print("tracer: %s" % " ".join(str(error).split()), file=sys.stderr)
        return 1
    out_dir = os.path.dirname(os.path.abspath(args.out))
    os.makedirs(out_dir, exist_ok=True)
    fd, temp = tempfile.mkstemp(prefix=".%s." % args.name, suffix=".tmp", dir=out_dir)
    try:
        # mkstemp makes the file readable by its owner alone; a trace is for anyone.
        umask = os.umask(0)
        os.umask(umask)
        os.fchmod(fd, 0o666 & ~umask)
        data = (json.dumps(result, ensure_ascii=False, indent=1) + "\n").encode("utf-8")
        with os.fdopen(fd, "wb") as f:
            f.write(gzip.compress(data, compresslevel=9, mtime=0) if args.out.endswith(".gz") else data)
        os.replace(temp, args.out)
    except BaseException:
        os.unlink(temp)
        raise
    return 0

