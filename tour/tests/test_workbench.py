#!/usr/bin/python3
"""The workbench (tour/tour --serve): a server on 127.0.0.1 that serves
nothing without its token, runs that are built, traced and refused as
tour/tour builds, traces and refuses them, a second Run that ends the first,
and its page in headless Chromium.

Environment (set by CTest): SUITE_SOURCE_DIR, SUITE_TOUR_DIR (the suite's
pages and traces, which the server serves as the lessons), SUITE_PROGRAM_LIST,
SUITE_TOUR_GDB, SUITE_TOUR_CLANG, SUITE_TOUR_VALGRIND, SUITE_EDITOR (the
editor's files), SUITE_CHROMIUM and SUITE_CHROMEDRIVER.
"""

import asyncio
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.request
from pathlib import Path

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

HERE = Path(__file__).resolve().parent
TOUR = HERE.parent
ENV = os.environ
SOURCE_DIR = Path(ENV.get("SUITE_SOURCE_DIR") or TOUR.parent)
TOUR_DIR = Path(ENV.get("SUITE_TOUR_DIR") or SOURCE_DIR / "build" / "default" / "tour")
PROGRAM_LIST = ENV.get("SUITE_PROGRAM_LIST") or str(TOUR_DIR.parent / "suite_programs.txt")
AXE = Path(ENV.get("SUITE_AXE") or TOUR / "node_modules" / "axe-core" / "axe.min.js")
LIMIT = 5   # the server's time limit for a run, in seconds

SPIN = "int main()\n{\n    volatile int spin = 0;\n    while (spin == 0) {\n    }\n}\n"
FLOOD = "#include <iostream>\nint main()\n{\n    for (;;)\n        std::cout << \"0123456789\\n\";\n}\n"
HELLO = "#include <iostream>\nint main()\n{\n    std::cout << \"hello\\n\";\n}\n"


def lesson_source(name):
    for line in Path(PROGRAM_LIST).read_text(encoding="utf-8").splitlines():
        folder, _, program = line.partition("\t")[0].rpartition("/")
        if program == name:
            return (SOURCE_DIR / folder / f"{name}.cpp").read_text(encoding="utf-8")
    raise LookupError(name)


class Server:
    """tour/tour --serve on a free port, its runs' folders under a temporary folder of its own."""

    def __init__(self):
        self.tmp = Path(tempfile.mkdtemp(prefix="tour-workbench-test-"))
        command = [sys.executable, "-B", str(TOUR / "tour"), "--serve", "--timeout", str(LIMIT),
                   "--pages", str(TOUR_DIR), "--programs", PROGRAM_LIST]
        for tool in ("gdb", "clang", "valgrind"):
            if ENV.get(f"SUITE_TOUR_{tool.upper()}"):
                command += [f"--{tool}", ENV[f"SUITE_TOUR_{tool.upper()}"]]
        if ENV.get("SUITE_EDITOR"):
            command += ["--editor", ENV["SUITE_EDITOR"]]
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True, env=dict(ENV, TMPDIR=str(self.tmp)))
        first = self.process.stdout.readline().split()
        if len(first) != 2 or not first[1].startswith("http://127.0.0.1:"):
            self.stop()
            raise RuntimeError("the workbench did not start: %s %s" % (first, self.process.stderr.read()))
        self.url = first[1]
        self.port = int(self.url.split(":")[2].split("/")[0])
        self.token = self.url.rstrip("/").rsplit("/", 1)[1]

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def left_behind(self):
        """What a run left: processes whose command line names the runs' folder, and the folders."""
        processes = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                cmdline = Path(f"/proc/{pid}/cmdline").read_bytes()
            except OSError:
                continue
            if str(self.tmp).encode() in cmdline:
                processes.append(cmdline.replace(b"\0", b" ").decode("utf-8", "replace"))
        return processes, sorted(os.listdir(self.tmp))

    def stream(self, source, stdin="", lesson=None):
        """The messages of one Run, as the server sends them."""
        body = json.dumps({"source": source, "stdin": stdin, "lesson": lesson}).encode("utf-8")
        request = urllib.request.Request(self.url + "run", data=body, headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=300) as response:
            for line in response:
                yield json.loads(line)

    def run(self, source, stdin="", lesson=None):
        """The last message of a Run: its page or its refusal."""
        return list(self.stream(source, stdin, lesson))[-1]

    def get(self, path, token=True):
        """(status, body) of a GET."""
        url = self.url + path if token else "http://127.0.0.1:%d/%s" % (self.port, path)
        try:
            with urllib.request.urlopen(url, timeout=30) as response:
                return response.status, response.read()
        except urllib.error.HTTPError as error:
            return error.code, error.read()


def setUpModule():
    global SERVER
    SERVER = Server()


