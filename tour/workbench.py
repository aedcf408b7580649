"""The workbench: a local web server where a program is edited, run and
toured in the browser.

    tour/tour --serve [--port N] [--timeout SECONDS] [--memory MB]

It listens on 127.0.0.1 only and serves nothing without the access token it
prints at start (the first part of every path). A Run builds the source with
the compiler command tour/tour builds with (compiler.py), traces it with tour/tour, and keeps the
pages it wrote in memory; the folder the run used is removed as soon as it
ends. Each run has the tour's time limit, a memory and file-size limit, and,
where the machine allows a user namespace, no network and no view of other
processes (unshare), so that ending the run ends every process it started.
Only names the server itself lists are served: the workbench's own files,
the editor's, the suite's lessons and built pages, and the runs' pages.
"""

import asyncio
import hmac
import json
import os
import resource
import secrets
import signal
import subprocess
import sys
import tempfile
import time
from collections import OrderedDict
from dataclasses import dataclass, field
from pathlib import Path
from typing import NamedTuple, Optional

from aiohttp import web

from compiler import build_command
from pages import compare, explain, inputs
from pages.site import program_page

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
ASSETS = HERE / "assets"
TOUR_COMMAND = HERE / "tour"
EDITOR_DIR = HERE / "node_modules" / "ace-builds" / "src-min-noconflict"
# The editor's files the page loads: the editor, C++ highlighting, a dark theme and the search box.
EDITOR_FILES = ("ace.js", "mode-c_cpp.js", "theme-tomorrow_night.js", "ext-searchbox.js")
ASSET_FILES = {"workbench.js": ("prefs.js", "workbench.js"), "workbench.css": ("workbench.css",)}
PAGE_SUFFIXES = (".html", ".css", ".js")
CONTENT_TYPES = {".html": "text/html", ".css": "text/css", ".js": "text/javascript", ".json": "application/json"}
SECURITY_HEADERS = {
    "Content-Security-Policy": "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
                               "base-uri 'none'; form-action 'none'; frame-ancestors 'self'",
    "X-Content-Type-Options": "nosniff", "Referrer-Policy": "no-referrer", "Cache-Control": "no-store",
}
KEPT_RUNS = 8          # the pages of the latest runs, kept in memory to be shown
EDITED = "{}_edited"   # the program name of a lesson's changed source, beside the lesson's own


@dataclass(frozen=True)
class Limits:
    """What one run may take."""
    timeout: float = 60                  # the tour's time limit for a run of the program
    memory: int = 4 << 30                # address space of each process (valgrind needs room)
    file_size: int = 256 << 20           # any file a process of the run writes
    source: int = 64 << 10               # bytes of source accepted
    stdin: int = 64 << 10                # bytes of standard input accepted
    output: int = 1 << 20                # bytes the program may write to be toured
    build_timeout: float = 60            # the compiler's time


@dataclass(frozen=True)
class Settings:
    """Where the server finds what it serves and the tools it runs."""
    token: str
    limits: Limits = Limits()
    pages_dir: Optional[Path] = None      # the suite's built pages and traces (build/default/tour)
    programs_file: Optional[Path] = None  # suite_programs.txt: folder and name of each lesson
    editor_dir: Path = EDITOR_DIR
    pch: Optional[Path] = None
    cxx: str = os.environ.get("CXX", "g++")
    tools: dict = field(default_factory=dict)   # gdb, clang, valgrind for tour/tour, where not on PATH
    sandbox: tuple = ()                   # the command prefix that isolates a run


class RunRequest(NamedTuple):
    """What the page sends to Run."""
    source: str
    stdin: str
    lesson: Optional[str]


class Diagnostic(NamedTuple):
    """A compiler's error, warning or note; line None where it is not in the program's source."""
    kind: str
    line: Optional[int]
    column: Optional[int]
    message: str


class Refusal(Exception):
    """A run that ends without a page: key names the workbench's words for it (explain.WORKBENCH),
    text is tour/tour's own line where it said why."""

    def __init__(self, key, text="", **values):
        super().__init__(key, text)
        self.key, self.text, self.values = key, text, values


# ---------------------------------------------------------------- the run

def probe_sandbox():
    """The prefix that runs a command in new user, network, PID and mount namespaces, or () where
    the machine does not allow them (then a run shares the network and killpg ends it)."""
    prefix = ("unshare", "--user", "--map-root-user", "--net", "--pid", "--fork", "--kill-child", "--mount-proc")
    try:
        done = subprocess.run(prefix + ("true",), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=10)
    except (OSError, subprocess.TimeoutExpired):
        return ()
    return prefix if done.returncode == 0 else ()


