/*
 * Tests the folder scan. GetSubDirectories2016 walks a chosen folder breadth first into a list of
 * folder paths, and AddScannedFiles then adds each matching file of those folders to a report
 * list, reporting trouble through an ErrorTrap and yielding to the desktop between steps. Scan
 * runs both steps in that order over a temporary tree, through a layer the test gives or, when
 * none is given, through the one g_walker selects. FolderWalk sets g_walker before each case and
 * resets it after, so each of its cases runs over all three layers while other suites use the
 * plain one. The cases cover filters, odd names, long and deep paths, refused and failing folders,
 * symbolic links and folders removed mid-scan.
 */
#include "input/AddFolder.h"

#include "AsNobody.h"
#include "FaultyFolderLayer.h"
#include "MemoryReportList.h"
#include "ScanTree.h"
#include "ScriptedDesktop.h"
#include "foundation/SingleReadFolderLayer.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace qv {
namespace {

namespace fs = std::filesystem;

// The real layer Scan::run walks through when it is given none: the plain one
// (each folder read twice), or the one that reads each folder once, with its
// files tested on the walking thread or on helpers. The FolderWalk cases run
// with each; the answers must not differ.
enum class Walker { Plain, SingleRead, SingleReadWithHelpers };
// Read by Scan::run; set only by the FolderWalk fixture, which puts it back to Plain after each
// case.
Walker g_walker = Walker::Plain;

// Walks and scans a folder as the folder scan does, with the given pattern.
struct Scan {
    test::ScriptedDesktop desktop;
    MemoryReportList list;
    // Starts as the chosen folder with a trailing slash; the walk rewrites it, leaving it empty
    // when the chosen folder cannot be listed, and the file step then reads it.
    std::vector<std::string> folders;

