#!/usr/bin/env python3
"""Generates vCard corpora of our own for the throughput benchmark and the cross-check.

Three kinds of output, all deterministic for a given seed and set of options:

  big     a few big files (1 GB in all by default); base64 photos make most of the bytes
  small   many small files (100,000, about 500 MB in all by default) in nested folders
  single  one file of a given size and encoding (the peak-memory runs)

A corpus goes to OUT/vcf/ with OUT/manifest.tsv beside it (relative path, encoding, bytes;
one line per file, in generation order) and OUT/params.json (the options that made it).
The manifest lets a peer pipeline know which files need transcoding without reading them.

Encodings, each with the byte-order mark the reader keys on:
  ascii      plain ASCII, no mark            utf16le  FF FE
  utf8       UTF-8 without a mark            utf16be  FE FF
  utf8-bom   EF BB BF                        utf32le  FF FE 00 00
                                             utf32be  00 00 FE FF

Speed: cards are built from strings chosen per card (never per byte) and photos are a
fixed set of pre-encoded blobs, so 1 GB takes about a minute on one core.
"""

import argparse
import base64
import json
import os
import random
import sys

ENCODINGS = {
    "ascii": (b"", "ascii"),
    "utf8": (b"", "utf-8"),
    "utf8-bom": (b"\xef\xbb\xbf", "utf-8"),
    "utf16le": (b"\xff\xfe", "utf-16-le"),
    "utf16be": (b"\xfe\xff", "utf-16-be"),
    "utf32le": (b"\xff\xfe\x00\x00", "utf-32-le"),
    "utf32be": (b"\x00\x00\xfe\xff", "utf-32-be"),
}

# Share of files per encoding in the small corpus (weights, not percent).
SMALL_MIX = [
    ("ascii", 34), ("utf8", 30), ("utf8-bom", 20), ("utf16le", 12),
    ("utf16be", 2), ("utf32le", 1), ("utf32be", 1),
]
# Encodings of the big files, in turn.
BIG_CYCLE = ["utf8-bom", "ascii", "utf8", "utf16le", "utf8-bom", "utf8", "utf16be", "utf32le"]

FIRST_ASCII = ["Jane", "John", "Mary", "Ahmed", "Wei", "Olivia", "Liam", "Noah", "Emma", "Ava",
               "Lucas", "Mia", "Ethan", "Sofia", "Mateo", "Chloe", "Ravi", "Anna", "Omar", "Grace"]
LAST_ASCII = ["Doe", "Smith", "Johnson", "Brown", "Garcia", "Miller", "Davis", "Wilson", "Taylor",
              "O'Brien", "Nguyen", "Patel", "Kim", "Lopez", "Clark", "Lewis", "Walker", "Young"]
FIRST_INTL = ["José", "Zoë", "Jürgen", "Łukasz", "Søren", "Dmitri", "Дмитрий", "Ольга", "太郎",
              "花子", "Çağla", "Ngọc", "Åsa", "François", "Mónica", "Ιωάννης"]
LAST_INTL = ["Müller", "Núñez", "Øvergård", "Kowalski", "Иванов", "山田", "佐藤", "Şahin",
             "Nguyễn", "Dvořák", "Lefèvre", "Παπαδόπουλος", "Straße"]
ORGS = ["Acme Corp.", "Globex, Inc.", "Initech", "Umbrella Ltd", "Stark Industries",
        "Wayne Enterprises", "Tyrell Co. (EU)", "Hooli", "Vandelay Industries", "Soylent 2000"]
TITLES = ["Sales Manager", "CTO", "Engineer II", "Head of R&D", "Intern", "Account Exec."]
STREETS = ["Main St.", "Elm Street", "Oak Ave", "Friedrichstraße", "Baker Street", "Rue de Rivoli",
           "High Road", "Sunset Blvd", "Privet Drive", "Calle Mayor"]
CITIES = [("Springfield", "IL", "62704", "USA"), ("Berlin", "", "10117", "Germany"),
          ("London", "", "SW1A 1AA", "UK"), ("Paris", "", "75001", "France"),
          ("Tokyo", "", "100-0001", "Japan"), ("Sydney", "NSW", "2000", "Australia"),
          ("Mumbai", "MH", "400001", "India"), ("Toronto", "ON", "M5H 2N2", "Canada"),
          ("New York", "NY", "10001-2345", "USA"), ("Madrid", "", "28013", "Spain")]
