#!/usr/bin/env python3
"""The rows of `quorvane-cli --contacts --format csv`, computed in Python: a small vCard reader
of its own and python3-phonenumbers (the same libphonenumber metadata as the companion).

Written from the rules of contacts mode, not from the companion's code, so the two can check
each other. Prints the same CSV bytes (header, CR LF line ends) for the files given, in order.

Usage: contacts_peer.py [--region CC|none] [--dedup] FILE...
"""

import argparse
import re
import sys
import unicodedata

import phonenumbers

WHITE_SPACE = "\t\n\x0b\x0c\r \x85\xa0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008" \
              "\u2009\u200a\u2028\u2029\u202f\u205f\u3000"
ENCODING_WORDS = {"QUOTED-PRINTABLE", "BASE64", "B", "8BIT", "7BIT"}
LINE_END = re.compile(r"\r\n|\r|\n")
QP_BYTE = re.compile(rb"=([0-9A-Fa-f]{2})")

CP1252 = []
for _b in range(256):
    try:
        CP1252.append(bytes([_b]).decode("cp1252"))
    except UnicodeDecodeError:
        CP1252.append(chr(_b))
CP1252_BYTE = {c: b for b, c in enumerate(CP1252)}
BLANKS = " \t"


def strip(text):
    return text.strip(WHITE_SPACE)


def upper_ascii(text):
    return "".join(c.upper() if "a" <= c <= "z" else c for c in text)


def lower_ascii(text):
    return "".join(c.lower() if "A" <= c <= "Z" else c for c in text)


def decode_plain(data):
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return "".join(CP1252[b] for b in data)


def unmarked_codec(head):
    """UTF-32 or UTF-16 without a mark: after blank lines, four ASCII characters other than NUL."""
    for unit, codec in ((4, "utf-32"), (2, "utf-16")):
        for order in ("little", "big"):
            letters = 0
            for at in range(0, len(head) - unit + 1, unit):
                if letters >= 4:
                    break
                u = int.from_bytes(head[at:at + unit], order)
                if letters == 0 and u in (9, 10, 13, 32):
                    continue
                if u == 0 or u >= 0x80:
                    break
                letters += 1
            if letters == 4:
                return codec + ("-le" if order == "little" else "-be")
    return None


def decode_file(data):
    """The file's text and how a value's bytes are had back from it (for CHARSET): 'utf8' (valid
    UTF-8 or transcoded), 'cp1252', or 'mark8' (UTF-8 with a mark, broken bytes kept as escapes)."""
    marks = [(b"\xff\xfe\x00\x00", "utf-32-le"), (b"\x00\x00\xfe\xff", "utf-32-be"),
             (b"\xff\xfe", "utf-16-le"), (b"\xfe\xff", "utf-16-be")]
    if data.startswith(b"\xef\xbb\xbf"):
        return data[3:].decode("utf-8", "surrogateescape"), "mark8"
    for mark, codec in marks:
        if data.startswith(mark):
            return data[len(mark):].decode(codec, errors="replace"), "utf8"
    codec = unmarked_codec(data[:1024])
    if codec:
        return data.decode(codec, errors="replace"), "utf8"
    try:
        # Judged on the unfolded lines: a fold may split a character.
        return re.sub(rb"(\r\n|\r|\n)[ \t]", b"", data).decode("utf-8"), "utf8"
    except UnicodeDecodeError:
        return "".join(CP1252[b] for b in data), "cp1252"


def fix(text):
    """Broken UTF-8 kept as escapes becomes U+FFFD, one per maximal broken part."""
    return text.encode("utf-8", "surrogateescape").decode("utf-8", "replace")


def raw_bytes(text, mode):
    if mode == "cp1252":
        return bytes(CP1252_BYTE[c] for c in text)
    return text.encode("utf-8", "surrogateescape")


def decode_charset(raw, charset):
    """None when Python knows no such charset."""
    if upper_ascii(charset) in ("UTF-8", "UTF8"):
        return raw.decode("utf-8", errors="replace")
    if not charset or "/" in charset:
        return None
    try:
        return raw.decode(charset, errors="replace")
    except LookupError:
        return None


def number_digits(number):
    """The digits of a number up to its extension (an ASCII letter, '#', ',' or ';' after a digit), any
    decimal digit as its ASCII one."""
    out = []
    for c in number:
        if c.isdecimal():
            out.append(str(unicodedata.decimal(c)))
        elif out and (("a" <= c <= "z") or ("A" <= c <= "Z") or c in "#,;"):
            break
    return "".join(out)


def split_outside_quotes(text, sep):
    parts, quoted, start = [], False, 0
    for i, c in enumerate(text):
        if c == '"':
            quoted = not quoted
        elif c == sep and not quoted:
            parts.append(text[start:i])
            start = i + 1
    parts.append(text[start:])
    return parts


def unquote(value):
    value = value.strip(BLANKS)
    if len(value) >= 2 and value[0] == '"' and value[-1] == '"':
        return value[1:-1]
    if value.startswith('"'):
        return value[1:]
    return value


