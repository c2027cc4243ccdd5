/*
 * Checks that writeFixedCards, called directly as the window calls it, writes the same file trees
 * as the companion run with --rewrite, and that its summary, progress, refusals, .orig backups and
 * stop flag match what happened to the files. The fixture copies the source samples into
 * in/samples and adds an ambiguous card and a card with nothing to change. It gives the same
 * region decision both ways: as ChosenRegions for writeFixedCards and as regions.csv for
 * --regions-from. treeOf turns a folder into a map from relative paths to bytes, so two runs
 * compare with one equality.
 */
#include "ReadFile.h"
#include "RunCompanion.h"
#include "TempDir.h"
#include "rewrite/FileWriting.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>

// The window's writing of the fixed cards against the companion's --rewrite:
// the same files, byte for byte.
namespace qv::rewrite {
namespace {

namespace fs = std::filesystem;

std::string card(const std::string& body)
{
    // The fixed VERSION and FN lines make every helper card a complete one-card file.
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Dora\r\n" + body + "END:VCARD\r\n";
}

// Every file below a folder, by its path relative to it, with its bytes.
std::map<std::string, std::string> treeOf(const fs::path& folder)
{
    // std::map keeps the paths sorted, so two trees compare equal whatever order the directory
    // iteration visits them in.
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // Only regular files are kept, so empty folders do not affect a comparison.
        if (entry.is_regular_file())
            tree[fs::relative(entry.path(), folder).string()] = test::readFile(entry.path());
    }
    return tree;
}

class FixedCards : public ::testing::Test {
protected:
    FixedCards()
    {
        // This constructor body runs after the member initialisers, so in/samples already exists.
        // copy_options::none makes a copy fail if its target is already there.
        for (const auto& entry : fs::directory_iterator(fs::path(QV_SOURCE_DIR) / "samples")) {
            if (entry.path().extension() == ".vcf")
                fs::copy_file(
                    entry.path(), dir.path() / "in" / "samples" / entry.path().filename(), fs::copy_options::none);
        }
        // This is the same choice that regions.csv gives the companion: card 1 of amb.vcf is read
        // as US.
        chosen.choose(ambiguous, 1, "US");
    }
    // A book in a folder: the samples below it, an ambiguous card and a file
    // with no number to change.
    test::TempDir dir;
    // made is declared after dir so the folder exists, and before the constructor body, which
    // copies into in/samples.
    bool made = fs::create_directories(dir.path() / "in" / "samples");
    std::string ambiguous = dir.write("in/amb.vcf",
        card("ADR:;;Hauptstr. 1;Berlin;;10115;Deutschland\r\nTEL:+1 202 555 0143\r\nTEL:(202) 555-0188\r\n"));
    std::string unchanged = dir.write("in/plain.vcf", card("TEL:+49 30 1234567\r\nNOTE:x\r\n"));
    std::string in = (dir.path() / "in").string();
    // The row names the card by its absolute path, so a copy of the folder needs its own regions
    // file.
    std::string regions = dir.write("regions.csv", "file,card,region\r\n" + ambiguous + ",1,US\r\n");
    ChosenRegions chosen;
};

TEST_F(FixedCards, IntoAFolderAsTheCompanionWrites)
{
    struct Case {
        const char* name;
        RewriteFormat format;
        bool reformat;
        std::vector<std::string> args;
    };
    // The second case uses E164 with reformat, so numbers already in international form are
    // rewritten as well.
    const Case cases[] = {
        { "international", RewriteFormat::International, false, {} },
        { "e164, international numbers too", RewriteFormat::E164, true, { "--number-format", "e164", "--reformat" } },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes into fresh window and companion folders. n is incremented only after
        // both names use it.
        const fs::path window = dir.path() / ("window" + std::to_string(n));
        const fs::path companion = dir.path() / ("companion" + std::to_string(n++));
        FixedCardsOptions options;
        options.region = "DE";
        options.format = c.format;
        options.reformat = c.reformat;
        options.folder = window.string();
        options.chosen = &chosen;
        FixedCardsProgress progress;
        const FixedCardsSummary summary = writeFixedCards({ in }, options, &progress);
        // gtest evaluates the streamed message only when the check fails, so front() is reached
        // only when refused is not empty.
        EXPECT_TRUE(summary.refused.empty()) << summary.refused.front().path << ": " << summary.refused.front().why;
        // This counts every card file below in, including the copied samples, amb.vcf and
        // plain.vcf.
        EXPECT_EQ(summary.filesRead, 10U);
        EXPECT_EQ(summary.filesWritten, 10U); // unchanged files are copied too
        EXPECT_GT(summary.numbersChanged, 5U);
        EXPECT_EQ(progress.filesDone, 10U);
        EXPECT_EQ(progress.filesTotal, 10U);
        EXPECT_GT(progress.bytes, 0U);

        std::vector<std::string> args = { "--rewrite", "--quiet", "--region", "DE", "--regions-from", regions,
            "--output-dir", companion.string() };
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(in);
        const test::CompanionResult r = test::runCompanion(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const auto written = treeOf(window);
        EXPECT_EQ(written, treeOf(companion));
        ASSERT_EQ(written.size(), 10U);
        // In the international case the ambiguous card's national number becomes a US
        // international number, and plain.vcf is copied byte for byte.
        if (!c.reformat) {
            EXPECT_NE(written.at("amb.vcf").find("TEL:+1 202-555-0188\r\n"), std::string::npos);
            EXPECT_EQ(written.at("plain.vcf"), test::readFile(unchanged));
        }
    }
}

TEST_F(FixedCards, ReplacingTheOriginalsKeepsThemAsOrig)
{
    const fs::path copy = dir.path() / "copy";
    fs::copy(in, copy, fs::copy_options::recursive);
    const std::string copyRegions
        = dir.write("copy-regions.csv", "file,card,region\r\n" + (copy / "amb.vcf").string() + ",1,US\r\n");
    const auto before = treeOf(in);

    FixedCardsOptions options;
    options.region = "DE";
    // With intoFolder false, changed files are replaced in place, and each keeps its old bytes as
    // a .orig file next to it.
    options.intoFolder = false;
    options.chosen = &chosen;
    FixedCardsSummary summary = writeFixedCards({ in }, options);
    EXPECT_TRUE(summary.refused.empty());
    EXPECT_EQ(summary.filesRead, 10U);
    const auto after = treeOf(in);
    // Each written file adds exactly one .orig, so the tree grows by filesWritten entries.
    EXPECT_EQ(after.size(), before.size() + summary.filesWritten);
    EXPECT_GT(summary.filesWritten, 0U);
    EXPECT_EQ(after.count("plain.vcf.orig"), 0U); // a file with no change is left alone
    EXPECT_EQ(after.at("plain.vcf"), before.at("plain.vcf"));
    EXPECT_EQ(after.at("amb.vcf.orig"), before.at("amb.vcf"));

    // The companion's --in-place run on the copy must leave the same tree, with the same backups.
    const test::CompanionResult r = test::runCompanion(
        { "--rewrite", "--quiet", "--region", "DE", "--regions-from", copyRegions, "--in-place", copy.string() });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(after, treeOf(copy));

    // A second run finds nothing to change and writes nothing.
    summary = writeFixedCards({ in }, options);
    EXPECT_TRUE(summary.refused.empty());
    EXPECT_EQ(summary.filesWritten, 0U);
    EXPECT_EQ(summary.numbersChanged, 0U);
    EXPECT_EQ(treeOf(in), after);
}

TEST_F(FixedCards, RefusedFilesAreNamedAndKept)
{
    struct Case {
        const char* name;
        bool intoFolder;
        std::string folder;
        std::string refusedFile;
        std::string why;
    };
    // An existing backup for amb.vcf, which neither case may overwrite.
    dir.write("in/amb.vcf.orig", "kept");
    // First case: the output folder is the input folder itself. Second case: replacing in place
    // would need an amb.vcf.orig that already exists.
    const Case cases[] = {
        { "the folder is the inputs' own", true, in, ambiguous, "is an input; not written" },
        { "a backup already there", false, "", ambiguous, "already exists; the file was not changed" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = treeOf(in);
        FixedCardsOptions options;
        options.region = "DE";
        options.intoFolder = c.intoFolder;
        options.folder = c.folder;
        options.chosen = &chosen;
        const FixedCardsSummary summary = writeFixedCards({ in }, options);
        bool named = false;
        for (const auto& refused : summary.refused)
            named = named || (refused.path == c.refusedFile && refused.why.find(c.why) != std::string::npos);
        EXPECT_TRUE(named);
        EXPECT_EQ(treeOf(in).at("amb.vcf"), before.at("amb.vcf"));
        EXPECT_EQ(treeOf(in).at("amb.vcf.orig"), "kept");
    }
}

// The figures the window shows are what happened to the files.
TEST_F(FixedCards, SummaryCountsWhatWasReadAndWritten)
{
    const std::string national = dir.write("one/national.vcf", card("TEL:030 1234567\r\n"));
    struct Case {
        const char* name;
        std::string input;
        bool intoFolder;
        bool changeWhileRead;
        std::size_t filesRead;
        std::size_t filesWritten;
        std::uint64_t numbersChanged;
        std::uint64_t leftAsWritten;
    };
    const Case cases[] = {
        { "an input that cannot be read", (dir.path() / "missing.vcf").string(), true, false, 0, 0, 0, 0 },
        { "written", national, true, false, 1, 1, 1, 0 },
        { "changed by another program while it was read", national, false, true, 1, 0, 0, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixedCardsOptions options;
        options.region = "DE";
        options.intoFolder = c.intoFolder;
        options.folder = (dir.path() / "out").string();
        // The hook empties the file after it has been read. The in-place write is then refused,
        // and the file is counted in leftAsWritten.
        if (c.changeWhileRead)
            options.afterReading = [](const std::string& path) { fs::resize_file(path, 0); };
        const FixedCardsSummary summary = writeFixedCards({ c.input }, options);
        EXPECT_EQ(summary.filesRead, c.filesRead);
        EXPECT_EQ(summary.filesWritten, c.filesWritten);
        EXPECT_EQ(summary.numbersChanged, c.numbersChanged);
        EXPECT_EQ(summary.leftAsWritten, c.leftAsWritten);
        // filesWritten is 0 or 1, so this expects one refusal when nothing was written and none
        // otherwise.
        EXPECT_EQ(summary.refused.size(), 1 - c.filesWritten);
    }
    // The last case ran last, so national.vcf keeps the empty contents the hook left.
    EXPECT_EQ(test::readFile(national), ""); // as the other program left it
}

TEST_F(FixedCards, StopEndsBetweenFiles)
{
    // stop is already set on entry, so the run has to end before the first file.
    std::atomic<bool> stop { true };
    FixedCardsOptions options;
    options.region = "DE";
    options.folder = (dir.path() / "out").string();
    const FixedCardsSummary summary = writeFixedCards({ in }, options, nullptr, &stop);
    EXPECT_TRUE(summary.stopped);
    EXPECT_EQ(summary.filesRead, 0U);
    // The output folder is not even created when no file is reached.
    EXPECT_FALSE(fs::exists(dir.path() / "out"));
}

} // namespace
} // namespace qv::rewrite