WORDS = ["call", "after", "meeting", "re:", "project", "budget", "the", "on", "lunch", "ask",
         "about", "invoice", "room", "floor", "ticket", "visit", "birthday", "kids", "office",
         "back", "Q3", "v2.1", "ok", "-", "(see", "notes)", "#", "/", "met", "at", "conference"]
WORDS_INTL = ["Grüße", "réunion", "Straße", "привет", "会議", "ミーティング", "café", "naïve"]
TEL_TYPES_21 = ["CELL", "HOME", "WORK", "WORK;FAX", "CELL;VOICE", "PREF;CELL", "HOME;VOICE", "PAGER"]
TEL_TYPES_30 = ["CELL", "HOME", "WORK", "WORK,VOICE", "HOME,FAX", "cell,pref", "MAIN", "IPHONE"]
TEL_TYPES_40 = ['"voice,cell"', "work", "home", '"fax,work"', "text", "voice"]


def d(rng, n):
    """n random decimal digits as text."""
    return str(rng.randrange(10 ** n)).zfill(n)


def nanp(rng):
    return str(rng.randrange(200, 1000)), str(rng.randrange(200, 1000)), d(rng, 4)


def phone(rng):
    """One written telephone number in one of many common styles."""
    k = rng.randrange(26)
    if k < 10:
        a, b, c = nanp(rng)
        return [f"+1 ({a}) {b}-{c}", f"({a}) {b}-{c}", f"{a}.{b}.{c}", f"{a}-{b}-{c}",
                f"+1-{a}-{b}-{c}", f"{a}{b}{c}", f"+1{a}{b}{c}", f"1 {a} {b} {c}",
                f"+1 {a} {b} {c} ext. {rng.randrange(1, 9999)}", f"{a}-{b}-{c} x{rng.randrange(10, 999)}"][k]
    if k < 14:
        return [f"{{0049}} {rng.randrange(30, 99)} {d(rng, 7)}", f"+49 {rng.randrange(30, 99)} {d(rng, 8)}",
                f"0{rng.randrange(30, 99)}/{d(rng, 7)}", f"+49 (0){rng.randrange(30, 99)} {d(rng, 7)}"][k - 10]
    if k < 18:
        return [f"+44 20 {d(rng, 4)} {d(rng, 4)}", f"020 {d(rng, 4)} {d(rng, 4)}",
                f"+44 (0)20 {d(rng, 4)} {d(rng, 4)}", f"07700 {d(rng, 6)}"][k - 14]
    if k == 18:
        return f"+33 1 {d(rng, 2)} {d(rng, 2)} {d(rng, 2)} {d(rng, 2)}"
    if k == 19:
        return f"01.{d(rng, 2)}.{d(rng, 2)}.{d(rng, 2)}.{d(rng, 2)}"
    if k == 20:
        return f"03-{d(rng, 4)}-{d(rng, 4)}"
    if k == 21:
        return f"+81-3-{d(rng, 4)}-{d(rng, 4)}"
    if k == 22:
        return f"+91 {d(rng, 5)} {d(rng, 5)}"
    if k == 23:
        return f"+61 2 {d(rng, 4)} {d(rng, 4)}"
    if k == 24:
        return f"{rng.randrange(200, 1000)}-{d(rng, 4)}"
    return f"{{{d(rng, 3)}}} {d(rng, 3)}-{d(rng, 4)}"


def fold(line, eol, width=75):
    """Folds a content line as vCard does: lines of at most width characters, continuation
    lines starting with one space."""
    if len(line) <= width:
        return line + eol
    parts = [line[:width]]
    step = width - 1
    for i in range(width, len(line), step):
        parts.append(" " + line[i:i + step])
    return (eol).join(parts) + eol


def quoted_printable(text, eol):
    """Quoted-printable of the UTF-8 bytes of text, soft line breaks before 76 characters."""
    out, line = [], ""
    for byte in text.encode("utf-8"):
        tok = chr(byte) if (32 < byte < 127 and byte != 61) or byte == 32 else "=%02X" % byte
        if len(line) + len(tok) > 75:
            out.append(line + "=")
            line = ""
        line += tok
    out.append(line)
    return eol.join(out)


