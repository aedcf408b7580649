"""What a Japanese C++ textbook would not write: the checks of the tour's Japanese.

The tests run them over the pages' Japanese words (explain.JA and UI["ja"]) and
over the lessons' comments in Japanese (comments.py). Each check returns its
findings as short English phrases naming the text at fault; an empty list is a
pass. Code inside the Japanese (names, calls, `delete[]`, `a*x*x + b*x + c = 0`)
is ASCII and stays as it is; what the checks refuse is ASCII where Japanese
prose belongs, the other spellings of the tour's terms (explain.TERMS), and, in
comments, the polite style and English terms or counts not carried over. The
pages' sentences (sentences()) are checked as a reader sees them, each name of
the program standing as 〈〉.
"""

import re

from pages.explain import JA, TERMS, Explainer, plain

JAPANESE = "\u3000-\u30ff\u3400-\u9fff\uff00-\uffef"   # kana, kanji, full-width forms and punctuation
LETTERS = "\u3040-\u30ff\u3400-\u9fff"   # kana and kanji
PUNCTUATION = ",.;:!?()[]\"'"
SENTENCE_MARKS = ",.;:!?"   # followed by Japanese, these end a clause: 、。：
OPENING = "([\"'"
BRACKETS = {"(": ")", "[": "]", "{": "}"}

# The polite endings of です・ます調, where a clause ends (not ここですべて); comments are in the plain style.
POLITE = re.compile(r"(?:です|でした|でしょう|ます|ました|ません|ください)(?=$|\s|[。、！？」）がかねよ])")

# Words that count things, as the tour writes them after a number and a space: 2 つ, 79 バイト, 3 人.
COUNTERS = ("つ", "個", "人", "行", "回", "件", "本", "バイト", "要素", "文字", "番目")
KANJI_COUNT = re.compile("[一二三四五六七八九十百千]+(?:" + "|".join(COUNTERS) + ")")
NOT_A_NOUN = r"(?!(?:for|from|to|of|in|on|at|by|with|and|or|the|its|is|has|was|this)\b)"
ENGLISH_COUNT = re.compile(rf"\b(two|three|four|five|six|seven|eight|nine|ten|\d+) "
                           rf"((?:{NOT_A_NOUN}[a-z]+ )?{NOT_A_NOUN}[a-z]+s)\b")   # two shorter forms, 79 bytes
NUMBER_WORDS = {"two": 2, "three": 3, "four": 4, "five": 5, "six": 6, "seven": 7, "eight": 8, "nine": 9, "ten": 10}

# Other spellings of the tour's terms, and the key in explain.TERMS of the one the tour uses.
VARIANTS = {
    "コンストラクター": "constructor", "デストラクター": "destructor", "代入オペレータ": "assignment",
    "基底クラス": "base", "ベースクラス": "base", "親クラス": "base", "スーパークラス": "base",
    "サブクラス": "derived", "子クラス": "derived",
    "パラメータ": "parameter", "パラメーター": "parameter", "テンポラリ": "temporary",
    "一時的なオブジェクト": "temporary", "静的メンバ変数": "static_member", "静的メンバー": "static_member",
    "メンバー": "member", "ポインター": "pointer", "開放": "release", "不確定": "indeterminate",
    "メモリブロック": "heap_block", "ヒープブロック": "heap_block",
}

# An English comment that says one of these says the term of explain.TERMS of that key in Japanese.
TERM_SOURCES = {
    "constructor": r"\bconstructors?\b", "copy_constructor": r"\bcopy constructors?\b",
    "destructor": r"\bdestructors?\b", "parameter": r"\bparameters?\b",
    "static_member": r"\bstatic data members?\b", "temporary": r"\btemporar(?:y|ies)\b",
    "release": r"\breleas(?:e|es|ed|ing)\b", "indeterminate": r"\bindeterminate\b",
    "assignment": r"\bassignment operators?\b", "base": r"\bbase\b", "derived": r"\bderived\b",
    "heap_block": r"\bname blocks?\b",
}

