#include "window/WindowArguments.h"

#include "TempDir.h"
#include "window/DataFolder.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace qv {
namespace {

struct ArgumentsCase {
    const char* name;
    std::vector<std::string> args;
    bool help;
    bool version;
    std::vector<std::string> paths;
    std::string error;
    bool formatNumbers = false;
};

class WindowArgumentsTable : public ::testing::TestWithParam<ArgumentsCase> { };

TEST_P(WindowArgumentsTable, Parses)
{
    const ArgumentsCase& c = GetParam();
    const WindowArguments parsed = parseWindowArguments(c.args);
    EXPECT_EQ(parsed.help, c.help);
    EXPECT_EQ(parsed.version, c.version);
    EXPECT_EQ(parsed.paths, c.paths);
    EXPECT_EQ(parsed.error, c.error);
    EXPECT_EQ(parsed.formatNumbers, c.formatNumbers);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowArgumentsTable,
    ::testing::Values(ArgumentsCase { "NoArguments", {}, false, false, {}, "" },
        ArgumentsCase { "PathsInOrder", { "b.vcf", "/x/folder", "a b.vcf" }, false, false,
            { "b.vcf", "/x/folder", "a b.vcf" }, "" },
        ArgumentsCase { "Help", { "--help" }, true, false, {}, "" },
        ArgumentsCase { "ShortHelp", { "-h" }, true, false, {}, "" },
        ArgumentsCase { "Version", { "a.vcf", "--version" }, false, true, { "a.vcf" }, "" },
        // Before the toolkit takes its options out, they are unknown; --help
        // behind them must still be seen.
        ArgumentsCase { "HelpBehindToolkitOption", { "-platform", "offscreen", "--help" }, true, false, { "offscreen" },
            "unknown option '-platform'" },
        ArgumentsCase {
            "FirstUnknownOptionIsNamed", { "--bogus", "-x" }, false, false, {}, "unknown option '--bogus'" },
        ArgumentsCase { "DoubleDashEndsOptions", { "--", "--help", "-x" }, false, false, { "--help", "-x" }, "" },
        ArgumentsCase { "DashAloneIsAPath", { "-" }, false, false, { "-" }, "" },
        ArgumentsCase { "EmptyArgumentIsAPath", { "" }, false, false, { "" }, "" },
        ArgumentsCase {
            "FormatNumbers", { "--format-numbers", "a.vcf", "b" }, false, false, { "a.vcf", "b" }, "", true },
        ArgumentsCase { "FormatNumbersAfterDoubleDashIsAPath", { "--", "--format-numbers" }, false, false,
            { "--format-numbers" }, "" }),
    [](const auto& row) { return std::string(row.param.name); });

struct PathCase {
    const char* name;
    std::string path;
    std::string expected;
};

class CommandLinePathTable : public ::testing::TestWithParam<PathCase> { };

TEST_P(CommandLinePathTable, IsMadeAbsoluteAndTidy)
{
    EXPECT_EQ(commandLinePath(GetParam().path, "/home/user/cards"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLinePathTable,
    ::testing::Values(PathCase { "Relative", "a.vcf", "/home/user/cards/a.vcf" },
        PathCase { "Absolute", "/srv/b.vcf", "/srv/b.vcf" },
        PathCase { "DotComponents", "./x/./a.vcf", "/home/user/cards/x/a.vcf" },
        PathCase { "TrailingSlashOfFolder", "work/", "/home/user/cards/work" },
        PathCase { "RepeatedSlashes", "//srv//in///", "/srv/in" },
        PathCase { "DotDotKeptForLinks", "../other/a.vcf", "/home/user/cards/../other/a.vcf" },
        PathCase { "EmptyNamesNothing", "", "" }, PathCase { "Root", "/", "/" },
        PathCase { "Dot", ".", "/home/user/cards" },
        PathCase { "NameWithSpacesAndDots", "my card..vcf", "/home/user/cards/my card..vcf" }),
    [](const auto& row) { return std::string(row.param.name); });

TEST(WindowVersion, NamesTheProgram)
{
    EXPECT_TRUE(windowVersionText().starts_with("quorvane "));
}

// The data folder: beside the program first (build tree), then the installed
// share/quorvane, else the program's folder.
class DataFolderTest : public ::testing::Test {
protected:
    test::TempDir root;
    std::string bin = (root.path() / "usr" / "bin").string();
    std::string share = (root.path() / "usr" / "share" / "quorvane").string();

    void SetUp() override { std::filesystem::create_directories(bin); }
};

TEST_F(DataFolderTest, EachFileBesideTheProgramKeepsTheProgramFolder)
{
    std::filesystem::create_directories(share);
    for (const char* file : { "Samples/a.vcf", "HAND-M.CUR", "drag.ico", "x/o.cjs" }) {
        test::TempDir other;
        const std::string folder = (other.path() / "bin").string();
        other.write(std::string("bin/") + file, "x");
        std::filesystem::create_directories(other.path() / "share" / "quorvane");
        EXPECT_EQ(dataFolder(folder), folder) << file;
    }
}

TEST_F(DataFolderTest, InstalledProgramReadsShareQuorvane)
{
    root.write("usr/share/quorvane/Samples/a.vcf", "x");
    EXPECT_EQ(dataFolder(bin), share);
}

TEST_F(DataFolderTest, NeitherFolderKeepsTheProgramFolder)
{
    EXPECT_EQ(dataFolder(bin), bin);
}

TEST_F(DataFolderTest, AnUnrelatedFileBesideTheProgramDoesNotCount)
{
    root.write("usr/bin/quorvane-cli", "x");
    std::filesystem::create_directories(share);
    EXPECT_EQ(dataFolder(bin), share);
}

} // namespace
} // namespace qv
