/*
 * Tests the command-line side of the window program with table-driven cases. parseWindowArguments
 * splits arguments into help and version flags, paths, the first error, a number-formatting flag
 * and the options set aside for the toolkit. commandLinePath makes a given path absolute, and
 * commandLinePathProblem says why a path adds nothing to the input list. windowSystemNamed
 * decides, from parsed arguments and an environment lookup, whether a platform or display is
 * named, and dataFolder picks the folder data is read from. The only state shared between tests is
 * the environment pointer that the window-system lookup reads.
 */
#include "window/WindowArguments.h"

#include "AsNobody.h"
#include "TempDir.h"
#include "window/DataFolder.h"
#include "window/WindowStart.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace qv {
namespace {

// One row of the argument table; formatNumbers and toolkit have defaults, so most rows stop after
// error, and toolkit keeps options in the order they were given.
struct ArgumentsCase {
    const char* name;
    std::vector<std::string> args;
    bool help;
    bool version;
    std::vector<std::string> paths;
    std::string error;
    bool formatNumbers = false;
    std::vector<std::string> toolkit = {}; // what the toolkit is given
};

class WindowArgumentsTable : public ::testing::TestWithParam<ArgumentsCase> { };

// Each field is compared on its own, so a failure names the field that differs.
TEST_P(WindowArgumentsTable, Parses)
{
    const ArgumentsCase& c = GetParam();
    const WindowArguments parsed = parseWindowArguments(c.args);
    EXPECT_EQ(parsed.help, c.help);
    EXPECT_EQ(parsed.version, c.version);
    EXPECT_EQ(parsed.paths, c.paths);
    EXPECT_EQ(parsed.error, c.error);
    EXPECT_EQ(parsed.formatNumbers, c.formatNumbers);
    EXPECT_EQ(parsed.toolkit, c.toolkit);
}

// Rows are positional: name, args, help, version, paths, error, then formatNumbers and toolkit
// where they differ from the defaults. The last argument names each generated test after its row.
// The rows show that "-style=fusion" is set aside while "-platform=xcb" is reported as an unknown
// option, that only the first unknown option is named, and that a lone "-" or an empty argument is
// a path.
INSTANTIATE_TEST_SUITE_P(Cases, WindowArgumentsTable,
    ::testing::Values(ArgumentsCase { "NoArguments", {}, false, false, {}, "" },
        ArgumentsCase { "PathsInOrder", { "b.vcf", "/x/folder", "a b.vcf" }, false, false,
            { "b.vcf", "/x/folder", "a b.vcf" }, "" },
        ArgumentsCase { "Help", { "--help" }, true, false, {}, "" },
        ArgumentsCase { "ShortHelp", { "-h" }, true, false, {}, "" },
        ArgumentsCase { "Version", { "a.vcf", "--version" }, false, true, { "a.vcf" }, "" },
        // The toolkit's options are read before the toolkit starts: set
        // aside with their values for it, in both spellings.
        ArgumentsCase { "HelpBehindToolkitOption", { "-platform", "offscreen", "--help" }, true, false, {}, "", false,
            { "-platform", "offscreen" } },
        ArgumentsCase { "ToolkitOptionsAndValuesSetAside",
            { "-style", "fusion", "a.vcf", "--platform", "xcb", "-reverse", "-style=fusion", "--qwindowtitle", "T",
                "-qmljsdebugger=port:1234", "b.vcf" },
            false, false, { "a.vcf", "b.vcf" }, "", false,
            { "-style", "fusion", "--platform", "xcb", "-reverse", "-style=fusion", "--qwindowtitle", "T",
                "-qmljsdebugger=port:1234" } },
        ArgumentsCase { "ToolkitOptionWithoutItsValueAtTheEnd", { "a.vcf", "-display" }, false, false, { "a.vcf" }, "",
            false, { "-display" } },
        ArgumentsCase { "ValueOnlyWhereTheToolkitTakesOne", { "-reverse", "a.vcf", "-platform=xcb" }, false, false,
            { "a.vcf" }, "unknown option '-platform=xcb'", false, { "-reverse" } },
        // After "--" every argument is a path, the toolkit's option names too:
        // the toolkit never sees them.
        ArgumentsCase { "ToolkitNamesAfterDoubleDashArePaths", { "-reverse", "--", "-reverse", "-platform", "x" },
            false, false, { "-reverse", "-platform", "x" }, "", false, { "-reverse" } },
        ArgumentsCase {
            "NotAToolkitOptionBecauseOfItsPrefix", { "-stylex" }, false, false, {}, "unknown option '-stylex'" },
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

// A path as typed and the absolute form expected when the working folder is /home/user/cards.
struct PathCase {
    const char* name;
    std::string path;
    std::string expected;
};

class CommandLinePathTable : public ::testing::TestWithParam<PathCase> { };

// The second argument stands for the working folder; ".." is kept unresolved, repeated and
// trailing slashes are dropped, "." becomes the folder itself, and an empty path stays empty.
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

// A path on the command line that gives the input list nothing is named with
// its cause: one that names nothing (a link to nothing among them), and a
// folder that cannot be read (as an unprivileged user). Links to what exists
// are kept as given.
TEST(CommandLinePaths, ProblemsAreNamed)
{
    // The tree holds a file, a readable folder, a folder with no permissions, a link to nothing, a
    // link and a two-step chain to the file, and a chain ending in the dangling link.
    test::TempDir dir;
    const std::string file = dir.write("a.vcf", "x");
    std::filesystem::create_directory(dir.path() / "folder");
    std::filesystem::create_directory(dir.path() / "closed");
    std::filesystem::permissions(dir.path() / "closed", std::filesystem::perms::none);
    std::filesystem::create_symlink(dir.path() / "gone.vcf", dir.path() / "dangling.vcf");
    std::filesystem::create_symlink(file, dir.path() / "link.vcf");
    std::filesystem::create_symlink(dir.path() / "link.vcf", dir.path() / "chain.vcf");
    std::filesystem::create_symlink(dir.path() / "dangling.vcf", dir.path() / "chain-to-nothing.vcf");
    // An empty expected problem means the path gives the input list something.
    const std::vector<std::pair<std::string, std::string>> cases { { "a.vcf", "" }, { "folder", "" },
        { "link.vcf", "" }, { "chain.vcf", "" }, { "dangling.vcf", "No such file or directory" },
        { "chain-to-nothing.vcf", "No such file or directory" }, { "missing.vcf", "No such file or directory" },
        { "closed", "cannot read the folder: Permission denied" } };
    // Running as an unprivileged user makes the cleared permissions on "closed" actually block
    // reading; the answers are gathered into one string and compared after the callback returns.
    const std::string got = test::runAsNobody([&] {
        std::string answers;
        for (const auto& [name, expected] : cases)
            answers += name + ": " + commandLinePathProblem((dir.path() / name).string()) + "\n";
        // An empty path is reported like a missing file.
        answers += "(empty): " + commandLinePathProblem("") + "\n";
        return answers;
    });
    std::string expected;
    for (const auto& [name, problem] : cases)
        expected += name + ": " + problem + "\n";
    expected += "(empty): No such file or directory\n";
    EXPECT_EQ(got, expected);
}

// Where the window can go: a platform chosen, or a display named.
struct WindowSystemCase {
    // Names the test row and its generated test.
    const char* name;
    std::vector<std::string> args;
    // Stands in for the process environment; a name absent from the map counts as unset.
    std::map<std::string, std::string> environment;
    // Whether windowSystemNamed is expected to report a platform or display.
    bool named;
};

class WindowSystemTable : public ::testing::TestWithParam<WindowSystemCase> { };

// The lookup lambda below has no captures, so it reads the current row's environment through this
// pointer, set at the start of each test before the call.
const std::map<std::string, std::string>* currentEnvironment = nullptr;

TEST_P(WindowSystemTable, IsNamed)
{
    currentEnvironment = &GetParam().environment;
    // The lookup returns nullptr for unset names and otherwise the map value's characters, which
    // live as long as the parameter row.
    EXPECT_EQ(windowSystemNamed(parseWindowArguments(GetParam().args),
                  [](const char* name) -> const char* {
                      const auto found = currentEnvironment->find(name);
                      return found == currentEnvironment->end() ? nullptr : found->second.c_str();
                  }),
        GetParam().named);
}

// An empty value counts as unset, the platform option counts in either spelling, and after "--" it
// is only a path.
INSTANTIATE_TEST_SUITE_P(Cases, WindowSystemTable,
    ::testing::Values(WindowSystemCase { "Nothing", {}, {}, false },
        WindowSystemCase { "EmptyValuesAreNotSet", {}, { { "DISPLAY", "" }, { "WAYLAND_DISPLAY", "" } }, false },
        WindowSystemCase { "X11Display", {}, { { "DISPLAY", ":0" } }, true },
        WindowSystemCase { "WaylandDisplay", {}, { { "WAYLAND_DISPLAY", "wayland-0" } }, true },
        WindowSystemCase { "PlatformVariable", {}, { { "QT_QPA_PLATFORM", "offscreen" } }, true },
        WindowSystemCase { "PlatformOption", { "-platform", "offscreen" }, {}, true },
        WindowSystemCase { "PlatformOptionLongSpelling", { "--platform", "offscreen" }, {}, true },
        WindowSystemCase { "PlatformAfterDoubleDashIsAPath", { "--", "-platform", "offscreen" }, {}, false }),
    [](const auto& row) { return std::string(row.param.name); });

TEST(WindowUsage, LinesFitEightyColumns)
{
    const std::string usage = windowUsageText();
    // Each newline-ended line is measured without its newline, so it may hold at most 79
    // characters; text after the last newline is not checked.
    for (std::size_t start = 0, end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LT(end - start, 80U) << usage.substr(start, end - start);
}

TEST(WindowVersion, NamesTheProgram)
{
    EXPECT_TRUE(windowVersionText().starts_with("quorvane "));
}

// The data folder: beside the program first (build tree), then the installed
// share/quorvane, else the program's folder.
class DataFolderTest : public ::testing::Test {
protected:
    // Declared before bin and share, so it exists when their initialisers call root.path().
    test::TempDir root;
    // bin and share mimic an installed prefix laid out inside the temporary tree.
    std::string bin = (root.path() / "usr" / "bin").string();
    std::string share = (root.path() / "usr" / "share" / "quorvane").string();

    // Only bin is created; each test adds share or files as it needs.
    void SetUp() override { std::filesystem::create_directories(bin); }
};

TEST_F(DataFolderTest, EachFileBesideTheProgramKeepsTheProgramFolder)
{
    std::filesystem::create_directories(share);
    // Each file gets a fresh tree, so exactly one file sits beside the program; in every case it
    // wins over an existing share/quorvane.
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
    // A file inside share/quorvane, with nothing beside the program, makes share the answer.
    root.write("usr/share/quorvane/Samples/a.vcf", "x");
    EXPECT_EQ(dataFolder(bin), share);
}

TEST_F(DataFolderTest, NeitherFolderKeepsTheProgramFolder)
{
    EXPECT_EQ(dataFolder(bin), bin);
}

TEST_F(DataFolderTest, AnUnrelatedFileBesideTheProgramDoesNotCount)
{
    // The share folder is left empty here, yet it is still chosen, because quorvane-cli is not a
    // file that keeps the program folder.
    root.write("usr/bin/quorvane-cli", "x");
    std::filesystem::create_directories(share);
    EXPECT_EQ(dataFolder(bin), share);
}

} // namespace
} // namespace qv
