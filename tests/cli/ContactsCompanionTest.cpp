/*
 * Runs the companion command line in contacts mode from end to end and checks its exit status,
 * standard output and standard error as whole strings or substrings. Each test writes vCard files
 * into the fixture's temporary folder and calls runCli with an argument list and an optional
 * locale. Table-driven cases either swap a CARDS placeholder for the fixture's file or append the
 * path last. The tests cover usage errors, the lines, csv and jsonl formats, regions from the
 * locale, from --region or per card, --dedup and --shared, output that matches for any --jobs
 * count, and warnings in input order.
 */
#include "ReadFile.h"
#include "RunCompanion.h"
#include "TempDir.h"
#include "cli/Companion.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace qv::cli {
namespace {

using Result = test::CompanionResult;

// Only the locale is set on the environment, so a test that passes none runs with an empty locale,
// which RegionComesFromTheLocale shows yields no default region.
Result runCli(const std::vector<std::string>& args, const std::string& locale = "")
{
    RunEnvironment env;
    env.locale = locale;
    return test::runCompanion(args, env);
}

// There are two cards. Under US the first card's "(415) 555-2671" and Jane's "+1 415-555-2671"
// share the e164 +14155552671, while "030 1234567" keeps its leading 0 and becomes the invalid
// +10301234567. The dedup, valid-only and kind cases below depend on that split of two valid rows
// and one invalid row.
const std::string kCards = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:=cmd|' /C calc'!A0\r\nTEL;TYPE=CELL:(415) 555-2671\r\n"
                           "TEL:030 1234567\r\nEND:VCARD\r\n"
                           "BEGIN:VCARD\r\nFN:Jane\r\nTEL:+1 415-555-2671\r\nEND:VCARD\r\n";

// The fixture gives every test a fresh folder that already holds cards.vcf.
class ContactsCompanion : public ::testing::Test {
protected:
    test::TempDir dir;
    // This works because dir is declared above cards, and members initialise in declaration order,
    // so the folder exists before write is called.
    std::string cards = dir.write("cards.vcf", kCards);
};

TEST_F(ContactsCompanion, UsageErrors)
{
    // One usage error: the arguments, with CARDS standing for the fixture's file, and a fragment
    // the error text must contain.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string message;
    };
    // The message fragments show the checks: three-letter regions are rejected, an empty item
    // after a comma in --kind is named as '', and an option given last with no value is caught.
    const Case cases[] = {
        { "lengths", { "--contacts", "--lengths", "10", "CARDS" }, "option --lengths does not apply with --contacts" },
        { "bad region", { "--contacts", "--region", "XX", "CARDS" }, "bad region 'XX'" },
        { "region too long", { "--contacts", "--region", "USA", "CARDS" }, "bad region 'USA'" },
        { "text format", { "--contacts", "--format", "text", "CARDS" }, "format 'text' does not apply" },
        { "excel without csv", { "--contacts", "--excel", "CARDS" }, "option --excel needs --format csv" },
        { "jsonl without contacts", { "--format", "jsonl", "CARDS" }, "format 'jsonl' needs --contacts" },
        { "excel without contacts", { "--format", "csv", "--excel", "CARDS" }, "option --excel needs --contacts" },
        { "region without contacts", { "--region", "US", "CARDS" }, "option --region needs --contacts" },
        { "region needs a value", { "--contacts", "CARDS", "--region" }, "option --region needs a value" },
        { "bad number format", { "--contacts", "--number-format", "E164", "CARDS" }, "bad number format 'E164'" },
        { "number format with csv", { "--contacts", "--number-format", "national", "--format", "csv", "CARDS" },
            "option --number-format needs --format lines" },
        { "bad kind", { "--contacts", "--kind", "mobile,cell", "CARDS" }, "bad kind 'cell' in --kind" },
        { "empty kind", { "--contacts", "--kind", "mobile,", "CARDS" }, "bad kind '' in --kind" },
        { "kind without contacts", { "--kind", "mobile", "CARDS" }, "need --contacts" },
        { "valid-only without contacts", { "--valid-only", "CARDS" }, "need --contacts" },
        { "card region without contacts", { "--card-region", "CARDS" }, "option --card-region needs --contacts" },
        { "shared without contacts", { "--shared", "CARDS" }, "option --shared needs --contacts" },
        { "shared with dedup", { "--contacts", "--shared", "--dedup", "CARDS" },
            "options --dedup and --shared do not go together" },
        { "shared with rewrite", { "--rewrite", "--shared", "CARDS" }, "do not apply with --rewrite" },
    };
    for (const Case& c : cases) {
        // The arguments are copied so the constant table keeps its placeholder for the next case.
        std::vector<std::string> args = c.args;
        for (auto& a : args) {
            if (a == "CARDS")
                a = cards;
        }
        const Result r = runCli(args);
        // Status 2 marks a usage error, and no row may reach standard output before it.
        EXPECT_EQ(r.status, 2) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        // This is a substring match, so any prefix or extra text around the message is allowed,
        // and the stream is printed if the check fails.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    }
}

TEST_F(ContactsCompanion, CsvWithExcelGuards)
{
    // The region is written in lower case here, and the run still succeeds.
    const Result r = runCli({ "--contacts", "--region", "us", "--format", "csv", "--excel", cards });
    EXPECT_EQ(r.status, 0) << r.err;
    // The temporary folder's name may hold a digit, which guards the path too.
    const std::string file = (cards.find_first_of("0123456789") != std::string::npos ? "'" : "") + cards;
    // The expected output starts with the UTF-8 byte order mark and uses CRLF line ends. Text
    // cells holding a digit or starting with '=' get a leading apostrophe, for example '(415)
    // 555-2671 and '+14155552671, while Jane, cell, the kinds and the card column stay bare.
    EXPECT_EQ(r.out,
        "\xEF\xBB\xBF"
        "file,card,name,type,label,number,e164,extension,valid,kind\r\n"
            + file + ",1,'=cmd|' /C calc'!A0,cell,,'(415) 555-2671,'+14155552671,,yes,fixed-line-or-mobile\r\n" + file
            + ",1,'=cmd|' /C calc'!A0,,,'030 1234567,'+10301234567,,no,unknown\r\n" + file
            + ",2,Jane,,,'+1 415-555-2671,'+14155552671,,yes,fixed-line-or-mobile\r\n");
}

// --valid-only, --kind and --number-format, alone and together, on the same cards.
TEST_F(ContactsCompanion, ValidOnlyKindAndNumberFormat)
{
    // One run over the same cards: the extra options and the exact lines output expected.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string out;
    };
    // In lines format each row prints one number, the e164 unless --number-format says otherwise.
    // "kind list" matches only the invalid row, so a kind has to equal the row's kind exactly:
    // mobile does not match fixed-line-or-mobile. In "link, valid, deduplicated" the two valid
    // rows collapse to one.
    const Case cases[] = {
        { "every row", {}, "+14155552671\n+10301234567\n+14155552671\n" },
        { "valid only", { "--valid-only" }, "+14155552671\n+14155552671\n" },
        { "kind", { "--kind", "fixed-line-or-mobile" }, "+14155552671\n+14155552671\n" },
        { "kind list", { "--kind", "unknown,mobile" }, "+10301234567\n" },
        { "kind none", { "--kind", "toll-free" }, "" },
        { "national", { "--number-format", "national" }, "(415) 555-2671\n0301234567\n(415) 555-2671\n" },
        { "link, valid, deduplicated", { "--number-format", "rfc3966", "--valid-only", "--dedup" },
            "tel:+1-415-555-2671\n" },
        { "digits", { "--number-format", "digits", "--kind", "unknown" }, "10301234567\n" },
    };
    for (const Case& c : cases) {
        // Every case reads under region US, with its own options before the file path.
        std::vector<std::string> args = { "--contacts", "--region", "US" };
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(cards);
        const Result r = runCli(args);
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.name;
    }
    // jsonl carries the kind last.
    const Result j = runCli({ "--contacts", "--region", "US", "--format", "jsonl", "--kind", "unknown", cards });
    // In jsonl the invalid row ends with valid "no" and kind "unknown" as its last key.
    EXPECT_NE(j.out.find("\"valid\":\"no\",\"kind\":\"unknown\"}\n"), std::string::npos) << j.out;
}

