/*
 * Runs the quorvane-cli companion end to end through test::runCompanion and checks its exit
 * status, standard output and standard error as exact strings. Before each test, a fixture writes
 * a vCard and a plain text file into a fresh temporary folder. Parameterized suites then feed
 * option lists through runCli, swapping placeholder words for real paths. Refused command lines
 * exit 2 with nothing on standard output; unreadable inputs exit 1 while readable ones still give
 * rows. Several tests pin row order: input order, folder walk order, and independence from the job
 * count.
 */
#include "cli/Companion.h"

#include "ListSaves.h"
#include "QuorvaneVersion.h"
#include "ReadFile.h"
#include "RunCompanion.h"
#include "TempDir.h"
#include "cli/CliOptions.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::cli {
namespace {

using Result = test::CompanionResult;

// The stream given here is what a "-" list name reads; tests that never pass "-" leave it null.
Result runCli(const std::vector<std::string>& args, std::istream* in = nullptr)
{
    RunEnvironment env;
    env.standardInput = in;
    return test::runCompanion(args, env);
}

// The two TEL values reduce to 15551234567 (11 digits) and 5559876543 (10 digits), the rows the
// default lengths print. The REV date reduces to 20210831, which shows up only when 8 is among
// --lengths.
const std::string kCard = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane;;;\r\nTEL;TYPE=CELL:+1 (555) 123-4567\r\n"
                          "TEL;TYPE=HOME:555.987.6543\r\nREV:2021-08-31T10:20:30Z\r\nEND:VCARD\r\n";

// Members are initialised in declaration order, so dir exists before the two writes. card and
// other hold the full paths that write returns, ready to pass as arguments. other's first TEL
// gives the 13-digit row 0049301234567, and its second repeats the card's 10-digit number.
class CompanionTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string card = dir.write("jane.vcf", kCard);
    std::string other = dir.write("other.txt", "TEL:0049 30 1234567\nTEL:555.987.6543\n");
};

// Each case names the test, gives a command line whose word "CARD" becomes the fixture's card
// path, and gives the text expected after the program prefix.
struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    std::string message; // must appear on standard error
};

class CompanionUsage : public CompanionTest, public ::testing::WithParamInterface<UsageCase> { };

