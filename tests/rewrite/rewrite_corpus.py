#!/usr/bin/env python3
"""The rewrite over generated corpora (bench/gen_corpus.py: big files with photos and
many small files in every encoding) and the samples, in several default regions:
every logical line of the output that is not a changed TEL line is the input's,
a changed TEL line keeps everything before its value, the numbers changed match
the change log, and a second run changes nothing.

Usage: rewrite_corpus.py QUORVANE_CLI
"""

import csv
import io
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))

MARKS = [(b"\xff\xfe\x00\x00", "utf-32-le"), (b"\x00\x00\xfe\xff", "utf-32-be"),
         (b"\xff\xfe", "utf-16-le"), (b"\xfe\xff", "utf-16-be"), (b"\xef\xbb\xbf", "utf-8")]


def text_of(data):
    for mark, encoding in MARKS:
        if data.startswith(mark):
            return data[len(mark):].decode(encoding, "surrogateescape")
    return data.decode("latin-1")


def logical_lines(text):
    lines = []
    for line in text.replace("\r\n", "\n").replace("\r", "\n").split("\n"):
        if lines and line[:1] in (" ", "\t"):
            lines[-1] += line[1:]
        else:
            lines.append(line)
    return lines


def is_tel(line):
    name = line.split(":", 1)[0].split(";", 1)[0]
    return name.rsplit(".", 1)[-1].upper() == "TEL"


def files_below(folder):
    for root, _, names in os.walk(folder):
        for name in sorted(names):
            if name.lower().endswith(".vcf") and not name.startswith("~"):
                yield os.path.join(root, name)


def main():
    cli = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        big = os.path.join(work, "big")
        small = os.path.join(work, "small")
        gen = [sys.executable, os.path.join(REPO, "bench", "gen_corpus.py")]
        subprocess.run(gen + ["big", "--out", big, "--size", "3M", "--files", "3", "--quiet"], check=True)
        subprocess.run(gen + ["small", "--out", small, "--size", "2M", "--files", "300", "--quiet"], check=True)
        inputs = [os.path.join(big, "vcf"), os.path.join(small, "vcf"), os.path.join(REPO, "samples")]
        for region in ("US", "DE", "GB"):
            first = os.path.join(work, "first-" + region)
            second = os.path.join(work, "second-" + region)
            log = os.path.join(work, "log-" + region + ".csv")
            run = subprocess.run([cli, "--rewrite", "--region", region, "--quiet", "--jobs", "2", "--output-dir", first,
                                  "--changes", log] + inputs, capture_output=True)
            if run.returncode != 0:
                failures.append(f"{region}: exit {run.returncode}: {run.stderr.decode(errors='replace')}")
                continue
            changed = {}
            with open(log, newline="", encoding="utf-8") as f:
                for row in csv.DictReader(f):
                    if row["status"] == "changed":
                        changed[row["file"]] = changed.get(row["file"], 0) + 1
            for source in inputs:
                for path in files_below(source):
                    rel = os.path.relpath(path, source)
                    out = os.path.join(first, rel)
                    before = logical_lines(text_of(open(path, "rb").read()))
                    after = logical_lines(text_of(open(out, "rb").read()))
                    if len(before) != len(after):
                        failures.append(f"{region} {path}: {len(before)} lines became {len(after)}")
                        continue
                    differing = 0
                    for old, new in zip(before, after):
                        if old == new:
                            continue
                        differing += 1
                        if not is_tel(old) or old.split(":", 1)[0] != new.split(":", 1)[0]:
                            failures.append(f"{region} {path}: {old!r} became {new!r}")
                    if differing != changed.get(path, 0):
                        failures.append(f"{region} {path}: {differing} lines differ, {changed.get(path, 0)} changed")
            again = subprocess.run([cli, "--rewrite", "--region", region, "--quiet", "--output-dir", second,
                                    "--changes", "-", first], capture_output=True)
            rows = list(csv.DictReader(io.StringIO(again.stdout.decode("utf-8"))))
            if again.returncode != 0 or any(r["status"] == "changed" for r in rows):
                failures.append(f"{region}: the second run changed something or failed")
            for path in files_below(first):
                if open(path, "rb").read() != open(os.path.join(second, os.path.relpath(path, first)), "rb").read():
                    failures.append(f"{region}: the second run wrote {path} differently")
    for failure in failures[:20]:
        print("FAILED:", failure)
    if failures:
        return 1
    print("PASSED")
    return 0


if __name__ == "__main__":
    sys.exit(main())