TEST_F(ContactsCompanion, RegionComesFromTheLocale)
{
    struct Case {
        const char* locale;
        const char* firstLine;
    };
    // With de_DE, "(415) 555-2671" reads as a German national number and becomes +494155552671.
    // Without a usable region it has no international form, and lines mode prints its bare digits.
    const Case cases[] = {
        { "de_DE.UTF-8", "+494155552671\n" }, { "en_US", "+14155552671\n" },
        { "C.UTF-8", "4155552671\n" }, // no territory: no region
        { "", "4155552671\n" }, { "xx_QQ.UTF-8@euro", "4155552671\n" }, // a territory libphonenumber does not know
    };
    for (const Case& c : cases) {
        const Result r = runCli({ "--contacts", cards }, c.locale);
        EXPECT_EQ(r.status, 0) << c.locale;
        // Only the first line is compared. find returns the index of the first newline, and adding
        // 1 keeps that newline in the substring.
        EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), c.firstLine) << c.locale;
    }
    // --region wins over the locale, and none means none; either in any case.
    for (const char* region : { "none", "NONE", "None" })
        EXPECT_EQ(runCli({ "--contacts", "--region", region, cards }, "de_DE.UTF-8").out.substr(0, 11), "4155552671\n")
            << region;
    for (const char* region : { "us", "US", "uS" })
        EXPECT_EQ(
            runCli({ "--contacts", "--region", region, cards }, "de_DE.UTF-8").out.substr(0, 13), "+14155552671\n")
            << region;
}