def colon_outside_quotes(line):
    quoted = False
    for i, c in enumerate(line):
        if c == '"':
            quoted = not quoted
        elif c == ":" and not quoted:
            return i
    return -1


class Prop:
    def __init__(self, line, mode="utf8"):
        self.mode = mode
        colon = colon_outside_quotes(line)
        self.ok = colon >= 0
        if not self.ok:
            return
        header, self.value = line[:colon], line[colon + 1:]
        semi = header.find(";")
        name_field = (header if semi < 0 else header[:semi]).strip(BLANKS)
        dot = name_field.rfind(".")
        self.group = name_field[:dot] if dot >= 0 else ""
        self.name = upper_ascii(name_field[dot + 1:])
        self.params = []  # (NAME or None, [values])
        if semi >= 0:
            for text in split_outside_quotes(header[semi + 1:], ";"):
                text = text.strip(BLANKS)
                if not text:
                    continue
                eq, quote = text.find("="), text.find('"')
                if eq < 0 or (0 <= quote < eq):
                    self.params.append((None, [unquote(text)]))
                else:
                    self.params.append((upper_ascii(text[:eq].strip(BLANKS)),
                                        [unquote(v) for v in split_outside_quotes(text[eq + 1:], ",")]))

    def qp(self):
        for name, values in self.params:
            if name is None and upper_ascii(strip(values[0])) == "QUOTED-PRINTABLE":
                return True
            if name == "ENCODING" and any(upper_ascii(strip(v)) == "QUOTED-PRINTABLE" for v in values):
                return True
        return False

    def charset(self):
        for name, values in self.params:
            if name == "CHARSET" and values:
                return values[0]
        return ""

    def uri(self):
        return any(name == "VALUE" and any(lower_ascii(strip(v)) == "uri" for v in values) for name, values in self.params)

    def text(self):
        charset = strip(self.charset())
        if not self.qp():
            raw = raw_bytes(self.value, self.mode)
            if charset and any(b >= 0x80 for b in raw):
                # Read on their own: UTF-8 when valid, else in the charset when it is known.
                try:
                    return raw.decode("utf-8")
                except UnicodeDecodeError:
                    decoded = decode_charset(raw, charset)
                    if decoded is not None:
                        return decoded
            return fix(self.value)
        raw = QP_BYTE.sub(lambda m: bytes([int(m.group(1), 16)]), fix(self.value).encode("utf-8", "surrogatepass"))
        decoded = decode_charset(raw, charset)
        return decoded if decoded is not None else decode_plain(raw)