class Photos:
    """A fixed set of random 'JPEG' blobs, base64-encoded once; laid out per version, line
    width and line ending on first use and then reused."""

    def __init__(self, rng, sizes):
        self.b64 = []
        for size in sizes:
            raw = b"\xff\xd8\xff\xe0\x00\x10JFIF\x00" + rng.randbytes(size)
            self.b64.append(base64.b64encode(raw).decode("ascii"))
        self.cache = {}

    def block(self, index, version, width, eol):
        key = (index, version, width, eol)
        got = self.cache.get(key)
        if got is None:
            data = self.b64[index]
            if version == "2.1":
                step = width - 2
                lines = ["PHOTO;ENCODING=BASE64;TYPE=JPEG:"]
                lines += ["  " + data[i:i + step] for i in range(0, len(data), step)]
                got = eol.join(lines) + eol + eol
            elif version == "3.0":
                got = fold("PHOTO;ENCODING=b;TYPE=JPEG:" + data, eol, width)
            else:
                got = fold("PHOTO:data:image/jpeg;base64," + data, eol, width)
            self.cache[key] = got
        return got


class CardMaker:
    def __init__(self, rng, photos, photo_share):
        self.rng = rng
        self.photos = photos
        self.photo_share = photo_share

    def note(self, intl):
        rng = self.rng
        words = []
        for _ in range(rng.randrange(4, 40)):
            k = rng.randrange(30)
            if k == 0:
                words.append(phone(rng))
            elif k == 1:
                words.append(f"{rng.randrange(1, 29):02d}.{rng.randrange(1, 13):02d}.{rng.randrange(1950, 2030)}")
            elif k == 2:
                words.append(f"{rng.randrange(24)}:{rng.randrange(60):02d}")
            elif k == 3:
                words.append(f"${rng.randrange(1, 9999):,}.{d(rng, 2)}")
            elif k == 4:
                words.append(f"DE{d(rng, 2)} {d(rng, 4)} {d(rng, 4)} {d(rng, 4)} {d(rng, 4)} {d(rng, 2)}")
            elif k == 5 and intl:
                words.append(rng.choice(["０３-１２３４-５６７８", "٠١٢٣٤٥٦٧٨٩", "電話 ０９０ 1234 5678", "№ 42"]))
            elif k == 6 and intl:
                words.append(rng.choice(WORDS_INTL))
            else:
                words.append(rng.choice(WORDS))
        return " ".join(words)

    def card(self, version, intl, eol, width, max_photo):
        rng = self.rng
        first = rng.choice(FIRST_INTL if intl and rng.random() < 0.4 else FIRST_ASCII)
        last = rng.choice(LAST_INTL if intl and rng.random() < 0.4 else LAST_ASCII)
        out = ["BEGIN:VCARD" + eol, "VERSION:" + version + eol]
        non_ascii_name = not (first + last).isascii()
        if version == "2.1" and non_ascii_name:
            out.append("N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:"
                       + quoted_printable(f"{last};{first};;;", eol) + eol)
            out.append("FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:"
                       + quoted_printable(f"{first} {last}", eol) + eol)
        else:
            out.append(f"N:{last};{first};;;" + eol)
            out.append(f"FN:{first} {last}" + eol)
        if rng.random() < 0.6:
            out.append(fold(f"ORG:{rng.choice(ORGS)};{rng.choice(['Sales', 'R&D', 'Support 24/7'])}", eol, width))
            out.append(f"TITLE:{rng.choice(TITLES)}" + eol)
        for _ in range(rng.choice((1, 1, 2, 2, 3, 4, 6))):
            num = phone(rng)
            if version == "2.1":
                out.append(f"TEL;{rng.choice(TEL_TYPES_21)}:{num}" + eol)
            elif version == "3.0":
                if rng.random() < 0.15:
                    n = rng.randrange(1, 6)
                    out.append(f"item{n}.TEL;type=pref:{num}" + eol)
                    out.append(f"item{n}.X-ABLabel:_$!<Mobile>!$_" + eol)
                else:
                    out.append(f"TEL;TYPE={rng.choice(TEL_TYPES_30)}:{num}" + eol)
            else:
                if rng.random() < 0.5:
                    a, b, c = nanp(rng)
                    ext = f";ext={rng.randrange(1, 99999)}" if rng.random() < 0.3 else ""
                    out.append(f"TEL;VALUE=uri;TYPE={rng.choice(TEL_TYPES_40)};PREF={rng.randrange(1, 4)}:"
                               f"tel:+1-{a}-{b}-{c}{ext}" + eol)
                else:
                    out.append(f"TEL;TYPE={rng.choice(TEL_TYPES_40)}:{num}" + eol)
        if rng.random() < 0.7:
            user = (first if first.isascii() else "user").lower().replace("'", "")
            out.append(f"EMAIL;TYPE=INTERNET:{user}.{rng.randrange(1950, 2010)}@example.com" + eol)
        if rng.random() < 0.6:
            city, region, code, country = rng.choice(CITIES)
            street = rng.choice(STREETS)
            if not intl and not street.isascii():
                street = "Market Street"
            out.append(fold(f"ADR;TYPE=HOME:;;{rng.randrange(1, 999)} {street};{city};{region};{code};{country}",
                            eol, width))
        if rng.random() < 0.5:
            y, m, dd = rng.randrange(1940, 2010), rng.randrange(1, 13), rng.randrange(1, 29)
            out.append(rng.choice((f"BDAY:{y}-{m:02d}-{dd:02d}", f"BDAY:{y}{m:02d}{dd:02d}",
                                   f"BDAY;VALUE=date:--{m:02d}{dd:02d}")) + eol)
        if rng.random() < 0.3:
            out.append(f"GEO:{rng.uniform(-80, 80):.6f};{rng.uniform(-170, 170):.6f}" + eol)
        if rng.random() < 0.3:
            out.append(f"URL:https://www.example.org/~u{rng.randrange(10 ** 6)}/2021-08" + eol)
        if rng.random() < 0.45:
            text = self.note(intl)
            if version == "2.1" and not text.isascii():
                out.append("NOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:" + quoted_printable(text, eol) + eol)
            else:
                out.append(fold("NOTE:" + text.replace(",", "\\,"), eol, width))
        if max_photo and rng.random() < self.photo_share:
            choices = [i for i, b in enumerate(self.photos.b64) if len(b) <= max_photo]
            if choices:
                out.append(self.photos.block(rng.choice(choices), version, width, eol))
        u = f"{rng.getrandbits(128):032x}"
        out.append(f"UID:urn:uuid:{u[:8]}-{u[8:12]}-{u[12:16]}-{u[16:20]}-{u[20:]}" + eol)
        out.append(f"REV:{rng.randrange(2005, 2025)}-{rng.randrange(1, 13):02d}-{rng.randrange(1, 29):02d}"
                   f"T{rng.randrange(24):02d}:{rng.randrange(60):02d}:{rng.randrange(60):02d}Z" + eol)
        out.append("END:VCARD" + eol)
        return "".join(out)