// The formatted forms are the library's for the parsed number: a leading zero
// of the national number and the extension stay.
TEST_F(ContactsCompanion, FormattedFormsKeepLeadingZerosAndExtensions)
{
    // There are three numbers: a German one whose national part starts with 0, a tel URI with
    // ;ext=102, and a text number with "ext. 103".
    const std::string path = dir.write("forms.vcf",
        "BEGIN:VCARD\r\nTEL:+49005555\r\nTEL;VALUE=uri:tel:+1-418-656-9254;ext=102\r\n"
        "TEL:+1 418 656 9254 ext. 103\r\nEND:VCARD\r\n");
    // e164 and digits drop the extension; the other forms keep it. digits is the e164 without its
    // '+'.
    const std::pair<const char*, const char*> cases[] = {
        { "e164", "+4905555\n+14186569254\n+14186569254\n" },
        { "international", "+49 05555\n+1 418-656-9254 ext. 102\n+1 418-656-9254 ext. 103\n" },
        { "national", "05555\n(418) 656-9254 ext. 102\n(418) 656-9254 ext. 103\n" },
        { "rfc3966", "tel:+49-05555\ntel:+1-418-656-9254;ext=102\ntel:+1-418-656-9254;ext=103\n" },
        { "digits", "4905555\n14186569254\n14186569254\n" },
    };
    for (const auto& [format, out] : cases) {
        // The default region DE applies only to numbers without their own country code.
        const Result r = runCli({ "--contacts", "--region", "DE", "--number-format", format, path });
        EXPECT_EQ(r.status, 0) << format << ": " << r.err;
        EXPECT_EQ(r.out, out) << format;
    }
}

