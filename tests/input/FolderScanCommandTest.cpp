/*
 * Tests PushButton4_Click, which asks for a folder starting at the stored LastFolder and stores
 * Extension and the chosen folder. Under a busy pointer, it then appends the folder's vcard files
 * to the list. The ScriptedDesktop answers the picker from pickFolderAnswers and records what it
 * showed and each pointer change. It calls onYield whenever the command yields. Settings and list
 * failures become error reports, and only a failed read ends the command.
 */
#include "input/FolderScanCommand.h"

#include "MemoryReportList.h"
#include "MemorySettings.h"
#include "ScanTree.h"
#include "ScriptedDesktop.h"
#include "foundation/ErrorTrap.h"
#include "foundation/Failure.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

struct FolderScanCommand : ::testing::Test {
    test::ScanTree tree;
    test::ScriptedDesktop desktop;
    test::MemorySettings settings;
    MemoryReportList list;
};

TEST_F(FolderScanCommand, CancelWritesOnlyTheExtensionAndLeavesThePointer)
{
    settings.values["LastFolder"] = "/earlier";
    // An empty answer stands for cancelling the picker.
    desktop.pickFolderAnswers.push_back("");
    PushButton4_Click(desktop, settings, list);
    ASSERT_EQ(desktop.shown.size(), 1U);
    EXPECT_EQ(desktop.shown[0].kind, "pickFolder");
    EXPECT_EQ(desktop.shown[0].text, "Please select folder:");
    EXPECT_EQ(desktop.shown[0].startFolder, "/earlier");
    // Extension is written even on cancel, while LastFolder keeps its old value.
    EXPECT_EQ(
        settings.values, (std::map<std::string, std::string> { { "Extension", "vcf" }, { "LastFolder", "/earlier" } }));
    EXPECT_TRUE(desktop.pointerHistory.empty());
    EXPECT_EQ(list.count(), 0U);
}

TEST_F(FolderScanCommand, ScansTheChosenFolderAndRemembersIt)
{
    tree.file("a.vcf");
    tree.file("B.VCF");
    tree.file("notes.txt");
    tree.file("~$c.vcf");
    tree.file("sub/s.vcf");
    list.add("/already/listed.vcf");
    desktop.pickFolderAnswers.push_back(tree.root);
    // Every yield must see the busy pointer. The history then shows it set once and restored once.
    desktop.onYield = [&](int) { EXPECT_EQ(desktop.pointer(), Pointer::Busy); };
    PushButton4_Click(desktop, settings, list);
    EXPECT_EQ(desktop.shown[0].startFolder, "");
    EXPECT_EQ(settings.values["LastFolder"], tree.root);
    EXPECT_EQ(settings.values["Extension"], "vcf");
    EXPECT_EQ(desktop.pointerHistory, (std::vector<Pointer> { Pointer::Busy, Pointer::Default }));
    // Scanned paths follow the entry already listed. B.VCF is kept, while ~$c.vcf and notes.txt
    // are not.
    auto expected = tree.entries({ "a.vcf", "B.VCF", "sub/s.vcf" });
    expected.insert(expected.begin(), "/already/listed.vcf");
    EXPECT_EQ(list.texts(), expected);
    EXPECT_TRUE(desktop.errorReports().empty());

    // The next scan opens at the folder chosen now.
    desktop.pickFolderAnswers.push_back("");
    PushButton4_Click(desktop, settings, list);
    EXPECT_EQ(desktop.shown.back().startFolder, tree.root);
}

TEST_F(FolderScanCommand, SettingsFailuresAreReportedAndTheScanGoesOn)
{
    tree.file("a.vcf");
    settings.failWrites = true;
    desktop.pickFolderAnswers.push_back(tree.root);
    PushButton4_Click(desktop, settings, list);
    const auto reports = desktop.errorReports();
    // Each failed write gets its own report and statement number, yet the file is still listed and
    // the pointer ends at Default.
    ASSERT_EQ(reports.size(), 2U);
    EXPECT_EQ(reports[0], errorReportText("Permission denied", "in Tellimark2021/08/31.Form1.PushButton4_Click ", 104));
    EXPECT_EQ(reports[1], errorReportText("Permission denied", "in Tellimark2021/08/31.Form1.PushButton4_Click ", 334));
    EXPECT_EQ(list.texts(), tree.entries({ "a.vcf" }));
    EXPECT_EQ(desktop.pointer(), Pointer::Default);
}

TEST_F(FolderScanCommand, FailingReadOfTheLastFolderEndsLikeACancel)
{
    settings.failReads = true;
    PushButton4_Click(desktop, settings, list);
    ASSERT_EQ(desktop.errorReports().size(), 1U);
    EXPECT_NE(desktop.errorReports()[0].find("at line 106"), std::string::npos);
    // The failed read of LastFolder ends the command without touching the pointer.
    EXPECT_TRUE(desktop.pointerHistory.empty());
}

TEST_F(FolderScanCommand, FailingAppendIsReportedPerFileAndTheScanGoesOn)
{
    tree.file("a.vcf");
    tree.file("b.vcf");
    // Only the first add throws, so a.vcf is lost and reported once, and b.vcf is still added.
    struct FailingFirstAdd : MemoryReportList {
        bool failed = false;
        void add(const std::string& text) override
        {
            if (!failed) {
                failed = true;
                throw Failure(std::make_error_code(std::errc::not_enough_memory), "Out of memory");
            }
            MemoryReportList::add(text);
        }
    } failing;
    desktop.pickFolderAnswers.push_back(tree.root);
    PushButton4_Click(desktop, settings, failing);
    ASSERT_EQ(desktop.errorReports().size(), 1U);
    EXPECT_EQ(desktop.errorReports()[0],
        errorReportText("Out of memory", "in Tellimark2021/08/31.Form1.PushButton4_Click ", 128));
    EXPECT_EQ(failing.texts(), tree.entries({ "b.vcf" }));
}

TEST_F(FolderScanCommand, EntriesAddedWhileItYieldsStandBetweenTheScansEntries)
{
    tree.file("a.vcf");
    tree.file("sub/s.vcf");
    desktop.pickFolderAnswers.push_back(tree.root);
    bool added = false;
    // The hand entry is added at the first yield and is expected before both scanned entries, so
    // the command yields before its first append.
    desktop.onYield = [&](int) {
        if (!added) {
            added = true;
            list.add("/by/hand.vcf");
        }
    };
    PushButton4_Click(desktop, settings, list);
    auto expected = tree.entries({ "a.vcf", "sub/s.vcf" });
    expected.insert(expected.begin(), "/by/hand.vcf");
    EXPECT_EQ(list.texts(), expected);
}

} // namespace
} // namespace qv
