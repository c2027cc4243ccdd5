#!/usr/bin/env python3
"""Cross-checks `quorvane-cli --contacts` against bench/contacts_peer.py, an independent Python
reading of the same rules with python3-phonenumbers.

Builds a small generated corpus (gen_corpus.py small, tiny sizes, fixed seed) plus hand-made
files aimed at the reader's edges (windows-1252 bytes after the first cards, 2.1 quoted-printable
names in two charsets, folds inside names and values, lone CRs, nested and unclosed cards in file
order, blanks around parameters, UTF-16 and UTF-32 without a mark, CHARSET on raw bytes,
quoted-printable values on the next line, tel: URIs with phone-context, Apple labels, types beyond
ASCII, numbers in other decimal digits or longer than any number, a character split by a fold) and
files of random cards made of such quirks, runs the companion over them once per case of CASES
and compares its CSV byte for byte with the peer's. Exits 77 (skipped) when python3-phonenumbers is missing.

Usage: cross_check_contacts.py PATH/TO/quorvane-cli [--keep DIR]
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
BENCH = os.path.join(HERE, "..", "..", "bench")
sys.path.insert(0, BENCH)

try:
    import phonenumbers  # noqa: F401
except ImportError:
    print("python3-phonenumbers is not installed: cross-check skipped (scripts/install-deps.sh installs it)")
    sys.exit(77)

import contacts_peer  # noqa: E402
import gen_corpus  # noqa: E402

# name, region, extra arguments of the companion, dedup
CASES = [
    ("no region", "none", ["--jobs", "1"], False),
    ("region US, two jobs", "US", ["--jobs", "2"], False),
    ("region DE, many jobs", "DE", ["--jobs", "5"], False),
    ("dedup", "US", ["--jobs", "2", "--dedup"], True),
]


def tricky_files(folder):
    files = {
        "latin1-late.vcf": ("BEGIN:VCARD\r\nFN:Jos\xc3\xa9\r\nTEL:+1 415 555 2671\r\nEND:VCARD\r\n" * 50
                            ).encode("latin-1") + "BEGIN:VCARD\r\nFN:Ren\xe9\r\nTEL:030 1234567\r\nEND:VCARD\r\n".encode("latin-1"),
        "qp21.vcf": (b"BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:M=FCller;J=FCrgen\r\n"
                     b"TEL;WORK;VOICE;PREF:+49 (0)30 1234=\r\n567\r\nEND:VCARD\r\n"
                     b"BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=UTF-8;QUOTED-PRINTABLE:Zo=C3=AB =\r\n=C3=85sa\r\n"
                     b"TEL;CELL:(415) 555-2671 x 12\r\nEND:VCARD\r\n"),
        "folds.vcf": (b"BEGIN:VCARD\rFN:Jo\r\n hn\r\n\tDoe\rT\r\n EL;TYPE=ho\r\n me:+44 20 7946\r\n  0958\r"
                      b"END:VCARD\nBEGIN:VCARD\nORG:Acme\\, Inc.;Sales\nitem1.TEL;type=pref:555-201-4477\n"
                      b"item1.X-ABLabel:_$!<Mobile>!$_\nTEL;VALUE=uri;TYPE=\"voice,cell\";PREF=1:tel:+1-415-555-2672;ext=99\n"
                      b"AGENT:\nBEGIN:VCARD\nN:Inner;Ann;;;\nTEL:tel:\nTEL:+33 1 23 45 67 89\nEND:VCARD\n"
                      b"TEL:12\nEND:VCARD\n"),
        "slips.vcf": ("BEGIN:VCARD\r\nFN:Zo\u00eb\r\nTEL;TYPE=B\u00dcRO,\u03a3\u03a0\u0399\u03a4\u0399:+\u0661 \u0664\u0661\u0665 \u0665\u0665\u0665 \u0662\u0666\u0667\u0661\r\n"
                      "TEL:\uff0b\uff11 \uff14\uff11\uff15 \uff15\uff15\uff15 \uff12\uff16\uff17\uff12\r\nTEL:\u0661\u0662\r\n"
                      "TEL:tel:5550100;phone-context=+\r\nTEL:+1 415 555 2671" + " " * 240 + ".\r\nEND:VCARD\r\n").encode("utf-8"),
        "fold-split.vcf": b"BEGIN:VCARD\r\nFN:Zo\xc3\r\n \xab\r\nTEL:+1 415 555 0109\r\nEND:VCARD\r\n",
        "utf16.vcf": "\ufeffBEGIN:VCARD\r\nFN:\u5c71\u7530 \U0001F600\r\nTEL:03-1234-5678\r\nEND:VCARD\r\n".encode("utf-16-le"),
        "open.vcf": b"END:VCARD\r\nBEGIN:VCARD\r\nTEL:+1 (555) 201-4477\r\nBEGIN:VCARD\r\nFN:x\r\n",
        "unclosed-in-order.vcf": b"BEGIN:VCARD\nTEL:+1 415 555 0101\nBEGIN:VCARD\nFN:B\nTEL:+1 415 555 0102\nEND:VCARD\n"
                                 b"TEL:+1 415 555 0103\nFN:A\nBEGIN:VCARD\nFN:C\nTEL:030 1234567\nEND:VCARD\n",
        "blanks21.vcf": b"BEGIN:VCARD\r\nVERSION:2.1\r\nFN; CHARSET = UTF-8 ; ENCODING = QUOTED-PRINTABLE :J=C3=BCrgen\r\n"
                        b"TEL; TYPE = CELL , PREF\t; HOME :+49 30 1234567\r\nTEL ;WORK:415-555-0100 ext. 12\r\n"
                        b"TEL:tel:30-7654321;phone-context=+49\r\nTEL:tel:5550100;phone-context=example.com\r\n"
                        b"TEL:415-555-0100 x 13\r\nEND:VCARD\r\n",
        "utf16le-nomark.vcf": "\r\nBEGIN:VCARD\r\nFN:Zo\u00eb\r\nTEL:+44 20 7946 0958\r\nEND:VCARD\r\n".encode("utf-16-le"),
        "utf16be-nomark.vcf": "BEGIN:VCARD\nFN:\u5c71\u7530\nTEL:+81 3-1234-5678\nEND:VCARD\n".encode("utf-16-be"),
        "utf32le-nomark.vcf": "BEGIN:VCARD\nFN:A\nTEL:+1 415 555 0104\nEND:VCARD\n".encode("utf-32-le"),
        "utf16-then-8bit.vcf": "BEGIN:VCARD\nFN:A\nTEL:+1 415 555 0105\nEND:VCARD\n".encode("utf-16-le")
                               + b"BEGIN:VCARD\nFN:B\nTEL:+1 415 555 0106\nEND:VCARD\n",
        "charsets.vcf": b"BEGIN:VCARD\nN;CHARSET=SHIFT_JIS:\x8e\x52\x93\x63;\x91\xbe\x98\x59\nTEL:+81 3-1234-5679\nEND:VCARD\n"
                        b"BEGIN:VCARD\nFN;CHARSET=MACINTOSH:J\x9frgen\nTEL:+49 30 1234568\nEND:VCARD\n"
                        b"BEGIN:VCARD\nFN;CHARSET=X-NOPE:Ren\xe9\nTEL:+33 1 23 45 67 89\nEND:VCARD\n"
                        b"BEGIN:VCARD\nFN;CHARSET=ISO-8859-2:Zo\xc3\xab\nTEL:+48 12 345 67 89\nEND:VCARD\n",
        "mark8-charset.vcf": b"\xef\xbb\xbfBEGIN:VCARD\nFN;CHARSET=X-NOPE:Ren\xe9 \xe2\x82\nN;CHARSET=ISO-8859-2:\xa3\nTEL:+1 415 555 0107\nEND:VCARD\n",
        "qp-next-line.vcf": b"BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:\r\n;=D0=A2=D0=B0=D0=BD=D1=8F\r\n"
                            b"TEL;CELL:+7 912 345-67-89\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN;QUOTED-PRINTABLE:\r\n"
                            b"TEL:+1 415 555 0108\r\nN:Doe;Jo\r\nEND:VCARD\r\n",
    }
    paths = []
    for name, data in files.items():
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data)
        paths.append(path)
    return paths


def quirk_files(folder, count, seed):
    """Files of random cards put together from the quirks real exports show: groups, parameters with
    blanks and quotes, quoted-printable names, tel: URIs, extensions, folds at any place, nested and
    unclosed cards, three kinds of line end, some files in windows-1252."""
    rnd = random.Random(seed)
    numbers = ["+1 415 555 2671", "(415) 555-2671 ext. 12", "tel:+1-415-555-2671;ext=5", "tel:555-2671;phone-context=+1",
               "0049 30 1234567", "+44 20 7946 0958", "12", "", "{415} 555 2671", "415.555.2671 x3", "+49 (0)30 1234567",
               "1-800-FLOWERS", "+1 415 555 2671 #22", "5552671", "+33 1 23 45 67 89", "tel:+44-20-7946-0958",
               "  +1 (415) 555-2671  ", "+1\\,415", "415 555 2671;ext=9", "+86 10 1234 5678"]
    parameters = ["", ";TYPE=CELL", ";CELL", ";type=\"cell,voice\"", " ; TYPE = WORK ", ";PREF=1", ";VALUE=uri",
                  ";TYPE=home;TYPE=pref", ";X-CUSTOM=a:b", ";TYPE=\"x;y\"", ";WORK;VOICE", ";type=CELL,PREF",
                  ";CHARSET=UTF-8", ";ENCODING=QUOTED-PRINTABLE"]
    names = ["Ann", "J\u00fcrgen M\u00fcller", "Zo\u00eb", "O\\,Brien", "A;B;C;;", "", " spaced "]

    def quoted(text):
        return "".join("=%02X" % b if b > 126 or b == 61 else chr(b) for b in text.encode("utf-8"))

    def prop():
        k = rnd.random()
        if k < 0.45:
            p = rnd.choice(parameters)
            value = rnd.choice(numbers)
            return rnd.choice(["", "", "item1.", "ITEM2."]) + rnd.choice(["TEL", "tel", "Tel"]) + p + ":" + (
                quoted(value) if "QUOTED" in p else value)
        if k < 0.6:
            name = rnd.choice(names)
            return "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:" + quoted(name) if rnd.random() < 0.3 else "FN:" + name
        if k < 0.7:
            return f"N:{rnd.choice(names)};{rnd.choice(names)};;;"
        if k < 0.8:
            return "item1.X-ABLabel:" + rnd.choice(["_$!<Mobile>!$_", "Custom", ""])
        if k < 0.9:
            return "AGENT:" if rnd.random() < 0.5 else "NOTE:" + "x" * rnd.randint(0, 100)
        return rnd.choice(["EMAIL:a@b.c", "ORG:Acme", "NOTE;ENCODING=QUOTED-PRINTABLE:soft=", "PHOTO;ENCODING=b:AAAA"])

    def card(depth=0):
        lines = [rnd.choice(["BEGIN:VCARD", "begin:vcard"]), "VERSION:" + rnd.choice(["2.1", "3.0", "4.0"])]
        for _ in range(rnd.randint(0, 8)):
            lines.append(prop())
            if depth < 2 and rnd.random() < 0.05:
                lines += card(depth + 1)
        if rnd.random() > 0.05:
            lines.append(rnd.choice(["END:VCARD", "end:vcard"]))
        return lines

    def fold(line):
        if len(line) > 10 and rnd.random() < 0.2:
            at = rnd.randint(1, len(line) - 1)
            return line[:at] + "\r\n" + rnd.choice([" ", "\t"]) + line[at:]
        return line

    paths = []
    for i in range(count):
        lines = []
        for _ in range(rnd.randint(1, 6)):
            lines += card()
        eol = rnd.choice(["\r\n", "\r\n", "\n", "\r"])
        text = eol.join(fold(line) for line in lines) + eol
        data = text.encode("latin-1", "replace") if rnd.random() < 0.2 else text.encode("utf-8")
        path = os.path.join(folder, f"quirks-{i:03d}.vcf")
        with open(path, "wb") as f:
            f.write(data)
        paths.append(path)
    return paths


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("cli")
    ap.add_argument("--keep")
    args = ap.parse_args()
    work = args.keep or tempfile.mkdtemp(prefix="qv-contacts-check-")
    os.makedirs(work, exist_ok=True)
    manifest = gen_corpus.make_small(os.path.join(work, "corpus"), 3 << 20, 60, seed=7, per_dir=20)
    paths = [os.path.join(work, "corpus", rel) for rel, _, _ in manifest]
    paths += tricky_files(work)
    paths += quirk_files(work, 200, seed=20)

    failed = False
    for name, region, extra, dedup in CASES:
        ours = subprocess.run([args.cli, "--contacts", "--format", "csv", "--region", region] + extra + paths,
                              capture_output=True)
        peer = subprocess.run([sys.executable, os.path.join(BENCH, "contacts_peer.py"), "--region", region]
                              + (["--dedup"] if dedup else []) + paths, capture_output=True)
        if ours.returncode != 0 or peer.returncode != 0:
            print(f"{name}: companion status {ours.returncode}, peer status {peer.returncode}")
            print(ours.stderr.decode(errors="replace"), peer.stderr.decode(errors="replace"))
            failed = True
            continue
        if ours.stdout != peer.stdout:
            failed = True
            print(f"{name}: rows differ")
            a = peer.stdout.decode("utf-8", "replace").splitlines()
            b = ours.stdout.decode("utf-8", "replace").splitlines()
            for line in list(difflib.unified_diff(a, b, "peer", "companion", lineterm=""))[:40]:
                print(line)
        else:
            rows = ours.stdout.count(b"\r\n") - 1
            print(f"{name}: {rows} rows equal")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
