#!/usr/bin/env python3
"""Checks the catalogues against the program's texts.

  check_catalogue.py SOURCE_ROOT CATALOGUE.ts
  check_catalogue.py --chinese SOURCE_ROOT ZH_FOLDER [PATH_PREFIX...]

Fails (status 1, each fault on a line of its own) when a text the program can
show has no entry, or when an entry has no finished English translation, a
translation that still holds Chinese, or placeholders (%1, %2, ...) that
differ from its source text's. A text is each line of a string literal of the
program that holds Chinese (a filter string's names count one by one); it
has an entry when a source text is the same, or when it is a piece of a
source text with placeholders (the program builds such lines from pieces).

With --chinese, the other direction: the Chinese catalogue (every .ts file of
ZH_FOLDER, one a room) against the texts the code writes in English (each
literal of ASCII alone that reads as words, see program_texts.py), in the
sources under the path prefixes given (all when none). Each entry needs a
finished translation that holds Chinese, with the source's placeholders. A
text the program never shows (a statement to the database, a key of an
event, a name on the wire) is listed in a .not-shown file of ZH_FOLDER: one
rule a line, a path prefix and a regular expression that matches the whole
text, with "#" starting a comment.
"""
import os
import re
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from program_texts import WORDS, english_texts, program_texts  # noqa: E402

# Texts in the sources that are never shown: the dialog font's face name.
NOT_SHOWN = {"宋体"}
CHINESE = re.compile("[\u2e80-\u9fff\u3000-\u303f\uff00-\uffef]")
PLACEHOLDER = re.compile(r"%(\d+)")


def pieces(text):
    for line in re.split(r"[\n|]", text):
        # A filter's name is shown without its patterns, which the file
        # dialog writes after it: "目标代码文件 (*.bin)".
        line = re.sub(r"\s*\([^)]*\*[^)]*\)$", "", line.rstrip("\r"))
        if CHINESE.search(line) and line not in NOT_SHOWN:
            yield line


def read_entries(ts_paths, faults, want_chinese):
    """The source texts of the catalogues' entries; faults gets each entry
    without a finished translation in the wanted language."""
    entries = []
    for ts_path in ts_paths:
        for message in ET.parse(ts_path).getroot().iter("message"):
            source = message.findtext("source") or ""
            translation = message.find("translation")
            text = translation.text if translation is not None and translation.text else ""
            entries.append(source)
            where = os.path.basename(ts_path)
            if not text or translation.get("type") in ("unfinished", "obsolete", "vanished"):
                faults.append("%s: no translation for %r" % (where, source))
                continue
            if want_chinese and not CHINESE.search(text):
                faults.append("%s: no Chinese in the translation of %r: %r" % (where, source, text))
            if not want_chinese and CHINESE.search(text):
                faults.append("Chinese left in the English for %r: %r" % (source, text))
            if sorted(PLACEHOLDER.findall(source)) != sorted(PLACEHOLDER.findall(text)):
                faults.append("placeholders differ between %r and %r" % (source, text))
    return entries


def covered(piece, exact, segments, literal_part):
    if piece in exact:
        return True
    # A piece with conversions of its own (a formatted part of a line) is
    # covered when each of its literal parts is.
    parts = [p for p in PLACEHOLDER.split(piece)[::2] if literal_part(p)]
    return bool(parts) and all(any(p in seg for seg in segments) for p in parts)


def segments_of(entries):
    return [seg for s in entries if PLACEHOLDER.search(s) for seg in PLACEHOLDER.split(s)[::2]]


def main(root, ts_path):
    faults = []
    entries = read_entries([ts_path], faults, want_chinese=False)
    exact = set(entries)
    segments = segments_of(entries)
    shown = 0
    for text in program_texts(root):
        for piece in pieces(text):
            shown += 1
            if not covered(piece, exact, segments, CHINESE.search):
                faults.append("no entry for %r" % piece)
    for fault in faults:
        print(fault)
    print("%d texts of the program, %d entries, %d faults" % (shown, len(entries), len(faults)))
    return 1 if faults else 0


def read_not_shown(zh_folder):
    rules = []
    for name in sorted(os.listdir(zh_folder)):
        if not name.endswith(".not-shown"):
            continue
        with open(os.path.join(zh_folder, name), encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                line = line.strip()
                if not line or line.startswith("#"):
                    continue
                prefix, _, expression = line.partition(" ")
                rules.append((prefix, re.compile(expression.strip()), "%s:%d" % (name, number)))
    return rules


def main_chinese(root, zh_folder, prefixes):
    faults = []
    ts_paths = sorted(os.path.join(zh_folder, n) for n in os.listdir(zh_folder) if n.endswith(".ts"))
    entries = read_entries(ts_paths, faults, want_chinese=True)
    exact = set(entries)
    segments = segments_of(entries)
    rules = read_not_shown(zh_folder)
    used = set()
    shown = 0
    for path, text in english_texts(root):
        if prefixes and not any(path.startswith(p) for p in prefixes):
            continue
        rule = next((r for r in rules if path.startswith(r[0]) and r[1].fullmatch(text)), None)
        if rule:
            used.add(rule[2])
            continue
        for line in text.split("\n"):
            piece = line.strip()
            if not WORDS.search(piece):
                continue
            shown += 1
            if not covered(piece, exact, segments, WORDS.search):
                faults.append("%s: no Chinese entry for %r" % (path, piece))
    if not prefixes:
        faults += ["%s: a rule that matches no text" % r[2] for r in rules if r[2] not in used]
    for fault in faults:
        print(fault)
    print("%d English texts of the program, %d entries, %d faults" % (shown, len(entries), len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    if sys.argv[1] == "--chinese":
        sys.exit(main_chinese(sys.argv[2], sys.argv[3], sys.argv[4:]))
    sys.exit(main(sys.argv[1], sys.argv[2]))
