/*
 * Tests that ContactFileReader turns vCard bytes into one row per telephone line, and that the
 * rows are the same however the bytes are split into pieces. Each row holds the card's number in
 * the file, its name, types, label, number, E.164 form, extension and validity. The parameterised
 * CardRules cases cover decoding detection, folding and quoted-printable, parameters, value
 * decoding, nesting order and tel: URIs. Separate tests check warnings, size and depth limits,
 * bounded waiting rows and hostile input. Further tests drive CardReader directly through a
 * CardSink to see address lines and the byte spans of cards and kept properties.
 */
#include "TempDir.h"
#include "contacts/ContactFileReader.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qv::contacts {
namespace {

// A row as "card|name|type|label|number|e164|extension|valid".
std::string show(const ContactRow& r)
{
    // Fields are joined in that order with '|' and empty ones are kept, so a partly empty row such
    // as "1|A|||..." still lines up field by field; the card number is written in decimal.
    return std::to_string(r.card) + "|" + r.name + "|" + r.type + "|" + r.label + "|" + r.number + "|" + r.e164 + "|"
        + r.extension + "|" + r.valid;
}

// Reads the bytes with a fresh normaliser and reader for the given region and returns each row as
// show() prints it, in the order the callback receives them. The pieces list is passed straight to
// readBytes, which the tests use to split the input, for example { 1 } for one byte at a time.
std::vector<std::string> rowsOf(
    std::string_view bytes, const std::vector<std::size_t>& pieces = {}, const std::string& region = "US")
{
    // An empty region, as some tests pass, leaves numbers without a '+' unparsed, as
    // RegionNoneParsesOnlyInternationalNumbers shows.
    PhoneNormaliser phones(region);
    ContactFileReader reader(phones);
    std::vector<std::string> rows;
    reader.readBytes(bytes, pieces, [&](const ContactRow& row) { rows.push_back(show(row)); });
    return rows;
}

// Wraps property lines in a version 3.0 card; the body must end its own last line, since END:VCARD
// follows directly.
std::string card(const std::string& body)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\n" + body + "END:VCARD\r\n";
}

// Writes each UTF-16 unit low byte first, after an optional little-endian mark. Each char16_t is
// written as it stands, so characters outside the basic plane must already be surrogate pairs in
// the input.
std::string utf16le(std::u16string_view text, bool mark = true)
{
    std::string out = mark ? "\xFF\xFE" : "";
    for (const char16_t c : text) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

std::string widen(std::string_view bytes, int unit, bool bigEndian)
{
    // ASCII text in UTF-16 or UTF-32, with its mark.
    std::string out;
    // Row 0 holds the two-byte marks and row 1 the four-byte ones; within a row, index 0 is
    // little-endian and 1 is big-endian, which is how the next line picks them. The four-byte
    // marks get explicit lengths because their zero bytes would end a plain literal.
    const std::string_view marks[2][2] = { { "\xFF\xFE", "\xFE\xFF" },
        { std::string_view("\xFF\xFE\x00\x00", 4), std::string_view("\x00\x00\xFE\xFF", 4) } };
    out.append(marks[unit == 4][bigEndian]);
    for (const char c : bytes) {
        std::string u(static_cast<std::size_t>(unit), '\0');
        // Each byte becomes a unit of zeros with the byte at the low end: the last position for
        // big-endian and the first for little-endian. So 'A' in big-endian UTF-16 is a zero byte
        // followed by 'A'.
        u[bigEndian ? u.size() - 1 : 0] = c;
        out += u;
    }
    return out;
}

// Text in UTF-32 with its mark; any 32-bit value goes, valid or not.
std::string utf32(std::u32string_view text, bool bigEndian)
{
    // Explicit lengths keep the zero bytes of the mark.
    std::string out = bigEndian ? std::string("\x00\x00\xFE\xFF", 4) : std::string("\xFF\xFE\x00\x00", 4);
    for (const char32_t c : text) {
        // Bytes go out most significant first for big-endian (shifts 24, 16, 8, 0) and least
        // significant first for little-endian (0, 8, 16, 24). Values above 0x10FFFF keep all their
        // bits, which the invalid-unit case relies on.
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<char>(c >> (bigEndian ? 24 - 8 * i : 8 * i)));
    }
    return out;
}

// One CardRules case. Its name becomes the test name, so it must be unique within its suite and
// usable as a gtest name; rows are the expected show() strings in order.
struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> rows;
};

// Hands gtest the case's own name as the parameter name instead of an index.
std::string caseName(const ::testing::TestParamInfo<Case>& param)
{
    return param.param.name;
}

class CardRules : public ::testing::TestWithParam<Case> { };

// Each case is read three times: whole, byte by byte and in pieces of varying sizes. All three
// must give the same rows, so no rule may depend on where a piece ends, whether inside a line end,
// a fold, a multibyte character or a mark.
TEST_P(CardRules, GiveTheirRowsInAnyPieces)
{
    const Case& c = GetParam();
    EXPECT_EQ(rowsOf(c.input), c.rows);
    // The same rows whatever sizes the bytes arrive in.
    EXPECT_EQ(rowsOf(c.input, { 1 }), c.rows) << "one byte at a time";
    EXPECT_EQ(rowsOf(c.input, { 2, 3, 5, 7 }), c.rows) << "odd pieces";
}

// A TEL line the US region parses. kRow is the tail of its row from the label's field on: empty
// label, the number as written, its E.164 form, no extension, valid. Cases prefix
// "card|name|type|label", so "1|A|work|" + kRow has type work and no label.
const std::string kTel = "TEL:(415) 555-2671\r\n";
const std::string kRow = "|(415) 555-2671|+14155552671||yes";

