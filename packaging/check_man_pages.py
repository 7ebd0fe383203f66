#!/usr/bin/env python3
"""Checks that each manual page lists every option of its program's --help,
and no option that the --help does not know.

  check_man_pages.py PROGRAM PAGE.1 [PROGRAM PAGE.1 ...]

The options of a --help are the long options (--name) anywhere in its text
and the short ones given as another name of a long one ("--quiet, -q",
"--help | -h"). The options of a page are those in the tags of its tagged
paragraphs (.TP), where a page defines its options, found by the same rules
once the roff escapes are taken out. Fails (status 1, a line for each option
found on one side only) when the two differ.
"""
import re
import subprocess
import sys

LONG = re.compile(r"(?<![\w-])--[a-z0-9][a-z0-9-]*")
PAIR = re.compile(r"(?<![\w-])(--[a-z0-9][a-z0-9-]*)(?:, | \| )(-[a-zA-Z])(?![\w-])"
                  r"|(?<![\w-])(-[a-zA-Z])(?:, | \| )(--[a-z0-9][a-z0-9-]*)")


def options(text):
    found = set(LONG.findall(text))
    for m in PAIR.finditer(text):
        found.add(m.group(2) or m.group(3))
    return found


def help_options(program):
    result = subprocess.run([program, "--help"], capture_output=True, text=True, check=False)
    if result.returncode != 0:
        sys.exit("%s --help: exit status %d\n%s" % (program, result.returncode, result.stderr))
    return options(result.stdout)


def roff_args(text):
    """The arguments of a roff request: blank-separated, "..." grouped."""
    return [m.group(1) if m.group(1) is not None else m.group(2)
            for m in re.finditer(r'"([^"]*)"|(\S+)', text)]


def unroff(line):
    """The text a roff line shows: font changes and escapes taken out, the
    arguments of a font request joined as it joins them (the alternating
    ones, .BR and the like, without blanks)."""
    m = re.match(r"\.(B|I|R|[BIR]{2})(?:\s+(.*))?$", line)
    if m:
        args = roff_args(m.group(2) or "")
        line = (" " if len(m.group(1)) == 1 else "").join(args)
    line = re.sub(r"\\f[BIRP]|\\f\(\w\w", "", line)
    return line.replace("\\-", "-").replace("\\e", "\\")


def page_options(page):
    lines = open(page, encoding="utf-8").read().splitlines()
    tags = [unroff(lines[i + 1]) for i, line in enumerate(lines[:-1]) if line.startswith(".TP")]
    return options("\n".join(tags))


def main(args):
    if not args or len(args) % 2:
        sys.exit(__doc__)
    faults = []
    for program, page in zip(args[::2], args[1::2]):
        shown, listed = help_options(program), page_options(page)
        faults += ["%s: %s is in --help but not in the manual page" % (page, o)
                   for o in sorted(shown - listed)]
        faults += ["%s: %s is in the manual page but not in --help" % (page, o)
                   for o in sorted(listed - shown)]
        print("%s: %d options in --help, %d in the manual page" % (page, len(shown), len(listed)))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
