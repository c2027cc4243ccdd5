#!/usr/bin/env python3
"""An independent, deliberately plain implementation of the rows that Quorvane pulls out of
files, written to check the companion against.

The rules, one step each:
  1. Decode the whole file by its byte-order mark:
       FF FE 00 00 UTF-32LE, 00 00 FE FF UTF-32BE, EF BB BF UTF-8, FF FE UTF-16LE,
       FE FF UTF-16BE (tested in that order), anything else one byte per character.
     Malformed sequences become U+FFFD (one per maximal ill-formed subpart, so an ASCII
     byte or code unit after a broken sequence is still that ASCII character).
  2. Remove every U+0020 space; no other white space.
  3. Every maximal run of the characters 1234567890.-(){} is a candidate.
  4. Delete . - ( ) { } from it; what is left is digits only, possibly nothing.
  5. A candidate is a row when its digit count is one of the chosen lengths.
Rows come in file order, then in order of appearance. Runs are never cut by anything but a
character outside the set or the end of the file.

Usage: reference_rows.py [--lengths LIST] FILE...   (LIST like "10,11" or "5-20" or "5,8-9")
"""

import argparse
import re
import sys

MARKS = [
    (b"\xff\xfe\x00\x00", "utf-32-le"),
    (b"\x00\x00\xfe\xff", "utf-32-be"),
    (b"\xef\xbb\xbf", "utf-8"),
    (b"\xff\xfe", "utf-16-le"),
    (b"\xfe\xff", "utf-16-be"),
]

RUN = re.compile(r"[0-9.\-(){}]+", re.ASCII)
SEPARATORS = str.maketrans("", "", ".-(){}")


def decode(data):
    for mark, codec in MARKS:
        if data.startswith(mark):
            return data[len(mark):].decode(codec, errors="replace")
    # Any single-byte decoding that keeps ASCII as ASCII gives the same rows.
    return data.decode("latin-1")


def candidates(text):
    return [m.group(0).translate(SEPARATORS) for m in RUN.finditer(text.replace(" ", ""))]


def rows_of_bytes(data, lengths):
    return [c for c in candidates(decode(data)) if len(c) in lengths]


def rows_of_files(paths, lengths):
    rows = []
    for path in paths:
        with open(path, "rb") as f:
            rows.extend(rows_of_bytes(f.read(), lengths))
    return rows


def parse_lengths(text):
    lengths = set()
    for part in text.split(","):
        lo, _, hi = part.partition("-")
        lengths.update(range(int(lo), int(hi or lo) + 1))
    return lengths


def main(argv):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--lengths", default="10,11")
    p.add_argument("files", nargs="+")
    a = p.parse_args(argv)
    out = sys.stdout
    for row in rows_of_files(a.files, parse_lengths(a.lengths)):
        out.write(row + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
