#!/usr/bin/env python3
"""Cross-checks the rows of quorvane-cli against reference_rows.py.

Builds a small mixed corpus (gen_corpus.py with tiny sizes and a fixed seed) plus hand-made
files aimed at the places where a fast reader goes wrong: numbers straddling 64 KiB and MiB
boundaries in every encoding, runs of separators or spaces longer than any buffer, broken
UTF-8 and UTF-16/32, NUL bytes, non-ASCII digits and white space, files ending inside a run.
Then it runs the companion over all of them in a fixed order, once per case of the table
CASES, and compares its standard output byte for byte with the reference rows.

On a mismatch it names the files whose rows differ (running the companion file by file),
prints a diff for the first few, and exits 1.

Usage: cross_check.py PATH/TO/quorvane-cli [--keep DIR]
"""

import argparse
import difflib
import os
import random
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "bench"))

import gen_corpus  # noqa: E402
import reference_rows  # noqa: E402

ALL_LENGTHS = set(range(5, 21))
DEFAULT_LENGTHS = {10, 11}

# name, extra arguments (before the paths; "@LIST" stands for a file holding the paths one a
# line), lengths the reference keeps.
CASES = [
    ("all lengths", ["--lengths", "5-20"], ALL_LENGTHS),
    ("default lengths", [], DEFAULT_LENGTHS),
    ("one job", ["--lengths", "5-20", "--jobs", "1"], ALL_LENGTHS),
    ("two jobs keep file order", ["--lengths", "5-20", "--jobs", "2"], ALL_LENGTHS),
    ("more jobs than files", ["--lengths", "5-20", "--jobs", "7"], ALL_LENGTHS),
    ("comma list of lengths", ["--lengths", "8,12"], {8, 12}),
    ("paths from a list file", ["--lengths", "5-20", "--files-from", "@LIST"], ALL_LENGTHS),
]

# The reference itself is checked first against known cuts, so that a fault in it is not
# taken for a fault in the companion.
REFERENCE_CUTS = [
    ("TEL;TYPE=CELL:+1 (555) 123-4567", ["15551234567"]),
    ("TEL:555.987.6543", ["5559876543"]),
    ("TEL:{0049} 30 1234567", ["0049301234567"]),
    ("TEL:555-1234 / 555-9876", ["5551234", "5559876"]),
    ("TEL:555-1234 555-9876", ["55512345559876"]),
    ("X-ABLabel:Work", [""]),
    ("REV:2021-08-31T10:20:30Z", ["20210831", "10", "20", "30"]),
    ("N:Doe;Jane;;;", []),
    ("", []),
    ("555\t123\r\n4567\u00a0890", ["555", "123", "4567", "890"]),
    ("１２３٣456", ["456"]),
    ("ends in a run 12-", ["12"]),
]
REFERENCE_DECODES = [
    (b"\xff\xfe\x00\x00" + "5".encode("utf-32-le"), "5"),
    (b"\x00\x00\xfe\xff" + "5".encode("utf-32-be"), "5"),
    (b"\xef\xbb\xbf5\xe2\x826", "5\ufffd6"),
    (b"\xff\xfe5\x00", "5"),
    (b"\xfe\xff\x005", "5"),
    (b"\xff\xfe\x00", "\ufffd"),
    (b"\xef\xbb", "\xef\xbb"),
    (b"\xb2", "\xb2"),
]


def check_reference():
    bad = [(text, want, reference_rows.candidates(text)) for text, want in REFERENCE_CUTS
           if reference_rows.candidates(text) != want]
    bad += [(data, want, reference_rows.decode(data)) for data, want in REFERENCE_DECODES
            if reference_rows.decode(data) != want]
    for given, want, got in bad:
        print(f"reference fault: {given!r} gives {got!r}, expected {want!r}")
    return not bad


KIB64 = 1 << 16
MIB = 1 << 20

# What is written across a boundary; the boundary falls at a different place in each.
STRADDLERS = ["555-123-4567", "(555) 123 4567", "{0049}30.1234567", "é5551234567", "\U0001F600" + "55512345678",
              "5551234567" + "-" * 9, "-" * 9 + "5551234567", "55512     34567"]


