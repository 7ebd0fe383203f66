#!/usr/bin/env python3
"""Lists the program's texts, with printf conversions written as %1, %2,
... as the catalogues write them: its own texts, every string literal in its
sources that holds a character beyond ASCII (the program's texts are
Chinese), and the texts its code writes in English, every literal of ASCII
alone that reads as words (two words of letters in a row), outside comments.

  program_texts.py SOURCE_ROOT            prints its own texts, one a line
  program_texts.py --english SOURCE_ROOT  prints its English texts
"""
import os
import re
import sys

# The sources of the program (the simulated handheld and the tests aside).
FOLDERS = ("app", "exchange", "link", "transfer", "res", "platform", "board", "cli", "records")
FILES = ("main.cpp",)
# Two words of letters in a row: "no answer", "Data files:".
WORDS = re.compile(r"[A-Za-z]{2,}[ ,;:']+[A-Za-z]{2,}")
CONVERSION = re.compile(r"%[-+ #0]*(\d+|\*)?(\.\d+)?(hh|h|ll|l|z|j|t)?[diouxXcsfgeEp]")


def strip_comments_and_collect(text):
    """Yields the contents of the string literals (adjacent ones joined) of a
    C++ source, skipping comments and character literals."""
    i, n = 0, len(text)
    pending = None  # the literal being joined with the next adjacent one
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            i = text.find("\n", i)
            i = n if i < 0 else i
            continue
        if text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
            continue
        if c == "'":
            j = i + 1
            while j < n and text[j] != "'":
                j += 2 if text[j] == "\\" else 1
            i = j + 1
            continue
        m = re.match(r'(u8|u|U|L)?R"([^(]*)\(', text[i:i + 24])
        if m and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            end = ")" + m.group(2) + '"'
            j = text.find(end, i + m.end())
            body = text[i + m.end():j]
            pending = body if pending is None else pending + body
            i = j + len(end)
            continue
        if c == '"':
            j, body = i + 1, []
            while j < n and text[j] != '"':
                if text[j] == "\\":
                    esc = text[j + 1]
                    body.append({"n": "\n", "r": "\r", "t": "\t", '"': '"', "\\": "\\"}.get(esc, "\\" + esc))
                    j += 2
                else:
                    body.append(text[j])
                    j += 1
            literal = "".join(body)
            pending = literal if pending is None else pending + literal
            i = j + 1
            continue
        if not c.isspace() and pending is not None and not re.match(r"(u8|u|U|L)?[\"R]", text[i:i + 3]):
            yield pending
            pending = None
        i += 1
    if pending is not None:
        yield pending


def numbered(text):
    count = [0]

    def repl(m):
        count[0] += 1
        return "%" + str(count[0])

    return CONVERSION.sub(repl, text.replace("%%", "\0")).replace("\0", "%")


def sources(root):
    """Yields (path relative to root, source text) for every source of the
    program."""
    paths = list(FILES)
    for folder in FOLDERS:
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            paths += [os.path.relpath(os.path.join(dirpath, name), root)
                      for name in files if name.endswith((".cpp", ".h"))]
    for path in sorted(paths):
        with open(os.path.join(root, path), encoding="utf-8") as f:
            yield path, f.read()


def program_texts(root):
    texts = set()
    for _, source in sources(root):
        for literal in strip_comments_and_collect(source):
            if any(ord(ch) > 0x7F for ch in literal):
                texts.add(numbered(literal))
    return sorted(texts)


def english_texts(root):
    """(path, text) for every literal of ASCII alone that reads as words."""
    texts = set()
    for path, source in sources(root):
        for literal in strip_comments_and_collect(source):
            if all(ord(ch) <= 0x7F for ch in literal) and WORDS.search(literal):
                texts.add((path, numbered(literal)))
    return sorted(texts)


if __name__ == "__main__":
    if sys.argv[1] == "--english":
        for path, t in english_texts(sys.argv[2]):
            print(path, repr(t))
    else:
        for t in program_texts(sys.argv[1]):
            print(repr(t))