// --card-region: each card's numbers take the country its address names, else
// that of its international numbers, else the default; csv and jsonl end with
// the region the number belongs to.
TEST_F(ContactsCompanion, CardRegionDecidesEachCard)
{
    struct Case {
        const char* name;
        std::string body; // the card's lines
        // Each expected row holds the csv columns from number onward, so the test adds the file,
        // card number, name and empty type and label in front.
        std::vector<std::string> rows; // number,e164,extension,valid,kind,region
    };
    // The fallbacks: an address that leaves a number invalid falls back to the default. A
    // toll-free +1 800 number names no region, so the card's other number stays under US and is
    // invalid. The region column gives the number's own region, such as CA for a Canadian number
    // read under US. A service code leaves every later column empty.
    const Case cases[] = {
        { "no evidence: the default", "TEL:(202) 555-0143\r\n",
            { "(202) 555-0143,+12025550143,,yes,fixed-line-or-mobile,US" } },
        { "address country name", "ADR:;;Hauptstr. 1;Berlin;;10115;Deutschland\r\nTEL:030 1234567\r\n",
            { "030 1234567,+49301234567,,yes,fixed-line,DE" } },
        { "address folded, name in another language",
            "ADR;TYPE=work:;;Rue 1;Gen\xC3\xA8ve;;1201;\r\n Suisse\r\nTEL:044 668 18 00\r\n",
            { "044 668 18 00,+41446681800,,yes,fixed-line,CH" } },
        { "Apple address code", "item1.ADR:;;Rue 1;Paris;;75001;\r\nitem1.X-ABADR:fr\r\nTEL:06 12 34 56 78\r\n",
            { "06 12 34 56 78,+33612345678,,yes,mobile,FR" } },
        { "quoted-printable address",
            "ADR;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:;;;Wien;;;=C3=96sterreich\r\nTEL:01 42685300\r\n",
            { "01 42685300,+43142685300,,yes,fixed-line,AT" } },
        { "invalid under the address: the default", "ADR:;;;Z\xC3\xBCrich;;;Switzerland\r\nTEL:(202) 555-0143\r\n",
            { "(202) 555-0143,+12025550143,,yes,fixed-line-or-mobile,US" } },
        { "international numbers of the card", "TEL:+33 1 42 68 53 00\r\nTEL:06 12 34 56 78\r\n",
            { "+33 1 42 68 53 00,+33142685300,,yes,fixed-line,FR", "06 12 34 56 78,+33612345678,,yes,mobile,FR" } },
        { "toll-free +1 800 names no region", "TEL:+1 800 234 5678\r\nTEL:06 12 34 56 78\r\n",
            { "+1 800 234 5678,+18002345678,,yes,toll-free,US", "06 12 34 56 78,+10612345678,,no,unknown,US" } },
        { "00 prefix", "TEL:0041 44 668 18 00\r\n", { "0041 44 668 18 00,+41446681800,,yes,fixed-line,CH" } },
        { "read under US, a Canadian number", "TEL:(416) 555-0123\r\n",
            { "(416) 555-0123,+14165550123,,yes,fixed-line-or-mobile,CA" } },
        { "extension", "ADR:;;;;;;DE\r\nTEL:030 1234567 ext. 12\r\n",
            { "030 1234567 ext. 12,+49301234567,12,yes,fixed-line,DE" } },
        { "tel: URI with phone-context", "TEL;VALUE=uri:tel:20-7946-0958;phone-context=+44\r\n",
            { "20-7946-0958,+442079460958,,yes,fixed-line,GB" } },
        { "tel: URI, empty phone-context", "ADR:;;;;;;Germany\r\nTEL;VALUE=uri:tel:030-1234567;phone-context=+\r\n",
            { "030-1234567,+49301234567,,yes,fixed-line,DE" } },
        { "emergency number: the default's reading", "TEL:911\r\n", { "911,+1911,,no,unknown,US" } },
        { "service code", "TEL:*31#\r\n", { "*31#,,,,," } },
        { "the region of an international number is its own", "ADR:;;;;;;USA\r\nTEL:+49 30 1234567\r\n",
            { "+49 30 1234567,+49301234567,,yes,fixed-line,DE" } },
    };
    for (const Case& c : cases) {
        // The same card.vcf is rewritten for each case, and FN:X makes every row's card 1 and name
        // X.
        const std::string path
            = dir.write("card.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:X\r\n" + c.body + "END:VCARD\r\n");
        // US is the default that a card falls back to when neither its address nor its
        // international numbers decide.
        const Result r = runCli({ "--contacts", "--card-region", "--region", "US", "--format", "csv", path });
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        // --card-region adds the trailing region column to the csv header.
        std::string expected = "file,card,name,type,label,number,e164,extension,valid,kind,region\r\n";
        for (const std::string& row : c.rows)
            expected += path + ",1,X,,," + row + "\r\n";
        EXPECT_EQ(r.out, expected) << c.name;
    }
}

TEST_F(ContactsCompanion, CardRegionInJsonlAndLines)
{
    // There is one card: a German address with a national number, and a service code that cannot
    // be given a region.
    const std::string path
        = dir.write("card.vcf", "BEGIN:VCARD\r\nADR:;;;;;;Deutschland\r\nTEL:030 1234567\r\nTEL:*31#\r\nEND:VCARD\r\n");
    const Result j = runCli({ "--contacts", "--card-region", "--region", "US", "--format", "jsonl", path });
    // Region is the last key. For the service code, e164, valid, kind and region are all empty
    // strings.
    EXPECT_EQ(j.out,
        "{\"file\":\"" + path
            + "\",\"card\":1,\"name\":\"\",\"type\":\"\",\"label\":\"\",\"number\":\"030 "
              "1234567\",\"e164\":\"+49301234567\","
              "\"extension\":\"\",\"valid\":\"yes\",\"kind\":\"fixed-line\",\"region\":\"DE\"}\n"
              "{\"file\":\""
            + path
            + "\",\"card\":1,\"name\":\"\",\"type\":\"\",\"label\":\"\",\"number\":\"*31#\",\"e164\":\"\","
              "\"extension\":\"\",\"valid\":\"\",\"kind\":\"\",\"region\":\"\"}\n");
    // In lines mode --valid-only drops the service code row, and the address still makes the
    // national number German.
    const Result l = runCli({ "--contacts", "--card-region", "--region", "US", "--valid-only", path });
    EXPECT_EQ(l.out, "+49301234567\n");
}