def straddle_file(encoding, bases):
    """Text of a file in encoding where a number (or its lead-in) covers every byte offset
    base+delta and, for the wide encodings, every character offset too."""
    mark, codec = gen_corpus.ENCODINGS[encoding]
    unit = len(" ".encode(codec))
    targets = set()
    for base in bases:
        for delta in range(-4, 5):
            targets.add(base + delta)
            targets.add(len(mark) + (base + delta) * unit)
    filler = ("NOTE:filler text, no digits here at all\r\n" * 4).encode(codec)
    items = [s for s in STRADDLERS if s.isascii()] if encoding == "ascii" else STRADDLERS
    out = bytearray(mark)
    k = 0
    for target in sorted(targets):
        if len(out) > target:
            continue
        item = items[k % len(items)]
        data = item.encode(codec)
        split = (1 + (k * 7) % (len(data) - 1)) // unit * unit or unit
        gap = (target - split - len(out)) // unit * unit
        while gap > 0:
            chunk = filler[:gap]
            out += chunk
            gap -= len(chunk)
        out += data + "\r\n".encode(codec)
        k += 1
    return bytes(out)


def tricky_files():
    """(name, bytes) of hand-made files, in the order they are given to the companion."""
    u16 = lambda s: b"\xff\xfe" + s.encode("utf-16-le", "surrogatepass")  # noqa: E731
    u16be = lambda s: b"\xfe\xff" + s.encode("utf-16-be", "surrogatepass")  # noqa: E731
    u32 = lambda s: b"\xff\xfe\x00\x00" + s.encode("utf-32-le")  # noqa: E731
    u32be = lambda s: b"\x00\x00\xfe\xff" + s.encode("utf-32-be")  # noqa: E731
    files = [
        ("empty.vcf", b""),
        ("only utf8 mark.vcf", b"\xef\xbb\xbf"),
        ("utf16 mark and one byte.vcf", b"\xff\xfe\x00"),
        ("one digit.vcf", b"7"),
        ("five digits no newline.vcf", b"12345"),
        ("ends inside a run.vcf", b"TEL:555-12"),
        ("starts inside a run.vcf", b"34-567\r\nTEL:555"),
        ("starts with digits again.vcf", b"1234567890"),
        ("nul bytes.vcf", b"555\x001234567\r\n5551\x00234567\x00\r\n12345\x0067890\r\n\x00\x005551234567\x00"),
        ("utf8 mark then invalid bytes.vcf",
         b"\xef\xbb\xbfTEL:555\xff1234567\r\n\xe2\x825551234567\r\n\xc0\xb1\xc0\xb2345678901\r\n"
         b"\xed\xa0\x80" b"5551234567\r\n\xf0\x9f\x9898765432101\r\n\xf8\x88\x80\x80\x8012345678\r\n"
         b"\x80\x80" b"55512\xbf34567\r\n123\xc2\r\n4567890123\xe0\x80\xb0456789\r\n\xf4\x90\x80\x8012345"),
        ("utf8 mark inside text.vcf", b"\xef\xbb\xbf555\xef\xbb\xbf1234567\r\n"),
        ("non-ascii digits utf8 mark.vcf",
         "\ufeffTEL:５５５-１２３４-５６７８\r\n555٣1234567\r\n٠١٢٣٤٥٦٧٨٩0123456789\r\n०१२३४५६७८९\r\n"
         "55²1234567\r\n①②③④⑤12345\r\n𝟎𝟏𝟐𝟑𝟒𝟓𝟔𝟕𝟖𝟗\r\n".encode("utf-8")),
        ("non-ascii digits no mark.vcf", "TEL:５５５-１２３４ 555٣1234567 55²1234567\n".encode("utf-8")),
        ("latin-1 high bytes.vcf", b"555\xb21234567\r\n555\xa01234567\r\n\xb9\xb2\xb3" b"12345\r\n"),
        ("white space between groups.vcf",
         b"555\t1234567\r\n555\r\n1234567\r\n555\r1234567\r\n555\x0b1234567\r\n555\x0c1234567\r\n"
         b"555 1234567\r\n555  \t  1234567\r\n   5551234567   \r\n"),
        ("unicode spaces utf8 mark.vcf",
         "\ufeff555\u00a01234567\r\n555\u20071234567\r\n555\u30001234567\r\n555\u200b1234567\r\n".encode("utf-8")),
        ("punctuation between groups.vcf",
         b"+1-555-123-4567\r\n555/123/4567\r\n555x1234567\r\n555,1234567\r\n555;1234567\r\n"
         b"555:1234567\r\n555+1234567\r\n555_1234567\r\n555[1234567]\r\n555<1234567>\r\n"),
        ("lone separators.vcf", b"-\r\n()\r\n{}\r\n...\r\n(-)\r\n.\r\nX-ABLabel:Work\r\n{-}.(-)\r\n"),
        ("length edges.vcf",
         b"1234\r\n12345\r\n123456789\r\n1234567890\r\n12345678901\r\n123456789012\r\n"
         b"12345678901234567890\r\n123456789012345678901\r\n1234567890123456789012345\r\n"
         b"(1)2.3-4{5}6.7-8(9)0-1\r\n"),
        ("worked example.vcf",
         b"BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane;;;\r\nTEL;TYPE=CELL:+1 (555) 123-4567\r\n"
         b"TEL;TYPE=HOME:555.987.6543\r\nREV:2021-08-31T10:20:30Z\r\nEND:VCARD\r\n"),
        ("long separator runs.vcf",
         b"{" + b"-" * 200_000 + b"5551234567" + b"." * 150_000 + b"\r\n"
         + b"55512" + b"-" * 100_000 + b"34567\r\n"
         + b"-" * (MIB + 3) + b"12345678901" + b"(" * (MIB + 5) + b"\r\n"),
        ("long space runs.vcf",
         b"555" + b" " * 200_000 + b"1234567\r\n" + b" " * (MIB - 2) + b"12 345 678 90" + b" " * 70_000 + b"\r\n"),
        ("huge digit run.vcf", b"9" * 300_000 + b"\r\n5551234567\r\n" + b"1" * (2 * MIB + 1) + b"-5551234567"),
        ("long line no newline.vcf",
         b"".join(b"x%d-555-123-%04d;" % (i, i % 10_000) for i in range(120_000))),
        ("utf16le numbers.vcf", u16("TEL:+1 (555) 123-4567\r\n555.987.6543\r\n㈱㌳5551234567\r\n")),
        ("utf16le lone surrogates.vcf",
         u16("\ud8005551234567\r\n5551234567\udc00\r\n555\ud83d1234567\r\n\udc00\ud800" + "12345678901")),
        ("utf16le odd length.vcf", u16("TEL:5551234567") + b"\x35"),
        ("utf16be numbers.vcf", u16be("TEL;TYPE=WORK:+44 20 7946 0958\r\n{0049} 30 1234567\r\n㈱5551234567")),
        ("utf16le text starting with nul is utf32.vcf", b"\xff\xfe\x00\x00" + "5551234567\r\n".encode("utf-32-le")),
        ("utf32le numbers.vcf", u32("TEL:555-123-4567\r\n\U0001F4DE 12345678901\r\n")),
        ("utf32le invalid units.vcf",
         u32("555") + b"\x31\x00\x11\x00" + u32("1234567")[4:] + b"\xff\xff\xff\xff"
         + u32("5551234567")[4:] + b"\x00\xd8\x00\x00" + u32("12345")[4:] + b"\x31\x00"),
        ("utf32be numbers.vcf", u32be("TEL:(555) 987-6543\r\n5551234567")),
        ("mark-like bytes later.vcf", b"5551234567\xff\xfe\x00\x005551234567\xfe\xff12345"),
        ("three-byte utf16 mark start.vcf", b"\xfe\xff\x00"),
        ("name with spaces and é.vcf", "TEL:555 123 4567\r\n".encode("utf-8")),
        ("crlf inside number fold.vcf", b"NOTE:call 555-123-4\r\n 567 or 555-\r\n 987-6543\r\n"),
    ]
    for enc in ("ascii", "utf8", "utf8-bom", "utf16le", "utf16be", "utf32le", "utf32be"):
        bases = [KIB64, 2 * KIB64, 4 * KIB64, MIB, 2 * MIB]
        files.append((f"straddle boundaries {enc}.vcf", straddle_file(enc, bases)))
    return files


