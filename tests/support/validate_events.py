#!/usr/bin/python3
"""Validates a zorvan --events stream against its schema.

usage: validate_events.py SCHEMA EVENTS_FILE [--stations]

Every line must be one JSON object valid against the schema; the stream must
open with exactly one start event and close with exactly one end event. With
--stations the stream holds several stations' events: each must carry its
port, and each port's events must open and close so.
Prints each fault and exits 1 when there is any, else exits 0.
"""
import json
import sys

import jsonschema


def main():
    schema = json.load(open(sys.argv[1], encoding="utf-8"))
    validator = jsonschema.Draft7Validator(schema)
    lines = open(sys.argv[2], encoding="utf-8").read().splitlines()
    stations = len(sys.argv) > 3 and sys.argv[3] == "--stations"
    faults = []
    kinds = {}
    for number, line in enumerate(lines, 1):
        try:
            event = json.loads(line)
        except ValueError as error:
            faults.append(f"line {number}: not JSON: {error}: {line!r}")
            continue
        for error in validator.iter_errors(event):
            faults.append(f"line {number}: {error.message}: {line}")
        if not isinstance(event, dict):
            continue
        if stations and "port" not in event:
            faults.append(f"line {number}: no port: {line}")
        port = event.get("port") if stations else None
        kinds.setdefault(port, []).append(event.get("event"))
    if not kinds:
        faults.append("no events")
    for port, seen in kinds.items():
        if seen[0] != "start" or seen.count("start") != 1:
            faults.append(f"{port or 'the stream'} must open with one start event: {seen}")
        if seen[-1] != "end" or seen.count("end") != 1:
            faults.append(f"{port or 'the stream'} must close with one end event: {seen}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
