/*
 * Tests the companion's --rewrite mode through test::runCompanion: usage errors, one file to
 * standard output or --output, a whole book to --output-dir, in-place rewriting with backups, hard
 * links and files changed during the run, the summary line, change logs and diffs, and chosen
 * regions. Each test starts from a fixture folder holding a national-format card at
 * in/national.vcf and an international one at in/sub/international.vcf. Wherever a run must write
 * nothing, the national input is read back afterwards and compared with kNational.
 * RunEnvironment's afterReading hook lets a test change a file between the companion reading it
 * and writing it.
 */
#include "AsNobody.h"
#include "ReadFile.h"
#include "RunCompanion.h"
#include "TempDir.h"
#include "cli/Companion.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace qv::cli {
namespace {

namespace fs = std::filesystem;
using Result = test::CompanionResult;

// Runs with a default RunEnvironment, so no afterReading hook is set.
Result runCli(const std::vector<std::string>& args)
{
    return test::runCompanion(args, RunEnvironment {});
}

using test::readFile;

// Opening in append mode adds the bytes at the end, creating the file if it does not exist.
void appendTo(const std::string& path, std::string_view bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

// Wraps body lines in a version 3.0 card named Ann; body must end with CRLF, or END:VCARD would
// run onto its last line.
std::string card(const std::string& body)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\n" + body + "END:VCARD\r\n";
}

// With --region DE, kNational becomes kRewritten; kInternational is already international and
// comes out unchanged.
const std::string kNational = card("TEL;TYPE=CELL:030 1234567\r\n");
const std::string kRewritten = card("TEL;TYPE=CELL:+49 30 1234567\r\n");
const std::string kInternational = card("TEL:+49 30 7654321\r\n");

// Members are set up in declaration order, so dir must stay first: the writes below use it.
class RewriteCompanion : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string national = dir.write("in/national.vcf", kNational);
    std::string international = dir.write("in/sub/international.vcf", kInternational);
    std::string folder = (dir.path() / "in").string();
    std::string at(const std::string& relative) const { return (dir.path() / relative).string(); }
};

// Each case must exit with status 2, print nothing to standard output, name the problem on
// standard error, create no "out" and leave the national input untouched.
TEST_F(RewriteCompanion, UsageErrorsWriteNothing)
{
    // args and message hold placeholder words (NATIONAL, INTERNATIONAL, FOLDER, OUT), replaced by
    // the fixture's paths before the run.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        { "several files to standard output", { "--rewrite", "NATIONAL", "INTERNATIONAL" }, "several files" },
        { "a folder to standard output", { "--rewrite", "FOLDER" }, "several files" },
        { "several to --output", { "--rewrite", "--output", "OUT", "FOLDER" }, "several files" },
        { "national number format", { "--rewrite", "--number-format", "national", "NATIONAL" },
            "international or e164" },
        { "format lines", { "--rewrite", "--format", "lines", "NATIONAL" }, "csv or jsonl" },
        { "two targets", { "--rewrite", "--in-place", "--output-dir", "OUT", "NATIONAL" }, "only one of" },
        { "backup without in-place", { "--rewrite", "--backup", ".bak", "NATIONAL" }, "need --in-place" },
        { "rewrite option without rewrite", { "--contacts", "--dry-run", "NATIONAL" }, "need --rewrite" },
        { "diff to standard output with the file", { "--rewrite", "--diff", "NATIONAL" }, "--diff" },
        { "with contacts", { "--rewrite", "--contacts", "NATIONAL" }, "do not go together" },
        { "bad region", { "--rewrite", "--region", "XX", "NATIONAL" }, "bad region" },
        { "missing regions file", { "--rewrite", "--dry-run", "--regions-from", "OUT", "NATIONAL" }, "OUT" },
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        std::string message = c.message;
        // Only OUT is replaced in the message, so the missing regions file case expects the error
        // to name that file's full path.
        for (std::string* s : { &message }) {
            if (*s == "OUT")
                *s = at("out");
        }
        for (auto& a : args) {
            if (a == "NATIONAL")
                a = national;
            else if (a == "INTERNATIONAL")
                a = international;
            else if (a == "FOLDER")
                a = folder;
            else if (a == "OUT")
                a = at("out");
        }
        const Result r = runCli(args);
        EXPECT_EQ(r.status, 2) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_NE(r.err.find(message), std::string::npos) << c.name << ": " << r.err;
        EXPECT_FALSE(fs::exists(at("out"))) << c.name;
        EXPECT_EQ(readFile(national), kNational) << c.name;
    }
}

