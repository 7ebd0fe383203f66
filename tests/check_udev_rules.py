#!/usr/bin/env python3
"""Checks a udev rules file as udev reads it, for a machine whose udevadm
has no verify command (udev 252).

Usage: check_udev_rules.py RULES_FILE [--cradles] [--metainfo FILE]
       check_udev_rules.py --self-test

The syntax of udev(7): one rule a line (a backslash at the end goes on with
the next line), comments from '#' at the start of a line; a rule is pairs
KEY[{attribute}]OPERATOR"value" separated by commas. Each key must be one
udev knows, take an attribute where it needs one (and none where it takes
none), and use an operator that fits it: the keys that only match take ==
and !=, those that only assign take =, += , -= or :=. Every GOTO has its
LABEL further down. Beside the syntax, what the package promises of its
rules: a rule that matches a vendor id names the product ids too, and the
file's comment lists exactly the vendor:product pairs that its rules match.
With --cradles, what zorvan's cradle rules are for: a rule that tags the
adapters for the seat's user and keeps ModemManager off them, and one that
sets the FTDI latency timer to 1 ms. With --metainfo, the AppStream entry
announces a USB modalias for exactly the pairs the rules match.

With --self-test the checker is run against broken rules and must find the
fault in each. Prints each fault and exits 1 when there is any.
"""
import re
import sys
import xml.etree.ElementTree as ET

MATCH_OPS = {"==", "!="}
ASSIGN_OPS = {"=", "+=", "-=", ":="}

# key: (takes an attribute: True, False or None for optional, operators)
KEYS = {
    "ACTION": (False, MATCH_OPS),
    "DEVPATH": (False, MATCH_OPS),
    "KERNEL": (False, MATCH_OPS),
    "KERNELS": (False, MATCH_OPS),
    "SUBSYSTEM": (False, MATCH_OPS),
    "SUBSYSTEMS": (False, MATCH_OPS),
    "DRIVER": (False, MATCH_OPS),
    "DRIVERS": (False, MATCH_OPS),
    "ATTRS": (True, MATCH_OPS),
    "TAGS": (False, MATCH_OPS),
    "CONST": (True, MATCH_OPS),
    "TEST": (None, MATCH_OPS),
    "PROGRAM": (False, MATCH_OPS),
    "RESULT": (False, MATCH_OPS),
    "NAME": (False, MATCH_OPS | ASSIGN_OPS),
    "SYMLINK": (False, MATCH_OPS | ASSIGN_OPS),
    "TAG": (False, MATCH_OPS | ASSIGN_OPS),
    "ATTR": (True, MATCH_OPS | ASSIGN_OPS),
    "SYSCTL": (True, MATCH_OPS | ASSIGN_OPS),
    "ENV": (True, MATCH_OPS | ASSIGN_OPS),
    "OWNER": (False, ASSIGN_OPS),
    "GROUP": (False, ASSIGN_OPS),
    "MODE": (False, ASSIGN_OPS),
    "SECLABEL": (True, ASSIGN_OPS),
    "RUN": (None, ASSIGN_OPS),
    "IMPORT": (True, {"="}),
    "OPTIONS": (False, ASSIGN_OPS),
    "LABEL": (False, {"="}),
    "GOTO": (False, {"="}),
}

PAIR = re.compile(r'\s*([A-Z]+)(?:\{([^{}]*)\})?\s*(==|!=|\+=|-=|:=|=)\s*"((?:[^"\\]|\\.)*)"\s*')
ID = re.compile(r"^[0-9a-f]{4}$")
LISTED_PAIR = re.compile(r"\b([0-9a-f]{4}):([0-9a-f]{4})\b")


def rules_of(text):
    """(line number, rule text) for each rule, continuations joined."""
    rules, pending, first = [], "", 0
    for number, line in enumerate(text.split("\n"), 1):
        if not pending:
            first = number
            stripped = line.strip()
            if not stripped or stripped.startswith("#"):
                continue
        if line.endswith("\\"):
            pending += line[:-1]
            continue
        rules.append((first, pending + line))
        pending = ""
    if pending:
        rules.append((first, pending))
    return rules