# C++ words that may stand side by side in code inside Japanese: const char*, unsigned long.
CODE_WORDS = {"const", "char", "int", "long", "short", "unsigned", "signed", "double", "float", "bool", "void",
              "static", "virtual", "struct", "class", "new", "delete", "auto", "typename", "template"}
WORDS = re.compile(r"[A-Za-z]{2,}(?: [A-Za-z]{2,})+")


def is_japanese(ch):
    """True for a kana, a kanji or a full-width form."""
    return bool(ch) and re.match(f"[{JAPANESE}]", ch) is not None


def ascii_punctuation(text):
    """ASCII punctuation that belongs to the Japanese around it rather than to code: touching Japanese
    (する. 値( "未設定"), ending a clause before Japanese (name: 名前), or a list's comma outside brackets."""
    found, depth = [], 0
    for i, ch in enumerate(text):
        if ch in BRACKETS:
            depth += 1
        elif ch in BRACKETS.values():
            depth = max(0, depth - 1)
        if ch not in PUNCTUATION:
            continue
        before = text[i - 1] if i else ""
        after = text[i + 1] if i + 1 < len(text) else ""
        next_letter = text[i + 1:].lstrip(" ")[:1]
        if (is_japanese(before) or (ch in OPENING and is_japanese(after))
                or (ch in SENTENCE_MARKS and is_japanese(next_letter))
                or (ch == "," and depth == 0 and after == " ")):
            found.append(f"ASCII {ch!r} in Japanese prose at {text[max(0, i - 8):i + 8]!r}")
    return found


def counters(text):
    """Counts not written the tour's way, digits and a space before the counter (2 つ, 79 バイト): a number
    that touches the Japanese around it, or a count in kanji."""
    found = [f"number not set off by a space at {text[max(0, m.start() - 4):m.end() + 4]!r}"
             for m in re.finditer(f"[{LETTERS}][0-9]|[0-9][{LETTERS}]", text)]
    found += [f"count in kanji {m.group()!r}: write it in digits, as in 2 つ" for m in KANJI_COUNT.finditer(text)]
    return found


def variants(text):
    """Other spellings of the tour's terms."""
    return [f"{variant!r} where the tour says {TERMS[key]!r}" for variant, key in VARIANTS.items() if variant in text]


def problems(text):
    """What is wrong with any Japanese text of the tour: ASCII punctuation, counts, terms."""
    return ascii_punctuation(text) + counters(text) + variants(text) + \
        [f"'；' at {text[max(0, m.start() - 8):m.end() + 8]!r}" for m in re.finditer("；", text)]


# A sentence of the pages ends in a verb of です・ます調, never in a bare noun; a closing bracket may follow.
SENTENCE_END = re.compile(r"(?:です|ます|ました|ません|でした|ください|でしょう|か)[）」]*$")
# Pieces, not lines, are never counted with つ past nine (10 個, never 10 つ); a value may be any number.
COUNTED_PAST_NINE = re.compile(r"(?:(?<![0-9])[1-9][0-9]+|\})\s*つ")
# Words a textbook does not use for what the pages mean, and the words the pages use instead.
PAGE_TERMS = {
    "イベント": "構築・コピー・代入・破棄", "トレース": "追跡 (or nothing)", "トレーサ": "ツアーの追跡",
    "授業": "例題", "探索": "解説", "ゼロで埋め": "ゼロ初期化", "コンパイラが生成": "コンパイラが暗黙に定義",
    "コンパイラが書いた": "コンパイラが暗黙に定義した", "閉じ括弧": "ブロックの終わり", "自動変数": "ローカル変数",
    "誰が": "どの関数が", "値なし": "不定", "何か": "種類", "ヒープのブロック": "ヒープの領域",
    "解放済みのブロック": "解放済みの領域", "コードは実行され": "実行される処理", "件": "個 or 行",
}
DANGLING = re.compile("ダングリング(?!ポインタ)")