TEST_F(RewriteCompanion, OneFileToStandardOutputOrOutput)
{
    // By default the rewritten card goes to standard output and one summary line to standard
    // error.
    Result r = runCli({ "--rewrite", "--region", "DE", national });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kRewritten);
    EXPECT_EQ(r.err,
        "quorvane-cli: 1 file read, 1 written; 1 numbers changed, 0 already international; left as written: "
        "0 invalid, 0 ambiguous, 0 special, 0 empty\n");

    // --quiet drops the summary; the card goes to the --output file instead.
    r = runCli({ "--rewrite", "--region", "DE", "--quiet", "--output", at("out.vcf"), national });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(at("out.vcf")), kRewritten);

    // "-" as --output means standard output.
    r = runCli({ "--rewrite", "--region", "DE", "--quiet", "--output", "-", national });
    EXPECT_EQ(r.out, kRewritten);

    // Neither the rewritten file nor the change log goes over an input.
    for (const std::vector<std::string>& args : { std::vector<std::string> { "--output", national },
             std::vector<std::string> { "--dry-run", "--changes", national } }) {
        // The input is appended last, so the --output or --changes path is the input itself; each
        // must fail with status 2 and leave the input as it was.
        std::vector<std::string> all = { "--rewrite" };
        all.insert(all.end(), args.begin(), args.end());
        all.push_back(national);
        r = runCli(all);
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << args[0] << ": " << r.err;
        EXPECT_EQ(readFile(national), kNational) << args[0];
    }

    // e164 writes the number without spaces.
    r = runCli({ "--rewrite", "--region", "DE", "--number-format", "e164", national });
    EXPECT_EQ(r.out, card("TEL;TYPE=CELL:+49301234567\r\n"));
}

TEST_F(RewriteCompanion, OutputDirHoldsTheWholeBook)
{
    // This second input has the same base name as the folder's national.vcf, so both would map to
    // out/national.vcf.
    const std::string other = dir.write("other/national.vcf", kInternational);
    const Result r = runCli({ "--rewrite", "--region", "DE", "--quiet", "--output-dir", at("out"), folder, other });
    // Status 1 marks a failed file while the other files are still written.
    EXPECT_EQ(r.status, 1) << r.err; // the second national.vcf would land on the first
    EXPECT_EQ(readFile(at("out/national.vcf")), kRewritten);
    // The folder's layout is kept under the output folder, and the international card is copied
    // unchanged.
    EXPECT_EQ(readFile(at("out/sub/international.vcf")), kInternational);
    EXPECT_NE(r.err.find(other + ": another input is also written to"), std::string::npos) << r.err;

    // An output that is an input is an error for that file, never an overwrite.
    const Result self = runCli({ "--rewrite", "--region", "DE", "--quiet", "--output-dir", at("in"), national });
    EXPECT_EQ(self.status, 1);
    EXPECT_NE(self.err.find("is an input"), std::string::npos) << self.err;
    EXPECT_EQ(readFile(national), kNational);
}

TEST_F(RewriteCompanion, InPlaceKeepsTheOriginalAndTouchesNothingElse)
{
    // The international file is stat'ed before and after; needing no change, it must not be
    // rewritten, so its inode and mtime nanoseconds stay the same.
    struct stat before { };
    ::stat(international.c_str(), &before);
    Result r = runCli({ "--rewrite", "--region", "DE", "--in-place", folder });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(national), kRewritten);
    // By default the original content is kept beside the file with the suffix ".orig".
    EXPECT_EQ(readFile(national + ".orig"), kNational);
    // Two files were read but only the one with a change was written.
    EXPECT_NE(r.err.find("2 files read, 1 written"), std::string::npos) << r.err;
    struct stat after { };
    ::stat(international.c_str(), &after);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_FALSE(fs::exists(international + ".orig"));

    // An existing backup is never overwritten: that file is an error.
    dir.write("in/national.vcf", kNational);
    // national.vcf is restored while national.vcf.orig from the first run remains, so the default
    // backup would collide with it.
    r = runCli({ "--rewrite", "--region", "DE", "--in-place", national });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("already exists"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(national), kNational);
    EXPECT_EQ(readFile(national + ".orig"), kNational);

    // A different suffix avoids the collision, and the run succeeds.
    r = runCli({ "--rewrite", "--region", "DE", "--in-place", "--backup", ".bak", national });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(national + ".bak"), kNational);

    dir.write("in/national.vcf", kNational);
    fs::remove(national + ".orig");
    // After the restore and with the old backup removed, --no-backup rewrites the file and makes
    // no backup at all.
    r = runCli({ "--rewrite", "--region", "DE", "--in-place", "--no-backup", national });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(national), kRewritten);
    EXPECT_FALSE(fs::exists(national + ".orig"));
}

