#!/usr/bin/python3
"""Validates a zorvan --events stream against its schema.

usage: validate_events.py SCHEMA EVENTS_FILE [--stations] [--serve]

Every line must be one JSON object valid against the schema; the stream must
open with exactly one start event and close with exactly one end event. With
--stations the stream holds several stations' events: each must carry its
port, and each port's events must open and close so. With --serve each
port's events are serving ones instead: wait first, then exchanges from start
to end each followed by wait, and at the end at most one end event without a
start (interrupted while waiting). The cradle events of a command that
follows cradles are the command's own: they are checked against the schema
but are no part of a station's order.
Prints each fault and exits 1 when there is any, else exits 0.
"""
import json
import sys

import jsonschema


def serving_faults(name, seen, ends):
    """The order of one serving station's events."""
    faults = []
    if seen[0] != "wait":
        faults.append(f"{name} must open with a wait event: {seen}")
    open_exchange = False
    end_index = 0
    for index, kind in enumerate(seen):
        if kind in ("wait", "start") and open_exchange:
            faults.append(f"{name}: {kind} at {index} inside an exchange: {seen}")
        if kind == "start":
            open_exchange = True
        elif kind == "end":
            end = ends[end_index]
            end_index += 1
            if open_exchange:
                open_exchange = False
            elif index != len(seen) - 1 or end.get("outcome") != "interrupted" \
                    or end.get("procedure") is not None:
                faults.append(f"{name}: an end without a start must end the stream, interrupted "
                              f"while waiting: {seen}")
        elif kind == "wait":
            if index > 0 and seen[index - 1] not in ("end",):
                faults.append(f"{name}: wait at {index} does not follow an end: {seen}")
        elif not open_exchange:
            faults.append(f"{name}: {kind} at {index} outside an exchange: {seen}")
    if open_exchange:
        faults.append(f"{name}: the last exchange has no end: {seen}")
    return faults


def main():
    schema = json.load(open(sys.argv[1], encoding="utf-8"))
    validator = jsonschema.Draft7Validator(schema)
    lines = open(sys.argv[2], encoding="utf-8").read().splitlines()
    stations = "--stations" in sys.argv[3:]
    serve = "--serve" in sys.argv[3:]
    faults = []
    kinds = {}
    ends = {}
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
        if event.get("event") == "cradle":
            continue
        port = event.get("port") if stations else None
        kinds.setdefault(port, []).append(event.get("event"))
        if event.get("event") == "end":
            ends.setdefault(port, []).append(event)
    if not kinds:
        faults.append("no events")
    for port, seen in kinds.items():
        if serve:
            faults.extend(serving_faults(port or "the stream", seen, ends.get(port, [])))
            continue
        if seen[0] != "start" or seen.count("start") != 1:
            faults.append(f"{port or 'the stream'} must open with one start event: {seen}")
        if seen[-1] != "end" or seen.count("end") != 1:
            faults.append(f"{port or 'the stream'} must close with one end event: {seen}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