// Without a mark, the whole file gets one decoding: UTF-8 if every line is valid UTF-8,
// windows-1252 otherwise, so a single bad byte anywhere changes how earlier cards read. A UTF-8
// mark keeps UTF-8 and turns broken bytes into replacement characters. UTF-16 and UTF-32 marks of
// either byte order are honoured, with invalid UTF-32 units replaced. The NUL case builds its
// strings with explicit lengths so the zero byte stays in the text.
INSTANTIATE_TEST_SUITE_P(Decoding, CardRules,
    ::testing::Values(Case { "Utf8WithoutMark", card("FN:J\xC3\xBCrgen\r\n" + kTel), { "1|J\xC3\xBCrgen||" + kRow } },
        Case { "InvalidUtf8IsWindows1252", card("FN:J\xFCrgen \x80 \x81\r\n" + kTel),
            { "1|J\xC3\xBCrgen \xE2\x82\xAC \xC2\x81||" + kRow } },
        // The broken byte comes after the first card: that card's name must
        // still be read as windows-1252.
        Case { "LateInvalidByteDecidesForEarlierCards", card("FN:\xC3\xBC\r\n" + kTel) + card("FN:\xFC\r\n" + kTel),
            { "1|\xC3\x83\xC2\xBC||" + kRow, "2|\xC3\xBC||" + kRow } },
        Case { "Utf8MarkKeepsBrokenBytesAsReplacement", "\xEF\xBB\xBF" + card("FN:a\xFF\r\n" + kTel),
            { "1|a\xEF\xBF\xBD||" + kRow } },
        Case { "Utf16LittleEndian", utf16le(u"BEGIN:VCARD\r\nFN:Zo\u00EB\r\nTEL:(415) 555-2671\r\nEND:VCARD\r\n"),
            { "1|Zo\xC3\xAB||" + kRow } },
        Case { "Utf16BigEndian", widen(card("FN:A\r\n" + kTel), 2, true), { "1|A||" + kRow } },
        Case { "Utf32LittleEndian", widen(card("FN:A\r\n" + kTel), 4, false), { "1|A||" + kRow } },
        Case { "Utf32BigEndian", widen(card("FN:A\r\n" + kTel), 4, true), { "1|A||" + kRow } },
        Case { "Utf32LittleEndianBeyondAscii",
            utf32(U"BEGIN:VCARD\r\nFN:Jos\u00E9 Mar\u00EDa \U0001F600 von Lang\r\nTEL:(415) 555-2671\r\nEND:VCARD\r\n",
                false),
            { "1|Jos\xC3\xA9 Mar\xC3\xAD"
              "a \xF0\x9F\x98\x80 von Lang||"
                + kRow } },
        Case { "Utf32BigEndianInvalidUnits",
            utf32(std::u32string(U"BEGIN:VCARD\r\nFN:Surrogate ") + char32_t(0xD800) + U" and beyond "
                    + char32_t(0x110000) + U"\r\nTEL:(415) 555-2671\r\nEND:VCARD\r\n",
                true),
            { "1|Surrogate \xEF\xBF\xBD and beyond \xEF\xBF\xBD||" + kRow } },
        Case { "NulBytesAreText", card(std::string("FN:a\0b\r\n", 8) + kTel), { std::string("1|a\0b||", 7) + kRow } },
        // UTF-8 is judged on the unfolded lines: a fold may split a character,
        // but a second blank after the fold stays in the line.
        Case { "FoldSplittingACharacterIsUtf8", card("FN:Zo\xC3\r\n \xAB\r\n" + kTel), { "1|Zo\xC3\xAB||" + kRow } },
        Case { "FoldsWithEveryLineEndInsideACharacter", card("FN:\xE2\r\n \x82\n\t\xAC \xC3\r \xA9\r\n" + kTel),
            { "1|\xE2\x82\xAC \xC3\xA9||" + kRow } },
        Case { "TwoBlanksAfterAFoldBreakTheCharacter", card("FN:Zo\xC3\r\n  \xAB\r\n" + kTel),
            { "1|Zo\xC3\x83 \xC2\xAB||" + kRow } },
        Case { "LineEndWithoutFoldBreaksTheCharacter", card("FN:Zo\xC3\r\nX\xAB:\r\n" + kTel),
            { "1|Zo\xC3\x83||" + kRow } }),
    caseName);

// LF alone and CR alone end lines just as CRLF does. A line starting with a space or tab continues
// the previous one with only that one blank removed, so "Jo", " hn" and "\t Smith" give "John
// Smith"; this holds inside a property name and in skipped properties such as PHOTO. A trailing
// '=' joins the next line only when the parameters say QUOTED-PRINTABLE, which is why "X\"Y:Z\""
// swallows the 555-0000 TEL line after its soft break.
INSTANTIATE_TEST_SUITE_P(Lines, CardRules,
    ::testing::Values(
        Case { "LineFeedsOnly", "BEGIN:VCARD\nFN:A\nTEL:(415) 555-2671\nEND:VCARD\n", { "1|A||" + kRow } },
        Case { "LoneCarriageReturns", "BEGIN:VCARD\rFN:A\rTEL:(415) 555-2671\rEND:VCARD\r", { "1|A||" + kRow } },
        Case { "FoldedWithSpaceAndTab", card("FN:Jo\r\n hn\r\n\t Smith\r\nTEL:(415) 555\r\n -2671\r\n"),
            { "1|John Smith||" + kRow } },
        Case { "SkippedPropertyFoldedWithEveryLineEnd",
            card("PHOTO;ENCODING=b:ab\r\n cd\n\tef\r gh\r\n\r\nFN:A\r\nNOTE:x\r\n y\r\n" + kTel), { "1|A||" + kRow } },
        Case { "FoldInsidePropertyName", card("FN:A\r\nT\r\n EL:(415) 555-2671\r\n"), { "1|A||" + kRow } },
        Case { "QuotedPrintableSoftBreak",
            card("FN;ENCODING=QUOTED-PRINTABLE:Ann=\r\n=C3=A9e\r\nTEL;QUOTED-PRINTABLE:(415) 555-=\r\n2671\r\n"),
            { "1|Ann\xC3\xA9\x65||" + kRow } },
        // Folding is undone first: the folded line ends with '=', so the next
        // unfolded line is a soft-break continuation.
        Case {
            "FoldThenSoftBreak", card("FN;ENCODING=QUOTED-PRINTABLE:A\r\n B=\r\nC\r\n" + kTel), { "1|ABC||" + kRow } },
        // A ':' inside double quotes ends neither the name nor the header, so
        // the parameters after it still make the line quoted-printable.
        Case { "QuotedColonInNameDoesNotEndTheHeader",
            card("FN:A\r\nX\"Y:Z\";ENCODING=QUOTED-PRINTABLE:v=\r\nTEL:(415) 555-0000\r\n" + kTel),
            { "1|A||" + kRow } },
        Case { "SoftBreakOnlyWhenQuotedPrintable", card("FN:A=\r\n" + kTel), { "1|A=||" + kRow } }),
    caseName);

