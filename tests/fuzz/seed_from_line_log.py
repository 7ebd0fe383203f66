#!/usr/bin/env python3
"""Makes a seed for handheld_answers_fuzz from a real exchange's line log
(zorvan --start --line-log FILE against handheld-sim): every read that
brought bytes becomes one piece, a length byte and those bytes.

  seed_from_line_log.py LINE_LOG SEED
"""
import sys


def main(log_path, seed_path):
    out = bytearray()
    with open(log_path) as log:
        for line in log:
            fields = line.split()
            if len(fields) < 3 or fields[1] != "<":
                continue
            data = bytes(int(b, 16) for b in fields[2:])
            for at in range(0, len(data), 255):
                piece = data[at:at + 255]
                out.append(len(piece))
                out += piece
    with open(seed_path, "wb") as seed:
        seed.write(out)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
