/*
 * Checks collectFolderFiles, which walks a folder tree, returns the paths of the files it keeps,
 * and reports each folder it cannot read to a FolderErrorHandler instead of stopping. Each test
 * builds files under a temporary ScanTree root and compares the result with tree.entries, so the
 * expected vectors also fix the walk's order. Tests that need an unreadable folder close it with
 * chmod and run the walk as another user through runAsNobody.
 */
#include "input/CollectFolderFiles.h"

#include "AsNobody.h"
#include "ScanTree.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace qv {
namespace {

struct Collect : ::testing::Test {
    test::ScanTree tree;
    // Each (path, description) pair reported through onError, in the order reported.
    std::vector<std::pair<std::string, std::string>> errors;
    FolderErrorHandler onError
        = [this](const std::string& path, const std::string& description) { errors.emplace_back(path, description); };
};

// Without allFiles, only names ending in .vcf in any letter case are kept. A name starting with ~$
// is left out in both modes.
TEST_F(Collect, VcardFilesByDefaultEveryFileOnRequest)
{
    tree.file("a.vcf");
    tree.file("b.txt");
    tree.file("~$c.vcf");
    tree.file("sub/D.VCF");
    EXPECT_EQ(collectFolderFiles(tree.root, false, onError), tree.entries({ "a.vcf", "sub/D.VCF" }));
    EXPECT_EQ(collectFolderFiles(tree.root, true, onError), tree.entries({ "a.vcf", "b.txt", "sub/D.VCF" }));
    EXPECT_TRUE(errors.empty());
}

// A stopped walk lists no folder more: stopped from the start, it finds
// nothing, whichever files it is to name.
TEST_F(Collect, AStoppedWalkListsNoMore)
{
    tree.file("a.vcf");
    tree.file("sub/b.vcf");
    for (const UnopenableFiles unopenable : { UnopenableFiles::Leave, UnopenableFiles::List }) {
        // Set before the call, the walk returns nothing. Cleared, the same call lists both levels.
        std::atomic<bool> stop { true };
        EXPECT_TRUE(collectFolderFiles(tree.root, false, onError, 1, unopenable, HiddenFiles::Leave, &stop).empty());
        stop = false;
        EXPECT_EQ(collectFolderFiles(tree.root, false, onError, 1, unopenable, HiddenFiles::Leave, &stop),
            tree.entries({ "a.vcf", "sub/b.vcf" }));
    }
    EXPECT_TRUE(errors.empty());
}

// The companion walks as the folder scan does: folders whatever their names
// hold and however long their paths, and a folder reached through a link and
// directly under the path without the link.
TEST_F(Collect, OddNamesLongPathsAndLinkedFoldersAsTheScanWalksThem)
{
    const std::string longName(200, 'n');
    tree.file("what?/a.vcf");
    tree.file("tab\tnew\nline/b.vcf");
    tree.file(longName + "/" + longName + "/c.vcf");
    tree.file("z/d.vcf");
    // a-link points at z, and only z/d.vcf is expected, so the walk does not follow the link.
    std::filesystem::create_directory_symlink(tree.root + "/z", tree.root + "/a-link");
    // The three files one folder down come first, sorted by folder name, and c.vcf two folders
    // down comes last, although the long folder's name sorts before tab.
    EXPECT_EQ(collectFolderFiles(tree.root, false, onError),
        tree.entries({ "tab\tnew\nline/b.vcf", "what?/a.vcf", "z/d.vcf", longName + "/" + longName + "/c.vcf" }));
    EXPECT_TRUE(errors.empty());
}

// Hidden files are left out as the folder scan leaves them out, unless asked
// for; hidden folders are walked either way.
TEST_F(Collect, HiddenFilesOnRequest)
{
    // a.vcf inside the hidden folder .config is kept in both calls. ~$lock.vcf stays out even when
    // hidden files are read.
    tree.file(".contacts.vcf");
    tree.file("c.vcf");
    tree.file(".config/a.vcf");
    tree.file("sub/.b.vcf");
    tree.file("sub/~$lock.vcf");
    // This call passes no HiddenFiles argument and hidden files are left out, so leaving them is
    // the default.
    EXPECT_EQ(collectFolderFiles(tree.root, false, onError, 1, UnopenableFiles::List),
        tree.entries({ "c.vcf", ".config/a.vcf" }));
    EXPECT_EQ(collectFolderFiles(tree.root, false, onError, 1, UnopenableFiles::List, HiddenFiles::Read),
        tree.entries({ ".contacts.vcf", "c.vcf", ".config/a.vcf", "sub/.b.vcf" }));
    EXPECT_TRUE(errors.empty());
}

TEST_F(Collect, RootThatIsNotAFolderIsOneError)
{
    const std::string file = tree.file("a.vcf");
    EXPECT_TRUE(collectFolderFiles(tree.root + "/missing", false, onError).empty());
    // A plain file as the root gives nothing too, but its handler is empty, so errors ends with
    // only the missing root's report.
    EXPECT_TRUE(collectFolderFiles(file, false, {}).empty());
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_EQ(errors[0], std::make_pair(tree.root + "/missing", std::string("Path not found")));
}

TEST_F(Collect, UnlistableFoldersAreReportedAndTheWalkGoesOn)
{
    tree.file("a.vcf");
    tree.file("locked/l.vcf");
    tree.file("open/o.vcf");
    // 0700 leaves the folder open to its owner only, so listing it as nobody fails with Permission
    // denied while the rest is walked.
    ASSERT_EQ(::chmod((tree.root + "/locked").c_str(), 0700), 0);
    const std::string result = test::runAsNobody([&] {
        std::string out;
        // Files are written first and errors after them, so the expected text holds that order
        // whatever order the walk reported in.
        for (const auto& path : collectFolderFiles(tree.root, false, onError))
            out += path + "\n";
        for (const auto& [path, description] : errors)
            out += "error " + path + ": " + description + "\n";
        return out;
    });
    EXPECT_EQ(result,
        tree.entry("a.vcf") + "\n" + tree.entry("open/o.vcf") + "\nerror " + tree.root
            + "/locked: Permission denied\n");
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// Reading each folder once must find exactly what listing it twice finds,
// whatever the folder holds and whoever runs the scan.
TEST_F(Collect, ReadingEachFolderOnceFindsWhatTheWalkAndListingFind)
{
    namespace fs = std::filesystem;
    // The tree holds entries the modes must treat alike: a read-only and an unreadable file, a
    // fifo, links to a file, to nothing, to an ancestor and across, and an owner-only folder.
    tree.file("a.vcf");
    tree.file("B.VCF");
    tree.file("notes.txt");
    tree.file("~$lock.vcf");
    tree.file(".hidden.vcf");
    ASSERT_EQ(::chmod(tree.file(".kept.vcf").c_str(), 0444), 0);
    ASSERT_EQ(::chmod(tree.file("sealed.vcf").c_str(), 0), 0);
    tree.file("one/two/three/deep.vcf");
    tree.file("one/x.vcf");
    tree.folder("empty");
    tree.folder("folder.vcf");
    ASSERT_EQ(::mkfifo((tree.root + "/one/pipe.vcf").c_str(), 0644), 0);
    fs::create_symlink("a.vcf", tree.root + "/one/link.vcf");
    fs::create_symlink("gone.vcf", tree.root + "/one/dangling.vcf");
    fs::create_directory_symlink("../one", tree.root + "/one/two/loop");
    fs::create_directory_symlink("one/two", tree.root + "/shortcut");
    tree.file("locked/l.vcf");
    ASSERT_EQ(::chmod((tree.root + "/locked").c_str(), 0700), 0);

    // helpers < 0: the plain layer, which reads every folder twice.
    const auto scan = [&](bool allFiles, int helpers) {
        std::string out;
        FolderErrorHandler note = [&](const std::string& path, const std::string& description) {
            out += "error " + path + ": " + description + "\n";
        };
        SystemFolderLayer plain;
        // With a helper count, that path runs. With helpers below zero, the overload taking
        // SystemFolderLayer runs and gives the reference result.
        const auto files = helpers >= 0 ? collectFolderFiles(tree.root, allFiles, note, static_cast<unsigned>(helpers))
                                        : collectFolderFiles(tree.root, allFiles, note, plain);
        for (const auto& path : files)
            out += path + "\n";
        return out;
    };
    for (const bool allFiles : { false, true }) {
        const std::string plain = scan(allFiles, -1);
        // Confirms the reference walk reached three folders down, so the equalities below compare
        // full walks.
        EXPECT_NE(plain.find("deep.vcf"), std::string::npos);
        const std::string plainAsNobody = test::runAsNobody([&] { return scan(allFiles, -1); });
        // As nobody the locked folder cannot be listed, so a different reference result shows the
        // nobody runs really meet an unreadable folder.
        EXPECT_NE(plainAsNobody, plain);
        for (const int helpers : { 0, 1, 3 }) {
            EXPECT_EQ(scan(allFiles, helpers), plain) << "all files: " << allFiles << ", helpers: " << helpers;
            EXPECT_EQ(test::runAsNobody([&] { return scan(allFiles, helpers); }), plainAsNobody)
                << "all files: " << allFiles << ", helpers: " << helpers;
        }
    }
}

} // namespace
} // namespace qv