// Property names, parameter names and BEGIN/END match in any case. Types come from TYPE= values
// and bare words, lower-cased beyond ASCII too, with duplicates dropped and first-seen order kept,
// while PREF=1 stays as "pref" where it stands: "TYPE=CELL,voice;PREF=1;TYPE=cell,Home" gives
// "cell,voice,pref,home". Bare encoding words are not types, quoted values may hold ';' and ':',
// and a line with no ':' outside quotes is no property.
INSTANTIATE_TEST_SUITE_P(Properties, CardRules,
    ::testing::Values(Case { "NamesAnyCase", "begin:vcard\r\nfn:A\r\ntel;type=Work:(415) 555-2671\r\nEnd:VCard\r\n",
                          { "1|A|work|" + kRow } },
        Case { "QuotedParameterHoldsSemicolonAndColon",
            card("FN:A\r\nTEL;X-NOTE=\"a;b:c\";TYPE=home:(415) 555-2671\r\n"), { "1|A|home|" + kRow } },
        Case { "NoColonIsNoProperty", card("FN:A\r\nTEL;X=\"(415) 555-2671\r\n" + kTel), { "1|A||" + kRow } },
        Case { "BareWordsAreTypesButNotEncodings",
            card("FN:A\r\nTEL;WORK;VOICE;QUOTED-PRINTABLE;BASE64;8BIT;7BIT;B:(415) 555-2671\r\n"),
            { "1|A|work,voice|" + kRow } },
        Case { "TypesLowerCasedFirstKeptPrefInPlace",
            card("FN:A\r\nTEL;TYPE=CELL,voice;PREF=1;TYPE=cell,Home:(415) 555-2671\r\n"),
            { "1|A|cell,voice,pref,home|" + kRow } },
        Case { "QuotedTypeValue", card("FN:A\r\nTEL;TYPE=\"voice,cell\":(415) 555-2671\r\n"),
            { "1|A|voice,cell|" + kRow } },
        Case { "TypesLowerCasedBeyondAscii",
            card("FN:A\r\nTEL;TYPE=B\xC3\x9CRO,\xCE\xA3\xCE\xA0\xCE\x99\xCE\xA4\xCE\x99:(415) 555-2671\r\n"),
            { "1|A|b\xC3\xBCro,\xCF\x83\xCF\x80\xCE\xB9\xCF\x84\xCE\xB9|" + kRow } }),
    caseName);

// Quoted-printable bytes are decoded in the declared CHARSET, with hex in either case, while a
// malformed '=' sequence stays as written. N's parts are reordered with the given name first.
// Escapes for ',', ';', backslash, and n or N (which becomes a space here) are undone, and others
// are kept. Whitespace beyond ASCII is trimmed and non-ASCII decimal digits still parse. A
// 250-byte value is still read as a number; a 256-byte one is not.
INSTANTIATE_TEST_SUITE_P(Values, CardRules,
    ::testing::Values(
        Case { "QuotedPrintableLatin1",
            "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:M=FCller;J=FCrgen\r\n" + kTel
                + "END:VCARD\r\n",
            { "1|J\xC3\xBCrgen M\xC3\xBCller||" + kRow } },
        Case { "QuotedPrintableUtf8LowerHex", card("FN;CHARSET=utf-8;ENCODING=QUOTED-PRINTABLE:J=c3=bcrgen\r\n" + kTel),
            { "1|J\xC3\xBCrgen||" + kRow } },
        Case { "QuotedPrintableShiftJis", card("FN;CHARSET=Shift_JIS;QUOTED-PRINTABLE:=93=FA=96=7B\r\n" + kTel),
            { "1|\xE6\x97\xA5\xE6\x9C\xAC||" + kRow } },
        Case {
            "MalformedEqualsStays", card("FN;ENCODING=QUOTED-PRINTABLE:a=G1=4\r\n" + kTel), { "1|a=G1=4||" + kRow } },
        Case { "UnknownCharsetDecodesAsAFile",
            card("FN;CHARSET=X-NOPE;ENCODING=QUOTED-PRINTABLE:=FC=C3=BC\r\nN;CHARSET=X-NOPE;QUOTED-PRINTABLE:\r\n"
                + kTel),
            { "1|\xC3\xBC\xC3\x83\xC2\xBC||" + kRow } },
        Case { "Unescaping", card("FN:a\\,b\\;c\\\\d\\ne\\Nf\\x\r\n" + kTel), { "1|a,b;c\\d e f\\x||" + kRow } },
        Case { "TrimsUnicodeWhiteSpace", card("FN:\xE3\x80\x80 A\xC2\xA0\r\nTEL: (415) 555-2671\xE2\x80\x83\r\n"),
            { "1|A||" + kRow } },
        // Digits libphonenumber reads, though not ASCII.
        Case { "ArabicIndicDigits",
            card("FN:A\r\nTEL:+\xD9\xA1 \xD9\xA4\xD9\xA1\xD9\xA5 \xD9\xA5\xD9\xA5\xD9\xA5 "
                 "\xD9\xA2\xD9\xA6\xD9\xA7\xD9\xA1\r\n"),
            { "1|A|||+\xD9\xA1 \xD9\xA4\xD9\xA1\xD9\xA5 \xD9\xA5\xD9\xA5\xD9\xA5 "
              "\xD9\xA2\xD9\xA6\xD9\xA7\xD9\xA1|+14155552671||yes" } },
        Case { "FullwidthDigits",
            card("FN:A\r\nTEL:\xEF\xBC\x8B\xEF\xBC\x91 \xEF\xBC\x94\xEF\xBC\x91\xEF\xBC\x95 "
                 "\xEF\xBC\x95\xEF\xBC\x95\xEF\xBC\x95 \xEF\xBC\x92\xEF\xBC\x96\xEF\xBC\x97\xEF\xBC\x91\r\n"),
            { "1|A|||\xEF\xBC\x8B\xEF\xBC\x91 \xEF\xBC\x94\xEF\xBC\x91\xEF\xBC\x95 "
              "\xEF\xBC\x95\xEF\xBC\x95\xEF\xBC\x95 "
              "\xEF\xBC\x92\xEF\xBC\x96\xEF\xBC\x97\xEF\xBC\x91|+14155552671||yes" } },
        Case { "OtherDigitsWithoutANumberStillGiveARow", card("FN:A\r\nTEL:\xD9\xA1\xD9\xA2\r\nTEL:\xE2\x85\xA0\r\n"),
            { "1|A|||\xD9\xA1\xD9\xA2|+112||no" } }, // a Roman numeral is no decimal digit
        // Longer than any number can be written: not read as one, though the
        // library would find the number at its start.
        Case { "ValueLongerThanAnyNumber", card("FN:A\r\nTEL:+1 415 555 2671" + std::string(240, ' ') + ".\r\n"),
            { "1|A|||+1 415 555 2671" + std::string(240, ' ') + ".|||" } },
        Case { "ValueOfTheLongestNumberText", card("FN:A\r\nTEL:+1 415 555 2671" + std::string(234, ' ') + ".\r\n"),
            { "1|A|||+1 415 555 2671" + std::string(234, ' ') + ".|+14155552671||yes" } }),
    caseName);