def limiter(limits):
    """Sets the run's limits in the child, before it executes the command."""
    def apply():
        resource.setrlimit(resource.RLIMIT_AS, (limits.memory, limits.memory))
        resource.setrlimit(resource.RLIMIT_FSIZE, (limits.file_size, limits.file_size))
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    return apply


async def run_command(command, settings, cwd, timeout):
    """(status, stdout, stderr) of a command in the run's sandbox; on timeout or cancellation every
    process it started is killed before this returns or raises. Status None: the time ran out."""
    process = await asyncio.create_subprocess_exec(
        *settings.sandbox, *command, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
        stderr=subprocess.PIPE, start_new_session=True, preexec_fn=limiter(settings.limits))
    try:
        stdout, stderr = await asyncio.wait_for(process.communicate(), timeout)
        return process.returncode, stdout, stderr
    except asyncio.TimeoutError:
        return None, b"", b""
    finally:
        await end_run(process)


async def end_run(process):
    """Kills a run's processes and waits for their end. Its pipes are read to their end first: one whose
    reading paused on a full buffer would never see its end, and the process's end waits for it."""
    end_group(process)
    await process.communicate()


def end_group(process):
    """Kills the process's group (and, through unshare --kill-child, its namespace)."""
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass


def diagnostics(stderr, source_path):
    """The compiler's diagnostics from GCC's JSON, with the lines of those in the program's source."""
    try:
        found = json.loads(stderr.decode("utf-8", "replace") or "[]")
    except ValueError:
        text = stderr.decode("utf-8", "replace").strip()
        return [Diagnostic("error", None, None, text)] if text else []
    said = []
    def add(item):
        caret = (item.get("locations") or [{}])[0].get("caret") or {}
        here = caret.get("file") and os.path.realpath(caret["file"]) == os.path.realpath(source_path)
        message = item.get("message", "") + (" [%s]" % item["option"] if item.get("option") else "")
        said.append(Diagnostic(item.get("kind", "error"), caret.get("line") if here else None,
                               caret.get("column") if here else None, message))
        for child in item.get("children") or ():
            add(child)
    for item in found if isinstance(found, list) else ():
        add(item)
    return said


