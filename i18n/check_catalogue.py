#!/usr/bin/env python3
"""Checks the English catalogue against the program's texts.

  check_catalogue.py SOURCE_ROOT CATALOGUE.ts

Fails (status 1, each fault on a line of its own) when a text the program can
show has no entry, or when an entry has no finished English translation, a
translation that still holds Chinese, or placeholders (%1, %2, ...) that
differ from its source text's. A text is each line of a string literal of the
program that holds Chinese (a filter string's names count one by one); it
has an entry when a source text is the same, or when it is a piece of a
source text with placeholders (the program builds such lines from pieces).
"""
import os
import re
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from program_texts import program_texts  # noqa: E402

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


def main(root, ts_path):
    faults = []
    entries = []
    for message in ET.parse(ts_path).getroot().iter("message"):
        source = message.findtext("source") or ""
        translation = message.find("translation")
        text = translation.text if translation is not None and translation.text else ""
        entries.append(source)
        if not text or translation.get("type") in ("unfinished", "obsolete", "vanished"):
            faults.append("no English for %r" % source)
            continue
        if CHINESE.search(text):
            faults.append("Chinese left in the English for %r: %r" % (source, text))
        if sorted(PLACEHOLDER.findall(source)) != sorted(PLACEHOLDER.findall(text)):
            faults.append("placeholders differ between %r and %r" % (source, text))
    exact = set(entries)
    segments = [seg for s in entries if PLACEHOLDER.search(s) for seg in PLACEHOLDER.split(s)[::2]]
    shown = 0
    for text in program_texts(root):
        for piece in pieces(text):
            shown += 1
            if piece in exact:
                continue
            # A piece with conversions of its own (a formatted part of a
            # line) is covered when each of its literal parts is.
            parts = [p for p in PLACEHOLDER.split(piece)[::2] if CHINESE.search(p)]
            if all(any(p in seg for seg in segments) for p in parts):
                continue
            faults.append("no entry for %r" % piece)
    for fault in faults:
        print(fault)
    print("%d texts of the program, %d entries, %d faults" % (shown, len(entries), len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
