"""The lessons' comments in Japanese, kept beside each program as <name>.comments-ja.txt.

A program's file gives each comment line of its source in Japanese, keyed by
the source line and the comment's English words (the text after //, without
the spaces around it), so that a comment changed in the source without its
Japanese shows:

    3 Jugyoin declares no copy constructor, so the one the compiler supplies makes
      Jugyoin はコピーコンストラクタを宣言していないので、コンパイラが用意するものが

An entry is a line "<source line> <English>" and, right after it, the
Japanese indented by two spaces; blank lines and lines starting with # are
skipped. The pages show the Japanese on a Japanese page (markup.py); the test
tour.comments checks every file against its source (mismatches) and its
Japanese against the tour's wording (wording.py).
"""

import re
from pathlib import Path
from typing import NamedTuple

from pygments import lex
from pygments.lexers import CppLexer
from pygments.token import Comment

SUFFIX = ".comments-ja.txt"
MARKS = re.compile(r"^(\s*(?://+|/\*+|\*+)?\s*)(.*?)(\s*(?:\*+/)?\s*)$", re.S)
ENTRY = re.compile(r"^([1-9][0-9]*) (\S.*)$")
JAPANESE = re.compile(r"^  (\S.*)$")


class CommentsError(Exception):
    """A data file that cannot be read or breaks its format, named with its line."""


class SourceComment(NamedTuple):
    """The words of one comment line of a source."""
    line: int
    english: str


class Japanese(NamedTuple):
    """One entry of a data file: the Japanese of a source line's comment, and the English it was made from."""
    line: int
    english: str
    japanese: str
    at: int   # its line in the data file


def data_path(source_path):
    """The data file of a source: copying/pass_by_value.cpp -> copying/pass_by_value.comments-ja.txt."""
    path = Path(source_path)
    return path.with_name(path.stem + SUFFIX)


def is_comment(ttype):
    """True for Pygments' comment tokens, not the preprocessor's."""
    return ttype in Comment and ttype not in Comment.Preproc and ttype not in Comment.PreprocFile


def split(piece):
    """A comment token's text on one line as (marks before, words, marks after): "// a b" -> ("// ", "a b", "")."""
    before, words, after = MARKS.match(piece).groups()
    return before, words, after


def in_japanese(piece, japanese):
    """A comment token's text on one line with its words in Japanese, its marks and spaces kept."""
    before, _words, after = split(piece)
    return before + japanese + after


def source_comments(source):
    """Every comment line of a source that has words, in order."""
    found, line = [], 1
    for ttype, value in lex(source, CppLexer(stripnl=False, ensurenl=False)):
        if is_comment(ttype):
            for k, piece in enumerate(value.split("\n")):
                words = split(piece)[1]
                if words:
                    found.append(SourceComment(line + k, words))
        line += value.count("\n")
    return found


def parse(text, name):
    """{source line: Japanese} of a data file's text; CommentsError naming name and the line at fault."""
    entries, last = {}, None
    for at, row in enumerate(text.splitlines(), 1):
        if not row.strip() or row.startswith("#"):
            continue
        entry, japanese = ENTRY.match(row), JAPANESE.match(row)
        if entry:
            if last is not None:
                raise CommentsError(f"{name}:{last.at}: line {last.line}'s comment has no Japanese under it")
            line = int(entry.group(1))
            if line in entries:
                raise CommentsError(f"{name}:{at}: line {line} is given twice (first at {entries[line].at})")
            last = Japanese(line, entry.group(2).rstrip(), "", at)
        elif japanese and last is not None:
            entries[last.line] = last._replace(japanese=japanese.group(1).rstrip())
            last = None
        else:
            raise CommentsError(f"{name}:{at}: expected '<source line> <English>' or, under it, "
                                f"the Japanese indented by two spaces")
    if last is not None:
        raise CommentsError(f"{name}:{last.at}: line {last.line}'s comment has no Japanese under it")
    return entries


def load(source_path):
    """{source line: Japanese} of a source's data file; none if the program has no file."""
    path = data_path(source_path)
    try:
        text = path.read_text(encoding="utf-8")
    except FileNotFoundError:
        return {}
    except (OSError, UnicodeDecodeError) as err:
        raise CommentsError(f"cannot read {path}: {getattr(err, 'strerror', None) or err}")
    return parse(text, str(path))


def mismatches(source, entries, source_name, data_name):
    """Where a source and its data file disagree, each naming the file and line: a comment without its
    Japanese, and Japanese made from English that no longer stands at its line."""
    said = {comment.line: comment.english for comment in source_comments(source)}
    found = [f"{source_name}:{line}: the comment has no Japanese in {data_name}: {english!r}"
             for line, english in said.items() if line not in entries or entries[line].english != english]
    for line, entry in sorted(entries.items()):
        if said.get(line) != entry.english:
            now = f"it reads {said[line]!r}" if line in said else "it has no comment"
            found.append(f"{data_name}:{entry.at}: the Japanese of line {line} was made from {entry.english!r}, "
                         f"but {source_name}:{line} has changed: {now}")
    return found


def paragraphs(entries):
    """The entries in runs of consecutive source lines: a comment of several lines, whose Japanese may say on
    one line what its English says on the next."""
    runs = []
    for line, entry in sorted(entries.items()):
        if runs and runs[-1][-1].line == line - 1:
            runs[-1].append(entry)
        else:
            runs.append([entry])
    return runs


def japanese_of(source, entries):
    """{source line: Japanese words} of the comments whose English still stands as their entries say."""
    return {comment.line: entries[comment.line].japanese for comment in source_comments(source)
            if comment.line in entries and entries[comment.line].english == comment.english}
