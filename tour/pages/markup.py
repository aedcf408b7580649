"""The pages' markup, shared by the program pages (site.py) and the comparisons (compare.py).

Text escaped as HTML; the templates of assets/ (whole pages, and the named
parts of parts.html and compare.html) filled; the C++ source highlighted by
Pygments, one line at a time; and every word of a page in each language,
each in its own span, of which the pages' script shows one.
"""

import html
import json
import re
from pathlib import Path
from typing import NamedTuple

from pygments import lex
from pygments.lexers import CppLexer
from pygments.token import STANDARD_TYPES

from pages import comments
from pages.explain import LANGUAGES, UI, code
from pages.inputs import read_text

ASSETS = Path(__file__).resolve().parent.parent / "assets"
MARK = {"constructor": "ctor", "copy_constructor": "copy", "destructor": "dtor", "assignment": "assign"}


def esc(text):
    """Text as HTML."""
    return html.escape(str(text), quote=True)


# ---------------------------------------------------------------- templates

def load_parts(path=ASSETS / "parts.html"):
    """The named pieces of markup of a file of parts (each after its line <!-- part NAME -->)."""
    pieces = re.split(r"^<!-- part (\w+) -->\n", read_text(path, "the templates"), flags=re.M)
    return {name: body.rstrip("\n") for name, body in zip(pieces[1::2], pieces[2::2])}


PARTS = load_parts()


def render(template, **values):
    """The template with each {{name}} replaced by its value (HTML); every name must be given."""
    def value(match):
        """The value of one {{name}}."""
        if match[1] not in values:
            raise KeyError(f"no value for {{{{{match[1]}}}}}")
        return str(values[match[1]])
    return re.sub(r"\{\{(\w+)\}\}", value, template)


def part(which, **values):
    """A piece of parts.html, filled."""
    return render(PARTS[which], **values)


def page_template(name):
    """A whole-page template of assets/."""
    return read_text(ASSETS / name, "the template")


def json_for_script(data):
    """JSON that is safe inside a <script> element."""
    text = json.dumps(data, ensure_ascii=False, separators=(",", ":"))
    return text.replace("<", "\\u003c").replace("\u2028", "\\u2028").replace("\u2029", "\\u2029")


# ---------------------------------------------------------------- both languages

def both(say):
    """HTML said by say(language) in every language, each in its own span."""
    return "".join(part("lang_text", lang=lang, text=say(lang)) for lang in LANGUAGES)


def bi(key, **values):
    """A word of the pages from explain.UI in every language, each in its own span; the script shows one."""
    return both(lambda lang: esc(UI[lang][key].format(**values)))


def bi_attr(attribute, key=None, say=None, **values):
    """An attribute in the page's first language, with every language's value beside it for the script."""
    texts = {lang: say(lang) if say else UI[lang][key].format(**values) for lang in LANGUAGES}
    return f'{attribute}="{esc(texts[LANGUAGES[0]])}"' + "".join(
        f' data-{attribute}-{lang}="{esc(text)}"' for lang, text in texts.items())


def ui_values(**values):
    """{t_KEY: the word KEY in every language} for the templates."""
    return {f"t_{key}": bi(key, **values) for key, text in UI["en"].items() if "{" not in text}


def inline_markdown(text):
    """A description as HTML: `code` spans, the rest escaped."""
    return "".join(code(piece) if i % 2 else esc(piece) for i, piece in enumerate(text.split("`")))


def description_html(description):
    """A program's description in every language, each in its own span."""
    return both(lambda lang: inline_markdown(description[lang]))


def topic_html(topic):
    """A folder's topic in every language, each in its own span."""
    return both(lambda lang: esc(topic[lang]))


# ---------------------------------------------------------------- the source

class Token(NamedTuple):
    """A piece of a source line as Pygments lexed it: its short class name, its text, whether a comment."""
    cls: str
    text: str
    comment: bool


def css_class(ttype):
    """Pygments' short class name of a token type."""
    while ttype not in STANDARD_TYPES:
        ttype = ttype.parent
    return STANDARD_TYPES[ttype]


def token_lines(source):
    """The C++ source as one list of Tokens per line."""
    lines, current = [], []
    for ttype, value in lex(source, CppLexer(stripnl=False, ensurenl=False)):
        token = (css_class(ttype), comments.is_comment(ttype))
        for k, piece in enumerate(value.split("\n")):
            if k:
                lines.append(current)
                current = []
            if piece:
                current.append(Token(token[0], piece, token[1]))
    if current or not source.endswith("\n"):
        lines.append(current)
    return lines


def token_html(cls, text):
    """Source text in its token's class."""
    return part("token", cls=cls, text=esc(text)) if cls else esc(text)


def highlight_lines(source, japanese=None):
    """The C++ source as one HTML string per line, highlighted by Pygments; a comment that japanese
    ({line: words}) gives in Japanese holds both forms."""
    japanese = japanese or {}
    return ["".join(comment_html(t.cls, t.text, japanese[n]) if t.comment and n in japanese
                    else token_html(t.cls, t.text) for t in line)
            for n, line in enumerate(token_lines(source), 1)]


def comment_html(cls, piece, japanese):
    """A comment in English and in Japanese: comments.css shows the page's language, and the English on a
    Japanese page when the reader asks for the original."""
    return part("comment", cls=cls, en=esc(piece), ja=esc(comments.in_japanese(piece, japanese)))


# ---------------------------------------------------------------- what a row shows

def highlights(line):
    """[[source line, level]] an output line lights: each writer's line 0, its callers 1, theirs 2."""
    levels = {}
    for piece in line["pieces"]:
        for depth, frame in enumerate(piece["calls"]):
            levels[frame["line"]] = min(levels.get(frame["line"], 2), depth, 2)
    return [[n, level] for n, level in levels.items()]


def mark_classes(event):
    """The classes of an event's mark: its kind, and whether implicit, trivial or a move."""
    return " ".join(["mk", MARK[event["kind"]]] + [flag for flag in ("implicit", "trivial", "move") if event[flag]])