def tearDownModule():
    SERVER.stop()


class EndRunTest(unittest.TestCase):

    def test_a_killed_flood_is_seen_ended_though_its_pipe_was_left_full(self):
        sys.path.insert(0, str(TOUR))
        import workbench

        async def flood():
            process = await asyncio.create_subprocess_exec("yes", stdout=subprocess.PIPE, start_new_session=True)
            await process.stdout.read(65536)
            await asyncio.sleep(0.5)    # the reader's buffer fills meanwhile, and its reading pauses
            await asyncio.wait_for(workbench.end_run(process), 60)   # a guard against a hang, not a speed
            return process.returncode
        self.assertEqual(-signal.SIGKILL, asyncio.run(flood()))


class ServerTest(unittest.TestCase):

    def assertNothingLeft(self):
        deadline = time.monotonic() + 10    # the server answers once the run's processes are killed
        while time.monotonic() < deadline and SERVER.left_behind() != ([], []):
            time.sleep(0.2)
        self.assertEqual(([], []), SERVER.left_behind())

    def test_listens_on_loopback_and_serves_nothing_without_its_token(self):
        with open("/proc/net/tcp") as f:
            listening = [line.split()[1] for line in f.readlines()[1:] if line.split()[3] == "0A"]
        self.assertIn("0100007F:%04X" % SERVER.port, listening)
        self.assertFalse([a for a in listening if a.endswith(":%04X" % SERVER.port) and a != "0100007F:%04X" % SERVER.port])
        for path in ("", "lessons", "lesson/pass_by_value", "tour/pass_by_value.html", "editor/ace.js",
                     "nottoken/lessons", SERVER.token[:-1] + "/lessons", "lessons?token=" + SERVER.token):
            with self.subTest(path=path):
                self.assertEqual(403, SERVER.get(path, token=False)[0])
        request = urllib.request.Request("http://127.0.0.1:%d/run" % SERVER.port, data=b"{}")
        with self.assertRaises(urllib.error.HTTPError) as refused:
            urllib.request.urlopen(request, timeout=30)
        self.assertEqual(403, refused.exception.code)

    def test_serves_only_what_it_lists(self):
        status, body = SERVER.get("lesson/pass_by_value")
        self.assertEqual((200, lesson_source("pass_by_value")), (status, body.decode("utf-8")))
        self.assertEqual(200, SERVER.get("tour/pass_by_value.html")[0])
        self.assertIn(b"workbench-link", SERVER.get("tour/pass_by_value.html")[1])
        for path in ("tour/", "tour/..%2F..%2FCMakeCache.txt", "tour/..%2Fsuite_programs.txt", "tour/.",
                     "lesson/..%2F..%2FREADME.md", "lesson/nonexistent", "editor/", "editor/..%2Fpackage.json",
                     "assets/tour.py", "runs/0/program.html", "..%2F..%2Fetc%2Fpasswd"):
            with self.subTest(path=path):
                self.assertEqual(404, SERVER.get(path)[0])

    def test_refuses_what_is_over_a_limit_before_running_it(self):
        cases = [({"source": "int main() {}\n" + "//" * 40000}, "source_too_large"),
                 ({"source": HELLO, "stdin": "x" * 70000}, "stdin_too_large"),
                 ({"source": HELLO, "lesson": "no_such_lesson"}, "no_lesson")]
        for request, key in cases:
            with self.subTest(key=key):
                messages = list(SERVER.stream(**request))
                self.assertEqual([key], [m["refused"]["key"] for m in messages])

    def test_a_compile_error_and_a_warning_are_on_their_lines(self):
        source = "int main()\n{\n    int unused = 1;\n    return missing;\n}\n"
        end = SERVER.run(source)
        self.assertEqual("does_not_compile", end["refused"]["key"])
        lines = {(d["kind"], d["line"]) for d in end["diagnostics"]}
        self.assertIn(("error", 4), lines)
        self.assertIn(("warning", 3), lines)
        self.assertNothingLeft()

    def test_the_lesson_taking_a_reference_makes_no_copy_and_leaves_nothing_dangling(self):
        lesson = lesson_source("pass_by_value")
        edited = lesson.replace("void Show(Jugyoin j)", "void Show(const Jugyoin& j)")
        self.assertNotEqual(lesson, edited)
        end = SERVER.run(edited, lesson="pass_by_value")
        self.assertIn("page", end, end)
        self.assertEqual(200, SERVER.get(end["page"])[0])
        run = json.loads(SERVER.get(end["page"].replace(".html", ".trace.json"))[1])
        own = json.loads((TOUR_DIR / "pass_by_value.trace.json").read_text(encoding="utf-8"))

        def copies(trace):
            return [e for e in trace["events"] if e["kind"] == "copy_constructor"]

        def dangling(trace):
            return [v for v in trace["values"] if v.get("dangling") and not v.get("released_by")]
        self.assertTrue(copies(own) and dangling(own))    # what the lesson's own run shows
        self.assertEqual(([], []), (copies(run), dangling(run)))
        status, compared = SERVER.get(end["compare"])
        self.assertEqual(200, status)
        self.assertIn(b"pass_by_value_edited", compared)
        self.assertNothingLeft()

    def test_the_input_box_is_the_programs_standard_input(self):
        source = ("#include <iostream>\nint main()\n{\n    int number = 0, sum = 0;\n"
                  "    while (std::cin >> number) sum += number;\n    std::cout << \"sum \" << sum << \"\\n\";\n}\n")
        end = SERVER.run(source, stdin="4 8\n15\n")
        self.assertIn("page", end, end)
        run = json.loads(SERVER.get(end["page"].replace(".html", ".trace.json"))[1])
        self.assertEqual((["sum 27"], "4 8\n15\n"), ([line["text"] for line in run["lines"]], run["input"]["text"]))
        self.assertNothingLeft()

    def test_a_run_over_its_limits_is_ended_and_refused(self):
        cases = [(SPIN, "trace_timeout", {"limit": LIMIT}), (FLOOD, "output_too_large", {"limit": 1024})]
        for source, key, values in cases:
            with self.subTest(key=key):
                started = time.monotonic()
                end = SERVER.run(source)
                self.assertEqual((key, values), (end["refused"]["key"], end["refused"]["values"]))
                if key == "trace_timeout":
                    self.assertLess(LIMIT, time.monotonic() - started)
                self.assertNothingLeft()

    def test_a_run_reaches_no_network(self):
        if subprocess.run(["unshare", "-rn", "true"], capture_output=True).returncode != 0:
            self.skipTest("this machine allows no new network namespace (the server said so when it started)")
        # The program tries the workbench's own port on 127.0.0.1 and says whether it got through.
        source = ("#include <arpa/inet.h>\n#include <iostream>\n#include <sys/socket.h>\n#include <unistd.h>\n"
                  "int main()\n{\n    sockaddr_in at{};\n    at.sin_family = AF_INET;\n"
                  "    at.sin_port = htons(%d);\n    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);\n"
                  "    int s = socket(AF_INET, SOCK_STREAM, 0);\n"
                  "    bool reached = connect(s, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;\n"
                  "    std::cout << (reached ? \"reached\" : \"unreached\") << \"\\n\";\n    close(s);\n}\n"
                  % SERVER.port)
        end = SERVER.run(source)
        self.assertIn("page", end, end)
        run = json.loads(SERVER.get(end["page"].replace(".html", ".trace.json"))[1])
        self.assertEqual(["unreached"], [line["text"] for line in run["lines"]])

    def test_a_second_run_ends_the_first(self):
        first = SERVER.stream(SPIN)
        said = []
        self.assertEqual({"progress": "build"}, next(first))
        self.assertEqual("trace", next(first)["progress"])    # the endless loop is running now
        rest = threading.Thread(target=lambda: said.extend(first))
        rest.start()
        second = SERVER.run(HELLO)
        rest.join(timeout=60)
        self.assertEqual([{"cancelled": True}], said)
        self.assertIn("page", second)
        self.assertNothingLeft()