TEST_F(ContactsCompanion, DedupKeepsTheFirstRowOfEachNumber)
{
    // Under US the first and third rows share +14155552671, so two of the three rows remain.
    const Result r = runCli({ "--contacts", "--region", "US", "--dedup", "--format", "jsonl", cards });
    EXPECT_EQ(r.status, 0);
    // Two newlines mean two rows, and Jane's row, the later duplicate, is the one left out.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);
    EXPECT_EQ(r.out.find("Jane"), std::string::npos);
}

// --shared: the rows of numbers that cards of different names share, the
// rows of each number together, the numbers in the order they first came.
TEST_F(ContactsCompanion, SharedGroupsTheCardsOfANumber)
{
    // The cards are numbered 1 to 9 in order. Under DE, +49301111111 comes from Anna (cards 1 and
    // 3) and Carl (card 4), so there are two names and three rows. +49302222222 comes from Anna
    // and Bob. Gus's "030 12" and Hal's "03012" both give the invalid +493012. Finn's two cards
    // share one name.
    const std::string shared = dir.write("shared.vcf",
        "BEGIN:VCARD\r\nFN:Anna\r\nTEL:030 1111111\r\nTEL:030 2222222\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nFN:Bob\r\nTEL:+49 30 2222222\r\nTEL:*31#\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nFN:  Anna \r\nTEL:+49 30 1111111\r\nEND:VCARD\r\n" // the same name, trimmed
        "BEGIN:VCARD\r\nFN:Carl\r\nTEL:+49 30 1111111\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nFN:Eve\r\nTEL:*31#\r\nEND:VCARD\r\n" // no international form: never shared
        "BEGIN:VCARD\r\nFN:Finn\r\nTEL:089 1234567\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nFN:Finn\r\nTEL:+49 89 1234567\r\nEND:VCARD\r\n" // one name: no group
        "BEGIN:VCARD\r\nFN:Gus\r\nTEL:030 12\r\nEND:VCARD\r\n" // not valid
        "BEGIN:VCARD\r\nFN:Hal\r\nTEL:03012\r\nEND:VCARD\r\n");
    // Ida shares Finn's number from a second file, so groups are formed across all inputs.
    const std::string other = dir.write("other.vcf", "BEGIN:VCARD\r\nFN:Ida\r\nTEL:+49 89 1234567\r\nEND:VCARD\r\n");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string out;
    };
    // The groups come out in the order each number first appeared: 1111111 before 2222222 (both
    // from card 1), then the Finn and Ida group, then +493012.
    const Case cases[] = {
        { "lines", { shared },
            "+49301111111\n+49301111111\n+49301111111\n+49302222222\n+49302222222\n+493012\n+493012\n" },
        { "valid only", { "--valid-only", shared },
            "+49301111111\n+49301111111\n+49301111111\n+49302222222\n+49302222222\n" },
        { "kind", { "--kind", "unknown", shared }, "+493012\n+493012\n" },
        { "a name in another file", { "--kind", "fixed-line", shared, other },
            "+49301111111\n+49301111111\n+49301111111\n+49302222222\n+49302222222\n+49891234567\n+49891234567\n"
            "+49891234567\n" },
        { "csv", { "--format", "csv", "--valid-only", shared, other },
            "file,card,name,type,label,number,e164,extension,valid,kind\r\n" + shared
                + ",1,Anna,,,030 1111111,+49301111111,,yes,fixed-line\r\n" + shared
                + ",3,Anna,,,+49 30 1111111,+49301111111,,yes,fixed-line\r\n" + shared
                + ",4,Carl,,,+49 30 1111111,+49301111111,,yes,fixed-line\r\n" + shared
                + ",1,Anna,,,030 2222222,+49302222222,,yes,fixed-line\r\n" + shared
                + ",2,Bob,,,+49 30 2222222,+49302222222,,yes,fixed-line\r\n" + shared
                + ",6,Finn,,,089 1234567,+49891234567,,yes,fixed-line\r\n" + shared
                + ",7,Finn,,,+49 89 1234567,+49891234567,,yes,fixed-line\r\n" + other
                + ",1,Ida,,,+49 89 1234567,+49891234567,,yes,fixed-line\r\n" },
        { "jsonl", { "--format", "jsonl", "--kind", "unknown", shared },
            "{\"file\":\"" + shared
                + "\",\"card\":8,\"name\":\"Gus\",\"type\":\"\",\"label\":\"\",\"number\":\"030 "
                  "12\",\"e164\":\"+493012\","
                  "\"extension\":\"\",\"valid\":\"no\",\"kind\":\"unknown\"}\n{\"file\":\""
                + shared
                + "\",\"card\":9,\"name\":\"Hal\",\"type\":\"\",\"label\":\"\",\"number\":\"03012\",\"e164\":\"+"
                  "493012\","
                  "\"extension\":\"\",\"valid\":\"no\",\"kind\":\"unknown\"}\n" },
        // Without a region "030 ..." has no international form: the first
        // Anna's rows count no more, so Bob's number is his alone.
        { "no region", { "--region", "none", "--valid-only", shared }, "+49301111111\n+49301111111\n" },
    };
    for (const Case& c : cases) {
        // Every case reads under DE with --shared, followed by its own options and files.
        std::vector<std::string> args = { "--contacts", "--region", "DE", "--shared" };
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = runCli(args);
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.name;
    }
}

