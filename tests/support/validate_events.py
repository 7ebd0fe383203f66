#!/usr/bin/python3
"""Validates a zorvan --events stream against its schema.

usage: validate_events.py SCHEMA EVENTS_FILE

Every line must be one JSON object valid against the schema; the stream must
open with exactly one start event and close with exactly one end event.
Prints each fault and exits 1 when there is any, else exits 0.
"""
import json
import sys

import jsonschema


def main():
    schema = json.load(open(sys.argv[1], encoding="utf-8"))
    validator = jsonschema.Draft7Validator(schema)
    lines = open(sys.argv[2], encoding="utf-8").read().splitlines()
    faults = []
    kinds = []
    for number, line in enumerate(lines, 1):
        try:
            event = json.loads(line)
        except ValueError as error:
            faults.append(f"line {number}: not JSON: {error}: {line!r}")
            continue
        for error in validator.iter_errors(event):
            faults.append(f"line {number}: {error.message}: {line}")
        kinds.append(event.get("event") if isinstance(event, dict) else None)
    if not kinds or kinds[0] != "start" or kinds.count("start") != 1:
        faults.append(f"the stream must open with one start event: {kinds}")
    if not kinds or kinds[-1] != "end" or kinds.count("end") != 1:
        faults.append(f"the stream must close with one end event: {kinds}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