TEST_P(CompanionUsage, IsRefusedWithStatusTwo)
{
    // The placeholder is replaced by a readable file, so a refusal can only come from the options
    // and not from a missing input.
    std::vector<std::string> args = GetParam().args;
    for (auto& a : args) {
        if (a == "CARD")
            a = card;
    }
    const Result r = runCli(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // The message is searched as a substring, so any hint text that follows it on the same line
    // does not fail the case.
    EXPECT_NE(r.err.find("quorvane-cli: " + GetParam().message), std::string::npos) << r.err;
}

// The length cases show accepted lengths lie between 5 and 20, and a range must be closed and
// ascending. "--lengths" as the last word is reported as lacking its value, and "--dedup=yes"
// shows flags refuse the equals form.
INSTANTIATE_TEST_SUITE_P(Errors, CompanionUsage,
    ::testing::Values(UsageCase { "NoInputs", {}, "no input files" },
        UsageCase { "LengthBelowFive", { "--lengths", "4", "CARD" }, "bad length '4'" },
        UsageCase { "LengthAboveTwenty", { "--lengths", "10,21", "CARD" }, "bad length '21'" },
        UsageCase { "ReversedRange", { "--lengths", "12-10", "CARD" }, "bad length '12-10'" },
        UsageCase { "EmptyItem", { "--lengths", "10,,11", "CARD" }, "bad length ''" },
        UsageCase { "NotANumber", { "--lengths", "ten", "CARD" }, "bad length 'ten'" },
        UsageCase { "OpenRange", { "--lengths", "5-", "CARD" }, "bad length '5-'" },
        UsageCase { "MissingValue", { "CARD", "--lengths" }, "option --lengths needs a value" },
        UsageCase { "UnknownOption", { "--frobnicate", "CARD" }, "unknown option '--frobnicate'" },
        UsageCase { "BadFormat", { "--format", "xml", "CARD" }, "bad format 'xml'" },
        UsageCase { "ZeroJobs", { "--jobs", "0", "CARD" }, "bad job count '0'" },
        UsageCase { "FlagWithValue", { "--dedup=yes", "CARD" }, "option --dedup takes no value" }),
    [](const auto& p) { return std::string(p.param.name); });

// --format text and csv give exactly the bytes of the window's two saves of a
// results list holding the same rows (after --dedup, when given).
struct FormatCase {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> rows;
};

class CompanionFormats : public CompanionTest, public ::testing::WithParamInterface<FormatCase> { };

// The chosen file is passed twice, so duplicate rows exist for --dedup to drop.
TEST_P(CompanionFormats, EqualTheWindowsSaves)
{
    std::vector<std::string> args = GetParam().options;
    const bool noRows = GetParam().rows.empty();
    // The case with no rows reads the plain text file twice instead of the card.
    args.push_back(noRows ? other : card);
    args.push_back(noRows ? other : card);
    for (const char* format : { "text", "csv" }) {
        std::vector<std::string> withFormat = args;
        // "--format" goes before the case's options, so the test also shows option order does not
        // matter.
        withFormat.insert(withFormat.begin(), { "--format", format });
        const Result r = runCli(withFormat);
        EXPECT_EQ(r.status, 0) << r.err;
        // test::resultsShape builds the list the window would hold. text must equal its aligned
        // save byte for byte, and csv its comma save.
        const test::ListShape results = test::resultsShape(GetParam().rows);
        const std::string expected
            = std::string(format) == "text" ? test::savedAligned(results) : test::savedComma(results);
        EXPECT_EQ(r.out, expected) << format;
    }
}

// EveryRow reads the card twice and keeps all four rows. WiderRows asks for 8 and 11, so the
// 10-digit 5559876543 drops out and the REV date 20210831 appears.
INSTANTIATE_TEST_SUITE_P(Formats, CompanionFormats,
    ::testing::Values(FormatCase { "EveryRow", {}, { "15551234567", "5559876543", "15551234567", "5559876543" } },
        FormatCase { "Dedup", { "--dedup" }, { "15551234567", "5559876543" } },
        FormatCase { "WiderRows", { "--lengths", "8,11", "--dedup" }, { "15551234567", "20210831" } },
        FormatCase { "NoRows", { "--lengths", "20" }, {} }),
    [](const auto& p) { return std::string(p.param.name); });

struct RowsCase {
    const char* name;
    std::vector<std::string> options;
    std::string out;
};

class CompanionRows : public CompanionTest, public ::testing::WithParamInterface<RowsCase> { };

TEST_P(CompanionRows, PrintsRowsInOrder)
{
    std::vector<std::string> args = GetParam().options;
    // The card is read twice around the other file, so --dedup has to drop repeats across files
    // and not just within one.
    args.insert(args.end(), { card, other, card });
    const Result r = runCli(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, GetParam().out);
}

// Default trace: card gives 15551234567 and 5559876543, other gives only 5559876543 (its 13-digit
// row is excluded), then card again, five rows in all. Dedup keeps the first sighting of each.
// RangeAndList adds 20210831 after the card's TEL rows and 0049301234567 before other's 10-digit
// row. TwoJobs must match the default exactly.
INSTANTIATE_TEST_SUITE_P(Options, CompanionRows,
    ::testing::Values(
        RowsCase { "DefaultTenAndEleven", {}, "15551234567\n5559876543\n5559876543\n15551234567\n5559876543\n" },
        RowsCase { "Dedup", { "--dedup" }, "15551234567\n5559876543\n" },
        RowsCase { "RangeAndList", { "--lengths", "8,10-13" },
            "15551234567\n5559876543\n20210831\n0049301234567\n5559876543\n15551234567\n5559876543\n20210831\n" },
        RowsCase { "EqualsForm", { "--lengths=13", "--format=lines" }, "0049301234567\n" },
        RowsCase { "TwoJobs", { "--jobs", "2" }, "15551234567\n5559876543\n5559876543\n15551234567\n5559876543\n" }),
    [](const auto& p) { return std::string(p.param.name); });

// Leading zeros make rows different: the packed keys of --dedup must keep them.
TEST_F(CompanionTest, DedupKeepsLeadingZerosAndTwentyDigitRows)
{
    // 01234, 001234, 12345 and 012345 differ only by length or leading zeros, so all four must
    // survive. The 20-digit repeat and the last two lines are exact duplicates and are dropped,
    // which leaves six rows in first-seen order.
    const std::string f = dir.write("z.vcf",
        "01234\n001234\n12345\n012345\n12345678901234567890\n"
        "02345678901234567890\n12345678901234567890\n012345\n01234\n");
    const Result r = runCli({ "--dedup", "--lengths", "5-20", f });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "01234\n001234\n12345\n012345\n12345678901234567890\n02345678901234567890\n");
}