def file_style(rng):
    """Per-file choices: vCard version, line ending, fold width."""
    version = rng.choice(("2.1", "3.0", "3.0", "3.0", "4.0", "4.0"))
    eol = "\r\n" if rng.random() < 0.9 else "\n"
    width = rng.choice((75, 76))
    return version, eol, width


def write_cards(path, encoding, size, maker, rng, max_photo, chunk=4 << 20):
    """Writes whole cards to path until at least size bytes (mark included) are written."""
    mark, codec = ENCODINGS[encoding]
    intl = encoding != "ascii"
    version, eol, width = file_style(rng)
    written = len(mark)
    with open(path, "wb") as f:
        f.write(mark)
        pending, pending_len = [], 0
        unit = len(" ".encode(codec))
        while written + pending_len < size or (written == len(mark) and not pending):
            card = maker.card(version, intl, eol, width, max_photo)
            pending.append(card)
            pending_len += len(card) * unit if card.isascii() else len(card.encode(codec))
            if pending_len >= chunk:
                data = "".join(pending).encode(codec)
                f.write(data)
                written += len(data)
                pending, pending_len = [], 0
        if pending:
            data = "".join(pending).encode(codec)
            f.write(data)
            written += len(data)
    return written


def parse_size(text):
    """'500M', '1G' (powers of ten), '2Gi', '64Ki' (powers of two), or plain bytes."""
    units = {"Ki": 1 << 10, "Mi": 1 << 20, "Gi": 1 << 30, "K": 10 ** 3, "M": 10 ** 6, "G": 10 ** 9}
    for suffix, factor in units.items():
        if text.endswith(suffix):
            return int(float(text[:-len(suffix)]) * factor)
    return int(text)


