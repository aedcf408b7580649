"""What the pages are made from, read and checked before any page is made.

The build's list of programs (suite_programs.txt), the lessons'
descriptions and topics (tour/lessons.json), each program's source,
expected output, Japanese comments and trace, the glossary, and the pairs
of programs to compare (tour/pairs.txt). A problem with any of them is one
TourError line, and nothing is written.
"""

import json
import re
from pathlib import Path
from typing import NamedTuple

import trace_format
from pages import comments
from pages.explain import LANGUAGES
from pages.glossary import Glossary
from suite import place

PAIRS = Path(__file__).resolve().parent.parent / "pairs.txt"


class TourError(Exception):
    """A problem with the inputs; reported as one line, and nothing is written."""


class Program(NamedTuple):
    """One program with everything its page is made from."""
    folder: str
    name: str
    source: str
    trace: dict
    description: dict   # {language: one line, with `code` spans}
    topic: dict         # {language: the folder's topic}, or {} for a program outside the lessons
    comments: dict = {}   # {source line: its comment's words in Japanese} (comments.py)


def read_text(path, what):
    """A UTF-8 file's text; TourError naming it if it cannot be read."""
    try:
        return Path(path).read_text(encoding="utf-8")
    except (OSError, UnicodeDecodeError) as err:
        raise TourError(f"cannot read {what} {path}: {getattr(err, 'strerror', None) or err}")


def read_program_list(path):
    """(folder, name) of every program, in course order."""
    programs = []
    for number, row in enumerate(read_text(path, "the program list").splitlines(), 1):
        if not row.strip():
            continue
        program, tab, _exe = row.partition("\t")
        folder, name = place(program)
        if not tab or not folder or not name:
            raise TourError(f"{path}:{number}: expected <folder>/<name> TAB <executable>")
        programs.append((folder, name))
    if not programs:
        raise TourError(f"{path}: no programs listed")
    return programs


class Lessons(NamedTuple):
    """The programs' one-line descriptions and the folders' topics, each {language: text} (tour/lessons.json)."""
    descriptions: dict   # {program: {language: text with `code` spans}}
    topics: dict         # {folder: {language: text}}
    folders: dict        # {program: its folder}


def read_lessons(root):
    """The descriptions and topics of the suite's tour/lessons.json; TourError if one lacks a language."""
    path = Path(root) / "tour" / "lessons.json"
    try:
        data = json.loads(read_text(path, "the lessons' descriptions"))
        descriptions = {entry["name"]: {lang: entry[lang] for lang in LANGUAGES} for entry in data["programs"]}
        topics = {entry["folder"]: {lang: entry[lang] for lang in LANGUAGES} for entry in data["topics"]}
        folders = {entry["name"]: entry["folder"] for entry in data["programs"]}
    except (ValueError, KeyError, TypeError) as err:
        raise TourError(f"malformed {path}: {err!r}")
    return Lessons(descriptions, topics, folders)


def own_description(text):
    """The description of a program the lessons do not list: its own words, in every language."""
    return {lang: text for lang in LANGUAGES}


def output_lines(text):
    """An output's lines, without their line feeds."""
    lines = text.split("\n")
    return lines[:-1] if lines[-1] == "" else lines


def load_trace(path, name, source_line_count):
    """The trace of one program, checked by trace_format.validate."""
    try:
        raw = Path(path).read_text(encoding="utf-8")
    except FileNotFoundError:
        raise TourError(f"{name}: trace {path} is missing (trace the program first)")
    except (OSError, UnicodeDecodeError) as err:
        raise TourError(f"{name}: cannot read trace {path}: {err}")
    try:
        return trace_format.validate(json.loads(raw), source_line_count)
    except json.JSONDecodeError as err:
        raise TourError(f"{name}: trace {path} is not valid JSON: {err}")
    except (trace_format.TraceFormatError, KeyError, TypeError, AttributeError) as err:
        raise TourError(f"{name}: malformed trace {path}: {err}")


def checked_trace(trace, source):
    """A trace of one's own program, checked against its format and its source."""
    try:
        return trace_format.validate(trace, len(source.splitlines()))
    except (trace_format.TraceFormatError, KeyError, TypeError, AttributeError) as err:
        raise TourError(f"malformed trace: {err}")


def read_program(root, traces_dir, folder, name, lessons):
    """One program's source, trace, description and topic; the trace must print what the .output says."""
    source = read_text(Path(root) / folder / f"{name}.cpp", f"{name}'s source")
    output_path = Path(root) / folder / f"{name}.output"
    expected = output_lines(read_text(output_path, f"{name}'s output"))
    trace = load_trace(Path(traces_dir) / f"{name}.trace.json", name, len(source.splitlines()))
    if [line["text"] for line in trace["lines"]] != expected:
        raise TourError(f"{name}: the trace's output differs from {output_path} (stale trace?)")
    description = lessons.descriptions.get(name) or own_description(first_comment(source))
    return Program(folder, name, source, trace, description, lessons.topics.get(folder, own_description(folder)),
                   japanese_comments(Path(root) / folder / f"{name}.cpp", source))


def own_program(name, source, trace, description=""):
    """A program of one's own, outside the lessons: its trace checked, its description its first comment
    where none is given."""
    return Program(trace.get("folder") or "", name, source, checked_trace(trace, source),
                   own_description(description or first_comment(source)), {})


def japanese_comments(source_path, source):
    """{source line: Japanese} of the comments whose Japanese was made from the English that stands there;
    TourError if the program's file of Japanese comments cannot be read."""
    try:
        return comments.japanese_of(source, comments.load(source_path))
    except comments.CommentsError as err:
        raise TourError(str(err))


def first_comment(source):
    """A source's first comment, its lines joined and without their comment marks: the description of a
    program the lessons do not list."""
    said = []
    for line in source.splitlines():
        found = re.match(r"\s*(?://+|/\*+|\*+)\s*(.*?)\s*(?:\*+/)?\s*$", line)
        if not found or (not found.group(1) and said):
            break
        if found.group(1):
            said.append(found.group(1))
    return " ".join(said)


def read_programs(root, programs_file, traces_dir):
    """Every program of the list, with its source, trace, description and topic."""
    lessons = read_lessons(root)
    return [read_program(root, traces_dir, folder, name, lessons) for folder, name in read_program_list(programs_file)]


def read_glossary():
    """The glossary; TourError if it cannot be read."""
    try:
        return Glossary()
    except ValueError as err:
        raise TourError(str(err))


def read_pairs(path, names):
    """[(a, b)] of the pairs file, each a program of `names`; TourError naming the line if not."""
    text = read_text(path, "the pairs")
    pairs = []
    for number, row in enumerate(text.splitlines(), 1):
        row = row.split("#", 1)[0].strip()
        if not row:
            continue
        a, bar, b = (piece.strip() for piece in row.partition("|"))
        where = f"{path}:{number}"
        if not bar or not a or not b or "|" in b:
            raise TourError(f"{where}: expected <program> | <program>")
        for name in (a, b):
            if name not in names:
                raise TourError(f"{where}: {name} is not a program of the tour")
        if a == b:
            raise TourError(f"{where}: {a} compared with itself")
        if (a, b) in pairs or (b, a) in pairs:
            raise TourError(f"{where}: {a} and {b} are compared already")
        pairs.append((a, b))
    return pairs