// A file the user may write in a folder where no new file may be made cannot
// be replaced whole, nor can its backup be made: it is left as it was.
TEST_F(RewriteCompanion, InPlaceRefusesWhatCannotBeReplacedWhole)
{
    // The folder stays the current user's at 0755, so the unprivileged user cannot make a new file
    // or backup there, while the file at 0666 is writable.
    fs::permissions(dir.path() / "in", fs::perms(0755));
    fs::permissions(national, fs::perms(0666));
    // Status and error text are packed into one string so they can be returned from runAsNobody.
    const std::string result = test::runAsNobody([&] {
        const Result r = runCli({ "--rewrite", "--region", "DE", "--quiet", "--in-place", national });
        return std::to_string(r.status) + "|" + r.err;
    });
    // The status must be 1; the "|" keeps a status such as 10 from matching.
    EXPECT_EQ(result.substr(0, 2), "1|") << result;
    EXPECT_NE(result.find("cannot keep the backup"), std::string::npos) << result;
    EXPECT_EQ(readFile(national), kNational);
    EXPECT_FALSE(fs::exists(national + ".orig"));
}

// A file with several hard links is written in place, its links kept, once
// its old content is in the backup; without a backup it is left as it is.
TEST_F(RewriteCompanion, InPlaceKeepsHardLinks)
{
    // The second name sits outside "in", so only national is given as input.
    const std::string link = at("link.vcf");
    fs::create_hard_link(national, link);
    // A hard-linked file without a backup is refused with status 1 and its other name keeps the
    // old content.
    Result r = runCli({ "--rewrite", "--region", "DE", "--quiet", "--in-place", "--no-backup", national });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("without a backup"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(link), kNational);

    // With the default backup it is written in place: both names still share one file, which holds
    // the new content.
    r = runCli({ "--rewrite", "--region", "DE", "--in-place", national });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("1 file read, 1 written"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(national), kRewritten);
    EXPECT_EQ(readFile(link), kRewritten);
    EXPECT_TRUE(fs::equivalent(national, link));
    EXPECT_EQ(readFile(national + ".orig"), kNational);
}

// Another program changing the file between its reading and its replacing:
// the file is left as that program left it, whether it grew, was touched or
// was replaced by another file of the same size and time.
TEST_F(RewriteCompanion, InPlaceLeavesAFileChangedWhileItWasRead)
{
    // "7654321" has the same length as "1234567", so the replacement has the same size, which the
    // assertion checks.
    const std::string other = card("TEL;TYPE=CELL:030 7654321\r\n");
    ASSERT_EQ(other.size(), kNational.size());
    struct Change {
        const char* name;
        std::function<void(const std::string& path)> apply;
        std::string content; // of the file afterwards
    };
    const Change changes[] = {
        { "grown", [](const std::string& path) { appendTo(path, "NOTE:x\r\n"); }, kNational + "NOTE:x\r\n" },
        { "touched",
            [](const std::string& path) {
                // Both times are set to one second after the epoch; the content is unchanged, so
                // only the time shows the change.
                const struct timespec times[2] = { { 1, 0 }, { 1, 0 } };
                ::utimensat(AT_FDCWD, path.c_str(), times, 0);
            },
            kNational },
        { "replaced by a file of the same size and time",
            [&](const std::string& path) {
                // The replacement gets the original's access and modification times before it is
                // renamed over path, so size and time match and only the inode differs.
                struct stat st { };
                ::stat(path.c_str(), &st);
                const std::string replacement = dir.write("replacement.vcf", other);
                const struct timespec times[2] = { st.st_atim, st.st_mtim };
                ::utimensat(AT_FDCWD, replacement.c_str(), times, 0);
                fs::rename(replacement, path);
            },
            other },
    };
    for (const bool hardLinked : { false, true }) {
        for (const Change& c : changes) {
            SCOPED_TRACE(std::string(c.name) + (hardLinked ? ", hard-linked" : ""));
            dir.write("in/national.vcf", kNational);
            const std::string link = at("link.vcf");
            // fs::remove returns false rather than throwing when the link does not exist, so each
            // case starts with no link.
            fs::remove(link);
            if (hardLinked)
                fs::create_hard_link(national, link);
            RunEnvironment env;
            int calls = 0;
            // The hook runs after the companion has read the file; it must run exactly once.
            env.afterReading = [&](const std::string& path) {
                ++calls;
                c.apply(path);
            };
            const Result r
                = test::runCompanion({ "--rewrite", "--region", "DE", "--quiet", "--in-place", national }, env);
            EXPECT_EQ(calls, 1);
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_NE(r.err.find(national + ": was changed by another program while it was read"), std::string::npos)
                << r.err;
            // The file is left as the change left it, and no backup is made.
            EXPECT_EQ(readFile(national), c.content);
            EXPECT_FALSE(fs::exists(national + ".orig"));
            // Only after a rename do link and national differ: link still names the inode that was
            // read, which must be unchanged; otherwise they are one file, already checked above.
            if (hardLinked && !fs::equivalent(link, national)) {
                EXPECT_EQ(readFile(link), kNational); // the file read, still as it was
            }
        }
    }
}