def check_request(request, limits, lessons):
    """Refuses a source or input over its limit, or a lesson that is not one."""
    if len(request.source.encode("utf-8")) > limits.source:
        raise Refusal("source_too_large", limit=limits.source // 1024)
    if len(request.stdin.encode("utf-8")) > limits.stdin:
        raise Refusal("stdin_too_large", limit=limits.stdin // 1024)
    if request.lesson is not None and request.lesson not in lessons:
        raise Refusal("no_lesson")


async def build(settings, source_path, exe):
    """Compiles with tour/tour's command (compiler.py) and GCC's diagnostics as JSON; Refusal if it does not compile."""
    command = build_command(str(source_path), str(exe), settings.cxx, "CP932") + ["-fdiagnostics-format=json"]
    status, _, stderr = await run_command(command, settings, source_path.parent, settings.limits.build_timeout)
    said = diagnostics(stderr, source_path)
    if status is None:
        raise Refusal("build_timeout", said=said, limit=settings.limits.build_timeout)
    if status != 0:
        raise Refusal("does_not_compile", said=said)
    return said


async def trace(settings, source_path, exe, out, stdin_path):
    """Traces the program and writes its page with tour/tour; Refusal with its line if it refuses."""
    command = [sys.executable, "-B", str(TOUR_COMMAND), str(source_path), "--exe", str(exe), "--out", str(out),
               "--timeout", "%g" % settings.limits.timeout, "--stdin", str(stdin_path)]
    if settings.pch:
        command += ["--pch", str(settings.pch)]
    for tool, path in settings.tools.items():
        command += ["--" + tool, path]
    # The tracer's own limit is the run's time, twice over for gdb and memcheck's slower run, and the building
    # of the page; past that the whole run is ended here.
    status, _, stderr = await run_command(command, settings, source_path.parent, settings.limits.timeout * 4 + 60)
    if status is None:
        raise Refusal("trace_timeout", limit=settings.limits.timeout)
    if status != 0:
        lines = stderr.decode("utf-8", "replace").strip().splitlines()
        prefix = "tour: %s: " % source_path.stem    # tour/tour's one line: "tour: NAME: why"
        said = [line[len(prefix):] for line in lines if line.startswith(prefix)]
        raise Refusal("refused", text=(said or lines or ["tour/tour failed"])[-1])


async def check_output(settings, exe, stdin_path):
    """Runs the program once on its own, reading what it writes only up to the output limit: one that
    writes more is ended there and refused, before gdb would stop at each of its writes."""
    limits = settings.limits
    with open(stdin_path, "rb") as stdin:
        process = await asyncio.create_subprocess_exec(
            *settings.sandbox, str(exe), cwd=exe.parent, stdin=stdin, stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT, start_new_session=True, preexec_fn=limiter(limits))
    try:
        written = await asyncio.wait_for(read_up_to(process.stdout, limits.output + 1), limits.timeout)
    except asyncio.TimeoutError:
        raise Refusal("trace_timeout", limit=limits.timeout)
    finally:
        await end_run(process)
    if written > limits.output:
        raise Refusal("output_too_large", limit=limits.output // 1024)


async def read_up_to(stream, most):
    """How many bytes the stream gives before its end, counting no further than most."""
    count = 0
    while count < most:
        chunk = await stream.read(65536)
        if not chunk:
            break
        count += len(chunk)
    return count


def read_files(out, names):
    """{name: bytes} of the files the run wrote that the page needs."""
    return {name: (out / name).read_bytes() for name in names if (out / name).is_file()}


@dataclass
class Outcome:
    """What a run ends in: its pages (by name), the compiler's diagnostics, and the page that compares
    it with its lesson (None without one)."""
    name: str
    files: dict
    diagnostics: list
    compare: Optional[str] = None


async def run_program(settings, request, report):
    """Builds, traces and writes the page of one source in a temporary folder removed afterwards."""
    name = EDITED.format(request.lesson) if request.lesson else "program"
    with tempfile.TemporaryDirectory(prefix="workbench-") as work:
        work = Path(work)
        source_path, exe, out = work / f"{name}.cpp", work / name, work / "out"
        source_path.write_text(request.source, encoding="utf-8")
        stdin_path = work / "stdin.txt"
        stdin_path.write_text(request.stdin, encoding="utf-8")
        await report({"progress": "build"})
        said = await build(settings, source_path, exe)
        await report({"progress": "trace", "diagnostics": [d._asdict() for d in said]})
        try:
            await check_output(settings, exe, stdin_path)
            await trace(settings, source_path, exe, out, stdin_path)
        except Refusal as refusal:
            refusal.values.setdefault("said", said)
            raise
        files = read_files(out, (f"{name}.html", f"{name}.trace.json", "tour.css", "tour.js"))
    compared, page = lesson_comparison(settings, request.lesson, name, request.source, files) \
        if request.lesson else ({}, None)
    files.update(compared)
    return Outcome(name, files, said, page)


def lesson_comparison(settings, lesson, name, source, files):
    """The comparison page of the lesson and its changed run, as the suite's comparison pages are
    made (compare.py), the run's page with the lesson's Japanese comments, and the lesson's own page:
    ({name: bytes}, the comparison's name), or ({}, None) where the lesson's trace is not built."""
    folders = dict((n, f) for f, n in inputs.read_program_list(settings.programs_file))
    try:
        own = inputs.read_program(ROOT, settings.pages_dir, folders[lesson], lesson, inputs.read_lessons(ROOT))
        trace = json.loads(files[f"{name}.trace.json"].decode("utf-8"))
        # The lesson's comments keep their Japanese where the changed source still has their English.
        japanese = inputs.japanese_comments(ROOT / own.folder / f"{lesson}.cpp", source)
        edited = inputs.Program("", name, source, trace, inputs.own_description(inputs.first_comment(source)),
                                own.topic, japanese)
        glossary = inputs.read_glossary()
        writer = compare.Writer([(lesson, name)], [own, edited], glossary)
        made = writer.pages()
        # The run's page again, with those comments and its link to the comparison.
        made[f"{name}.html"] = program_page(edited, None, glossary, writer.links(name))
    except (inputs.TourError, KeyError, OSError, ValueError):
        return {}, None
    made = {key: text.encode("utf-8") for key, text in made.items()}
    lesson_page = settings.pages_dir / f"{lesson}.html"
    if lesson_page.is_file():
        made[f"{lesson}.html"] = lesson_page.read_bytes()
    return made, compare.file_name(lesson, name)


# ---------------------------------------------------------------- the server

def lessons_of(programs_file):
    """{name: folder} of the suite's lessons, from the build's program list (none without one)."""
    if not programs_file or not Path(programs_file).is_file():
        return {}
    return {name: folder for folder, name in inputs.read_program_list(programs_file)}


def secured(response):
    """The response with headers that keep its page to this server."""
    response.headers.update(SECURITY_HEADERS)
    return response


def file_response(body, name):
    """A file's bytes with the content type of its suffix."""
    kind = CONTENT_TYPES.get(Path(name).suffix, "application/octet-stream")
    return web.Response(body=body, content_type=kind, charset="utf-8" if kind.startswith("text") else None)


class Workbench:
    """The server's state: the settings, the lessons, the runs kept, and the one run going on."""

    def __init__(self, settings):
        self.settings = settings
        self.lessons = lessons_of(settings.programs_file)
        self.runs = OrderedDict()
        self.current = None

    def app(self):
        """The aiohttp application: every route under /TOKEN/, and nothing else."""
        app = web.Application(middlewares=[self.token_required], client_max_size=self.settings.limits.source * 4)
        add = app.router.add_get
        add("/{token}", self.to_page)
        add("/{token}/", self.page)
        add("/{token}/alive", self.alive)
        add("/{token}/lessons", self.lesson_list)
        add("/{token}/lesson/{name}", self.lesson_source)
        add("/{token}/assets/{name}", self.asset)
        add("/{token}/editor/{name}", self.editor)
        add("/{token}/tour/{name}", self.built_page)
        add("/{token}/runs/{run}/{name}", self.run_file)
        app.router.add_post("/{token}/run", self.run)
        app.on_shutdown.append(self.shutdown)
        return app

    @web.middleware
    async def token_required(self, request, handler):
        """Refuses every request whose path does not begin with the token, before any route runs."""
        first = request.path.split("/")[1] if request.path.count("/") >= 1 else ""
        if not hmac.compare_digest(first.encode("utf-8", "replace"), self.settings.token.encode("utf-8")):
            return secured(web.Response(status=403, text="403: this address needs the workbench's token\n"))
        response = await handler(request)
        return secured(response)

    async def to_page(self, request):
        raise web.HTTPFound("/%s/" % self.settings.token)

    async def page(self, request):
        """The workbench page, with its words in every language."""
        text = (ASSETS / "workbench.html").read_text(encoding="utf-8")
        words = json.dumps(explain.WORKBENCH, ensure_ascii=False).replace("<", "\\u003c")
        limits = json.dumps({"source": self.settings.limits.source, "stdin": self.settings.limits.stdin})
        text = text.replace("{{words}}", words).replace("{{limits}}", limits)
        return web.Response(text=text, content_type="text/html")

    async def alive(self, request):
        """What a lesson's page asks to know that it may offer to open in the workbench."""
        return web.json_response({"workbench": True})

    async def lesson_list(self, request):
        return web.json_response(list(self.lessons))

    async def lesson_source(self, request):
        """A lesson's source, by the name the program list gives it."""
        name = request.match_info["name"]
        if name not in self.lessons:
            raise web.HTTPNotFound()
        path = ROOT / self.lessons[name] / f"{name}.cpp"
        return web.Response(text=path.read_text(encoding="utf-8"), content_type="text/plain")

    async def asset(self, request):
        name = request.match_info["name"]
        if name not in ASSET_FILES:
            raise web.HTTPNotFound()
        return file_response("\n".join((ASSETS / part).read_text(encoding="utf-8")
                                       for part in ASSET_FILES[name]).encode("utf-8"), name)

    async def editor(self, request):
        name = request.match_info["name"]
        if name not in EDITOR_FILES or not (self.settings.editor_dir / name).is_file():
            raise web.HTTPNotFound()
        return file_response((self.settings.editor_dir / name).read_bytes(), name)

    async def built_page(self, request):
        """A page of the suite's tour, if the build wrote one of that name (the folder is never listed)."""
        name, folder = request.match_info["name"], self.settings.pages_dir
        if folder is None or not name.endswith(PAGE_SUFFIXES) or name not in os.listdir(folder):
            raise web.HTTPNotFound()
        return file_response((folder / name).read_bytes(), name)

    async def run_file(self, request):
        files = self.runs.get(request.match_info["run"], {})
        name = request.match_info["name"]
        if name not in files:
            raise web.HTTPNotFound()
        return file_response(files[name], name)

    async def run(self, request):
        """Runs a source, streaming one JSON object a line: progress, then the page or the refusal.
        A Run while another is going on ends the other first."""
        try:
            body = await request.json()
            run = RunRequest(str(body.get("source", "")), str(body.get("stdin", "")), body.get("lesson") or None)
        except (ValueError, AttributeError):
            raise web.HTTPBadRequest(text="a run is a JSON object with its source")
        response = web.StreamResponse(headers={"Content-Type": "application/x-ndjson; charset=utf-8"})
        await response.prepare(request)
        queue = asyncio.Queue()
        await self.cancel_current()
        job = self.current = asyncio.ensure_future(self.job(run, queue))
        try:
            while True:
                message = await queue.get()
                await response.write((json.dumps(message, ensure_ascii=False) + "\n").encode("utf-8"))
                if "progress" not in message:
                    break
        finally:
            if not job.done():       # the page went away: its run ends with it
                job.cancel()
                await asyncio.wait([job])
        await response.write_eof()
        return response

    async def cancel_current(self):
        """Ends the run going on, if any, and waits until its processes are gone."""
        if self.current is not None and not self.current.done():
            self.current.cancel()
            await asyncio.wait([self.current])

    async def job(self, run, queue):
        """One run, each of its messages put on the queue; the last one is its end."""
        started = time.monotonic()
        try:
            check_request(run, self.settings.limits, self.lessons)
            outcome = await run_program(self.settings, run, queue.put)
        except asyncio.CancelledError:
            await queue.put({"cancelled": True})
            raise
        except Refusal as refusal:
            said = refusal.values.pop("said", [])
            await queue.put({"refused": {"key": refusal.key, "text": refusal.text, "values": refusal.values},
                             "diagnostics": [d._asdict() for d in said]})
            return
        run_id = secrets.token_hex(8)
        self.runs[run_id] = outcome.files
        while len(self.runs) > KEPT_RUNS:
            self.runs.popitem(last=False)
        await queue.put({"page": f"runs/{run_id}/{outcome.name}.html",
                         "lesson": f"tour/{run.lesson}.html" if run.lesson else None,
                         "compare": f"runs/{run_id}/{outcome.compare}" if outcome.compare else None,
                         "diagnostics": [d._asdict() for d in outcome.diagnostics],
                         "seconds": round(time.monotonic() - started, 2)})

    async def shutdown(self, app):
        await self.cancel_current()


# ---------------------------------------------------------------- the command

def default_pages_dir():
    """The default build's tour folder, where the suite's pages and traces are built."""
    folder = ROOT / "build" / "default" / "tour"
    return folder if folder.is_dir() else None


def settings_from(args):
    """The server's settings from the command line, with a new token."""
    pages_dir = Path(args.pages).resolve() if args.pages else default_pages_dir()
    programs = Path(args.programs) if args.programs else (pages_dir.parent / "suite_programs.txt" if pages_dir else None)
    # the build's precompiled standard headers lie beside its pages' folder
    pch = pages_dir.parent / "tour-headers" / "std_headers.pch" if pages_dir else None
    pch = pch if pch is not None and pch.is_file() else None
    limits = Limits(timeout=args.timeout, memory=args.memory << 20)
    tools = {tool: getattr(args, tool) for tool in ("gdb", "clang", "valgrind") if getattr(args, tool, None)}
    return Settings(token=secrets.token_urlsafe(18), limits=limits, pages_dir=pages_dir, programs_file=programs,
                    editor_dir=Path(args.editor) if args.editor else EDITOR_DIR, pch=pch,
                    cxx=args.cxx, tools=tools, sandbox=probe_sandbox())


def serve(args):
    """Starts the server, prints its address with the token, and runs until interrupted."""
    settings = settings_from(args)
    workbench = Workbench(settings)
    sys.path.insert(0, str(HERE))

    async def start():
        runner = web.AppRunner(workbench.app(), access_log=None)
        await runner.setup()
        site = web.TCPSite(runner, "127.0.0.1", args.port)
        await site.start()
        port = site._server.sockets[0].getsockname()[1]
        print("workbench: http://127.0.0.1:%d/%s/" % (port, settings.token), flush=True)
        if not settings.sandbox:
            print("workbench: this machine allows no new namespaces: runs share its network", flush=True)
        if not (settings.editor_dir / EDITOR_FILES[0]).is_file():
            print("workbench: no editor in %s (npm ci --prefix tour): the page has a plain text box"
                  % settings.editor_dir, flush=True)
        return runner

    loop = asyncio.new_event_loop()
    runner = loop.run_until_complete(start())
    stop = asyncio.Event()
    for number in (signal.SIGINT, signal.SIGTERM):
        loop.add_signal_handler(number, stop.set)
    try:
        loop.run_until_complete(stop.wait())
    finally:
        loop.run_until_complete(runner.cleanup())
        loop.close()
    return 0