TEST_F(CompanionTest, UnreadableInputsAreReportedAndTheRunGoesOn)
{
    // This path is never created, so opening it fails with the system's message.
    const std::string missing = (dir.path() / "gone.vcf").string();
    // The name holds a space, a newline and the byte 0xFF; it must still be read, giving
    // 5551112222.
    const std::string odd = dir.write("we ird\nname\xFF.vcf", "TEL:5551112222\n");
    // The readable inputs still print in argument order. Each failure adds one error line, also in
    // argument order, and turns the status to 1.
    const Result r = runCli({ missing, card, "/dev/zero", odd });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "15551234567\n5559876543\n5551112222\n");
    EXPECT_EQ(r.err,
        "quorvane-cli: " + missing + ": No such file or directory\n" + "quorvane-cli: /dev/zero: Not a regular file\n");
}

// A folder input is walked breadth-first: the folder's own files before those of
// its subfolders; "*.vcf" files (any letter case) unless --all-files is given.
TEST_F(CompanionTest, FolderInputsAreWalked)
{
    // b.VCF is written before a.vcf, yet the expected output starts with a.vcf's number, and the
    // upper-case extension still counts as a card. notes.txt shows up only under --all-files, and
    // sub/c.vcf always comes after the top-level files.
    test::TempDir tree;
    tree.write("b.VCF", "TEL:5550000002\n");
    tree.write("a.vcf", "TEL:5550000001\n");
    tree.write("notes.txt", "TEL:5550000009\n");
    tree.write("sub/c.vcf", "TEL:5550000003\n");
    const Result vcf = runCli({ tree.path().string() });
    EXPECT_EQ(vcf.status, 0);
    EXPECT_EQ(vcf.out, "5550000001\n5550000002\n5550000003\n");
    const Result all = runCli({ "--all-files", tree.path().string() });
    EXPECT_EQ(all.out, "5550000001\n5550000002\n5550000009\n5550000003\n");
}

TEST_F(CompanionTest, BinaryEmptyAndSparseFilesDoNotBreakIt)
{
    // 5000 filler bytes from (i * 7919) & 0xFF, a fixed pattern that needs no random seed.
    std::string binary;
    for (int i = 0; i < 5000; ++i)
        binary.push_back(static_cast<char>((i * 7919) & 0xFF));
    // The explicit length 13 keeps the embedded zero bytes that a plain literal would stop at: 2
    // zeros, 10 digits and 1 zero.
    binary += std::string("\0\0"
                          "5551234567\0",
        13);
    const std::string bin = dir.write("photo.jpg", binary);
    const std::string empty = dir.write("empty.vcf", "");
    // A 4 GB file with holes (read as zeros) and a number at its very end.
    const std::string sparse = (dir.path() / "huge.vcf").string();
    {
        const int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        // off_t { 4 } << 30 is computed in off_t to avoid int overflow. The file is cut to 4 GiB
        // minus 11 bytes and then grown by the 11-byte write, so it ends exactly at 4294967296
        // bytes with the number last.
        ASSERT_EQ(::ftruncate(fd, (off_t { 4 } << 30) - 11), 0);
        ASSERT_EQ(::pwrite(fd, "\n5559990000", 11, (off_t { 4 } << 30) - 11), 11);
        ::close(fd);
    }
    // "--jobs" stands between inputs, so options may be mixed with file names.
    const Result r = runCli({ bin, empty, "--jobs", "2", sparse });
    EXPECT_EQ(r.status, 0) << r.err;
    // Only the last 22 bytes are checked (two 10-digit rows with their newlines), since the filler
    // bytes may also hold digit runs.
    EXPECT_EQ(r.out.substr(r.out.size() - 22), "5551234567\n5559990000\n");
}