TEST_F(ContactsCompanion, OutputIsTheSameForEveryJobCount)
{
    std::vector<std::string> files;
    // File i holds i % 7 + 1 cards with numbers 1000 + i*7 + k. For example, i = 8 gives two
    // cards, 1056 and 1057. Since k never reaches 7, no number repeats across files.
    for (int i = 0; i < 150; ++i) {
        std::string text;
        for (int k = 0; k <= i % 7; ++k)
            text += "BEGIN:VCARD\r\nFN:P" + std::to_string(i) + "\r\nTEL:+1 415 555 " + std::to_string(1000 + i * 7 + k)
                + "\r\nEND:VCARD\r\n";
        files.push_back(dir.write("f" + std::to_string(i) + ".vcf", text));
    }
    // A missing path at the end makes every run fail with status 1, so the equal outputs include
    // the rows of the readable files.
    files.push_back((dir.path() / "missing.vcf").string());
    std::vector<std::string> args = { "--contacts", "--region", "US", "--format", "csv", "--jobs", "1" };
    args.insert(args.end(), files.begin(), files.end());
    const Result one = runCli(args);
    EXPECT_EQ(one.status, 1) << "a missing file is a failed input";
    EXPECT_NE(one.err.find("missing.vcf"), std::string::npos);
    for (const char* jobs : { "2", "3", "8" }) {
        // Index 6 is the value after --jobs.
        args[6] = jobs;
        const Result many = runCli(args);
        EXPECT_EQ(many.status, 1);
        EXPECT_EQ(many.out, one.out) << jobs << " jobs";
    }
}