    void run(const std::string& root, FolderLayer& layer, std::string_view pattern = "*.vcf")
    {
        folders = { root + "/" };
        DesktopWalkEvents events(desktop);
        // The walk finishes before any file is listed; the lambda passed to AddScannedFiles is
        // what gives the desktop its yields, which the yield count and onYield hooks in the cases
        // depend on.
        GetSubDirectories2016(folders, layer, events);
        ErrorTrap trap(desktop, "in test ");
        AddScannedFiles(folders, pattern, list, layer, &trap, [&] { desktop.yieldToEvents(); });
    }
    void run(const std::string& root, std::string_view pattern = "*.vcf")
    {
        // Plain uses the shared system layer; the other two build a SingleReadFolderLayer for this
        // run alone, given the same pattern the files are listed with, and 2 helpers or none.
        if (g_walker == Walker::Plain) {
            run(root, systemFolderLayer(), pattern);
            return;
        }
        SingleReadFolderLayer layer(std::string(pattern), g_walker == Walker::SingleReadWithHelpers ? 2 : 0);
        run(root, layer, pattern);
    }
};

class FolderWalk : public ::testing::TestWithParam<Walker> {
protected:
    // Set before the case body so every Scan inside picks up this case's layer.
    void SetUp() override { g_walker = GetParam(); }
    void TearDown() override { g_walker = Walker::Plain; }
};

INSTANTIATE_TEST_SUITE_P(Layers, FolderWalk,
    ::testing::Values(Walker::Plain, Walker::SingleRead, Walker::SingleReadWithHelpers), [](const auto& testInfo) {
        // The last case breaks out to the final return, so every path yields a name.
        switch (testInfo.param) {
        case Walker::Plain:
            return std::string("Plain");
        case Walker::SingleRead:
            return std::string("SingleRead");
        case Walker::SingleReadWithHelpers:
            break;
        }
        return std::string("SingleReadWithHelpers");
    });

// Three levels: the chosen folder, then x and Y, then the children of x before those of Y; files
// follow that same folder order, and the scan must yield at least once.
TEST_P(FolderWalk, BreadthFirstLevelByLevelGroupedByParent)
{
    test::ScanTree tree;
    tree.file("a.vcf");
    tree.file("x/deep/d.vcf");
    tree.file("x/x1.vcf");
    tree.file("Y/y1.vcf");
    tree.file("Y/deeper/e.vcf");
    tree.file("Y/deeper/deepest/f.vcf");
    tree.file("x/Z/z.vcf");
    Scan scan;
    scan.run(tree.root);
    EXPECT_EQ(scan.folders,
        (std::vector<std::string> { tree.root + "/", tree.root + "/x/", tree.root + "/Y/", tree.root + "/x/deep/",
            tree.root + "/x/Z/", tree.root + "/Y/deeper/", tree.root + "/Y/deeper/deepest/" }));
    EXPECT_EQ(scan.list.texts(),
        tree.entries({ "a.vcf", "x/x1.vcf", "Y/y1.vcf", "x/deep/d.vcf", "x/Z/z.vcf", "Y/deeper/e.vcf",
            "Y/deeper/deepest/f.vcf" }));
    EXPECT_TRUE(scan.desktop.errorReports().empty());
    EXPECT_GT(scan.desktop.yields, 0);
}

TEST_P(FolderWalk, FileFiltersOfTheScan)
{
    test::ScanTree tree;
    tree.file("a.vcf");
    tree.file("B.VCF");
    tree.file("notes.txt");
    tree.file("~$c.vcf");
    tree.file(".hidden.vcf"); // hidden + archive: left out
    // Mode 0444 makes this dot-file read-only, and unlike .hidden.vcf it is expected in the list.
    const std::string readOnlyHidden = tree.file(".readonly.vcf");
    ASSERT_EQ(::chmod(readOnlyHidden.c_str(), 0444), 0);
    // A newline or a byte that is not UTF-8 in a name does not keep the file out.
    tree.file("new\nline.vcf");
    tree.file("bytes\xff.vcf");
    // A folder whose name matches the pattern is not taken as a file.
    tree.folder("folder.vcf");
    Scan scan;
    scan.run(tree.root);
    // notes.txt, ~$c.vcf, .hidden.vcf and the folder are absent; a name in capitals matches the
    // lower-case pattern.
    EXPECT_EQ(scan.list.texts(), tree.entries({ ".readonly.vcf", "a.vcf", "B.VCF", "bytes\xff.vcf", "new\nline.vcf" }));
}

TEST_P(FolderWalk, StarDotStarTakesEveryFile)
{
    test::ScanTree tree;
    tree.file("a.vcf");
    tree.file("b.txt");
    tree.file("README");
    tree.file("~$c.vcf");
    Scan scan;
    // With every file matched, a name with no dot such as README is taken, yet the ~$ name is
    // still left out.
    scan.run(tree.root, "*.*");
    EXPECT_EQ(scan.list.texts(), tree.entries({ "a.vcf", "b.txt", "README" }));
}

// Every folder is walked whatever its name holds: names another system
// would refuse are ordinary here, and their files are the user's.
struct NameCase {
    const char* name;
    const char* folder;
};

const std::string kLongestName(255, 'n'); // NAME_MAX bytes

class SubfolderName : public ::testing::TestWithParam<NameCase> { };

TEST_P(SubfolderName, IsWalkedWhateverItHolds)
{
    test::ScanTree tree;
    // One file sits directly in the odd-named folder and one a level below, so both the folder and
    // its subtree must be walked.
    tree.file(std::string(GetParam().folder) + "/f.vcf");
    tree.file(std::string(GetParam().folder) + "/below/g.vcf");
    Scan scan;
    scan.run(tree.root);
    EXPECT_EQ(scan.list.texts(),
        tree.entries({ std::string(GetParam().folder) + "/f.vcf", std::string(GetParam().folder) + "/below/g.vcf" }));
}

INSTANTIATE_TEST_SUITE_P(Cases, SubfolderName,
    ::testing::Values(NameCase { "Plain", "cards" }, NameCase { "Space", "my cards" }, NameCase { "Hidden", ".cards" },
        NameCase { "NoBreakSpace160",
            "a\xc2\xa0"
            "b" },
        NameCase { "Accented", "caf\xc3\xa9" }, NameCase { "BeyondLatin1", "\xe6\x97\xa5\xe6\x9c\xac" },
        NameCase { "Tilde", "~cards" },
        NameCase { "Code31",
            "a\x1f"
            "b" },
        NameCase { "Code1", "\x01" }, NameCase { "Newline", "a\nb" }, NameCase { "Tab", "a\tb" },
        NameCase { "Code127", "a\x7f" }, NameCase { "Code128", "a\xc2\x80" }, NameCase { "Code159", "a\xc2\x9f" },
        NameCase { "QuestionMark", "what?" }, NameCase { "Wildcards", "*?[a]" }, NameCase { "NotUtf8", "bad\xff" },
        NameCase { "TruncatedUtf8", "bad\xc3" }, NameCase { "Backslash", "a\\b" },
        NameCase { "LongestName", kLongestName.c_str() }),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Long paths are walked: around 260 characters (a limit of another system)
// and far beyond it, in bytes and in characters.
class LongPath : public ::testing::TestWithParam<std::size_t> { };

TEST_P(LongPath, IsWalked)
{
    test::ScanTree tree;
    const std::size_t length = GetParam();
    const std::size_t used = tree.root.size() + 2; // "/" before the name, "/" after it
    ASSERT_LT(used, length);
    // The rest of the length goes to the name: for 1000 and a 40-byte root, the name gets 1000 -
    // 42 = 958 bytes.
    std::string name(length - used, 'n');
    // Keep each name within the system's limit by splitting into folders.
    std::string relative;
    // Each pass moves 101 bytes from the name into a 100-byte folder plus its slash, so the total
    // never changes: 958 takes 8 passes and leaves a 150-byte name.
    while (name.size() > 200) {
        relative += std::string(100, 'm') + "/";
        name.erase(0, 101);
    }
    relative += name;
    // Confirms the split kept the folder path, with its trailing slash, at exactly the asked
    // length.
    ASSERT_EQ((tree.root + "/" + relative + "/").size(), length);
    tree.file(relative + "/here.vcf");
    tree.file(relative + "/below/deeper.vcf");
    Scan scan;
    scan.run(tree.root);
    EXPECT_EQ(scan.list.texts(), tree.entries({ relative + "/here.vcf", relative + "/below/deeper.vcf" }));
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongPath, ::testing::Values(259U, 260U, 261U, 1000U, 3000U));

TEST(LongPath, TwoByteCharactersFarBeyond260)
{
    test::ScanTree tree;
    std::string name;
    // 120 two-byte characters make 240 bytes per name, so three levels pass 720 bytes while each
    // name stays within the limit.
    for (int i = 0; i < 120; ++i)
        name += "\xc3\xa9";
    tree.file(name + "/" + name + "/" + name + "/below/f.vcf");
    Scan scan;
    scan.run(tree.root);
    EXPECT_EQ(scan.list.texts(), tree.entries({ name + "/" + name + "/" + name + "/below/f.vcf" }));
}

TEST_P(FolderWalk, DeepTreeIsWalkedToTheBottom)
{
    test::ScanTree tree;
    std::string relative;
    // 300 nested d folders, with files at levels 10 and 300; with the root that makes 301 folders.
    for (int level = 1; level <= 300; ++level) {
        relative += "d/";
        if (level == 10 || level == 300)
            tree.file(relative + "f.vcf");
    }
    Scan scan;
    scan.run(tree.root);
    // Ten levels of "d/" are 20 bytes, so substr(0, 20) is the level-10 folder.
    EXPECT_EQ(scan.list.texts(), tree.entries({ relative.substr(0, 20) + "f.vcf", relative + "f.vcf" }));
    EXPECT_EQ(scan.folders.size(), 301U);
    EXPECT_TRUE(scan.desktop.errorReports().empty());
}

// A tree without end (a file system that keeps giving one more subfolder,
// each a folder of its own): the walk stops where paths reach the limit, and
// the folders there are kept.
TEST(FolderWalkGuards, EndlessTreeStopsAtThePathLimit)
{
    // Every folder lists one subfolder d and no files, so only the path limit can end the walk.
    struct Endless : FolderLayer {
        std::optional<PathInfo> inspect(const std::string& path) override
        {
            // /r/d gives 4 + 1 = 5, the same as /r/d/ gives, and the value grows by two each
            // level, so no deeper folder repeats an earlier one.
            if (path.back() != '/')
                return PathInfo { kAttrDirectory, false, 1, path.size() + 1 }; // the entry itself: no link
            return PathInfo { kAttrDirectory, false, 1, path.size() };
        }
        void listSubfolders(const std::string&, std::vector<std::string>& names) override { names = { "d" }; }
        void listFiles(
            const std::string&, std::string_view, std::vector<FileEntry>& files, const std::function<void()>&) override
        {
            files.clear();
        }
        bool isOpenableFile(const std::string&) override { return false; }
        bool exists(const std::string&) override { return true; }
    } layer;
    Scan scan;
    scan.run("/r", layer);
    ASSERT_FALSE(scan.folders.empty());
    const std::string& deepest = scan.folders.back();
    // Each level adds two bytes, so the deepest path lands on the limit or one past it.
    EXPECT_GE(deepest.size(), kWalkPathLimit);
    EXPECT_LE(deepest.size(), kWalkPathLimit + 1);
    // Paths run /r/, /r/d/, /r/d/d/, ...: a path of size s is folder (s - 3) / 2 + 1, so size 7 is
    // the third.
    EXPECT_EQ(scan.folders.size(), (deepest.size() - 3) / 2 + 1);
    EXPECT_TRUE(scan.desktop.errorReports().empty());
}

TEST_P(FolderWalk, RefusedAttributesLeaveOutTheFolderAndAllBelow)
{
    // Under either sum, sys and sys/under are left out while zeta beside them is walked.
    for (const int attributes : { 22, 1046 }) {
        test::ScanTree tree;
        tree.file("a.vcf");
        tree.file("sys/s.vcf");
        tree.file("sys/under/u.vcf");
        tree.file("zeta/z.vcf");
        test::FaultyFolderLayer layer;
        layer.attributes[tree.root + "/sys/"] = attributes;
        Scan scan;
        scan.run(tree.root, layer);
        EXPECT_EQ(scan.list.texts(), tree.entries({ "a.vcf", "zeta/z.vcf" })) << attributes;
    }
}

TEST_P(FolderWalk, ChosenFolderWithRefusedAttributesKeepsItsOwnFiles)
{
    test::ScanTree tree;
    tree.file("a.vcf");
    tree.file("sub/s.vcf");
    test::FaultyFolderLayer layer;
    // The chosen folder itself carries the refused sum: its own files are still added, but sub is
    // not walked.
    layer.attributes[tree.root + "/"] = 22;
    Scan scan;
    scan.run(tree.root, layer);
    EXPECT_EQ(scan.list.texts(), tree.entries({ "a.vcf" }));
}

TEST_P(FolderWalk, OtherAttributeSumsAreWalked)
{
    test::ScanTree tree;
    tree.file("sub/s.vcf");
    test::FaultyFolderLayer layer;
    // Adding the archive bit gives a sum outside the refused ones, so sub is walked.
    layer.attributes[tree.root + "/sub/"] = 22 | kAttrArchive;
    Scan scan;
    scan.run(tree.root, layer);
    EXPECT_EQ(scan.list.texts(), tree.entries({ "sub/s.vcf" }));
}

struct ListingFailureCase {
    const char* name;
    std::error_code code;
    // Whether the failing folder's own files are still added; its subfolders are left out under
    // every code.
    bool filesKept;
};

class ListingFailure : public ::testing::TestWithParam<ListingFailureCase> { };

TEST_P(ListingFailure, HandledWithoutMessage)
{
    test::ScanTree tree;
    tree.file("a.vcf");
    tree.file("bad/b.vcf");
    tree.file("bad/below/c.vcf");
    tree.file("good/g.vcf");
    test::FaultyFolderLayer layer;
    // Only the listing of bad/ fails; the other folders list normally.
    layer.listFailures.emplace(tree.root + "/bad/", Failure(GetParam().code, "injected"));
    Scan scan;
    scan.run(tree.root, layer);
    const auto expected = GetParam().filesKept ? tree.entries({ "a.vcf", "bad/b.vcf", "good/g.vcf" })
                                               : tree.entries({ "a.vcf", "good/g.vcf" });
    EXPECT_EQ(scan.list.texts(), expected);
    // No code reaches the user as an error report.
    EXPECT_TRUE(scan.desktop.errorReports().empty());
}

INSTANTIATE_TEST_SUITE_P(Codes, ListingFailure,
    ::testing::Values(ListingFailureCase { "PermissionDenied", Errc::PermissionDenied, false },
        ListingFailureCase { "PathNotFound", Errc::PathNotFound, false },
        ListingFailureCase { "OtherFailure", std::make_error_code(std::errc::io_error), true }),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_P(FolderWalk, ChosenFolderThatCannotBeListedAddsNothing)
{
    test::ScanTree tree;
    tree.file("a.vcf");
    test::FaultyFolderLayer layer;
    // With the chosen folder unlistable, the walk leaves no folders, so the file step adds
    // nothing.
    layer.listFailures.emplace(tree.root + "/", Failure(Errc::PermissionDenied));
    Scan scan;
    scan.run(tree.root, layer);
    EXPECT_TRUE(scan.list.texts().empty());
    EXPECT_TRUE(scan.folders.empty());
    EXPECT_TRUE(scan.desktop.errorReports().empty());
}

// Folders the user may not list: each refused folder, and only it, leaves the
// list with everything below it, whatever stands around it on its level. Run
// as an unprivileged user, for whom mode 0000 really refuses the listing.
struct RefusedLevelCase {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> refused; // folders made unreadable
    // Links made at the root, each pointing back to the root itself.
    std::vector<std::string> linksBackToRoot;
    std::vector<std::string> expected;
};

TEST_P(FolderWalk, RefusedFoldersLeaveTheListOneByOneForAnUnprivilegedUser)
{
    const RefusedLevelCase cases[] = {
        { "OneRefusedWithEverythingBelowIt", { "a.vcf", "locked/secret.vcf", "locked/inner/deeper.vcf", "open/o.vcf" },
            { "locked" }, {}, { "a.vcf", "open/o.vcf" } },
        { "TwoRefusedBeforeTheGood", { "a.vcf", "bad1/x.vcf", "bad2/y.vcf", "good/g.vcf" }, { "bad1", "bad2" }, {},
            { "a.vcf", "good/g.vcf" } },
        { "ThreeRefusedAroundTheGood", { "a/a.vcf", "b1/x.vcf", "c2/x.vcf", "d/d.vcf", "z3/x.vcf" },
            { "b1", "c2", "z3" }, {}, { "a/a.vcf", "d/d.vcf" } },
        { "RefusedLastAtTheirLevel", { "a/a.vcf", "b/b.vcf", "y/x.vcf", "z/x.vcf" }, { "y", "z" }, {},
            { "a/a.vcf", "b/b.vcf" } },
        { "LinkBackAndRefused", { "r.vcf", "bad/x.vcf", "good/g.vcf" }, { "bad" }, { "aa" },
            { "r.vcf", "good/g.vcf" } },
        { "LinksBackOnBothSidesOfRefused", { "bad/x.vcf", "good/g.vcf" }, { "bad" }, { "aa", "zz" }, { "good/g.vcf" } },
        { "TwoRefusedOneLevelDown", { "sub/s.vcf", "sub/bad1/x.vcf", "sub/bad2/x.vcf", "sub/good/g.vcf" },
            { "sub/bad1", "sub/bad2" }, {}, { "sub/s.vcf", "sub/good/g.vcf" } },
    };
    for (const RefusedLevelCase& c : cases) {
        test::ScanTree tree;
        for (const std::string& file : c.files)
            tree.file(file);
        for (const std::string& link : c.linksBackToRoot)
            fs::create_directory_symlink(tree.dir.path(), tree.dir.path() / link);
        for (const std::string& folder : c.refused)
            ASSERT_EQ(::chmod((tree.dir.path() / folder).c_str(), 0), 0);
        ::chmod(tree.dir.path().c_str(), 0755);
        // The listed files and the count of error reports come back as one string from the
        // unprivileged run.
        const std::string result = test::runAsNobody([&] {
            Scan scan;
            scan.run(tree.root);
            std::string out;
            for (const auto& text : scan.list.texts())
                out += text + "\n";
            return out + "reports:" + std::to_string(scan.desktop.errorReports().size());
        });
        // Restores the refused folders so the tree can be read again once the run is over.
        for (const std::string& folder : c.refused)
            ::chmod((tree.dir.path() / folder).c_str(), 0755);
        std::string expected;
        for (const auto& text : tree.entries(c.expected))
            expected += text + "\n";
        // Each case expects exactly its listed files and no error report.
        EXPECT_EQ(result, expected + "reports:0") << c.name;
    }
}

TEST_P(FolderWalk, LinkCyclesWalkEachFolderOnce)
{
    test::ScanTree tree;
    tree.file("f.vcf");
    tree.file("a/g.vcf");
    // back, self and up lead to folders already walked and b leads to a, so only the root and a
    // are walked.
    fs::create_directory_symlink("..", tree.dir.path() / "a" / "back");
    fs::create_directory_symlink(".", tree.dir.path() / "a" / "self");
    fs::create_directory_symlink(tree.dir.path(), tree.dir.path() / "a" / "up");
    fs::create_directory_symlink("a", tree.dir.path() / "b");
    Scan scan;
    scan.run(tree.root);
    EXPECT_EQ(scan.folders, (std::vector<std::string> { tree.root + "/", tree.root + "/a/" }));
    EXPECT_EQ(scan.list.texts(), tree.entries({ "f.vcf", "a/g.vcf" }));
}

// One folder reached both through a symbolic link and on a path without
// one: its files are listed once, under the path without a link, wherever
// the link stands in the walk; links reached only through links keep the
// first path.
struct LinkedTwiceCase {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::pair<std::string, std::string>> links; // link -> target below the root ("@/x": outside)
    std::vector<std::string> expected;
};

TEST_P(FolderWalk, FolderReachedThroughALinkAndDirectlyIsListedDirectly)
{
    const LinkedTwiceCase cases[] = {
        { "LinkBeforeTheFolderOnItsLevel", { "z/f.vcf", "z/sub/g.vcf" }, { { "a-link", "z" } },
            { "z/f.vcf", "z/sub/g.vcf" } },
        { "LinkAfterTheFolderOnItsLevel", { "a/f.vcf" }, { { "z-link", "a" } }, { "a/f.vcf" } },
        { "LinkShallowerThanTheFolder", { "top.vcf", "deep/er/x/f.vcf", "deep/er/x/y/g.vcf" }, { { "a", "deep/er/x" } },
            { "top.vcf", "deep/er/x/f.vcf", "deep/er/x/y/g.vcf" } },
        { "LinkToAnAncestorOfTheFolder", { "p/q/f.vcf" }, { { "a", "p" } }, { "p/q/f.vcf" } },
        { "LinkInsideALinkedFolder", { "real/r.vcf", "@/o.vcf" }, { { "a", "real" }, { "real/inner", "@" } },
            { "real/r.vcf", "real/inner/o.vcf" } },
        { "OnlyThroughLinksTheFirstIsKept", { "@/o.vcf" }, { { "l1", "@" }, { "l2", "@" } }, { "l1/o.vcf" } },
        { "LinkToTheRoot", { "f.vcf", "a/g.vcf" }, { { "a/up", "" }, { "back", "a" } }, { "f.vcf", "a/g.vcf" } },
    };
    for (const LinkedTwiceCase& c : cases) {
        test::ScanTree outside;
        test::ScanTree tree;
        for (const std::string& file : c.files) {
            // Files under @/ go into a second tree outside the root.
            if (file.starts_with("@/"))
                outside.file(file.substr(2));
            else
                tree.file(file);
        }
        for (const auto& [link, target] : c.links) {
            // Targets beginning with @ resolve into the outside tree, the rest below the root; an
            // empty target is the root itself.
            const fs::path to
                = target.starts_with("@") ? outside.dir.path() / target.substr(1) : tree.dir.path() / target;
            fs::create_directory_symlink(to, tree.dir.path() / link);
        }
        Scan scan;
        scan.run(tree.root);
        EXPECT_EQ(scan.list.texts(), tree.entries(c.expected)) << c.name;
    }
}

TEST_P(FolderWalk, LinkToAFolderOutsideIsWalkedOnce)
{
    test::ScanTree outside;
    outside.file("o.vcf");
    test::ScanTree tree;
    tree.file("a.vcf");
    fs::create_directory_symlink(outside.dir.path(), tree.dir.path() / "l1");
    fs::create_directory_symlink(outside.dir.path(), tree.dir.path() / "l2");
    // A link to nowhere adds no folder and no report.
    fs::create_symlink(tree.dir.path() / "nowhere", tree.dir.path() / "dangling");
    Scan scan;
    scan.run(tree.root);
    // Both links reach one outside folder; its file is listed once, under l1.
    EXPECT_EQ(scan.list.texts(), tree.entries({ "a.vcf", "l1/o.vcf" }));
}

TEST_P(FolderWalk, FolderDeletedDuringTheScanIsSkippedSilently)
{
    test::ScanTree tree;
    tree.file("a.vcf");
    tree.file("x/x.vcf");
    tree.file("y/y.vcf");
    tree.file("y/z/z.vcf");
    Scan scan;
    // The second yield comes while the chosen folder's subfolders are taken,
    // after they were listed.
    scan.desktop.onYield = [&](int number) {
        // y and everything under it disappear; neither y.vcf nor z.vcf is listed, and no error is
        // reported.
        if (number == 2)
            fs::remove_all(tree.dir.path() / "y");
    };
    scan.run(tree.root);
    EXPECT_EQ(scan.list.texts(), tree.entries({ "a.vcf", "x/x.vcf" }));
    EXPECT_TRUE(scan.desktop.errorReports().empty());
}

TEST_P(FolderWalk, ScanningTwiceAddsEveryFileTwice)
{
    test::ScanTree tree;
    tree.file("a.vcf");
    Scan scan;
    scan.run(tree.root);
    scan.run(tree.root);
    // Nothing is merged across runs: the same list gets the file a second time.
    EXPECT_EQ(scan.list.texts(), tree.entries({ "a.vcf", "a.vcf" }));
}

TEST_P(FolderWalk, RootFolderGivesSingleSeparatorAfterRoot)
{
    // "/" + "/" as the folder list item: the file paths are tidied.
    std::vector<std::string> folders { "//" };
    test::ScriptedDesktop desktop;
    MemoryReportList list;
    // Returns only a.vcf and records the folder it was asked to list; no walk runs, so the folder
    // list is given directly.
    struct RootOnly : SystemFolderLayer {
        void listFiles(const std::string& folder, std::string_view, std::vector<FileEntry>& files,
            const std::function<void()>&) override
        {
            files = { { "a.vcf", kAttrArchive } };
            seen = folder;
        }
        std::string seen;
    } layer;
    ErrorTrap trap(desktop, "in test ");
    // An empty yield callback is passed, and the file step still runs.
    AddScannedFiles(folders, "*.vcf", list, layer, &trap, {});
    // The doubled separator of "//" reaches the layer as "/", and the file's path goes through
    // TidyPath with '/'.
    EXPECT_EQ(layer.seen, "/");
    EXPECT_EQ(list.texts(), (std::vector<std::string> { TidyPath("//a.vcf", '/') }));
}

TEST(ListFilesAndTests, ThinWrappersAnswerLikeTheLayer)
{
    test::ScanTree tree;
    tree.file("b.vcf");
    tree.file("A.VCF");
    tree.folder("sub.vcf");
    // Only matching files come back, capitals first as shown; sub.vcf is a folder and is left out.
    EXPECT_EQ(ListFiles(tree.root, "*.vcf", systemFolderLayer()), (std::vector<std::string> { "A.VCF", "b.vcf" }));
    // A missing folder gives an empty list, not a failure.
    EXPECT_TRUE(ListFiles(tree.root + "/missing", "*.*", systemFolderLayer()).empty());
    // FolderExists is true only for a folder: a file or a missing path gives false.
    EXPECT_TRUE(FolderExists(tree.root + "/sub.vcf", systemFolderLayer()));
    EXPECT_FALSE(FolderExists(tree.root + "/b.vcf", systemFolderLayer()));
    EXPECT_FALSE(FolderExists(tree.root + "/missing", systemFolderLayer()));
    // IsOpenableFile is true for the file and false for a folder.
    EXPECT_TRUE(IsOpenableFile(tree.root + "/b.vcf", systemFolderLayer()));
    EXPECT_FALSE(IsOpenableFile(tree.root + "/sub.vcf", systemFolderLayer()));
}

} // namespace
} // namespace qv