TEST_F(CompanionTest, FilesFromListsAndStandardInput)
{
    // The blank lines between names must be skipped, not read as empty names; the second run's
    // status 0 depends on it.
    const std::string list = dir.write("list.txt", other + "\n\n" + card + "\n");
    // Standard input holds zero-terminated names: the card, then the other file.
    std::istringstream in(card + std::string(1, '\0') + other + std::string(1, '\0'));
    const Result r = runCli({ "--files-from", list, "--null", "--files-from", "-" }, &in);
    // --null applies to every list: the newline list is then one odd name.
    EXPECT_EQ(r.status, 1);
    // With newline lists, both lists name the card and other. With --lengths 13 only other yields
    // a row, once from each list.
    std::istringstream in2(card + "\n" + other + "\n");
    const Result r2 = runCli({ "--files-from", list, "--files-from", "-", "--lengths", "13" }, &in2);
    EXPECT_EQ(r2.status, 0) << r2.err;
    EXPECT_EQ(r2.out, "0049301234567\n0049301234567\n");
}

// A list that cannot be read is an error naming it, never an empty list:
// status 1 when something else was given to read, 2 (and nothing written)
// when nothing was.
struct UnreadableListCase {
    const char* name;
    std::vector<std::string> args; // FOLDER: a folder; CARD: a readable card
    bool folderOnStandardInput;
    int status;
    std::string message; // after "quorvane-cli: "; FOLDER stands for the folder
    std::string rows;
};

class UnreadableList : public CompanionTest, public ::testing::WithParamInterface<UnreadableListCase> { };

TEST_P(UnreadableList, IsAnErrorNamingTheList)
{
    // The substitution below turns the placeholder into the temporary folder itself, a path that
    // exists but is not a list file.
    const std::string folder = dir.path().string();
    std::vector<std::string> args = GetParam().args;
    for (auto& a : args)
        a = a == "FOLDER" ? folder : a == "CARD" ? card : a;
    std::ifstream folderStream(folder, std::ios::binary); // opens; reading fails
    std::istringstream emptyStream;
    const Result r
        = runCli(args, GetParam().folderOnStandardInput ? static_cast<std::istream*>(&folderStream) : &emptyStream);
    std::string message = GetParam().message;
    // Only the first "FOLDER" is replaced (6 characters), which is enough because each message
    // holds one.
    if (const std::size_t at = message.find("FOLDER"); at != std::string::npos)
        message.replace(at, 6, folder);
    EXPECT_EQ(r.status, GetParam().status);
    EXPECT_EQ(r.err, "quorvane-cli: " + message + "\n");
    EXPECT_EQ(r.out, GetParam().rows);
}

// In FolderBesideAReadableList the empty standard input reads fine but names nothing, so no rows
// come out, yet the bad folder still makes the status 1.
INSTANTIATE_TEST_SUITE_P(Cases, UnreadableList,
    ::testing::Values(
        UnreadableListCase { "FolderAlone", { "--files-from", "FOLDER" }, false, 2, "FOLDER: Is a directory", "" },
        UnreadableListCase { "FolderBesideAFile", { "--files-from", "FOLDER", "CARD" }, false, 1,
            "FOLDER: Is a directory", "15551234567\n5559876543\n" },
        UnreadableListCase {
            "FolderOnStandardInput", { "--files-from", "-" }, true, 2, "standard input: Is a directory", "" },
        UnreadableListCase { "FolderBesideAReadableList", { "--files-from", "-", "--files-from", "FOLDER" }, false, 1,
            "FOLDER: Is a directory", "" }),
    [](const auto& p) { return std::string(p.param.name); });

// A list of inputs is an input: the rows never overwrite it.
TEST_F(CompanionTest, ListOfInputsIsNotTheOutput)
{
    const std::string list = dir.write("list.txt", card + "\n");
    // The same path is given as a list and as --output. The expected status 2 and unchanged
    // contents show the clash is refused before anything is written.
    const Result r = runCli({ "--files-from", list, "--output", list });
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "quorvane-cli: " + list + ": is also the output; nothing was written\n");
    EXPECT_EQ(test::readFile(list), card + "\n");
}

// Names and values from outside reach the terminal with their control
// characters escaped, in errors, warnings and usage errors alike.
struct EscapedCase {
    const char* name;
    std::vector<std::string> args; // DIR stands for the test's folder
    std::string message; // the first line on standard error
};

class EscapedNames : public CompanionTest, public ::testing::WithParamInterface<EscapedCase> { };