// The summary's figures are what happened: a file read counts as read, a
// number counts as changed only where its file was written.
TEST_F(RewriteCompanion, SummaryAfterFailuresTellsWhatWasDone)
{
    // A card with no END:VCARD line.
    const std::string cutOff = dir.write("cut/cut.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nTEL:030 1234567\r\n");
    const std::string unreadable = dir.write("locked.vcf", kNational);
    // With no permissions the unprivileged user cannot read the file.
    fs::permissions(unreadable, fs::perms::none);
    fs::create_directories(at("readonly"));
    // "readonly" stays the current user's at 0555, so the unprivileged user cannot write in it;
    // "out" and "in" are opened to 0777 so it can write there.
    fs::permissions(at("readonly"), fs::perms(0555));
    fs::create_directories(at("out"));
    fs::permissions(at("out"), fs::perms(0777));
    fs::permissions(dir.path() / "in", fs::perms(0777));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool asNobody; // for the permissions
        bool touch; // another program changes the file once it is read
        std::string summary;
    };
    // The shared middle of each expected summary, between the changed count and the invalid count.
    const std::string international0 = ", 0 already international; left as written: ";
    // The unreadable input is not counted as read; the cut-off card is written as it is and
    // counted invalid; the file changed by the hook is read but not written, so its change counts
    // as not written; the dry run counts its change while writing nothing.
    const Case cases[] = {
        { "a read-only output folder", { "--output-dir", at("readonly"), national }, true, false,
            "1 file read, 0 written; 0 numbers changed, 1 not written (their file failed)" + international0
                + "0 invalid," },
        { "an input that cannot be read", { "--output-dir", at("out"), unreadable, national }, true, false,
            "1 file read, 1 written; 1 numbers changed" + international0 + "0 invalid," },
        { "a card cut off, copied as it is", { "--output-dir", at("out"), cutOff }, true, false,
            "1 file read, 1 written; 0 numbers changed" + international0 + "1 invalid," },
        { "a file changed while it was read", { "--in-place", national }, false, true,
            "1 file read, 0 written; 0 numbers changed, 1 not written (their file failed)" + international0
                + "0 invalid," },
        { "a dry run writes nothing, and fails nothing", { "--dry-run", national }, false, false,
            "1 file read, 0 written; 1 numbers changed" + international0 + "0 invalid," },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = { "--rewrite", "--region", "DE" };
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = [&] {
            RunEnvironment env;
            if (c.touch)
                env.afterReading = [](const std::string& path) { appendTo(path, "NOTE:x\r\n"); };
            const Result r = test::runCompanion(args, env);
            return std::to_string(r.status) + "|" + r.err;
        };
        // Cases marked asNobody need the permissions above to bite, so they run as the
        // unprivileged user.
        const std::string result = c.asNobody ? test::runAsNobody(run) : run();
        // Only the summary's start up to the invalid count is checked, by searching the packed
        // result.
        EXPECT_NE(result.find("quorvane-cli: " + c.summary), std::string::npos) << result;
        // Restores national.vcf after each case, since the hook case appends to it.
        dir.write("in/national.vcf", kNational);
    }
}