def make_big(out, size, files, seed):
    rng = random.Random(f"big-{seed}")
    photos = Photos(rng, [rng.randrange(2_000, 24_000) for _ in range(24)])
    maker = CardMaker(rng, photos, photo_share=0.25)
    manifest = []
    os.makedirs(os.path.join(out, "vcf"), exist_ok=True)
    for i in range(files):
        encoding = BIG_CYCLE[i % len(BIG_CYCLE)]
        rel = f"vcf/contacts-{i:03d}.vcf"
        n = write_cards(os.path.join(out, rel), encoding, size // files, maker, rng, max_photo=1 << 30)
        manifest.append((rel, encoding, n))
    return manifest


def make_small(out, size, files, seed, per_dir=1000):
    rng = random.Random(f"small-{seed}")
    photos = Photos(rng, [rng.randrange(600, 9_000) for _ in range(32)])
    maker = CardMaker(rng, photos, photo_share=0.3)
    names, weights = zip(*SMALL_MIX)
    manifest = []
    remaining = size
    for i in range(files):
        box = i // per_dir
        folder = f"vcf/part{box // 10:02d}/box{box:03d}"
        if i % per_dir == 0:
            os.makedirs(os.path.join(out, folder), exist_ok=True)
        encoding = rng.choices(names, weights)[0]
        mean = max(remaining, 0) / (files - i)
        target = int(mean * rng.lognormvariate(0, 0.8) / 1.377)
        max_photo = max(0, target - 600) if encoding.startswith("utf8") or encoding == "ascii" else max(0, target // 2 - 600)
        rel = f"{folder}/c{i:07d}.vcf"
        n = write_cards(os.path.join(out, rel), encoding, target, maker, rng, max_photo=max_photo)
        remaining -= n
        manifest.append((rel, encoding, n))
    return manifest


def make_single(path, size, encoding, seed):
    """One file of about size bytes: a 16 MB block of cards written again and again, then whole
    cards up to the size (fast enough for files of several GB)."""
    rng = random.Random(f"single-{seed}")
    photos = Photos(rng, [rng.randrange(2_000, 24_000) for _ in range(16)])
    maker = CardMaker(rng, photos, photo_share=0.25)
    mark, codec = ENCODINGS[encoding]
    version, eol, width = file_style(rng)
    cards, text_len = [], 0
    while text_len < (16 << 20):
        cards.append(maker.card(version, encoding != "ascii", eol, width, 1 << 30))
        text_len += len(cards[-1])
    block = "".join(cards).encode(codec)
    written = len(mark)
    with open(path, "wb") as f:
        f.write(mark)
        while written + len(block) <= size:
            f.write(block)
            written += len(block)
        for card in cards:
            if written >= size:
                break
            data = card.encode(codec)
            f.write(data)
            written += len(data)
    return written


def main(argv):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("kind", choices=("big", "small", "single"))
    p.add_argument("--out", help="output folder (big, small; default bench/corpus-KIND) or file (single)")
    p.add_argument("--size", help="total bytes: 1G for big, 500M for small, 2Gi for single; K/M/G or Ki/Mi/Gi")
    p.add_argument("--files", type=int, help="number of files: 8 for big, 100000 for small")
    p.add_argument("--per-dir", type=int, default=1000, help="files per folder in the small corpus")
    p.add_argument("--encoding", choices=sorted(ENCODINGS), default="utf8-bom", help="encoding of a single file")
    p.add_argument("--seed", type=int, default=2021)
    p.add_argument("--quiet", action="store_true")
    p.add_argument("--reuse", action="store_true",
                   help="keep a corpus already made in OUT with the same options (big, small)")
    a = p.parse_args(argv)

    here = os.path.dirname(os.path.abspath(__file__))
    if a.kind == "single":
        if not a.out:
            p.error("single needs --out FILE")
        n = make_single(a.out, parse_size(a.size or "2Gi"), a.encoding, a.seed)
        if not a.quiet:
            print(f"{a.out}: {n} bytes, {a.encoding}")
        return 0

    out = a.out or os.path.join(here, f"corpus-{a.kind}")
    size = parse_size(a.size or ("1G" if a.kind == "big" else "500M"))
    files = a.files or (8 if a.kind == "big" else 100_000)
    os.makedirs(out, exist_ok=True)
    params = {"kind": a.kind, "size": size, "files": files, "seed": a.seed, "per_dir": a.per_dir}
    if a.reuse and os.path.exists(os.path.join(out, "manifest.tsv")):
        try:
            with open(os.path.join(out, "params.json"), encoding="utf-8") as f:
                if json.load(f) == params:
                    return 0
        except (OSError, ValueError):
            pass
    if a.kind == "big":
        manifest = make_big(out, size, files, a.seed)
    else:
        manifest = make_small(out, size, files, a.seed, a.per_dir)
    with open(os.path.join(out, "manifest.tsv"), "w", encoding="utf-8") as f:
        for rel, encoding, n in manifest:
            f.write(f"{rel}\t{encoding}\t{n}\n")
    with open(os.path.join(out, "params.json"), "w", encoding="utf-8") as f:
        json.dump(params, f, sort_keys=True)
        f.write("\n")
    if not a.quiet:
        total = sum(n for _, _, n in manifest)
        print(f"{out}: {len(manifest)} files, {total} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