TEST_P(EscapedNames, ShowControlCharactersEscaped)
{
    // The name holds an ESC sequence and a newline, and the body has a TEL line but no
    // BEGIN:VCARD, which gives the contacts-mode warning.
    dir.write("no card\x1B[2J\n.vcf", "TEL:555 123 4567\n");
    // Replaces only the first "DIR", as each argument and message holds at most one.
    const auto placed = [&](std::string text) {
        if (const std::size_t at = text.find("DIR"); at != std::string::npos)
            text.replace(at, 3, dir.path().string());
        return text;
    };
    std::vector<std::string> args = GetParam().args;
    for (auto& a : args)
        a = placed(a);
    const Result r = runCli(args);
    // Only the first line of standard error is compared; later lines may follow.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), placed(GetParam().message)) << r.err;
}

// Names are shown inside $'...' with \n, \033 and \a escapes. The usage error escapes the value
// within its plain quotes instead.
INSTANTIATE_TEST_SUITE_P(Cases, EscapedNames,
    ::testing::Values(EscapedCase { "MissingFile", { "DIR/gone\n\x1B]0;title\x07.vcf" },
                          "quorvane-cli: $'DIR/gone\\n\\033]0;title\\a.vcf': No such file or directory\n" },
        EscapedCase { "Warning", { "--contacts", "DIR/no card\x1B[2J\n.vcf" },
            "quorvane-cli: $'DIR/no card\\033[2J\\n.vcf': warning: no card found (no BEGIN:VCARD line)\n" },
        EscapedCase { "UsageError", { "--format", "\x1B[31mred" },
            "quorvane-cli: bad format '\\033[31mred' (use lines, text or csv; jsonl with --contacts)\n" }),
    [](const auto& p) { return std::string(p.param.name); });

// --hidden reads the hidden files of walked folders, in both modes.
struct HiddenCase {
    const char* name;
    std::vector<std::string> args;
    std::string rows;
};

class HiddenFilesInFolders : public CompanionTest, public ::testing::WithParamInterface<HiddenCase> { };

TEST_P(HiddenFilesInFolders, AreReadOnlyWhenAskedFor)
{
    // The leading dot makes this file hidden inside the walked "cards" folder.
    dir.write("cards/.contacts.vcf", "BEGIN:VCARD\r\nTEL:+1 415 555 0199\r\nEND:VCARD\r\n");
    std::vector<std::string> args = GetParam().args;
    args.push_back((dir.path() / "cards").string());
    const Result r = runCli(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, GetParam().rows);
}

// Number mode prints the digits 14155550199. Contacts mode with --region none keeps the plus sign.
INSTANTIATE_TEST_SUITE_P(Modes, HiddenFilesInFolders,
    ::testing::Values(HiddenCase { "Numbers", {}, "" }, HiddenCase { "NumbersHidden", { "--hidden" }, "14155550199\n" },
        HiddenCase { "Contacts", { "--contacts", "--region", "none" }, "" },
        HiddenCase { "ContactsHidden", { "--contacts", "--region", "none", "--hidden" }, "+14155550199\n" }),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(CompanionTest, OutputFileIsReplacedWholeOnlyOnSuccess)
{
    const std::string target = dir.write("rows.txt", "old rows\n");
    // With --output, standard output stays empty and the old contents are fully replaced.
    const Result r = runCli({ "--output", target, card });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(test::readFile(target), "15551234567\n5559876543\n");
    // No temporary file is left beside it.
    std::size_t entries = 0;
    // Counting the folder's entries catches any leftover file written beside the target.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 3U); // jane.vcf, other.txt and rows.txt
}

// Output names that cannot be a file: the message says why, nothing is made.
TEST_F(CompanionTest, OutputThatCannotBeAFileFails)
{
    struct Case {
        std::string output;
        const char* message;
    };
    // The first name's parent folder does not exist; the second ends in '/' and so cannot name a
    // file.
    const Case cases[] = {
        { (dir.path() / "no" / "rows.txt").string(), "No such file or directory" },
        { (dir.path() / "rows.txt/").string(), "Names a folder (it ends with '/'), not a file" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const Result r = runCli({ "--output", c.output, card });
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "quorvane-cli: " + c.output + ": " + c.message + "\n");
        // Neither the file nor the missing parent folder may be created by a failed run.
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "rows.txt"));
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "no"));
    }
}