TEST_F(RewriteCompanion, DryRunWithChangeLogAndDiff)
{
    // The change log goes to standard output as CSV with a header and one row per TEL line; the
    // international number has an empty new value and status international.
    Result r = runCli({ "--rewrite", "--region", "DE", "--dry-run", "--quiet", "--changes", "-", folder });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
        "file,card,name,type,old,new,region,source,status,note\r\n" + national
            + ",1,Ann,cell,030 1234567,+49 30 1234567,DE,default,changed,\r\n" + international
            + ",1,Ann,,+49 30 7654321,,DE,written,international,\r\n");
    EXPECT_EQ(readFile(national), kNational);

    // jsonl writes one JSON object per line with the same fields as the CSV columns.
    r = runCli(
        { "--rewrite", "--region", "DE", "--dry-run", "--quiet", "--format", "jsonl", "--changes", "-", national });
    EXPECT_EQ(r.out,
        "{\"file\":\"" + national
            + "\",\"card\":1,\"name\":\"Ann\",\"type\":\"cell\",\"old\":\"030 1234567\",\"new\":\"+49 30 "
              "1234567\",\"region\":\"DE\",\"source\":\"default\",\"status\":\"changed\",\"note\":\"\"}\n");

    // The diff starts with a "--- path" line and a "+++" line; only what follows the "+++" line is
    // compared whole.
    r = runCli({ "--rewrite", "--region", "DE", "--dry-run", "--quiet", "--diff", national });
    const std::string hunks = "@@ -1,5 +1,5 @@\n BEGIN:VCARD\r\n VERSION:3.0\r\n FN:Ann\r\n"
                              "-TEL;TYPE=CELL:030 1234567\r\n+TEL;TYPE=CELL:+49 30 1234567\r\n END:VCARD\r\n";
    // Only the start of the "---" line is checked, so anything after the path on that line is not
    // pinned.
    EXPECT_EQ(r.out.substr(0, 4 + national.size()), "--- " + national);
    ASSERT_NE(r.out.find("\n+++ "), std::string::npos);
    // The search goes from the "+" of "+++" to the end of that line, and the rest is compared with
    // the hunks.
    EXPECT_EQ(r.out.substr(r.out.find('\n', r.out.find("\n+++ ") + 1) + 1), hunks);
}

TEST_F(RewriteCompanion, ChosenRegionsSettleACard)
{
    // A German address with two US numbers, one written with +1 and one national: with region DE
    // the change log marks the card ambiguous.
    const std::string ambiguous = dir.write("amb.vcf",
        card("ADR:;;Hauptstr. 1;Berlin;;10115;Deutschland\r\nTEL:+1 202 555 0143\r\nTEL:(202) 555-0188\r\n"));
    Result r = runCli({ "--rewrite", "--region", "DE", "--dry-run", "--quiet", "--changes", "-", ambiguous });
    EXPECT_NE(r.out.find(",ambiguous,"), std::string::npos) << r.out;
    // The change log, edited: the card's region chosen.
    const std::string regions = dir.write("regions.csv", "file,card,region\r\n" + ambiguous + ",1,US\r\n");
    r = runCli({ "--rewrite", "--region", "DE", "--quiet", "--regions-from", regions, ambiguous });
    EXPECT_EQ(r.status, 0) << r.err;
    // With US chosen, the national US number is rewritten with +1.
    EXPECT_NE(r.out.find("TEL:+1 202-555-0188\r\n"), std::string::npos) << r.out;

    // A regions file without a region column is a usage error, status 2.
    const std::string bad = dir.write("bad.csv", "file,card\r\n" + ambiguous + ",1\r\n");
    r = runCli({ "--rewrite", "--dry-run", "--regions-from", bad, ambiguous });
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("no column 'region'"), std::string::npos) << r.err;
}

TEST_F(RewriteCompanion, UnreadableFileIsAnErrorTheOthersGoOn)
{
    // The missing file is an error (status 1), but national is still read, as "1 file read" shows.
    const Result r = runCli({ "--rewrite", "--region", "DE", "--dry-run", at("missing.vcf"), national });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("missing.vcf: No such file or directory"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("1 file read"), std::string::npos) << r.err;
}

} // namespace
} // namespace qv::cli
