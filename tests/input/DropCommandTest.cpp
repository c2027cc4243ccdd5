/*
 * Tests drop handling. dragOverAccepts gates a drag on whether its data carries a file list, and
 * dropPaths appends dropped files and expands dropped folders into their files. hasFileList and
 * droppedLocalPaths read local paths out of QMimeData. The Drop fixture records dialogs and
 * pointer changes on a scripted desktop and collects the added texts in an in-memory list.
 */
#include "input/DropCommand.h"

#include "MemoryReportList.h"
#include "ScanTree.h"
#include "ScriptedDesktop.h"
#include "foundation/Failure.h"
#include "input/DroppedPaths.h"

#include <QMimeData>
#include <QUrl>
#include <filesystem>
#include <gtest/gtest.h>

namespace qv {
namespace {

struct Drop : ::testing::Test {
    test::ScanTree tree;
    test::ScriptedDesktop desktop;
    MemoryReportList list;
};

TEST_F(Drop, DragOverRefusesDataWithoutFileList)
{
    EXPECT_FALSE(dragOverAccepts(false));
    EXPECT_TRUE(dragOverAccepts(true));
}

TEST_F(Drop, DataWithoutFileListAddsNothing)
{
    const std::string file = tree.file("a.vcf");
    // The false argument says the data had no file list, so even an existing vcard path is
    // ignored.
    dropPaths({ file }, false, desktop, list);
    EXPECT_EQ(list.count(), 0U);
}

TEST_F(Drop, FilesAsDroppedFoldersWalkedInOrder)
{
    const std::string notes = tree.file("notes.txt");
    tree.file("one/a.vcf");
    tree.file("one/b.txt");
    tree.file("one/~$c.vcf");
    tree.file("one/sub/d.dat");
    tree.file("two/e.vcf");
    const std::string last = tree.file("z.VCF");
    // Dropped files are added whatever their extension and however often dropped. Each folder is
    // replaced in place by its files, subfolders included, with the ~$ name left out.
    dropPaths({ notes, tree.root + "/one", last, tree.root + "/two", notes }, true, desktop, list);
    EXPECT_EQ(list.texts(),
        (std::vector<std::string> { notes, tree.entry("one/a.vcf"), tree.entry("one/b.txt"),
            tree.entry("one/sub/d.dat"), last, tree.entry("two/e.vcf"), notes }));
    EXPECT_TRUE(desktop.shown.empty());
    // A drop shows no dialog and never sets the busy pointer.
    EXPECT_TRUE(desktop.pointerHistory.empty());
}

TEST_F(Drop, PathThatNoLongerExistsIsSkippedAndTheRestGoesOn)
{
    const std::string kept = tree.file("kept.vcf");
    // A vanished file and a vanished folder are skipped without a report, and the later path is
    // still added.
    dropPaths({ tree.root + "/gone.vcf", tree.root + "/gone-folder", kept }, true, desktop, list);
    EXPECT_EQ(list.texts(), (std::vector<std::string> { kept }));
}

TEST_F(Drop, DanglingLinkIsAddedAsAFileLikeAnyOtherDroppedFile)
{
    const std::string link = tree.root + "/dangling.vcf";
    std::filesystem::create_symlink(tree.root + "/nowhere", link);
    dropPaths({ link }, true, desktop, list);
    EXPECT_EQ(list.texts(), (std::vector<std::string> { link }));
}

TEST_F(Drop, DroppedFolderThatCannotBeListedAddsNothingQuietly)
{
    // Subfolder listing always fails here. The folder's own vcard is not added either, and no
    // report is shown.
    struct Refusing : SystemFolderLayer {
        void listSubfolders(const std::string&, std::vector<std::string>&) override
        {
            throw Failure(Errc::PermissionDenied);
        }
    } layer;
    tree.file("one/a.vcf");
    dropPaths({ tree.root + "/one" }, true, desktop, list, layer);
    EXPECT_EQ(list.count(), 0U);
    EXPECT_TRUE(desktop.shown.empty());
}

TEST(DroppedPaths, LocalFilesFromMimeData)
{
    QMimeData data;
    EXPECT_FALSE(hasFileList(data));
    data.setText(QStringLiteral("just text"));
    EXPECT_FALSE(hasFileList(data));
    EXPECT_TRUE(droppedLocalPaths(data).empty());

    data.setUrls({ QUrl(QStringLiteral("https://example.org/a.vcf")) });
    EXPECT_FALSE(hasFileList(data));
    EXPECT_TRUE(droppedLocalPaths(data).empty());

    // Local paths come back decoded to raw bytes, in order, with the remote URL between them
    // dropped.
    data.setUrls(
        { QUrl::fromLocalFile(QStringLiteral("/tmp/one two.vcf")), QUrl(QStringLiteral("https://example.org/skip.vcf")),
            QUrl::fromLocalFile(QString::fromUtf8("/tmp/caf\xc3\xa9")),
            QUrl::fromLocalFile(QStringLiteral("/tmp/#hash?.vcf")) });
    EXPECT_TRUE(hasFileList(data));
    EXPECT_EQ(droppedLocalPaths(data),
        (std::vector<std::string> { "/tmp/one two.vcf", "/tmp/caf\xc3\xa9", "/tmp/#hash?.vcf" }));
}

} // namespace
} // namespace qv