// A BEGIN:VCARD inside a card, even after AGENT:, opens a numbered card of its own, and the outer
// card's later TEL lines keep its number and name. The name is FN, else N's parts
// ("Doe;Jane;Q.;Dr.;Jr." gives "Dr. Jane Q. Doe Jr."), else ORG's first part, and it may come
// after the TEL. A group's X-ABLabel gives the label, and extensions come from ";ext=" or " ext.
// ". Values without a digit give no row; unparsable ones give a row marked "no".
INSTANTIATE_TEST_SUITE_P(Cards, CardRules,
    ::testing::Values(
        Case { "NestedAgentIsACardOfItsOwn",
            "BEGIN:VCARD\r\nFN:Outer\r\nTEL:(415) 555-2671\r\nAGENT:BEGIN:VCARD\r\nBEGIN:VCARD\r\nFN:Inner\r\n"
            "TEL:(415) 555-2672\r\nEND:VCARD\r\nTEL:(415) 555-2673\r\nEND:VCARD\r\n",
            { "1|Outer||" + kRow, "2|Inner|||(415) 555-2672|+14155552672||yes",
                "1|Outer|||(415) 555-2673|+14155552673||yes" } },
        Case { "BeginEndWithGroupParametersAndSpaces", "x.BEGIN;A=b: vcard \r\nFN:A\r\n" + kTel + "y.end:VCARD \r\n",
            { "1|A||" + kRow } },
        Case { "OtherBeginsDoNotOpenCards", "BEGIN:VCALENDAR\r\n" + card("FN:A\r\n" + kTel) + "END:VCALENDAR\r\n",
            { "1|A||" + kRow } },
        Case {
            "LinesOutsideCardsIgnored", kTel + "END:VCARD\r\n" + card("FN:A\r\n" + kTel) + kTel, { "1|A||" + kRow } },
        Case { "NeverClosedCardEndsWithTheFile", "BEGIN:VCARD\r\nFN:A\r\n" + kTel, { "1|A||" + kRow } },
        Case { "NameAfterTheTelephone", card(kTel + "FN:Late\r\n"), { "1|Late||" + kRow } },
        Case { "NameFromN", card("N:Doe;Jane;Q.;Dr.;Jr.\r\n" + kTel), { "1|Dr. Jane Q. Doe Jr.||" + kRow } },
        Case { "EmptyFnFallsBackToN", card("FN: \r\nN:Doe;;;;\r\n" + kTel), { "1|Doe||" + kRow } },
        Case { "NameFromOrg", card("ORG:Acme\\, Inc.;Sales\r\n" + kTel), { "1|Acme, Inc.||" + kRow } },
        Case { "NoNameAtAll", card(kTel), { "1|||" + kRow } },
        Case { "AppleGroupLabel",
            card("FN:A\r\nitem1.TEL;type=pref:(415) 555-2671\r\nITEM1.X-ABLabel:_$!<Mobile>!$_\r\n"
                 "item2.TEL:(415) 555-2671\r\nitem2.X-ABLABEL:Boat\r\n"),
            { "1|A|pref|Mobile" + kRow, "1|A||Boat" + kRow } },
        Case { "TelUriWithExtension", card("FN:A\r\nTEL;VALUE=uri:tel:+1-415-555-2671;ext=12\r\n"),
            { "1|A|||+1-415-555-2671|+14155552671|12|yes" } },
        Case { "ExtensionFromTheNumber", card("FN:A\r\nTEL:(415) 555-2671 ext. 7\r\n"),
            { "1|A|||(415) 555-2671 ext. 7|+14155552671|7|yes" } },
        Case { "ValueWithoutDigitGivesNoRow", card("FN:A\r\nTEL:tel:\r\nTEL:none\r\nTEL:\r\n"), {} },
        Case { "UnparsableNumber", card("FN:A\r\nTEL:12\r\n"), { "1|A|||12|+112||no" } }),
    caseName);

// A TEL line in the 415 555 range ending in the given four digits; telRow builds its expected row,
// so card 2, name "B" and 2602 give "2|B|||(415) 555-2602|+14155552602||yes".
std::string tel(int last)
{
    return "TEL:(415) 555-" + std::to_string(last) + "\r\n";
}

// In FileOrder, a BEGIN before the previous card's END nests a new card, and a TEL after an inner
// END belongs to the outer card again: 2603 goes to card 1 in MissingEndBeforeTheNextBegin. A name
// given after the TEL lines, as "FN:A" last in ThreeDeepWithTheOuterNameLast, still fills every
// row of that card.
std::string telRow(int card, const std::string& name, int last)
{
    const std::string n = std::to_string(last);
    return std::to_string(card) + "|" + name + "|||(415) 555-" + n + "|+1415555" + n + "||yes";
}

// Rows stand in the order of their TEL lines, whatever the nesting; cards keep
// the numbers of their BEGINs.
INSTANTIATE_TEST_SUITE_P(FileOrder, CardRules,
    ::testing::Values(Case { "MissingEndBeforeTheNextBegin",
                          "BEGIN:VCARD\r\nFN:A\r\n" + tel(2601) + "BEGIN:VCARD\r\nFN:B\r\n" + tel(2602)
                              + "END:VCARD\r\n" + tel(2603) + card("FN:C\r\n" + tel(2604)),
                          { telRow(1, "A", 2601), telRow(2, "B", 2602), telRow(1, "A", 2603), telRow(3, "C", 2604) } },
        Case { "ThreeDeepWithTheOuterNameLast",
            "BEGIN:VCARD\r\n" + tel(2601) + "BEGIN:VCARD\r\n" + tel(2602) + "BEGIN:VCARD\r\nFN:C\r\n" + tel(2603)
                + "END:VCARD\r\n" + tel(2604) + "FN:B\r\nEND:VCARD\r\n" + tel(2605) + "FN:A\r\nEND:VCARD\r\n"
                + card("FN:D\r\n" + tel(2606)),
            { telRow(1, "A", 2601), telRow(2, "B", 2602), telRow(3, "C", 2603), telRow(2, "B", 2604),
                telRow(1, "A", 2605), telRow(4, "D", 2606) } },
        Case { "NoEndAtAllKeepsFileOrder",
            "BEGIN:VCARD\r\nFN:A\r\n" + tel(2601) + "BEGIN:VCARD\r\nFN:B\r\n" + tel(2602) + "BEGIN:VCARD\r\nFN:C\r\n"
                + tel(2603),
            { telRow(1, "A", 2601), telRow(2, "B", 2602), telRow(3, "C", 2603) } },
        // A windows-1252 byte late in the file: the nested cards wait for the
        // decision and still come in file order.
        Case { "NestedCardsWaitingForTheDecoding",
            "BEGIN:VCARD\r\nFN:\xC3\xA9\r\n" + tel(2601) + "BEGIN:VCARD\r\nFN:B\r\n" + tel(2602) + "END:VCARD\r\n"
                + tel(2603) + "END:VCARD\r\n" + card("FN:\xE9\r\n" + tel(2604)),
            { telRow(1, "\xC3\x83\xC2\xA9", 2601), telRow(2, "B", 2602), telRow(1, "\xC3\x83\xC2\xA9", 2603),
                telRow(3, "\xC3\xA9", 2604) } }),
    caseName);

