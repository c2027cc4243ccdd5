#!/usr/bin/env python3
"""Cross-checks `quorvane-cli --contacts` against bench/contacts_peer.py, an independent Python
reading of the same rules with python3-phonenumbers.

Builds a small generated corpus (gen_corpus.py small, tiny sizes, fixed seed) plus hand-made
files aimed at the reader's edges (windows-1252 bytes after the first cards, 2.1 quoted-printable
names in two charsets, folds inside names and values, lone CRs, nested cards, tel: URIs, Apple
labels), runs the companion over them once per case of CASES and compares its CSV byte for byte
with the peer's. Exits 77 (skipped) when python3-phonenumbers is missing.

Usage: cross_check_contacts.py PATH/TO/quorvane-cli [--keep DIR]
"""

import argparse
import difflib
import os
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
        "utf16.vcf": "\ufeffBEGIN:VCARD\r\nFN:\u5c71\u7530 \U0001F600\r\nTEL:03-1234-5678\r\nEND:VCARD\r\n".encode("utf-16-le"),
        "open.vcf": b"END:VCARD\r\nBEGIN:VCARD\r\nTEL:+1 (555) 201-4477\r\nBEGIN:VCARD\r\nFN:x\r\n",
    }
    paths = []
    for name, data in files.items():
        path = os.path.join(folder, name)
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
