/*
 * Tests that the file rewrite changes a card file's bytes only where a TEL value's number is
 * rewritten, and that it reports each TEL value it meets. rewriteOf runs FileRewriter over the
 * input with a NumberDecider and collects both callbacks' output; card and utf16 build the inputs.
 * The byte cases also run again over their own output to show a second run changes nothing.
 * logicalLines and isTelLine let the fixture test compare whole files line by line. Further tests
 * cover line folding, code-unit decoding and encoding, and the RewriteProof that must accept the
 * written bytes before they count.
 */
#include "rewrite/FileRewrite.h"

#include "ReadFile.h"
#include "foundation/UnitDecoder.h"
#include "foundation/Utf8.h"
#include "rewrite/FileEncoding.h"
#include "rewrite/LineFolding.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qv::rewrite {
namespace {

// What one rewrite produced: every chunk the output callback received, joined in order; every
// entry reported, in order; and the returned result.
struct Rewritten {
    std::string bytes;
    std::vector<TelEntry> entries;
    RewriteResult result;
};

// Builds a NumberDecider from region, format and reformat, hands it to a FileRewriter, and passes
// pieces through to rewriteBytes unchanged; with no pieces given, an empty list is passed.
Rewritten rewriteOf(std::string_view input, const std::string& region = "DE",
    const std::vector<std::size_t>& pieces = {}, RewriteFormat format = RewriteFormat::International,
    bool reformat = false)
{
    NumberDecider decider(region, format, reformat);
    FileRewriter rewriter(decider, 64);
    Rewritten r;
    // The output lambda appends each chunk, so r.bytes is the whole output however the rewriter
    // splits its writes; the entry lambda copies each TelEntry into r.entries.
    r.result = rewriter.rewriteBytes(
        input, pieces, [&](std::string_view bytes) { r.bytes.append(bytes); },
        [&](const TelEntry& entry) { r.entries.push_back(entry); });
    return r;
}

// The body must end with its own line end because END follows it directly; for example,
// card("TEL:1\r\n") gives "BEGIN:VCARD\r\nVERSION:3.0\r\nTEL:1\r\nEND:VCARD\r\n".
std::string card(const std::string& body, const std::string& version = "3.0")
{
    return "BEGIN:VCARD\r\nVERSION:" + version + "\r\n" + body + "END:VCARD\r\n";
}

// Each input byte becomes one two-byte unit whose other byte is zero, so 'T' becomes "\0T"
// big-endian and "T\0" little-endian. With mark set, FE FF (big-endian) or FF FE (little-endian)
// goes first.
std::string utf16(std::string_view ascii, bool bigEndian, bool mark)
{
    std::string out = mark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
    for (const char c : ascii) {
        out.push_back(bigEndian ? '\0' : c);
        out.push_back(bigEndian ? c : '\0');
    }
    return out;
}

// One expected rewrite. The name labels failure messages, and region is the decider's default
// region, "DE" unless the case sets another.
struct ByteCase {
    const char* name;
    std::string input;
    std::string expected;
    const char* region = "DE";
};

// Each case: a file and the file the rewrite must make of it, byte for byte.
const std::vector<ByteCase>& byteCases()
{
    // A few cases are worth tracing. "00 prefix" runs under US, so the written 0041 decides and
    // not the default. In "a number rewritten with its country code…", the region is US, but 0049
    // marks the second number as German, so the first one, 030 7654321, is also read as German. In
    // the nested card, "TEL:030 1" stays as written while the numbers inside and after the AGENT
    // card change. In "grown past the width", "030 " becoming "+49 30 " adds three characters, so
    // the first line keeps 59 of the x's before the "=" soft break and the other three follow.
    static const std::vector<ByteCase> cases = {
        { "plain national value, CR LF kept", card("TEL:030 1234567\r\n"), card("TEL:+49 30 1234567\r\n") },
        { "LF line ends kept", "BEGIN:VCARD\nTEL:030 1234567\nEND:VCARD\n",
            "BEGIN:VCARD\nTEL:+49 30 1234567\nEND:VCARD\n" },
        { "no line end at the end", "BEGIN:VCARD\r\nTEL:030 1234567\r\nEND:VCARD",
            "BEGIN:VCARD\r\nTEL:+49 30 1234567\r\nEND:VCARD" },
        { "grouped label and parameter spelling kept",
            card("item1.TEL;type=CELL;TYPE=\"WORK,VOICE\";waid=4930:030 1234567\r\nitem1.X-ABLabel:_$!<Mobile>!$_\r\n"),
            card("item1.TEL;type=CELL;TYPE=\"WORK,VOICE\";waid=4930:+49 30 "
                 "1234567\r\nitem1.X-ABLabel:_$!<Mobile>!$_\r\n") },
        { "2.1 bare parameters", card("TEL;CELL;PREF:030 1234567\r\n", "2.1"),
            card("TEL;CELL;PREF:+49 30 1234567\r\n", "2.1") },
        { "00 prefix is a country code", card("TEL:0041 44 668 18 00\r\n"), card("TEL:+41 44 668 18 00\r\n"), "US" },
        { "extension after the number kept as written", card("TEL:030 1234567 ext. 12\r\n"),
            card("TEL:+49 30 1234567 ext. 12\r\n") },
        { "dial suffixes kept as written", card("TEL:030 1234567,,12\r\nTEL:030 7654321#12\r\nTEL:030 1111111p2\r\n"),
            card("TEL:+49 30 1234567,,12\r\nTEL:+49 30 7654321#12\r\nTEL:+49 30 1111111p2\r\n") },
        { "international number left as written", card("TEL:+49 (30) 1234567\r\n"), card("TEL:+49 (30) 1234567\r\n") },
        { "service code left", card("TEL:*31#\r\n"), card("TEL:*31#\r\n") },
        { "empty value left", card("TEL:\r\nTEL;TYPE=CELL:n/a\r\n"), card("TEL:\r\nTEL;TYPE=CELL:n/a\r\n") },
        { "quoted-printable value written quoted-printable",
            card("TEL;CELL;ENCODING=QUOTED-PRINTABLE:030=201234567\r\n", "2.1"),
            card("TEL;CELL;ENCODING=QUOTED-PRINTABLE:+49 30 1234567\r\n", "2.1") },
        { "quoted-printable soft break joined when the line fits",
            card("TEL;ENCODING=QUOTED-PRINTABLE:030=20123=\r\n4567\r\n", "2.1"),
            card("TEL;ENCODING=QUOTED-PRINTABLE:+49 30 1234567\r\n", "2.1") },
        { "quoted-printable value on the line after its header",
            card("TEL;ENCODING=QUOTED-PRINTABLE:\r\n030 1234567\r\n", "2.1"),
            card("TEL;ENCODING=QUOTED-PRINTABLE:\r\n+49 30 1234567\r\n", "2.1") },
        { "folded line: the number inside one piece, the fold kept", card("TEL;TYPE=HOME:\r\n 030 1234567\r\n"),
            card("TEL;TYPE=HOME:\r\n +49 30 1234567\r\n") },
        { "folded line: a number across the fold is folded again",
            card("TEL;X-A-RATHER-LONG-PARAMETER=with-a-long-value;TYPE=VOICE:030 12\r\n\t34567 x 5\r\n"),
            card("TEL;X-A-RATHER-LONG-PARAMETER=with-a-long-value;TYPE=VOICE:+49 30 1234567 x\r\n\t 5\r\n") },
        { "tel: URI keeps its ext, drops the phone-context",
            card("TEL;VALUE=uri:tel:030-1234567;phone-context=+49;ext=12\r\n", "4.0"),
            card("TEL;VALUE=uri:tel:+49-30-1234567;ext=12\r\n", "4.0"), "US" },
        { "4.0 tel: value without VALUE=uri", card("TEL:tel:030-1234567\r\n", "4.0"),
            card("TEL:tel:+49-30-1234567\r\n", "4.0") },
        { "every other line kept, photo folding included",
            card("FN:J\\, Doe\r\nPHOTO;ENCODING=b:AAAA\r\n BBBB\r\nTEL:030 1234567\r\nX-CUSTOM;q=\"a:b\":x\r\n"),
            card("FN:J\\, Doe\r\nPHOTO;ENCODING=b:AAAA\r\n BBBB\r\nTEL:+49 30 1234567\r\nX-CUSTOM;q=\"a:b\":x\r\n") },
        { "UTF-8 mark kept", "\xEF\xBB\xBF" + card("FN:Jörg\r\nTEL:030 1234567\r\n"),
            "\xEF\xBB\xBF" + card("FN:Jörg\r\nTEL:+49 30 1234567\r\n") },
        { "windows-1252 bytes kept", card("FN:J\xF6rg\r\nTEL;CHARSET=windows-1252:030 1234567 B\xFCro\r\n"),
            card("FN:J\xF6rg\r\nTEL;CHARSET=windows-1252:+49 30 1234567 B\xFCro\r\n") },
        { "windows-1252 bytes before the number kept, declared or not",
            card("FN:J\xF6rg\r\nTEL;CHARSET=windows-1252:B\xFCro 030 1234567\r\nTEL:B\xFCro 030 7654321\r\n"),
            card("FN:J\xF6rg\r\nTEL;CHARSET=windows-1252:B\xFCro +49 30 1234567\r\nTEL:B\xFCro +49 30 7654321\r\n") },
        { "quoted-printable in a declared charset, an escaped byte before the number kept",
            card("TEL;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:B=FCro 030 1234567\r\n", "2.1"),
            card("TEL;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:B=FCro +49 30 1234567\r\n", "2.1") },
        { "a charset whose characters take ASCII bytes: left as written",
            card("TEL;CHARSET=Shift_JIS:\x93\x64\x98\x62 030 1234567\r\n"),
            card("TEL;CHARSET=Shift_JIS:\x93\x64\x98\x62 030 1234567\r\n") },
        { "quoted-printable value after its header, across a soft break",
            card("TEL;ENCODING=QUOTED-PRINTABLE:\r\n030 12=\r\n34567\r\n", "2.1"),
            card("TEL;ENCODING=QUOTED-PRINTABLE:\r\n+49 30 1234567\r\n", "2.1") },
        { "quoted-printable value after its header, grown past the width: folded with soft breaks",
            card("TEL;ENCODING=QUOTED-PRINTABLE:\r\n030 7654321 " + std::string(62, 'x') + "\r\n", "2.1"),
            card("TEL;ENCODING=QUOTED-PRINTABLE:\r\n+49 30 7654321 " + std::string(59, 'x') + "=\r\nxxx\r\n", "2.1") },
        { "UTF-16 with its mark", utf16(card("TEL:030 1234567\r\n"), false, true),
            utf16(card("TEL:+49 30 1234567\r\n"), false, true) },
        { "UTF-16 big-endian without a mark", utf16(card("TEL:030 1234567\r\n"), true, false),
            utf16(card("TEL:+49 30 1234567\r\n"), true, false) },
        { "address decides the region", card("ADR:;;1 Main St;Springfield;IL;62701;USA\r\nTEL:(202) 555-0143\r\n"),
            card("ADR:;;1 Main St;Springfield;IL;62701;USA\r\nTEL:+1 202-555-0143\r\n") },
        { "a number rewritten with its country code decides the card's others, as a second run would",
            card("TEL:030 7654321\r\nTEL:0049 30 1234567\r\n"), card("TEL:+49 30 7654321\r\nTEL:+49 30 1234567\r\n"),
            "US" },
        { "card never closed left as written", "BEGIN:VCARD\r\nTEL:030 1234567\r\n",
            "BEGIN:VCARD\r\nTEL:030 1234567\r\n" },
        { "outside cards and a nested card",
            "x\r\n"
                + card("TEL:030 1\r\nAGENT:\r\n" + std::string("BEGIN:VCARD\r\nTEL:030 1234567\r\nEND:VCARD\r\n")
                    + "TEL:030 7654321\r\n")
                + "y",
            "x\r\n"
                + card("TEL:030 1\r\nAGENT:\r\n" + std::string("BEGIN:VCARD\r\nTEL:+49 30 1234567\r\nEND:VCARD\r\n")
                    + "TEL:+49 30 7654321\r\n")
                + "y" },
    };
    return cases;
}

TEST(FileRewrite, BytesChangeOnlyWhereNumbersDo)
{
    // Each case runs with three pieces lists, and every one of them must yield the same expected
    // bytes.
    for (const ByteCase& c : byteCases()) {
        for (const std::vector<std::size_t>& pieces :
            { std::vector<std::size_t> {}, std::vector<std::size_t> { 1 }, std::vector<std::size_t> { 7, 3 } }) {
            const Rewritten r = rewriteOf(c.input, c.region, pieces);
            // proven must hold even for cases that come out unchanged; when it fails, the
            // rewriter's failure text is printed.
            EXPECT_TRUE(r.result.proven) << c.name << ": " << r.result.failure;
            EXPECT_EQ(r.bytes, c.expected) << c.name << " (pieces " << pieces.size() << ")";
            // changed must be true exactly when the expected bytes differ from the input, so a
            // case whose output equals its input must report no change.
            EXPECT_EQ(r.result.changed, c.input != c.expected) << c.name;
            // Idempotent: the output changes nothing more.
            const Rewritten again = rewriteOf(r.bytes, c.region, pieces);
            EXPECT_EQ(again.bytes, r.bytes) << c.name;
            EXPECT_FALSE(again.result.changed) << c.name;
        }
    }
}

// The N line is quoted-printable UTF-8 in family;given order, and the entry's name comes out as
// "Jörg Müller", given name first. The N line adds no entry, so the five TEL lines give exactly
// five entries.
TEST(FileRewrite, EachEntryTellsWhatBecameOfIt)
{
    const Rewritten r = rewriteOf(card("N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=B6rg\r\n"
                                       "TEL;TYPE=CELL:030 1234567\r\nTEL:+1 202 555 0143\r\nTEL:110\r\nTEL:\r\n"
                                       "TEL:12\r\n",
                                      "2.1"),
        "DE");
    ASSERT_EQ(r.entries.size(), 5U);
    EXPECT_EQ(r.entries[0].name, "Jörg Müller");
    // TYPE=CELL is written in capitals but reported lower-case.
    EXPECT_EQ(r.entries[0].type, "cell");
    EXPECT_EQ(r.entries[0].old, "030 1234567");
    EXPECT_EQ(r.entries[0].now, "+49 30 1234567");
    EXPECT_EQ(r.entries[0].decision.status, Status::Changed);
    EXPECT_EQ(r.entries[0].decision.source, RegionSource::Default);
    EXPECT_EQ(r.entries[1].decision.status, Status::International);
    // An international number is left as written, so its entry's now is empty and not a copy of
    // old.
    EXPECT_EQ(r.entries[1].now, "");
    EXPECT_EQ(r.entries[2].decision.status, Status::Special);
    EXPECT_EQ(r.entries[3].decision.status, Status::Empty);
    EXPECT_EQ(r.entries[4].decision.status, Status::Invalid);
    // statuses is indexed by the Status value cast to an index; only the first TEL line counts as
    // Changed.
    EXPECT_EQ(r.result.statuses[static_cast<std::size_t>(Status::Changed)], 1U);
}

// Each input must be copied byte for byte, still count as proven, and report no change. Each gives
// exactly one Invalid entry whose note contains the given phrase.
TEST(FileRewrite, FileThatCannotBeKeptIsCopiedAsItIs)
{
    struct Case {
        const char* name;
        std::string input;
        const char* note;
    };
    // The PHOTO value alone is kFoldWidth-independent and ten bytes longer than kMaxHeldBytes, so
    // the card holding the TEL line exceeds what the rewriter holds.
    std::string big = card("TEL:030 1234567\r\nPHOTO:" + std::string(FileRewriter::kMaxHeldBytes + 10, 'A') + "\r\n");
    // The second input ends in the little-endian unit 0xD800, a high surrogate with nothing after
    // it. The third has neither a line end after its value nor an END line.
    const Case cases[] = {
        { "a card larger than the rewrite holds", big, "too large" },
        { "UTF-16 with a lone surrogate", utf16(card("TEL:030 1234567\r\n"), false, true) + std::string("\x00\xD8", 2),
            "without loss" },
        { "cut off inside the TEL line", "BEGIN:VCARD\r\nTEL:030 1234567", "cut off" },
    };
    for (const Case& c : cases) {
        const Rewritten r = rewriteOf(c.input);
        EXPECT_TRUE(r.result.proven) << c.name;
        EXPECT_FALSE(r.result.changed) << c.name;
        // EXPECT_TRUE is used instead of EXPECT_EQ so that a failure does not print the input,
        // which for the first case is longer than kMaxHeldBytes.
        EXPECT_TRUE(r.bytes == c.input) << c.name;
        ASSERT_EQ(r.entries.size(), 1U) << c.name;
        EXPECT_EQ(r.entries[0].decision.status, Status::Invalid) << c.name;
        EXPECT_NE(r.entries[0].decision.note.find(c.note), std::string::npos)
            << c.name << ": " << r.entries[0].decision.note;
    }
}

// E164 writes the number with no spaces. With reformat set, a number that is already international
// but written with parentheses is rewritten too; the byte cases show that without reformat it is
// left as written.
TEST(FileRewrite, NumberFormatAndReformat)
{
    EXPECT_EQ(
        rewriteOf(card("TEL:030 1234567\r\n"), "DE", {}, RewriteFormat::E164).bytes, card("TEL:+49301234567\r\n"));
    EXPECT_EQ(rewriteOf(card("TEL:+49 (30) 1234567\r\n"), "DE", {}, RewriteFormat::E164, true).bytes,
        card("TEL:+49301234567\r\n"));
}

// A quoted-printable line folded with soft breaks must stay within kFoldWidth and read back
// through layoutOf as soft-broken. Its "=C3=BC" escapes sit near the end, where a fold may fall.
TEST(LineFolding, FoldsNeverSplitAnEscapeOrACharacter)
{
    const std::string logical
        = "TEL;ENCODING=QUOTED-PRINTABLE;X-NOTE=" + std::string(30, 'a') + ":+49 30 1234567 =C3=BC=C3=BC";
    LineLayout soft;
    soft.softBroken = true;
    soft.lineEnd = "\r\n";
    const std::optional<std::string> folded = foldLine(logical, soft, true);
    ASSERT_TRUE(folded);
    EXPECT_LE(longestLine(*folded), kFoldWidth);
    const std::optional<LineLayout> back = layoutOf(*folded, logical, true);
    EXPECT_TRUE(back && back->softBroken) << *folded;

    // The second line, of plain UTF-8, is folded with leading spaces and "\n" line ends. Sixty a's
    // put its multi-byte characters near the fold width.
    LineLayout spaces;
    spaces.folded = true;
    spaces.lineEnd = "\n";
    const std::string utf8 = "TEL;X-NOTE=" + std::string(60, 'a') + "\xC3\xBC\xC3\xBC\xC3\xBC:+49 30 1234567";
    const std::optional<std::string> unfolded = foldLine(utf8, spaces, false);
    ASSERT_TRUE(unfolded);
    EXPECT_LE(longestLine(*unfolded), kFoldWidth);
    // After each '\n' comes the fold's space at at+1, so at+2 is the first content byte of the
    // continuation. Its top two bits must not be 10, the mark of a UTF-8 continuation byte, which
    // would mean a character was split.
    for (std::size_t at = unfolded->find('\n'); at != std::string::npos; at = unfolded->find('\n', at + 1))
        EXPECT_NE(static_cast<unsigned char>((*unfolded)[at + 2]) & 0xC0, 0x80U) << *unfolded;
    EXPECT_TRUE(layoutOf(*unfolded, utf8, false));
}

// Code units decoded to UTF-8 whole and one byte at a time give the same text
// and the same verdict on loss, check() agrees with decode(), and text that
// decodes without loss encodes back to the same bytes.
TEST(FileEncoding, UnitsDecodeInAnyPiecesAndEncodeBack)
{
    // These give two-byte units in each byte order and four-byte little-endian units, built the
    // same way the loop below reads unitSize and bigEndian.
    const FileEncoding le16 { 0, 2, false };
    const FileEncoding be16 { 0, 2, true };
    const FileEncoding le32 { 0, 4, false };
    struct UnitCase {
        const char* name;
        FileEncoding encoding;
        std::string units;
        std::string utf8;
        bool lossless;
    };
    // A unit that cannot be decoded becomes U+FFFD ("\xEF\xBF\xBD") in the text and makes lossless
    // false. This covers lone surrogates, a trailing half unit, and UTF-32 values above 0x10FFFF.
    std::vector<UnitCase> cases = {
        { "ASCII", le16, std::string("T\0E\0L\0", 6), "TEL", true },
        { "two- and three-byte characters", be16, std::string("\x00\xFC\x20\xAC", 4), "\xC3\xBC\xE2\x82\xAC", true },
        { "a surrogate pair", le16, std::string("\x3D\xD8\x00\xDE", 4), "\xF0\x9F\x98\x80", true },
        { "a lone high surrogate before a three-byte character", le16, std::string("\x00\xD8\xAC\x20", 4),
            "\xEF\xBF\xBD\xE2\x82\xAC", false },
        { "a lone low surrogate", le16,
            std::string("\x00\xDC"
                        "A\0",
                4),
            "\xEF\xBF\xBD"
            "A",
            false },
        { "a high surrogate at the end", le16, std::string("A\0\x00\xD8", 4), "A\xEF\xBF\xBD", false },
        { "half a unit at the end", le16, std::string("A\0B", 3), "A\xEF\xBF\xBD", false },
        { "UTF-32 past U+10FFFF", le32,
            std::string("\x00\x00\x11\x00"
                        "A\0\0\0",
                8),
            "\xEF\xBF\xBD"
            "A",
            false },
        { "UTF-32 four-byte character", le32, std::string("\x00\xF6\x01\x00", 4), "\xF0\x9F\x98\x80", true },
    };
    // Long runs of ASCII around other characters, in every unit order.
    const std::u32string sample = U"BEGIN:VCARD\r\nTEL;TYPE=CELL:+49 30 1234567\u00FC\r\nNOTE:aaaaaaaaaaaaaaaaaaaaa"
                                  U"\U0001F600bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\r\nEND:VCARD";
    // The expected UTF-8 is built once from sample and serves all four encodings, since they carry
    // the same characters.
    std::string utf8;
    for (const char32_t c : sample)
        appendUtf8(utf8, c);
    // The fourth encoding, big-endian four-byte units, appears only in these generated cases.
    for (const FileEncoding& encoding : { le16, be16, le32, FileEncoding { 0, 4, true } }) {
        std::string units;
        auto unit = [&](std::uint32_t u) {
            for (std::size_t i = 0; i < encoding.unitSize; ++i) {
                // Big-endian sends the most significant byte first. For a two-byte unit, i=0
                // shifts by 8 and i=1 by 0; little-endian reverses that.
                const std::size_t shift = 8 * (encoding.bigEndian ? encoding.unitSize - 1 - i : i);
                units.push_back(static_cast<char>((u >> shift) & 0xFF));
            }
        };
        for (const char32_t c : sample) {
            // Two-byte units split characters above U+FFFF into a surrogate pair. For U+1F600,
            // c-0x10000 is 0xF600, giving 0xD800+0x3D=0xD83D and 0xDC00+0x200=0xDE00, the same
            // bytes as the "a surrogate pair" case.
            if (encoding.unitSize == 2 && c >= 0x10000) {
                unit(0xD800 + ((c - 0x10000) >> 10));
                unit(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                unit(c);
            }
        }
        cases.push_back({ "long ASCII runs", encoding, units, utf8, true });
    }
    // Each case is decoded three ways: all at once, one byte at a time, and through check(), which
    // is given no output string. All must agree on the text and on lossless. finish is what turns
    // a pending surrogate or partial unit at the end into U+FFFD.
    for (const UnitCase& c : cases) {
        UnitDecoder whole(c.encoding.unitSize, c.encoding.bigEndian);
        std::string text;
        whole.decode(c.units, text);
        whole.finish(text);
        EXPECT_EQ(text, c.utf8) << c.name;
        EXPECT_EQ(whole.lossless(), c.lossless) << c.name;

        UnitDecoder bytewise(c.encoding.unitSize, c.encoding.bigEndian);
        UnitDecoder checker(c.encoding.unitSize, c.encoding.bigEndian);
        std::string pieces;
        for (const char b : c.units) {
            bytewise.decode(std::string_view(&b, 1), pieces);
            checker.check(std::string_view(&b, 1));
        }
        bytewise.finish(pieces);
        std::string none;
        checker.finish(none);
        EXPECT_EQ(pieces, c.utf8) << c.name;
        EXPECT_EQ(bytewise.lossless(), c.lossless) << c.name;
        EXPECT_EQ(checker.lossless(), c.lossless) << c.name;

        // Only lossless cases are encoded back; a U+FFFD put in for a bad unit could not give the
        // original units again.
        if (c.lossless) {
            std::string back;
            encodeUnits(text, c.encoding, back);
            EXPECT_EQ(back, c.units) << c.name;
        }
    }
}

// Logical lines of a file's text (folded lines joined, nothing else done).
std::vector<std::string> logicalLines(std::string text)
{
    // Only files with multi-byte units are decoded to UTF-8, after the mark is stripped;
    // single-byte text keeps its bytes as they are.
    const FileEncoding encoding = contacts::detectTextLayout(text);
    text.erase(0, encoding.markLength);
    if (encoding.unitSize > 1) {
        UnitDecoder decoder(encoding.unitSize, encoding.bigEndian);
        std::string utf8;
        decoder.decode(text, utf8);
        decoder.finish(utf8);
        text = utf8;
    }
    // Lines end at CR, LF or CR LF. A line starting with a space or tab is joined to the one
    // before, minus that single character, while quoted-printable soft breaks stay unjoined.
    // Because the loop runs while at <= size, a trailing line end adds a final empty line. So
    // "A\r\n B\r\n" gives "AB" and "".
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        if (!lines.empty() && !line.empty() && (line[0] == ' ' || line[0] == '\t'))
            lines.back() += line.substr(1);
        else
            lines.push_back(line);
        // CR LF is skipped as one line end of two bytes; a lone CR or LF is skipped as one byte.
        at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

// The property name is whatever comes before the first ';' or ':', or the whole line if neither
// appears. A group prefix up to the last dot is dropped, so "item1.TEL;type=CELL:x" counts as TEL,
// in any letter case.
bool isTelLine(const std::string& line)
{
    const std::size_t nameEnd = line.find_first_of(";:");
    std::string name = line.substr(0, nameEnd);
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos)
        name.erase(0, dot + 1);
    return contacts::equalsAsciiNoCase(name, "TEL");
}

// Over every card file in the repository: each output line that is not a
// changed TEL line is the input's, and a second run changes nothing.
TEST(FileRewrite, EveryFixtureKeepsItsOtherLines)
{
    std::vector<std::filesystem::path> files;
    for (const char* folder : { "samples", "fuzz/corpus", "tests" }) {
        for (const auto& entry :
            std::filesystem::recursive_directory_iterator(std::filesystem::path(QV_SOURCE_DIR) / folder)) {
            if (entry.is_regular_file()
                && (entry.path().extension() == ".vcf" || entry.path().parent_path().filename() == "card_reader"))
                files.push_back(entry.path());
        }
    }
    ASSERT_GT(files.size(), 20U);
    for (const auto& path : files) {
        const std::string input = test::readFile(path);
        for (const char* region : { "US", "DE", "GB" }) {
            // Each file runs under three default regions with the pieces list {4096}, and each run
            // must be proven.
            const Rewritten r = rewriteOf(input, region, { 4096 });
            ASSERT_TRUE(r.result.proven) << path << ": " << r.result.failure;
            const std::vector<std::string> before = logicalLines(input);
            const std::vector<std::string> after = logicalLines(r.bytes);
            // Equal logical line counts mean no line was added, removed, split or merged, once
            // folds are joined.
            ASSERT_EQ(before.size(), after.size()) << path;
            for (std::size_t i = 0; i < before.size(); ++i) {
                if (before[i] != after[i]) {
                    EXPECT_TRUE(isTelLine(before[i])) << path << ": " << before[i];
                    // A line that changed must be a TEL line whose text up to the first ':' is
                    // unchanged: group, name and parameters alike. Only the value may differ.
                    EXPECT_EQ(before[i].substr(0, before[i].find(':')), after[i].substr(0, after[i].find(':')));
                }
            }
            // The second run over the output must give the same bytes and report no change, for
            // every file and region.
            const Rewritten again = rewriteOf(r.bytes, region, { 4096 });
            EXPECT_TRUE(again.bytes == r.bytes && !again.result.changed) << path << " " << region;
        }
    }
}

} // namespace
} // namespace qv::rewrite