// vCard 2.1 allows blanks around ';', '=' and ',' in parameters.
INSTANTIATE_TEST_SUITE_P(ParameterBlanks, CardRules,
    ::testing::Values(Case { "TypesAndPref", card("FN:A\r\nTEL; TYPE = CELL , PREF\t;\tHOME :(415) 555-2671\r\n"),
                          { "1|A|cell,pref,home|" + kRow } },
        Case { "EncodingAfterABlank", card("FN; ENCODING=QUOTED-PRINTABLE; CHARSET = UTF-8 :J=C3=BCrgen\r\n" + kTel),
            { "1|J\xC3\xBCrgen||" + kRow } },
        Case { "BlankBeforeTheFirstSemicolon",
            card("N ;CHARSET=ISO-8859-1; QUOTED-PRINTABLE :M=FC=\r\nller;Ann\r\nTEL ;WORK:(415) 555-2671\r\n"),
            { "1|Ann M\xC3\xBCller|work|" + kRow } },
        Case {
            "BlanksInsideQuotesStay", card("FN:A\r\nTEL;TYPE= \" x y \" :(415) 555-2671\r\n"), { "1|A|x y|" + kRow } }),
    caseName);

// Drops the mark widen() adds, which is exactly one unit long: 2 bytes for UTF-16, 4 for UTF-32.
// In the UnmarkedUnicode cases, the start of the file settles the decoding for all of it, and four
// bytes are too few to tell, so such input stays 8-bit and gives no row.
std::string widenUnmarked(std::string_view bytes, int unit, bool bigEndian)
{
    return widen(bytes, unit, bigEndian).substr(static_cast<std::size_t>(unit));
}

// UTF-16 and UTF-32 without a byte-order mark, told by their zero bytes.
INSTANTIATE_TEST_SUITE_P(UnmarkedUnicode, CardRules,
    ::testing::Values(Case { "Utf16LittleEndian",
                          utf16le(u"BEGIN:VCARD\r\nFN:Zo\u00EB\r\nTEL:(415) 555-2671\r\nEND:VCARD\r\n", false),
                          { "1|Zo\xC3\xAB||" + kRow } },
        Case { "Utf16BigEndianAfterBlankLines", widenUnmarked("\r\n \r\n" + card("FN:A\r\n" + kTel), 2, true),
            { "1|A||" + kRow } },
        Case { "Utf32LittleEndian", widenUnmarked(card("FN:A\r\n" + kTel), 4, false), { "1|A||" + kRow } },
        Case { "Utf32BigEndian", widenUnmarked("\n" + card("FN:A\r\n" + kTel), 4, true), { "1|A||" + kRow } },
        // The start decides: the 8-bit bytes after the first card read as
        // UTF-16 give no row, and no harm.
        Case { "FirstCardUtf16ThenEightBit",
            utf16le(u"BEGIN:VCARD\r\nFN:A\r\nTEL:(415) 555-2671\r\nEND:VCARD\r\n", false) + card("FN:B\r\n" + kTel),
            { "1|A||" + kRow } },
        Case { "TooShortToTellStaysEightBit", std::string("B\0E\0", 4), {} }),
    caseName);

// A CHARSET on raw bytes that are not UTF-8 decodes them, whatever the file's
// decoding; UTF-8 stays UTF-8; a charset iconv does not know leaves the
// file's decoding.
INSTANTIATE_TEST_SUITE_P(DeclaredCharset, CardRules,
    ::testing::Values(Case { "ShiftJis", card("N;CHARSET=SHIFT_JIS:\x8E\x52\x93\x63;\x91\xBE\x98\x59\r\n" + kTel),
                          { "1|\xE5\xA4\xAA\xE9\x83\x8E \xE5\xB1\xB1\xE7\x94\xB0||" + kRow } },
        Case { "MacRoman", card("FN;CHARSET=MACINTOSH:J\x9Frgen \x8A\r\n" + kTel),
            { "1|J\xC3\xBCrgen \xC3\xA4||" + kRow } },
        Case { "Latin2InAUtf8File",
            card("FN:Zo\xC3\xAB\r\n" + kTel) + card("FN;CHARSET=ISO-8859-2:\xA3\xF3\x64\xBC\r\n" + kTel),
            { "1|Zo\xC3\x83\xC2\xAB||" + kRow, "2|\xC5\x81\xC3\xB3\x64\xC5\xBA||" + kRow } },
        Case { "ValidUtf8StaysUtf8InAWindows1252File",
            card("FN:\xE9\r\n" + kTel) + card("FN;CHARSET=SHIFT_JIS:J\xC3\xBCrgen\r\n" + kTel),
            { "1|\xC3\xA9||" + kRow, "2|J\xC3\xBCrgen||" + kRow } },
        Case { "UnknownCharsetKeepsTheFileDecoding", card("FN;CHARSET=X-NOPE:J\xFCrgen\r\n" + kTel),
            { "1|J\xC3\xBCrgen||" + kRow } },
        Case { "Utf8MarkAndUnknownCharset", "\xEF\xBB\xBF" + card("FN;CHARSET=X-NOPE:J\xFCrgen\r\n" + kTel),
            { "1|J\xEF\xBF\xBDrgen||" + kRow } }),
    caseName);

// A quoted-printable value left empty, with the value on the next line.
INSTANTIATE_TEST_SUITE_P(NextLineValue, CardRules,
    ::testing::Values(Case { "ValueOnTheNextLine",
                          card("N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:\r\n;=D0=A2=D0=B0=D0=BD=D1=8F\r\n" + kTel),
                          { "1|\xD0\xA2\xD0\xB0\xD0\xBD\xD1\x8F||" + kRow } },
        Case { "NextLineSoftBreaksOn", card("FN;QUOTED-PRINTABLE:\r\nAn=\r\nn\r\n" + kTel), { "1|Ann||" + kRow } },
        Case { "NextLineFoldedOn", card("FN;QUOTED-PRINTABLE:\r\nAn\r\n n\r\n" + kTel), { "1|Ann||" + kRow } },
        Case { "APropertyLineIsNotTheValue", card("FN;QUOTED-PRINTABLE:\r\nTEL:(415) 555-2671\r\nN:Doe;Jo\r\n"),
            { "1|Jo Doe||" + kRow } },
        Case { "OnlyOneLine", card("FN;QUOTED-PRINTABLE:\r\n\r\nx\r\nN:Doe\r\n" + kTel), { "1|Doe||" + kRow } },
        Case {
            "AQuotedColonDoesNotCount", card("FN;QUOTED-PRINTABLE:\r\n\"a:b\"\r\n" + kTel), { "1|\"a:b\"||" + kRow } },
        Case { "NotForPlainValues", card("FN:\r\nB\r\nN:Doe\r\n" + kTel), { "1|Doe||" + kRow } }),
    caseName);