def unescape(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            n = text[i + 1]
            if n in "\\,;":
                out.append(n)
                i += 2
                continue
            if n in "nN":
                out.append(" ")
                i += 2
                continue
        out.append(c)
        i += 1
    return "".join(out)


def components(text):
    parts, start, i = [], 0, 0
    while i < len(text):
        if text[i] == "\\":
            i += 2
            continue
        if text[i] == ";":
            parts.append(unescape(text[start:i]))
            start = i + 1
        i += 1
    parts.append(unescape(text[start:]))
    return parts


def logical_lines(text):
    """Unfolded lines, then quoted-printable soft breaks joined."""
    unfolded = []
    for line in LINE_END.split(text):
        if unfolded and line[:1] in (" ", "\t"):
            unfolded[-1] += line[1:]
        else:
            unfolded.append(line)
    if unfolded and unfolded[-1] == "" and (text.endswith("\n") or text.endswith("\r")):
        unfolded.pop()  # the line end of the last line starts no line
    i = 0
    while i < len(unfolded):
        line = unfolded[i]
        i += 1
        colon = colon_outside_quotes(line)
        if colon >= 0 and Prop(line[:colon] + ":").qp():
            # An empty value may stand on the next line, when that is no property line.
            if len(line) == colon + 1 and i < len(unfolded) and colon_outside_quotes(unfolded[i]) < 0:
                line += unfolded[i]
                i += 1
            while line.endswith("=") and len(line) > colon + 1 and i < len(unfolded):
                line = line[:-1] + unfolded[i]
                i += 1
        yield line


def is_vcard(prop):
    value = prop.value
    if prop.qp():
        value = QP_BYTE.sub(lambda m: bytes([int(m.group(1), 16)]), value.encode("utf-8", "surrogatepass")).decode("utf-8", "replace")
    return upper_ascii(strip(value)) == "VCARD"


KIND_NAMES = {
    phonenumbers.PhoneNumberType.FIXED_LINE: "fixed-line",
    phonenumbers.PhoneNumberType.MOBILE: "mobile",
    phonenumbers.PhoneNumberType.FIXED_LINE_OR_MOBILE: "fixed-line-or-mobile",
    phonenumbers.PhoneNumberType.TOLL_FREE: "toll-free",
    phonenumbers.PhoneNumberType.PREMIUM_RATE: "premium-rate",
    phonenumbers.PhoneNumberType.SHARED_COST: "shared-cost",
    phonenumbers.PhoneNumberType.VOIP: "voip",
    phonenumbers.PhoneNumberType.PERSONAL_NUMBER: "personal",
    phonenumbers.PhoneNumberType.PAGER: "pager",
    phonenumbers.PhoneNumberType.UAN: "uan",
    phonenumbers.PhoneNumberType.VOICEMAIL: "voicemail",
}


class Phones:
    def __init__(self, region):
        self.region = region
        self.cache = {}

    def forms(self, number):
        got = self.cache.get(number)
        if got is None:
            try:
                parsed = phonenumbers.parse(number, self.region)
                got = (phonenumbers.format_number(parsed, phonenumbers.PhoneNumberFormat.E164),
                       parsed.extension or "", "yes" if phonenumbers.is_valid_number(parsed) else "no",
                       KIND_NAMES.get(phonenumbers.number_type(parsed), "unknown"))
            except phonenumbers.NumberParseException:
                got = ("", "", "", "")
            self.cache[number] = got
        return got


def card_rows(lines, number, phones):
    """The card's rows, each with the place of its TEL line in the file."""
    props = [p for _, p in lines]
    fn = n = org = None
    for p in props:
        if p.name == "FN" and not fn:
            fn = strip(unescape(p.text()))
        elif p.name == "N" and n is None:
            parts = components(p.text())
            n = " ".join(strip(parts[k]) for k in (3, 1, 2, 0, 4) if k < len(parts) and strip(parts[k]))
        elif p.name == "ORG" and org is None:
            org = strip(components(p.text())[0])
    name = fn or n or org or ""
    rows = []
    for place, p in lines:
        if p.name != "TEL":
            continue
        value = p.text()
        if not any(c.isdecimal() for c in value):
            continue
        types = []
        for pname, values in p.params:
            if pname is None:
                if upper_ascii(strip(values[0])) in ENCODING_WORDS:
                    continue
                candidates = [values[0]]
            elif pname == "TYPE":
                candidates = values
            elif pname == "PREF":
                candidates = ["pref"]
            else:
                continue
            for v in candidates:
                v = strip(fix(v)).lower()
                if v and v not in types:
                    types.append(v)
        written = strip(unescape(value))
        ext = context = ""
        if lower_ascii(written[:4]) == "tel:" or p.uri():
            uri = written[4:] if lower_ascii(written[:4]) == "tel:" else written
            pieces = uri.split(";")
            for piece in pieces[1:]:
                if lower_ascii(piece[:4]) == "ext=" and len(piece) > 4 and not ext:
                    ext = piece[4:]
                elif lower_ascii(piece[:15]) == "phone-context=+" and len(piece) > 15 and not context:
                    context = piece[14:]
            written = strip(pieces[0])
        label = ""
        if p.group:
            for q in props:
                if q.name == "X-ABLABEL" and upper_ascii(q.group) == upper_ascii(p.group):
                    label = strip(unescape(q.text()))
                    if len(label) >= 8 and label.startswith("_$!<") and label.endswith(">!$_"):
                        label = label[4:-4]
                    label = strip(label)
                    break
        # A local number in a tel: URI's phone-context is read with that calling code.
        key = context + " " + written if context and not written.startswith("+") else written
        e164, pext, valid, kind = phones.forms(key)
        rows.append((place, [str(number), name, ",".join(types), label, written, e164, ext or pext, valid, kind]))
    return rows


def file_rows(data, phones):
    """Rows in the order of their TEL lines: those of nested cards wait for the outermost card."""
    text, mode = decode_file(data)
    stack, count, rows, group = [], 0, [], []
    for place, line in enumerate(logical_lines(text)):
        p = Prop(line, mode)
        if not p.ok:
            continue
        if p.name == "BEGIN" and is_vcard(p):
            count += 1
            stack.append((count, []))
        elif p.name == "END" and is_vcard(p):
            if stack:
                number, lines = stack.pop()
                group += card_rows(lines, number, phones)
                if not stack:
                    rows += [row for _, row in sorted(group, key=lambda r: r[0])]
                    group = []
        elif stack and p.name in ("FN", "N", "ORG", "TEL", "X-ABLABEL"):
            stack[-1][1].append((place, p))
    while stack:
        number, lines = stack.pop()
        group += card_rows(lines, number, phones)
    rows += [row for _, row in sorted(group, key=lambda r: r[0])]
    return rows


def csv_field(text):
    if any(c in text for c in '",\r\n'):
        return '"' + text.replace('"', '""') + '"'
    return text


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--region", default="none")
    ap.add_argument("--dedup", action="store_true")
    ap.add_argument("files", nargs="+")
    args = ap.parse_args(argv)
    phones = Phones(None if args.region.lower() == "none" else args.region.upper())
    out = sys.stdout.buffer
    out.write(b"file,card,name,type,label,number,e164,extension,valid,kind\r\n")
    seen = set()
    for path in args.files:
        with open(path, "rb") as f:
            data = f.read()
        name = path.encode("utf-8", "surrogateescape").decode("utf-8", "replace")
        for row in file_rows(data, phones):
            if args.dedup:
                key = row[5] if row[5] else "#" + number_digits(row[4])
                if key in seen:
                    continue
                seen.add(key)
            out.write((",".join(csv_field(f) for f in [name] + row) + "\r\n").encode("utf-8", "surrogatepass"))


if __name__ == "__main__":
    main(sys.argv[1:])