def pairs_of(rule):
    """The rule's (key, attribute, operator, value) pairs; ValueError when a
    part of it is no pair or the pairs are not separated by commas."""
    pairs, at = [], 0
    while True:
        match = PAIR.match(rule, at)
        if not match:
            raise ValueError("not KEY{attr}OP\"value\" at: " + rule[at:at + 40])
        pairs.append(match.groups())
        at = match.end()
        if at == len(rule):
            return pairs
        if rule[at] != ",":
            raise ValueError("pairs not separated by a comma at: " + rule[at:at + 40])
        at += 1
        if rule[at:].strip() == "":
            raise ValueError("a comma ends the rule")


# What the cradle rules assign, each (key, attribute, operator, value).
CRADLE_PROMISES = [("TAG", None, "+=", "uaccess"), ("ENV", "ID_MM_DEVICE_IGNORE", "=", "1"),
                   ("ATTR", "latency_timer", "=", "1")]


def matched_pairs_of(text):
    """The vendor:product pairs that the rules match."""
    pairs = set()
    for _, rule in rules_of(text):
        try:
            values = {(k, a): v for k, a, op, v in pairs_of(rule) if k == "ATTRS" and op == "=="}
        except ValueError:
            continue
        for vendor in values.get(("ATTRS", "idVendor"), "").split("|"):
            for product in values.get(("ATTRS", "idProduct"), "").split("|"):
                if vendor and product:
                    pairs.add(f"{vendor}:{product}")
    return pairs


def metainfo_faults(text, metainfo_path):
    """The AppStream entry's USB modaliases against the rules' pairs."""
    announced = set()
    for node in ET.parse(metainfo_path).getroot().iter("modalias"):
        match = re.fullmatch(r"usb:v([0-9A-F]{4})p([0-9A-F]{4})d\*", node.text or "")
        if match:
            announced.add(f"{match.group(1).lower()}:{match.group(2).lower()}")
    rules = matched_pairs_of(text)
    if announced != rules:
        return [f"the AppStream entry announces {sorted(announced - rules)} that no rule matches "
                f"and misses {sorted(rules - announced)}"]
    return []


def faults_of(text, promises=()):
    faults = []
    assigned = set()
    labels_after = {}  # GOTO target -> the line that jumps
    for number, rule in rules_of(text):
        where = f"line {number}"
        try:
            pairs = pairs_of(rule)
        except ValueError as error:
            faults.append(f"{where}: {error}")
            continue
        vendors, products = [], []
        assigned.update(pairs)
        for key, attribute, op, value in pairs:
            if key not in KEYS:
                faults.append(f"{where}: unknown key {key}")
                continue
            takes, ops = KEYS[key]
            if takes is True and not attribute:
                faults.append(f"{where}: {key} needs {{attribute}}")
            if takes is False and attribute is not None:
                faults.append(f"{where}: {key} takes no attribute")
            if op not in ops:
                faults.append(f"{where}: {key} does not take {op}")
            if key == "GOTO":
                labels_after.setdefault(value, where)
            if key == "LABEL":
                labels_after.pop(value, None)
            if key == "ATTRS" and attribute == "idVendor" and op == "==":
                vendors = value.split("|")
            if key == "ATTRS" and attribute == "idProduct" and op == "==":
                products = value.split("|")
        if vendors and not products:
            faults.append(f"{where}: a vendor id without its product ids")
        for vendor in vendors:
            for product in products:
                if not (ID.match(vendor) and ID.match(product)):
                    faults.append(f"{where}: {vendor}:{product} is no pair of 4-digit hex ids")
    for promise in promises:
        if promise not in assigned:
            faults.append(f"no rule assigns {promise}")
    for label, where in labels_after.items():
        faults.append(f"{where}: GOTO {label} has no LABEL after it")
    comment = "\n".join(line for line in text.split("\n") if line.startswith("#"))
    # The pairs the comment lists, the example line's ids aside.
    listed = {f"{v}:{p}" for v, p in LISTED_PAIR.findall(comment)} - {"abcd:1234"}
    matched_pairs = matched_pairs_of(text)
    if matched_pairs != listed:
        faults.append(f"the comment lists {sorted(listed - matched_pairs)} that no rule matches "
                      f"and the rules match {sorted(matched_pairs - listed)} that it does not list")
    return faults