// Where the digits of a number come from: a tel: URI's phone-context.
INSTANTIATE_TEST_SUITE_P(TelUris, CardRules,
    ::testing::Values(
        Case { "PhoneContextGivesTheCallingCode", card("FN:A\r\nTEL:tel:30-1234567;phone-context=+49\r\n"),
            { "1|A|||30-1234567|+49301234567||yes" } },
        Case { "PhoneContextDomainIsNoCallingCode",
            card("FN:A\r\nTEL;VALUE=uri:tel:(415) 555-2671;phone-context=example.com\r\n"), { "1|A||" + kRow } },
        Case { "GlobalNumberIgnoresTheContext", card("FN:A\r\nTEL:tel:+1-415-555-2671;phone-context=+49\r\n"),
            { "1|A|||+1-415-555-2671|+14155552671||yes" } },
        Case { "EmptyPhoneContextIsNone", card("FN:A\r\nTEL:tel:5550100;phone-context=+\r\n"),
            { "1|A|||5550100|+15550100||no" } }),
    caseName);

// Reads with rows ignored and collects only the warning messages, in the order they are given.
std::vector<std::string> warningsOf(std::string_view bytes)
{
    PhoneNormaliser phones("US");
    ContactFileReader reader(phones);
    std::vector<std::string> warnings;
    reader.readBytes(
        bytes, {}, [](const ContactRow&) {}, [&](const ReadWarning& w) { warnings.push_back(w.message()); });
    return warnings;
}

TEST(ContactFileReader, WarnsOncePerKindNamingTheCard)
{
    struct WarningCase {
        const char* name;
        std::string input;
        std::vector<std::string> warnings;
    };
    // Shared tail of the never-closed message.
    const std::string never = " is never closed (no END:VCARD)";
    // Each kind gives one warning. Several open cards share one message: cards 1, 3 and 4 left
    // open give "card 1 and 2 more". A card cut off inside a TEL line is reported as cut, not as
    // never closed, and comes before the outer card's message. Only the first unknown charset is
    // named, and only when a value needs decoding.
    const WarningCase cases[] = {
        { "good cards", card("FN:A\r\n" + kTel) + card(kTel), {} },
        { "empty file", "", { "no card found (no BEGIN:VCARD line)" } },
        { "only other text", "hello\r\nTEL:(415) 555-2671\r\nEND:VCARD\r\n",
            { "no card found (no BEGIN:VCARD line)" } },
        { "last card open", card(kTel) + "BEGIN:VCARD\r\n" + kTel, { "card 2" + never } },
        { "several open", "BEGIN:VCARD\r\n" + card(kTel) + "BEGIN:VCARD\r\nBEGIN:VCARD\r\n",
            { "card 1 and 2 more are never closed (no END:VCARD)" } },
        { "cut inside a TEL line", "BEGIN:VCARD\r\nFN:A\r\nTEL:(415) 555-26",
            { "card 1 is cut off inside a TEL line at the end of the file" } },
        { "cut inside a nested TEL line", "BEGIN:VCARD\r\nBEGIN:VCARD\r\nTEL:(415) 555-26",
            { "card 2 is cut off inside a TEL line at the end of the file", "card 1" + never } },
        { "open card whose TEL line ended", "BEGIN:VCARD\r\n" + kTel, { "card 1" + never } },
        { "unknown charsets, first only",
            card("FN;CHARSET=X-ONE;QUOTED-PRINTABLE:=FC\r\n" + kTel) + card("FN;CHARSET=X-TWO:\xFC\r\n" + kTel),
            { "card 1: unknown charset 'X-ONE'; its values are read without it" } },
        { "unknown charset on ASCII needs no decoding", card("FN;CHARSET=X-ONE:A\r\n" + kTel), {} },
    };
    for (const WarningCase& c : cases)
        EXPECT_EQ(warningsOf(c.input), c.warnings) << c.name;
}

// Each limit that leaves something out says so, naming the card, once per
// file and kind; what lies past a limit gives no row under another card.
TEST(ContactFileReader, LimitsThatLeaveOutSaySo)
{
    // Longer than kMaxLineBytes by its "TEL:" prefix.
    const std::string longTel = "TEL:" + std::string(CardReader::kMaxLineBytes, '5') + "\r\n";
    // Builds `depth` nested cards, each opened with a numbered FN, with `inner` in the deepest
    // card and all ENDs after it.
    const auto nested = [](std::size_t depth, const std::string& inner) {
        std::string s;
        for (std::size_t i = 0; i < depth; ++i)
            s += "BEGIN:VCARD\r\nFN:Level " + std::to_string(i + 1) + "\r\n";
        s += inner;
        for (std::size_t i = 0; i < depth; ++i)
            s += "END:VCARD\r\n";
        return s;
    };
    // kMaxDepth + 2 levels. Card 10001 is the first past the 10000 the next cases confirm; it is
    // left out together with card 10002 inside it, so a card that follows is number 10003.
    const std::string deep = nested(CardReader::kMaxDepth + 2, tel(2601));
    const std::string tooDeep = " is nested deeper than 10000 cards: it is left out, with the cards in it";
    // Kept lines of `bytes` together, each of at most 1 MB.
    const auto filler = [](std::size_t bytes) {
        std::string s;
        while (bytes > 0) {
            // Each line holds exactly `line` bytes before its CRLF ("N:" plus line - 2 x's), so
            // the lines' text adds up to `bytes`; for example, 3 MiB gives three full lines.
            const std::size_t line = std::min<std::size_t>(bytes, 1 << 20);
            s += "N:" + std::string(line - 2, 'x') + "\r\n";
            bytes -= line;
        }
        return s;
    };
    // Lines that fill the card but for a few bytes, then a TEL line too long for them.
    const std::string manyLines = "BEGIN:VCARD\r\n" + filler(CardReader::kMaxCardBytes - 10) + kTel + "END:VCARD\r\n";
    struct LimitCase {
        const char* name;
        std::string input;
        std::vector<std::string> rows;
        std::vector<std::string> warnings;
    };
    // In the first case both long TEL lines are dropped but only card 1 is named, since each kind
    // is warned once per file, and card 2's short TEL still gives its row. In the open-cards case,
    // the outer card's 20 MiB plus the inner card's lines come within 10 bytes of the card limit,
    // so the TEL overflows; the inner card is named and neither card gives a row.
    const LimitCase cases[] = {
        { "a TEL line over the line limit, twice", card("FN:A\r\n" + longTel) + card("FN:B\r\n" + longTel + kTel),
            { "2|B||" + kRow }, { "card 1: a line over 8 MB is left out" } },
        { "a name line over the line limit", card("FN:" + std::string(CardReader::kMaxLineBytes, 'x') + "\r\n" + kTel),
            { "1|||" + kRow }, { "card 1: a line over 8 MB is left out" } },
        { "a card's lines past its limit", manyLines + card("FN:After\r\n" + kTel), { "2|After||" + kRow },
            { "card 1: its lines past 32 MB are left out" } },
        { "lines past the limit of the open cards together",
            "BEGIN:VCARD\r\n" + filler(20 << 20) + card(filler(CardReader::kMaxCardBytes - 10 - (20 << 20)) + kTel)
                + "END:VCARD\r\n",
            {}, { "card 2: its lines past 32 MB are left out" } },
        { "cards nested too deep", deep + card("FN:After\r\n" + kTel), { "10003|After||" + kRow },
            { "card 10001" + tooDeep } },
        { "the deepest card kept still gives its row", nested(CardReader::kMaxDepth, tel(2601)),
            { telRow(10000, "Level 10000", 2601) }, {} },
        { "too deep twice", deep + deep, {}, { "card 10001" + tooDeep } },
    };
    for (const LimitCase& c : cases) {
        PhoneNormaliser phones("US");
        ContactFileReader reader(phones);
        std::vector<std::string> rows;
        std::vector<std::string> warnings;
        // Fed in 64 KiB pieces; each row is cut to 200 bytes so that a failing comparison does not
        // print megabytes.
        reader.readBytes(
            c.input, { 1 << 16 }, [&](const ContactRow& row) { rows.push_back(show(row).substr(0, 200)); },
            [&](const ReadWarning& w) { warnings.push_back(w.message()); });
        EXPECT_EQ(rows, c.rows) << c.name;
        EXPECT_EQ(warnings, c.warnings) << c.name;
    }
}