namespace qv::rewrite {
namespace {

// The proof refuses bytes that do not read back as expected: another line,
// a card missing, a changed number that reads as another; and a group of
// cards read back on its own that does not end between cards, where the
// bytes after it would read otherwise than the input's.
TEST(RewriteProof, RefusesWhatDoesNotReadBack)
{
    // The proof is wired the way the rewrite needs it: a decider for DE, a PhoneNormaliser and
    // RowBuilder for reading cards back, a ValuePatcher, and the RewriteProof over it.
    NumberDecider decider("DE", RewriteFormat::International, false);
    contacts::PhoneNormaliser phones("", false);
    contacts::RowBuilder rows(phones);
    ValuePatcher patcher(decider, rows);
    RewriteProof proof(patcher);
    // Builds the card the proof expects: numbered number (1 unless given), with one Tel line. A
    // change entry is added only when a value is given, carrying that value and e164; without one,
    // the line must read back as it is.
    auto expected = [](std::string line, std::string value = "", std::string e164 = "", std::uint64_t number = 1) {
        ExpectedCard card;
        card.number = number;
        card.kinds = { contacts::RawCard::Kind::Tel };
        card.lines = { std::move(line) };
        if (!value.empty())
            card.changes.push_back({ 0, "TEL:030 1234567", std::move(value), 0, 14, std::move(e164) });
        return card;
    };
    struct Case {
        const char* name;
        ExpectedCard card;
        std::string written;
        bool holds;
        // Read as a group of cards starting with the input's card `group`
        // (0: the whole stretch), ending with `lineEnd`.
        std::uint64_t group = 0;
        std::string lineEnd;
    };
    // This lacks a line end after END:VCARD; in the group cases, endGroup supplies "\r\n".
    const std::string changed = "BEGIN:VCARD\r\nTEL:+49 30 1234567\r\nEND:VCARD";
    // "another number" writes the expected line, but the expected E.164 is 7654321, so the number
    // read back does not match and the proof refuses. The group cases differ from "a group,
    // numbered from its first card" in one thing each: the starting card number (2 against the
    // card's 3), a BEGIN:VCARD left open, a quoted-printable value whose final "=" runs past the
    // group, or an unchanged expected line.
    const Case cases[] = {
        { "as expected", expected("TEL:+49 30 1234567", "+49 30 1234567", "+49301234567"),
            "BEGIN:VCARD\r\nTEL:+49 30 1234567\r\nEND:VCARD\r\n", true, 0, "" },
        { "another line", expected("TEL:030 1234567"), "BEGIN:VCARD\r\nTEL:030 7654321\r\nEND:VCARD\r\n", false, 0,
            "" },
        { "no card", expected("TEL:030 1234567"), "TEL:030 1234567\r\n", false, 0, "" },
        { "another number", expected("TEL:+49 30 1234567", "+49 30 1234567", "+49307654321"),
            "BEGIN:VCARD\r\nTEL:+49 30 1234567\r\nEND:VCARD\r\n", false, 0, "" },
        { "a group, numbered from its first card", expected("TEL:+49 30 1234567", "+49 30 1234567", "+49301234567", 3),
            changed, true, 3, "\r\n" },
        { "a group read as another card", expected("TEL:+49 30 1234567", "+49 30 1234567", "+49301234567", 3), changed,
            false, 2, "\r\n" },
        { "a group that leaves its card open", expected("TEL:+49 30 1234567", "+49 30 1234567", "+49301234567", 3),
            "BEGIN:VCARD\r\nTEL:+49 30 1234567\r\nEND:VCARD\r\nBEGIN:VCARD", false, 3, "\r\n" },
        { "a group whose quoted-printable value goes on past it",
            [] {
                ExpectedCard card;
                card.number = 1;
                card.kinds = { contacts::RawCard::Kind::Tel };
                card.lines = { "TEL;ENCODING=QUOTED-PRINTABLE:+49 30 1234567" };
                return card;
            }(),
            "BEGIN:VCARD\r\nTEL;ENCODING=QUOTED-PRINTABLE:+49 30 "
            "1234567\r\nEND:VCARD\r\nNOTE;ENCODING=QUOTED-PRINTABLE:a=",
            false, 1, "\r\n" },
        { "a group that does not read back", expected("TEL:030 1234567"), changed, false, 1, "\r\n" },
    };
    // reset clears the previous case first. startGroup and endGroup bracket the feed only for
    // group cases, and finish gives the verdict, with failure() explaining a refusal.
    for (const Case& c : cases) {
        proof.reset();
        proof.expect(c.card);
        if (c.group != 0)
            proof.startGroup(c.group);
        proof.feed(c.written);
        if (c.group != 0)
            proof.endGroup(c.lineEnd);
        EXPECT_EQ(proof.finish(), c.holds) << c.name << ": " << proof.failure();
    }
}

} // namespace
} // namespace qv::rewrite