# Broken rules, each with the fault the checker must find.
BROKEN = [
    ('# 0403:6001\nATTRS{idVendor}=="0403", ATTRS{idProduct}=="6001" ENV{X}="1"\n', "comma"),
    ('# 0403:6001\nATTRS{idVendor}=="0403", ATTRS{idProduct}=="6001", ENV{X}="1",\n', "comma ends"),
    ('# 0403:6001\nATTRS{idVendor}=="0403", ATTRS{idProduct}=="6001", TAG+=uaccess\n', "not KEY"),
    ('# 0403:6001\nATTRS{idVendor}=="0403", ATTRS{idProduct}=="6001", TAGG+="uaccess"\n', "unknown"),
    ('# 0403:6001\nATTRS{idVendor}=="0403", ATTRS{idProduct}=="6001", ENV="1"\n', "needs"),
    ('# 0403:6001\nATTRS{idVendor}=="0403", ATTRS{idProduct}=="6001", KERNEL{x}=="tty"\n', "takes no"),
    ('# 0403:6001\nATTRS{idVendor}=="0403", ATTRS{idProduct}=="6001", SUBSYSTEMS="usb"\n', "does not take ="),
    ('# 0403:6001\nATTRS{idVendor}=="0403", ATTRS{idProduct}=="6001", GROUP=="dialout"\n', "does not take =="),
    ('# 0403:6001\nGOTO="end"\nATTRS{idVendor}=="0403", ATTRS{idProduct}=="6001"\n', "no LABEL"),
    ('LABEL="end"\n# 0403:6001\nGOTO="end"\nATTRS{idVendor}=="0403", ATTRS{idProduct}=="6001"\n',
     "no LABEL"),
    ('# 0403:6001\nATTRS{idVendor}=="0403", ENV{X}="1"\n', "without its product"),
    ('# 0403:6001\nATTRS{idVendor}=="0403", ATTRS{idProduct}=="6001|6010"\n', "does not list"),
    ('# 0403:6001 0403:6010\nATTRS{idVendor}=="0403", ATTRS{idProduct}=="6001"\n', "no rule matches"),
    ('# 0403:6001\nATTRS{idVendor}=="0403", \\\nATTRS{idProduct}=="6001", MODE:"0660"\n', "not KEY"),
]

SOUND = ('# 0403:6001\nACTION=="remove", GOTO="end"\nATTRS{idVendor}=="0403", \\\n'
         '  ATTRS{idProduct}=="6001", TAG+="uaccess", ENV{ID_MM_DEVICE_IGNORE}="1"\nLABEL="end"\n')


def self_test():
    faults = []
    if faults_of(SOUND):
        faults.append(f"sound rules judged faulty: {faults_of(SOUND)}")
    if not any("latency_timer" in f for f in faults_of(SOUND, CRADLE_PROMISES)):
        faults.append("missed a promise the rules do not keep")
    for text, expected in BROKEN:
        found = faults_of(text)
        if not any(expected in fault for fault in found):
            faults.append(f"missed {expected!r} in {text!r}: {found}")
    return faults


def main():
    if sys.argv[1:] == ["--self-test"]:
        faults = self_test()
    else:
        promises = CRADLE_PROMISES if "--cradles" in sys.argv[2:] else ()
        text = open(sys.argv[1], encoding="utf-8").read()
        faults = faults_of(text, promises)
        if "--metainfo" in sys.argv[2:]:
            faults += metainfo_faults(text, sys.argv[sys.argv.index("--metainfo") + 1])
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