class PageTest(unittest.TestCase):
    """The workbench's page, as a learner uses it."""

    @classmethod
    def setUpClass(cls):
        cls.profile = tempfile.mkdtemp(prefix="tour-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = ENV.get("SUITE_CHROMIUM") or shutil.which("chromium") or "chromium"
        for arg in ("--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                    "--disable-component-update", "--disable-sync", f"--user-data-dir={cls.profile}",
                    "--window-size=1600,1000", "--lang=en"):
            options.add_argument(arg)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")  # Chromium refuses to run as root otherwise
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        driver = ENV.get("SUITE_CHROMEDRIVER") or shutil.which("chromedriver") or "chromedriver"
        cls.browser = webdriver.Chrome(service=Service(executable_path=driver), options=options)

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        shutil.rmtree(cls.profile, ignore_errors=True)

    def violations(self):
        """axe-core's findings on the workbench's own page (the frames are the tour's pages, checked by their tests)."""
        self.browser.execute_script(AXE.read_text(encoding="utf-8"))
        return self.browser.execute_async_script(
            "var done = arguments[0]; axe.run(document, {iframes: false}).then(function (r) {"
            " done(r.violations.map(function (v) { return v.id + ': ' + v.nodes.map(function (n) {"
            " return n.target.join(' '); }).join(', '); })); });")

    def status(self, kind):
        """The status line once it says the run is done or refused."""
        line = WebDriverWait(self.browser, 120).until(
            lambda b: b.find_element(By.ID, "status") if kind in b.find_element(By.ID, "status").get_attribute("class")
            else None)
        return line.text

    def test_a_lesson_edited_run_and_shown_beside_its_own_tour(self):
        b = self.browser
        b.get(SERVER.url + "?lesson=pass_by_value&lang=en")
        WebDriverWait(b, 30).until(lambda b: b.execute_script(
            "return window.ace && ace.edit('editor').getValue().length > 0"))
        # The editor: the lesson's source, numbered lines, C++ highlighting.
        self.assertEqual(lesson_source("pass_by_value"), b.execute_script("return ace.edit('editor').getValue()"))
        self.assertEqual("1", b.find_elements(By.CSS_SELECTOR, ".ace_gutter-cell")[0].text)
        self.assertTrue(b.find_elements(By.CSS_SELECTOR, ".ace_keyword"))
        self.assertEqual([], self.violations())
        b.execute_script("var e = ace.edit('editor'); e.setValue(e.getValue().replace("
                         "'void Show(Jugyoin j)', 'void Show(const Jugyoin& j)'), -1); e.focus();")
        b.find_element(By.CSS_SELECTOR, "#editor textarea").send_keys(Keys.CONTROL, Keys.ENTER)
        self.assertIn("Toured in", self.status("done"))
        frame = b.find_element(By.ID, "run-frame")
        self.assertTrue(frame.is_displayed())
        self.assertTrue(frame.get_attribute("src").endswith("pass_by_value_edited.html?lang=en"))
        run = json.loads(SERVER.get(frame.get_attribute("src").split(SERVER.url)[1]
                                    .replace(".html?lang=en", ".trace.json"))[1])
        b.switch_to.frame(frame)
        WebDriverWait(b, 30).until(lambda b: b.find_elements(By.CSS_SELECTOR, "#output li"))
        self.assertEqual(len(run["lines"]), len(b.find_elements(By.CSS_SELECTOR, "#output li.out")))
        self.assertTrue(b.find_elements(By.ID, "memory"))
        self.assertFalse(b.find_element(By.ID, "workbench-link").is_displayed())   # it is the workbench already
        b.switch_to.default_content()
        # Beside the lesson: both tours at once, the lesson's from the suite's pages.
        b.find_element(By.CSS_SELECTOR, "[data-view=side]").click()
        lesson = b.find_element(By.ID, "lesson-frame")
        self.assertTrue(lesson.is_displayed() and frame.is_displayed())
        self.assertLess(frame.rect["x"] + frame.rect["width"], lesson.rect["x"] + 1)
        self.assertIn("/tour/pass_by_value.html", lesson.get_attribute("src"))
        b.save_screenshot(str(TOUR_DIR / "test-workbench.png"))
        b.find_element(By.CSS_SELECTOR, "[data-view=compare]").click()
        self.assertIn("pass_by_value-vs-pass_by_value_edited.html", b.find_element(By.ID, "compare-frame")
                      .get_attribute("src"))
        # A compile error: marked on its line in the editor and listed under it.
        b.execute_script("ace.edit('editor').setValue('int main()\\n{\\n    return missing;\\n}\\n', -1)")
        b.find_element(By.ID, "run").click()
        self.assertIn("Does not compile", self.status("refused"))
        annotations = b.execute_script("return ace.edit('editor').session.getAnnotations()")
        self.assertEqual([(2, "error")], [(a["row"], a["type"]) for a in annotations])
        self.assertIn("line 3: error:", b.find_element(By.CSS_SELECTOR, "#diagnostic-list li").text)
        self.assertEqual([], self.violations())
        self.assertEqual([], [e for e in b.get_log("browser") if e["level"] == "SEVERE"])

    def test_a_lesson_page_links_to_the_workbench_only_when_served_by_it(self):
        b = self.browser
        b.get(SERVER.url + "tour/pass_by_value.html?lang=en")
        link = WebDriverWait(b, 30).until(lambda b: b.find_element(By.ID, "workbench-link")
                                          if b.find_element(By.ID, "workbench-link").is_displayed() else None)
        self.assertEqual("Open in the workbench", link.text)
        link.click()
        WebDriverWait(b, 30).until(lambda b: b.execute_script(
            "return window.ace && ace.edit('editor').getValue().length > 0"))
        self.assertEqual("pass_by_value", b.find_element(By.ID, "lesson").get_attribute("value"))
        b.get((TOUR_DIR / "pass_by_value.html").as_uri() + "?lang=en")
        time.sleep(0.5)
        self.assertFalse(b.find_element(By.ID, "workbench-link").is_displayed())
        self.assertEqual([], [e for e in b.get_log("browser") if e["level"] == "SEVERE"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
