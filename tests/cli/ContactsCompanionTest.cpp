#include "RunCompanion.h"
#include "TempDir.h"
#include "cli/Companion.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace qv::cli {
namespace {

using Result = test::CompanionResult;

Result runCli(const std::vector<std::string>& args, const std::string& locale = "")
{
    RunEnvironment env;
    env.locale = locale;
    return test::runCompanion(args, env);
}

const std::string kCards = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:=cmd|' /C calc'!A0\r\nTEL;TYPE=CELL:(415) 555-2671\r\n"
                           "TEL:030 1234567\r\nEND:VCARD\r\n"
                           "BEGIN:VCARD\r\nFN:Jane\r\nTEL:+1 415-555-2671\r\nEND:VCARD\r\n";

class ContactsCompanion : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string cards = dir.write("cards.vcf", kCards);
};

TEST_F(ContactsCompanion, UsageErrors)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string message;
    };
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
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        for (auto& a : args) {
            if (a == "CARDS")
                a = cards;
        }
        const Result r = runCli(args);
        EXPECT_EQ(r.status, 2) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    }
}

TEST_F(ContactsCompanion, CsvWithExcelGuards)
{
    const Result r = runCli({ "--contacts", "--region", "us", "--format", "csv", "--excel", cards });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
        "\xEF\xBB\xBF"
        "file,card,name,type,label,number,e164,extension,valid,kind\r\n"
            + cards + ",1,'=cmd|' /C calc'!A0,cell,,(415) 555-2671,'+14155552671,,yes,fixed-line-or-mobile\r\n" + cards
            + ",1,'=cmd|' /C calc'!A0,,,030 1234567,'+10301234567,,no,unknown\r\n" + cards
            + ",2,Jane,,,'+1 415-555-2671,'+14155552671,,yes,fixed-line-or-mobile\r\n");
}

// --valid-only, --kind and --number-format, alone and together, on the same cards.
TEST_F(ContactsCompanion, ValidOnlyKindAndNumberFormat)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string out;
    };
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
        std::vector<std::string> args = { "--contacts", "--region", "US" };
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(cards);
        const Result r = runCli(args);
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.name;
    }
    // jsonl carries the kind last.
    const Result j = runCli({ "--contacts", "--region", "US", "--format", "jsonl", "--kind", "unknown", cards });
    EXPECT_NE(j.out.find("\"valid\":\"no\",\"kind\":\"unknown\"}\n"), std::string::npos) << j.out;
}

TEST_F(ContactsCompanion, RegionComesFromTheLocale)
{
    struct Case {
        const char* locale;
        const char* firstLine;
    };
    const Case cases[] = {
        { "de_DE.UTF-8", "+494155552671\n" }, { "en_US", "+14155552671\n" },
        { "C.UTF-8", "4155552671\n" }, // no territory: no region
        { "", "4155552671\n" }, { "xx_QQ.UTF-8@euro", "4155552671\n" }, // a territory libphonenumber does not know
    };
    for (const Case& c : cases) {
        const Result r = runCli({ "--contacts", cards }, c.locale);
        EXPECT_EQ(r.status, 0) << c.locale;
        EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), c.firstLine) << c.locale;
    }
    // --region wins over the locale, and none means none.
    EXPECT_EQ(runCli({ "--contacts", "--region", "none", cards }, "de_DE.UTF-8").out.substr(0, 11), "4155552671\n");
}

TEST_F(ContactsCompanion, DedupKeepsTheFirstRowOfEachNumber)
{
    const Result r = runCli({ "--contacts", "--region", "US", "--dedup", "--format", "jsonl", cards });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);
    EXPECT_EQ(r.out.find("Jane"), std::string::npos);
}

TEST_F(ContactsCompanion, OutputIsTheSameForEveryJobCount)
{
    std::vector<std::string> files;
    for (int i = 0; i < 150; ++i) {
        std::string text;
        for (int k = 0; k <= i % 7; ++k)
            text += "BEGIN:VCARD\r\nFN:P" + std::to_string(i) + "\r\nTEL:+1 415 555 " + std::to_string(1000 + i * 7 + k)
                + "\r\nEND:VCARD\r\n";
        files.push_back(dir.write("f" + std::to_string(i) + ".vcf", text));
    }
    files.push_back((dir.path() / "missing.vcf").string());
    std::vector<std::string> args = { "--contacts", "--region", "US", "--format", "csv", "--jobs", "1" };
    args.insert(args.end(), files.begin(), files.end());
    const Result one = runCli(args);
    EXPECT_EQ(one.status, 1) << "a missing file is a failed input";
    EXPECT_NE(one.err.find("missing.vcf"), std::string::npos);
    for (const char* jobs : { "2", "3", "8" }) {
        args[6] = jobs;
        const Result many = runCli(args);
        EXPECT_EQ(many.status, 1);
        EXPECT_EQ(many.out, one.out) << jobs << " jobs";
    }
}

TEST_F(ContactsCompanion, WritesTheOutputFile)
{
    const std::string target = (dir.path() / "rows.csv").string();
    const Result r = runCli({ "--contacts", "--region", "US", "--format", "csv", "--output", target, cards });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    std::ifstream in(target, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string written = text.str();
    EXPECT_EQ(written.substr(0, 9), "file,card");
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 4);
}

} // namespace
} // namespace qv::cli