def build_corpus(root):
    paths = []
    small = os.path.join(root, "small")
    manifest = gen_corpus.make_small(small, 700_000, 160, seed=7, per_dir=40)
    paths += [os.path.join(small, rel) for rel, _, _ in manifest]
    big = os.path.join(root, "big")
    manifest = gen_corpus.make_big(big, 8 * 1_300_000, 8, seed=7)
    paths += [os.path.join(big, rel) for rel, _, _ in manifest]
    single = os.path.join(root, "single-utf16le.vcf")
    gen_corpus.make_single(single, 3 * MIB, "utf16le", seed=7)
    paths.append(single)
    hand = os.path.join(root, "hand")
    os.makedirs(hand, exist_ok=True)
    for name, data in tricky_files():
        path = os.path.join(hand, name)
        with open(path, "wb") as f:
            f.write(data)
        paths.append(path)
    # Hand-made files also go between generated ones, so file order matters across kinds.
    random.Random(7).shuffle(paths)
    return paths


def run_companion(cli, args, paths, list_file):
    argv = [cli]
    for a in args:
        argv.append(list_file if a == "@LIST" else a)
    if "@LIST" not in args:
        argv += paths
    proc = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
    return proc.returncode, proc.stdout, proc.stderr.decode("utf-8", "replace")