// Warnings name the file and card, in input order with the files' errors,
// whatever the job count; they change no exit status; --quiet drops them.
TEST_F(ContactsCompanion, WarningsComeInInputOrder)
{
    // This is one valid card, reused in several kinds.
    const std::string good = "BEGIN:VCARD\r\nFN:A\r\nTEL:+1 415 555 2671\r\nEND:VCARD\r\n";
    struct Kind {
        std::string bytes;
        std::string warning; // empty: none
    };
    // Index i*7 % 5 runs 0, 2, 4, 1, 3 and then repeats, so every kind appears in each five files,
    // and expected is built in the same file order.
    const Kind kinds[] = {
        { good, "" },
        { "no cards here\r\n", "no card found (no BEGIN:VCARD line)" },
        { good + "BEGIN:VCARD\r\nTEL:+1 415 555 2672\r\n", "card 2 is never closed (no END:VCARD)" },
        { good + "BEGIN:VCARD\r\nFN;CHARSET=X-NOPE:\xFC\r\nTEL:+1 415 555 2673\r\nEND:VCARD\r\n",
            "card 2: unknown charset 'X-NOPE'; its values are read without it" },
        { "BEGIN:VCARD\r\nTEL:+1 415 555 26", "card 1 is cut off inside a TEL line at the end of the file" },
    };
    std::vector<std::string> files;
    std::string expected;
    for (int i = 0; i < 120; ++i) {
        const Kind& kind = kinds[static_cast<std::size_t>(i * 7 % 5)];
        files.push_back(dir.write("w" + std::to_string(i) + ".vcf", kind.bytes));
        // Files with no warning add nothing to the expected error text.
        if (!kind.warning.empty())
            expected += "quorvane-cli: " + files.back() + ": warning: " + kind.warning + "\n";
    }
    std::vector<std::string> args = { "--contacts", "--region", "US", "--jobs", "1" };
    args.insert(args.end(), files.begin(), files.end());
    const Result one = runCli(args);
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.err, expected);
    // The truncated "+1 415 555 26" is still read and gives the short invalid number under US.
    EXPECT_NE(one.out.find("+141555526\n"), std::string::npos) << "the cut-off card still gives its row";
    for (const char* jobs : { "2", "5" }) {
        // Index 4 is the value after --jobs.
        args[4] = jobs;
        const Result many = runCli(args);
        EXPECT_EQ(many.status, 0);
        EXPECT_EQ(many.err, expected) << jobs << " jobs";
        EXPECT_EQ(many.out, one.out) << jobs << " jobs";
    }
    // A missing file's error comes in its place among the warnings.
    args.insert(args.begin() + 6, (dir.path() / "missing.vcf").string());
    const Result failed = runCli(args);
    EXPECT_EQ(failed.status, 1);
    const std::string missing = "quorvane-cli: " + args[6] + ": No such file or directory\n";
    EXPECT_EQ(failed.err.substr(0, missing.size()), missing);
    // --quiet suppresses the warnings but not the file error, and it leaves the status and rows
    // unchanged.
    args.insert(args.begin(), "--quiet");
    const Result quiet = runCli(args);
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(quiet.err, missing);
    EXPECT_EQ(quiet.out, one.out);
}

TEST_F(ContactsCompanion, DigitsWithoutE164LeaveOutTheExtension)
{
    const std::string file = dir.write("ext.vcf",
        "BEGIN:VCARD\r\nTEL:415-555-0100 ext. 12\r\nTEL:415-555-0100 x 13\r\n"
        "TEL:tel:30-1234567;phone-context=+49\r\nEND:VCARD\r\n");
    // With no region the two numbers with extensions have no e164 and print their national digits
    // without the extension. The tel URI's phone-context supplies the country, so it gets an e164.
    EXPECT_EQ(runCli({ "--contacts", "--region", "none", file }).out, "4155550100\n4155550100\n+49301234567\n");
    // The two extension rows give the same digits, so --dedup keeps only the first.
    EXPECT_EQ(runCli({ "--contacts", "--region", "none", "--dedup", file }).out, "4155550100\n+49301234567\n");
}

// UTF-16 without a mark is told from its zero bytes in contacts mode only;
// numbers mode reads the bytes as it always has (the NULs cut the digit runs).
TEST_F(ContactsCompanion, UnmarkedUtf16OnlyInContactsMode)
{
    std::string bytes;
    // Following each byte with a zero byte gives little-endian UTF-16 text with no byte order
    // mark.
    for (const char c : std::string("BEGIN:VCARD\r\nTEL:+1 415 555 2671\r\nEND:VCARD\r\n")) {
        bytes.push_back(c);
        bytes.push_back('\0');
    }
    const std::string file = dir.write("utf16.vcf", bytes);
    EXPECT_EQ(runCli({ "--contacts", "--region", "none", file }).out, "+14155552671\n");
    // Without --contacts the same file gives no rows at all.
    EXPECT_EQ(runCli({ file }).out, "");
}

TEST_F(ContactsCompanion, WritesTheOutputFile)
{
    const std::string target = (dir.path() / "rows.csv").string();
    // --output sends the rows to the file, so standard output stays empty.
    const Result r = runCli({ "--contacts", "--region", "US", "--format", "csv", "--output", target, cards });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    const std::string written = test::readFile(target);
    // The file starts with the csv header, with no byte order mark because --excel is not given. 9
    // is the length of "file,card".
    EXPECT_EQ(written.substr(0, 9), "file,card");
    // The four newlines are the header plus the three rows of kCards.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 4);
}

} // namespace
} // namespace qv::cli