// Rows waiting for the card around them are bounded: past the limit they go
// at once, and none is lost.
TEST(ContactFileReader, NestedRowsPastTheLimitAllCome)
{
    std::string bytes = "BEGIN:VCARD\r\nFN:Outer\r\nBEGIN:VCARD\r\n";
    const std::string line = "TEL:555 0100\r\n";
    // That many TEL lines give 1000 more rows than fit in kMaxCardBytes, so the bound is crossed
    // well before the outer END.
    const std::size_t count = CardReader::kMaxCardBytes / sizeof(ContactRow) + 1000;
    for (std::size_t i = 0; i < count; ++i)
        bytes += line;
    bytes += "END:VCARD\r\n" + card("FN:Last\r\n" + kTel);
    // With region "" these national numbers stay unparsed, so e164 and validity are empty. The
    // expected count is every inner TEL plus the last card's.
    const std::vector<std::string> rows = rowsOf(bytes, {}, "");
    ASSERT_EQ(rows.size(), count + 1);
    // The inner card is number 2 and has no name of its own; the last card is 3.
    EXPECT_EQ(rows.front(), "2||||555 0100|||");
    EXPECT_EQ(rows.back(), "3|Last|||(415) 555-2671|||");
}

TEST(ContactFileReader, CutOffTelephoneStillGivesItsRow)
{
    // The file ends inside the TEL line, with no line end and no END:VCARD, yet that line still
    // gives its full row.
    EXPECT_EQ(rowsOf("BEGIN:VCARD\r\nFN:A\r\nTEL:(415) 555-2671"), (std::vector<std::string> { "1|A||" + kRow }));
}

TEST(CardReader, RegionNoneParsesOnlyInternationalNumbers)
{
    const std::string cards = card("TEL:(415) 555-2671\r\nTEL:+49 30 1234567\r\n");
    // With no region, the national number is kept as written, with empty e164 and validity, while
    // the "+49" one still normalises.
    EXPECT_EQ(rowsOf(cards, {}, ""),
        (std::vector<std::string> { "1||||(415) 555-2671|||", "1||||+49 30 1234567|+49301234567||yes" }));
}

// Address lines are kept, unfolded, only when asked for: reading cards for
// their rows alone does not pay for them.
TEST(CardReader, KeepsAddressesOnlyWhenAsked)
{
    // Sink that records the unfolded text of each ADR and X-ABADR property, prefixed by its kind.
    struct Lines : CardSink {
        std::vector<std::string> lines;
        void card(RawCard& c) override
        {
            for (const RawCard::Property& p : c.properties) {
                if (p.kind == RawCard::Kind::Adr || p.kind == RawCard::Kind::AbAdr)
                    lines.push_back(
                        std::string(p.kind == RawCard::Kind::Adr ? "adr " : "abadr ") + std::string(c.line(p)));
            }
        }
    };
    // Holds a lower-case ADR with a fold, a grouped ADR, an X-ABADR, and an X-ABADRESS, which is
    // expected to be neither kind. The fold is undone with its blank removed, giving
    // "...10115;Deutschland".
    const std::string cards = card("adr;TYPE=home:;;Hauptstr. 1;Berlin;;10115;\r\n Deutschland\r\n"
                                   "item1.ADR:;;1 Main St;Springfield;IL;62701;USA\r\nitem1.X-ABADR:us\r\n"
                                   "X-ABADRESS:no\r\n"
        + kTel);
    for (const bool keep : { false, true }) {
        Lines sink;
        CardReader reader(sink);
        // Set before feeding; with false, no address line reaches the sink at all.
        reader.keepAddresses(keep);
        reader.feed(cards);
        reader.finish();
        EXPECT_EQ(sink.lines,
            keep ? (std::vector<std::string> { "adr adr;TYPE=home:;;Hauptstr. 1;Berlin;;10115;Deutschland",
                "adr item1.ADR:;;1 Main St;Springfield;IL;62701;USA", "abadr item1.X-ABADR:us" })
                 : std::vector<std::string> {});
    }
}

TEST(CardReader, CardsAreNumberedPerFile)
{
    PhoneNormaliser phones("US");
    ContactFileReader reader(phones);
    std::vector<std::uint64_t> numbers;
    const std::string two = card(kTel) + card(kTel);
    // The same reader reads the two-card bytes twice, and numbering restarts for each readBytes
    // call, giving 1, 2, 1, 2.
    for (int file = 0; file < 2; ++file)
        reader.readBytes(two, {}, [&](const ContactRow& row) { numbers.push_back(row.card); });
    EXPECT_EQ(numbers, (std::vector<std::uint64_t> { 1, 2, 1, 2 }));
}