def expected_bytes(rows):
    return "".join(r + "\n" for r in rows).encode("ascii")


def show_diff(expected, got, label, limit=40):
    lines = list(difflib.unified_diff(expected.decode("ascii").splitlines(),
                                      got.decode("utf-8", "replace").splitlines(),
                                      "reference", "quorvane-cli", lineterm="", n=2))
    print(f"--- {label}: diff (reference vs companion), first {limit} lines")
    for line in lines[:limit]:
        print(line)
    if len(lines) > limit:
        print(f"... {len(lines) - limit} more diff lines")


def narrow(cli, args, paths, candidates_of, lengths):
    """Runs the companion file by file and prints which files give other rows."""
    per_file_args = [a for a in args if a not in ("--files-from", "@LIST")]
    bad = []
    for path in paths:
        rc, out, _ = run_companion(cli, per_file_args, [path], None)
        want = expected_bytes([c for c in candidates_of[path] if len(c) in lengths])
        if out != want:
            bad.append(path)
            if len(bad) <= 3:
                show_diff(want, out, os.path.basename(path))
    if bad:
        print(f"files whose rows differ on their own ({len(bad)}):")
        for path in bad[:20]:
            print("   ", path)
    else:
        print("every file alone gives the right rows: the fault is in combining files")


def main(argv):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("cli")
    p.add_argument("--keep", help="build the corpus in this folder and keep it")
    a = p.parse_args(argv)
    if not check_reference():
        return 1

    with tempfile.TemporaryDirectory(prefix="quorvane-cross-") as tmp:
        root = a.keep or tmp
        os.makedirs(root, exist_ok=True)
        paths = build_corpus(root)
        list_file = os.path.join(root, "paths.txt")
        with open(list_file, "w", encoding="utf-8", newline="\n") as f:
            f.writelines(path + "\n" for path in paths)
        candidates_of = {}
        for path in paths:
            with open(path, "rb") as f:
                candidates_of[path] = reference_rows.candidates(reference_rows.decode(f.read()))

        failures = 0
        for name, args, lengths in CASES:
            want = expected_bytes([c for path in paths for c in candidates_of[path] if len(c) in lengths])
            rc, got, err = run_companion(a.cli, args, paths, list_file)
            rows = want.count(b"\n")
            if rc == 0 and got == want:
                print(f"ok    {name}: {rows} rows from {len(paths)} files")
                continue
            failures += 1
            got_rows = got.count(b"\n")
            print(f"FAIL  {name}: exit status {rc}, {got_rows} rows, reference {rows} rows")
            if err:
                print("stderr:", err[:2000])
            if got != want:
                show_diff(want, got, name)
                narrow(a.cli, args, paths, candidates_of, lengths)
        if failures:
            print(f"{failures} of {len(CASES)} cases differ from the reference")
            return 1
        print("the companion agrees with the reference on every case")
        return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