def page_problems(text, sentence=False):
    """What is wrong with a Japanese text of the pages (a template, or a sentence made from one): the checks
    of every text, the pages' terms, 10 つ; and, where the text is sentences, a sentence that ends in a
    bare noun (a template's sentence that ends in a value is judged where the value is filled)."""
    found = problems(text) + [f"'{m.group()}' counted with つ" for m in COUNTED_PAST_NINE.finditer(text)]
    found += [f"{term!r} where the pages say {instead!r}" for term, instead in PAGE_TERMS.items() if term in text]
    found += ["'ダングリング' where the pages say 'ダングリングポインタ'"] * bool(DANGLING.search(text))
    found += [f"punctuation doubled at {text[max(0, m.start() - 8):m.end() + 8]!r}"
              for m in re.finditer("[、。][、。]", text)]
    for said in text.split("。")[:-1] if sentence else []:
        said = re.sub(r"(?:（[^（）]*）)+$", "", said.rstrip())   # a note in brackets after the verb
        if said and not said.endswith("}") and not SENTENCE_END.search(said):
            found.append(f"a sentence that ends in a bare noun: {said[-16:]!r}。")
    return found


def english_words(text):
    """English prose left in Japanese: two or more words side by side that are not C++ (const char)."""
    return [f"English words {m.group()!r}" for m in WORDS.finditer(text)
            if not set(m.group().split()) <= CODE_WORDS]


def carried_over(english, japanese):
    """What the English says that the Japanese made from it lacks: the tour's term for each term of the
    English, and each count of things as digits and a counter (two functions: 2 つ)."""
    found = [f"{TERMS[key]!r} for {re.search(pattern, english, re.I).group()!r}"
             for key, pattern in TERM_SOURCES.items()
             if re.search(pattern, english, re.I) and TERMS[key] not in japanese]
    for number, noun in ENGLISH_COUNT.findall(english):
        n = NUMBER_WORDS.get(number, number)
        if not re.search(f"(?<![0-9]){n} (?:{'|'.join(COUNTERS)})", japanese):
            found.append(f"{n} and a counter for {number + ' ' + noun!r}")
    return found


def comment_problems(english, japanese):
    """What is wrong with a comment's Japanese made from its English: the checks of every Japanese text,
    the plain style, English left in, and terms and counts not carried over."""
    polite = [f"polite {m.group()!r}: comments are in the plain style" for m in POLITE.finditer(japanese)]
    untranslated = ["not in Japanese"] if english_words(english) and not any(map(is_japanese, japanese)) else []
    return problems(japanese) + polite + english_words(japanese) + untranslated + carried_over(english, japanese)


def prose(markup):
    """The Japanese of a sentence as a reader sees it, each name of the program (ASCII, in <code>) and each
    text it prints (in 「」) standing as 〈〉."""
    return re.sub("「[^」]*」", "「〈〉」", plain(re.sub(r"<code>.*?</code>", "〈〉", markup))).replace("\n", "")


def sentences(trace):
    """(what, text) of every Japanese sentence the pages make of one run: who wrote each line, each event
    and its cell in the table of objects, each call that wrote nothing, why an object never ends, the notes."""
    x = Explainer(trace, JA)
    said = [(f"line {i}", x.line(i)) for i in range(len(trace["lines"]))]
    said += [(f"event {e}", text) for e in range(len(trace["events"])) for text in (x.event(e), x.event_cell(e))]
    said += [(f"call {c}", x.call(c)) for c in range(len(trace["calls"]))]
    said += [(f"object {o}", x.end_cell(o)) for o in range(len(trace["objects"]))]
    said += [("notes", x.undefined_notes() + x.input_notes())]
    return [(at, text) for at, markup in said for text in map(prose, re.split(r"</?(?:p|li)[^>]*>", markup)) if text]
