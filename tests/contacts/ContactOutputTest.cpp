/*
 * Tests how appendRow writes one ContactRow as a CSV line, a JSON line or a bare number line, and
 * how dedupKey keys rows by their number. The format helper runs appendRow into a fresh string, so
 * each expectation sees exactly one written row.
 */
#include "contacts/ContactOutput.h"

#include <gtest/gtest.h>

namespace qv::contacts {
namespace {

// A name holding a comma and quotes and a type holding a comma force CSV quoting, while the empty
// label and extension show up as empty fields.
ContactRow sampleRow()
{
    ContactRow row;
    row.card = 3;
    row.name = "Doe, \"Jay\"";
    row.type = "cell,pref";
    row.label = "";
    row.number = "+49 30 1234567";
    row.e164 = "+49301234567";
    row.extension = "";
    row.valid = "yes";
    row.kind = NumberKind::FixedLine;
    return row;
}

// Only the row is written into an empty string, so each result is that one row with its line
// ending; path is written as the first column.
std::string format(ContactFormat f, bool excel, const ContactRow& row, std::string_view path = "a.vcf")
{
    std::string out;
    appendRow(out, f, excel, path, row);
    return out;
}

TEST(ContactOutput, CsvQuotesFieldsThatNeedIt)
{
    // Inner quotes are doubled inside the quoted field, each CSV line ends in CRLF, and
    // NumberKind::FixedLine is written as "fixed-line".
    EXPECT_EQ(format(ContactFormat::Csv, false, sampleRow()),
        "a.vcf,3,\"Doe, \"\"Jay\"\"\",\"cell,pref\",,+49 30 1234567,+49301234567,,yes,fixed-line\r\n");
    ContactRow lines = sampleRow();
    lines.name = "a\rb\nc";
    // CR and LF inside a field are kept as they are, but the field is quoted; the first 16 bytes
    // cover exactly the file, card and name fields with the comma after them.
    EXPECT_EQ(format(ContactFormat::Csv, false, lines).substr(0, 16), "a.vcf,3,\"a\rb\nc\",");
}

TEST(ContactOutput, ExcelGuardsFormulaLikeFields)
{
    struct Case {
        const char* name;
        std::string field;
        std::string written;
    };
    // With excel set, a leading apostrophe goes before fields a spreadsheet would read as a
    // formula, number, date or other value, and it goes inside the quotes when the field also
    // needs CSV quoting, as for the comma and carriage return cases.
    const Case cases[] = {
        { "formula", "=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\"" },
        { "plus", "+4930", "'+4930" },
        { "minus", "-1", "'-1" },
        { "at", "@SUM(A1)", "'@SUM(A1)" },
        { "tab", "\tx", "'\tx" },
        { "carriage return", "\rx", "\"'\rx\"" },
        { "plain", "Jane", "Jane" },
        { "inner equals", "a=b", "a=b" },
        // Digits a spreadsheet would read as a number or a date.
        { "digits", "4155550199", "'4155550199" },
        { "leading zero", "0301234567", "'0301234567" },
        { "past fifteen digits", "00441234567890123", "'00441234567890123" },
        { "parentheses", "(415) 555-0199", "'(415) 555-0199" },
        { "dots", "415.555.0199", "'415.555.0199" },
        { "slash", "1/2", "'1/2" },
        { "comma", "1,234", "\"'1,234\"" },
        { "one digit", "7", "'7" },
        { "separators alone", "( )", "( )" },
        // Everything else a spreadsheet turns into a value or reads a mark in.
        { "digits and a word", "415 555 0199 home", "'415 555 0199 home" },
        { "time", "12:30", "'12:30" },
        { "exponent", "1e5", "'1e5" },
        { "percentage", "50%", "'50%" },
        { "amount", "$100", "'$100" },
        { "month and day", "Jan 5", "'Jan 5" },
        { "truth value", "TRUE", "'TRUE" },
        { "truth value in lower case", "false", "'false" },
        { "error value", "#N/A", "'#N/A" },
        { "leading apostrophe", "'t Hooft", "''t Hooft" },
        { "apostrophe alone", "'", "''" },
        { "arabic-indic digits", "\u0661\u0662", "'\u0661\u0662" },
        { "fullwidth digits", "\uFF11\uFF12", "'\uFF11\uFF12" },
        { "month alone", "Jan", "Jan" },
        { "word with true in it", "TRUEMAN", "TRUEMAN" },
        { "inner apostrophe", "O'Brien", "O'Brien" },
    };
    for (const Case& c : cases) {
        ContactRow row;
        row.name = c.field;
        // A default ContactRow has card 0 and every other text empty, so only the name field
        // differs between cases.
        EXPECT_EQ(format(ContactFormat::Csv, true, row), "a.vcf,0," + c.written + ",,,,,,,\r\n") << c.name;
    }
    // Without --excel the same fields stand as they are.
    ContactRow row;
    row.name = "+4930";
    EXPECT_EQ(format(ContactFormat::Csv, false, row), "a.vcf,0,+4930,,,,,,,\r\n");
}

TEST(ContactOutput, JsonLinesAreValidForAnyText)
{
    ContactRow row = sampleRow();
    row.name = std::string("q\"b\\c\x01\n\x7F\0", 9);
    EXPECT_EQ(format(ContactFormat::Jsonl, false, row, "d/\xFF.vcf"),
        "{\"file\":\"d/\xEF\xBF\xBD.vcf\",\"card\":3,\"name\":\"q\\\"b\\\\c\\u0001\\u000a\\u007f\\u0000\",\"type\":"
        "\"cell,pref\",\"label\":\"\",\"number\":\"+49 30 1234567\",\"e164\":\"+49301234567\",\"extension\":\"\","
        "\"valid\":\"yes\",\"kind\":\"fixed-line\"}\n");
}

TEST(ContactOutput, LinesShowE164ElseTheDigitsWithoutTheExtension)
{
    // With an E.164 form present, the line shows that form.
    EXPECT_EQ(format(ContactFormat::Lines, false, sampleRow()), "+49301234567\n");
    // With no E.164 form, the line shows the digits of the written number up to an extension
    // marker or a letter after the digits, so "1-800-FLOWERS" gives "1800" and a number with no
    // digits gives an empty line.
    const std::pair<const char*, const char*> cases[] = {
        { "(555) 12-34 x", "5551234" },
        { "415-555-0100 ext. 12", "4155550100" },
        { "415-555-0100 x12", "4155550100" },
        { "415-555-0100 #12", "4155550100" },
        { "415-555-0100,,12", "4155550100" },
        { "Mobile: 555-0100", "5550100" }, // letters before the first digit are no extension
        { "1-800-FLOWERS", "1800" },
        { "none", "" },
    };
    for (const auto& [number, digits] : cases) {
        ContactRow row;
        row.number = number;
        EXPECT_EQ(format(ContactFormat::Lines, false, row), std::string(digits) + "\n") << number;
    }
}

TEST(ContactOutput, LinesInTheNumberFormatAndKindsInCsv)
{
    EXPECT_EQ(format(ContactFormat::Lines, false, sampleRow()), "+49301234567\n");
    std::string out;
    // The NumberFormat argument picks the form of the line; a row with no E.164 form falls back to
    // its digits whatever format is asked for.
    appendRow(out, ContactFormat::Lines, false, "a.vcf", sampleRow(), NumberFormat::National);
    appendRow(out, ContactFormat::Lines, false, "a.vcf", sampleRow(), NumberFormat::Rfc3966);
    ContactRow unread;
    unread.number = "12 34";
    appendRow(out, ContactFormat::Lines, false, "a.vcf", unread, NumberFormat::International);
    EXPECT_EQ(out, "030 1234567\ntel:+49-30-1234567\n1234\n");
    // An unread number has no kind; an invalid one is "unknown".
    EXPECT_EQ(format(ContactFormat::Csv, false, unread), "a.vcf,0,,,,12 34,,,,\r\n");
    ContactRow invalid = sampleRow();
    invalid.valid = "no";
    invalid.kind = NumberKind::Unknown;
    EXPECT_TRUE(format(ContactFormat::Csv, false, invalid).ends_with(",no,unknown\r\n"));
}

TEST(ContactOutput, DedupKeys)
{
    ContactRow a = sampleRow();
    ContactRow b = sampleRow();
    b.number = "030 1234567";
    // The key comes from the E.164 form when there is one, so two written numbers with the same
    // E.164 form share a key.
    EXPECT_EQ(dedupKey(a), dedupKey(b)) << "same e164";
    ContactRow c, d;
    c.number = "555-1234";
    d.number = "555 1234";
    EXPECT_EQ(dedupKey(c), dedupKey(d)) << "no e164, same digits";
    d.number = "555 1234 ext. 9";
    EXPECT_EQ(dedupKey(c), dedupKey(d)) << "no e164, same digits before the extension";
    ContactRow e;
    e.number = "+49301234567"; // did not parse: its digits never equal an e164
    EXPECT_NE(dedupKey(e), dedupKey(a));
}

} // namespace
} // namespace qv::contacts
