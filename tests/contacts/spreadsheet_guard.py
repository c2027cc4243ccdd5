#!/usr/bin/env python3
"""The --excel CSV read by a real spreadsheet program (gnumeric's ssconvert):
every field that holds digits stays text, with its leading zeros and all of its
digits, every name a spreadsheet would take for a time, a number, a date, a
truth value or an error (or whose leading "'" it would drop) stays the text it
is, and only the card column is a number.

Usage: spreadsheet_guard.py QUORVANE_CLI. Exits 77 (skipped) without ssconvert.
"""

import gzip
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

# Numbers as a card may hold them; each must come back as the same text.
NUMBERS = [
    "0301234567",  # leading zero
    "00441234567890123",  # longer than a spreadsheet's 15 digits
    "4155550199",
    "+14155552671",
    "-4155550199",
    "415-555-0199",
    "(415) 555-0199",
    "(415)",
    "415.555.0199",
    "030 1234567",
    "1/2",  # a date to a spreadsheet
    "2024-01-02",
    "1,234",
]

# Names a spreadsheet turns into something else; each must come back as the
# same text.
NAMES = [
    "12:30",  # a time
    "10:20:30",
    "3pm",
    "1e5",  # a number
    "1.5",
    "50%",  # a percentage
    "$100",  # an amount
    "100€",
    "(5)",  # negative
    "Jan 5",  # a date
    "5 Jan",
    "Dec-24",
    "12/31/2024",
    "1 1/2",  # a fraction
    "\uff11\uff12",  # fullwidth digits
    "\u0661\u0662",  # Arabic-Indic digits
    "TRUE",  # a truth value
    "false",
    "#N/A",  # an error
    "#DIV/0!",
    "'t Hooft",  # the text mark would be dropped
    "Jane Doe",  # and plain names stay as they are
]

GNUMERIC = "{http://www.gnumeric.org/v10.dtd}"
TEXT, NUMBER = "60", "40"


def main():
    cli = sys.argv[1]
    ssconvert = shutil.which("ssconvert")
    if ssconvert is None:
        print("ssconvert (Debian package gnumeric) is missing: skipped")
        return 77
    with tempfile.TemporaryDirectory() as tmp:
        cards = os.path.join(tmp, "cards.vcf")
        with open(cards, "w", newline="", encoding="utf-8") as f:
            for i, number in enumerate(NUMBERS):
                f.write(f"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:0{1000 + i}\r\nTEL:{number}\r\nEND:VCARD\r\n")
            f.write("BEGIN:VCARD\r\nVERSION:3.0\r\nTEL:+14155552671 ext. 007\r\nEND:VCARD\r\n")
            for name in NAMES:
                f.write(f"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:{name}\r\nTEL:4155550199\r\nEND:VCARD\r\n")
        csv = os.path.join(tmp, "rows.csv")
        run = subprocess.run([cli, "--contacts", "--region", "none", "--format", "csv", "--excel",
                              "--output", csv, cards], capture_output=True, text=True)
        if run.returncode != 0:
            print("quorvane-cli failed:", run.returncode, run.stderr)
            return 1
        book = os.path.join(tmp, "rows.gnumeric")
        subprocess.run([ssconvert, csv, book], check=True, capture_output=True, env=dict(os.environ, HOME=tmp))
        with gzip.open(book) as f:
            tree = ET.parse(f)
        cells = {}
        for cell in tree.iter(GNUMERIC + "Cell"):
            cells[(int(cell.get("Row")), int(cell.get("Col")))] = (cell.get("ValueType"), cell.text or "")
        header = [cells[(0, c)][1] for c in range(9)]
        column = {name: c for c, name in enumerate(header)}
        failures = []

        def expect(row, name, kind, text):
            got = cells.get((row, column[name]))
            if got != (kind, text):
                failures.append(f"row {row} {name}: expected {(kind, text)}, got {got}")

        for i, number in enumerate(NUMBERS):
            row = i + 1
            expect(row, "card", NUMBER, str(i + 1))
            expect(row, "name", TEXT, f"0{1000 + i}")
            expect(row, "number", TEXT, number)
            if number.startswith("+"):
                expect(row, "e164", TEXT, number)
        expect(len(NUMBERS) + 1, "extension", TEXT, "007")
        for i, name in enumerate(NAMES):
            expect(len(NUMBERS) + 2 + i, "name", TEXT, name)
        for failure in failures:
            print(failure)
        print(f"{len(NUMBERS) + 1 + len(NAMES)} rows checked, {len(failures)} failures")
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