// With a terminal on standard error a progress line runs on its own thread
// beside the readers; it never mixes into the rows, and whatever it showed is
// wiped at the end.
TEST_F(CompanionTest, ProgressLineLeavesTheRowsAloneAndIsWipedAtTheEnd)
{
    // 300 copies of the card with four jobs keep readers busy long enough for progress to show.
    std::vector<std::string> args { "--jobs", "4" };
    for (int i = 0; i < 300; ++i)
        args.push_back(card);
    std::ostringstream out, err;
    RunEnvironment env;
    env.progressOnTerminal = true;
    // run is called directly so the environment can claim a terminal without one really being
    // there.
    EXPECT_EQ(run(args, out, err, env), 0);
    std::string expected;
    for (int i = 0; i < 300; ++i)
        expected += "15551234567\n5559876543\n";
    EXPECT_EQ(out.str(), expected);
    const std::string messages = err.str();
    // A fast run may show no progress at all, so the end is checked only when something was
    // written. "\r\033[K" is a carriage return and an erase-to-end-of-line sequence, 4 bytes.
    if (!messages.empty()) {
        EXPECT_EQ(messages.substr(messages.size() - 4), "\r\033[K");
    }
}

TEST_F(CompanionTest, HelpPrintsUsage)
{
    const Result r = runCli({ "--help" });
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Usage: quorvane-cli"), std::string::npos);
}

// The help fits an 80-column terminal: every line, the wrapped option texts
// included, is narrower than 80, and every option still starts a line.
TEST_F(CompanionTest, HelpLinesFitEightyColumns)
{
    const std::string help = runCli({ "--help" }).out;
    std::size_t start = 0;
    std::size_t lines = 0;
    while (start < help.size()) {
        const std::size_t end = help.find('\n', start);
        // Every line, including the last, must end in a newline, or the assertion stops the loop.
        ASSERT_NE(end, std::string::npos);
        EXPECT_LT(end - start, 80U) << help.substr(start, end - start);
        start = end + 1;
        ++lines;
    }
    // More lines than options, plus each option name starting a line after two spaces, means no
    // option is wrapped away.
    EXPECT_GT(lines, optionTable().size());
    for (const OptionSpec& option : optionTable())
        EXPECT_NE(help.find(std::string("\n  ") + option.name + " "), std::string::npos) << option.name;
}

// The version answers alone, without inputs; "--version=..." is refused like
// any other flag given a value.
TEST_F(CompanionTest, VersionPrintsNameAndProjectVersion)
{
    const Result r = runCli({ "--version" });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("quorvane-cli ") + kVersion + "\n");
    EXPECT_EQ(r.err, "");
    // The equals form is refused with the usage status even for --version.
    EXPECT_EQ(runCli({ "--version=1" }).status, 2);
}

// Many files of varied size give byte-identical output whatever the job count,
// with and without --dedup.
TEST_F(CompanionTest, OutputIsIndependentOfJobs)
{
    std::vector<std::string> files;
    for (int i = 0; i < 60; ++i) {
        std::string text;
        // Files with i divisible by 7 (nine of them) get 30000 lines; the rest get i % 3 lines, so
        // some are empty.
        const int repeat = (i % 7 == 0) ? 30000 : (i % 3);
        for (int k = 0; k < repeat; ++k)
            text += "TEL:555" + std::to_string(1000000 + (k * 37 + i) % 9000000) + "\n";
        files.push_back(dir.write("f" + std::to_string(i) + ".vcf", text));
    }
    // A missing input among the files makes every run exit 1, so the error output is compared
    // across job counts too.
    files.insert(files.begin() + 10, (dir.path() / "missing.vcf").string());
    for (const bool dedup : { false, true }) {
        std::vector<std::string> base = { "--jobs", "1" };
        if (dedup)
            base.push_back("--dedup");
        base.insert(base.end(), files.begin(), files.end());
        const Result one = runCli(base);
        EXPECT_EQ(one.status, 1);
        for (const char* jobs : { "2", "3", "8" }) {
            // base[1] is the value after "--jobs", so each pass changes only the job count.
            base[1] = jobs;
            const Result many = runCli(base);
            EXPECT_EQ(many.status, 1);
            EXPECT_EQ(many.out, one.out) << jobs;
            EXPECT_EQ(many.err, one.err) << jobs;
        }
    }
}

} // namespace
} // namespace qv::cli
