"""English glosses of the Japanese that the programs print (assets/glossary.json).

An entry's "ja" is matched in an output line, longest first; {} in it stands
for a name or number written in ASCII (func(), g.myval, 1) and comes back
where {} stands in its "en".
"""

import json
import re
from pathlib import Path

GLOSSARY = Path(__file__).resolve().parent.parent / "assets" / "glossary.json"
TOKEN = r"([A-Za-z0-9_.\-]+(?:\(\))?)"   # an ASCII name or number: func(), g.myval, 1


def has_japanese(text):
    """True if the text holds a character outside ASCII."""
    return any(ord(ch) > 0x7F for ch in text)


# Kana, kanji and the full-width forms a Japanese text is written in.
JAPANESE = re.compile(r"[\u3000-\u30ff\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff\uff00-\uffef]")


def language(text):
    """The language an output line is in, as far as its characters tell: "ja" for one with kana, kanji
    or full-width forms, "en" for one of ASCII with a letter, else None (digits, signs: no language)."""
    if JAPANESE.search(text):
        return "ja"
    if re.search(r"[A-Za-z]", text) and text.isascii():
        return "en"
    return None


def lang_attribute(text):
    """The lang attribute of an output line's text, or nothing where its characters do not tell."""
    found = language(text)
    return f' lang="{found}"' if found else ""


class Glossary:
    """The glosses, and the split of a line into glossed and plain pieces.

    Every character outside ASCII must lie in a glossed piece; `uncovered`
    names the ones that do not.
    """

    def __init__(self, path=GLOSSARY):
        """Reads the entries; raises ValueError naming the file if it cannot."""
        try:
            data = json.loads(Path(path).read_text(encoding="utf-8"))
        except (OSError, ValueError) as err:
            raise ValueError(f"cannot read the glossary {path}: {err}") from err
        self.entries = [(self._pattern(entry["ja"]), entry) for entry in data["entries"]]

    @staticmethod
    def _pattern(ja):
        """The regular expression of an entry's Japanese, {} matching a name or number."""
        return re.compile("".join(TOKEN if part == "{}" else re.escape(part)
                                  for part in re.split(r"(\{\})", ja) if part))

    def _longest(self, line, pos):
        """(match, entry) of the longest entry matching at pos, or None."""
        best = None
        for pattern, entry in self.entries:
            match = pattern.match(line, pos)
            if match and (best is None or match.end() > best[0].end()):
                best = (match, entry)
        return best

    def pieces(self, line):
        """[(text, entry or None, argument or None)] covering the whole line."""
        pieces, pos, plain = [], 0, ""
        while pos < len(line):
            best = self._longest(line, pos)
            if best is None:
                plain += line[pos]
                pos += 1
                continue
            if plain:
                pieces.append((plain, None, None))
                plain = ""
            match, entry = best
            pieces.append((match.group(0), entry, match.group(1) if match.groups() else None))
            pos = match.end()
        if plain:
            pieces.append((plain, None, None))
        return pieces

    def uncovered(self, line):
        """The runs of non-ASCII characters of the line that no entry glosses."""
        return [run for text, entry, _ in self.pieces(line) if entry is None
                for run in re.findall(r"[^\x00-\x7f]+", text)]

    def english(self, line):
        """The line in English, or None if it has nothing to gloss."""
        if not has_japanese(line):
            return None
        pieces = self.pieces(line)
        if all(entry is None for _text, entry, _arg in pieces):
            return None   # nothing glossed: the line itself, repeated, is no gloss
        out, last_glossed = "", False
        for text, entry, arg in pieces:
            if entry is None:
                out += text
                last_glossed = False
                continue
            gloss = entry["en"].replace("{}", arg) if arg is not None else entry["en"]
            if last_glossed and not out.endswith(" "):
                out += " "
            out += gloss
            last_glossed = True
        return out.strip()

    def used(self, lines):
        """The distinct entries that the lines use, in order of first use."""
        seen, used = set(), []
        for line in dict.fromkeys(lines):   # each distinct line once: a program may print one a thousand times
            for _text, entry, _arg in self.pieces(line):
                if entry is not None and entry["ja"] not in seen:
                    seen.add(entry["ja"])
                    used.append(entry)
        return used