// Hostile files: no crash, bounded memory, and the good card after the damage
// still gives its row.
TEST(CardReader, SurvivesHostileInput)
{
    const std::string good = card("FN:Good\r\n" + kTel);
    // Each kind of damage is followed by the same good card. 12000 nested BEGINs pass the
    // 10000-card depth limit; 100000 parameters, unterminated quotes, bad quoted-printable, stray
    // ENDs and over-long lines test the other paths.
    const std::vector<std::pair<const char*, std::string>> cases = {
        { "ten thousand nested BEGINs",
            [] {
                std::string s;
                for (int i = 0; i < 12000; ++i)
                    s += "BEGIN:VCARD\r\n";
                for (int i = 0; i < 12000; ++i)
                    s += "END:VCARD\r\n";
                return s;
            }() },
        { "hundred thousand parameters",
            "BEGIN:VCARD\r\nTEL" +
                [] {
                    std::string s;
                    for (int i = 0; i < 100000; ++i)
                        s += ";TYPE=x";
                    return s;
                }()
                + ":1\r\nEND:VCARD\r\n" },
        { "unterminated quote", "BEGIN:VCARD\r\nTEL;X=\"abc:123\r\nEND:VCARD\r\n" },
        { "quoted-printable garbage", "BEGIN:VCARD\r\nFN;QUOTED-PRINTABLE:=\r\n=\r\n==\r\n=ZZ\r\nEND:VCARD\r\n" },
        { "END without BEGIN", "END:VCARD\r\nEND:VCARD\r\n" },
        { "a line longer than the limit",
            "BEGIN:VCARD\r\nTEL:" + std::string(CardReader::kMaxLineBytes + 10, '5') + "\r\nEND:VCARD\r\n" },
        { "two thousand cards never closed, each with a number",
            [] {
                std::string s;
                for (int i = 0; i < 2000; ++i)
                    s += "BEGIN:VCARD\r\nTEL:+1 415 555 " + std::to_string(1000 + i) + "\r\n";
                return s;
            }() },
        { "an empty quoted-printable value, then a line past the limit",
            "BEGIN:VCARD\r\nFN;QUOTED-PRINTABLE:\r\n" + std::string(CardReader::kMaxLineBytes + 10, 'x')
                + "\r\nEND:VCARD\r\n" },
    };
    for (const auto& [name, damage] : cases) {
        // Fed in 4 KiB pieces; the good card's row must be the last.
        const std::vector<std::string> rows = rowsOf(damage + good, { 4096 });
        ASSERT_FALSE(rows.empty()) << name;
        // Compared from the first '|' on, since the card number depends on how many cards the
        // damage opened.
        EXPECT_EQ(rows.back().substr(rows.back().find('|')), "|Good||" + kRow) << name;
    }
}

// A file whose cards keep more text than may wait for the decoding: the rest
// of the file is checked ahead, and every card is read as the whole file
// decides, in order, whether the byte that decides comes early or last.
TEST(ContactFileReader, DecidesAheadWhenTooManyCardsWait)
{
    // Each name holds a multibyte UTF-8 sequence, so how it reads depends on the file's decoding.
    // The folded PHOTO line is skipped but still makes each card larger.
    const std::string name = "J\xC3\xBCrgen " + std::string(200, 'x');
    const std::string photo = "PHOTO;ENCODING=b:" + std::string(60, 'A') + "\r\n " + std::string(74, 'B') + "\r\n";
    std::string cards;
    std::size_t count = 0;
    // Builds cards until they hold three times kMaxWaitingBytes; count is the number built.
    while (cards.size() < 3 * ContactFileReader::kMaxWaitingBytes) {
        cards += card("FN:" + name + "\r\n" + photo + kTel);
        ++count;
    }
    struct Row {
        const char* name;
        std::string bytes;
        std::string firstName;
    };
    // When valid throughout, every name reads as UTF-8. With one windows-1252 byte in an extra
    // last card, even the first card, reached long before that byte, must read as windows-1252.
    const Row rows[] = {
        { "valid throughout", cards, name },
        { "one windows-1252 byte at the end", cards + card("FN:\xFC\r\n" + kTel),
            "J\xC3\x83\xC2\xBCrgen " + std::string(200, 'x') },
    };
    test::TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PhoneNormaliser phones("US");
        ContactFileReader reader(phones);
        std::vector<ContactRow> got;
        // read() takes a file path, here a file written to the temporary directory.
        reader.read(dir.write("cards.vcf", row.bytes), [&](const ContactRow& r) { got.push_back(r); });
        // At least count rows, since the second file has one extra card.
        ASSERT_GE(got.size(), count);
        EXPECT_EQ(got.front().name, row.firstName);
        EXPECT_EQ(got[count - 1].name, row.firstName);
        // Card numbers run 1, 2, 3 and onward in row order, one row per card, so no card is lost
        // or reordered while waiting.
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i].card, i + 1);
    }
}

} // namespace
} // namespace qv::contacts

namespace qv::contacts {
namespace {

// Where each kept line and card stands in the bytes, fed in pieces of any
// size: the rewrite patches the file there.
TEST(CardReaderSpans, LinesAndCardsKnowTheirBytes)
{
    struct Sink final : CardSink {
        std::vector<std::string> seen;
        std::string bytes;
        void card(RawCard& card) override
        {
            // Records each card's span, then each kept property's span, cut from the whole input
            // by their begin and end offsets.
            seen.push_back("card " + bytes.substr(card.begin, card.end - card.begin));
            for (const RawCard::Property& p : card.properties)
                seen.push_back(bytes.substr(p.begin, p.end - p.begin));
        }
    };
    // Starts with 6 bytes of junk and ends with text after END:VCARD. Between them are a folded
    // TEL, a PHOTO, a quoted-printable TEL whose value follows on the next lines, and lines ended
    // by LF alone and CR alone.
    const std::string bytes = "junk\r\nBEGIN:VCARD\r\nTEL;TYPE=CELL:+1 415\r\n 555 2671\r\nPHOTO:abc\r\n"
                              "TEL;ENCODING=QUOTED-PRINTABLE:\r\n030=\r\n1234567\nFN:A\rEND:VCARD\r\nafter";
    // Pieces of 1 byte, 3 bytes and the whole input must give the same offsets.
    for (const std::size_t piece : { std::size_t { 1 }, std::size_t { 3 }, bytes.size() }) {
        Sink sink;
        sink.bytes = bytes;
        CardReader reader(sink);
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            reader.feed(std::string_view(bytes).substr(at, piece));
        reader.finish();
        // The card runs from its BEGIN at offset 6 to the end of END:VCARD, without the line end.
        // Each property spans its folded or continued lines without the final line end, and PHOTO
        // is not among them.
        const std::vector<std::string> expected = { "card " + bytes.substr(6, bytes.find("\r\nafter") - 6),
            "TEL;TYPE=CELL:+1 415\r\n 555 2671", "TEL;ENCODING=QUOTED-PRINTABLE:\r\n030=\r\n1234567", "FN:A" };
        EXPECT_EQ(sink.seen, expected) << "pieces of " << piece;
    }
}

} // namespace
} // namespace qv::contacts
