// Copy Results To Clipboard: the bounded retries of a busy clipboard, and a
// list that changes while the copy yields.
#include "ListFixture.h"
#include "MemoryFiles.h"
#include "ScriptedDesktop.h"
#include "export/ClipboardText.h"
#include "export/ExportCommands.h"
#include "export/ExportPrompts.h"
#include "foundation/ErrorTrap.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

const std::string kFormer = "former clipboard text";

// A clipboard that refuses a number of empty and place attempts, each counted
// on its own.
class BusyClipboardDesktop : public test::ScriptedDesktop {
public:
    int clearRefusals = 0;
    int setRefusals = 0;
    int clearAttempts = 0;
    int setAttempts = 0;

    bool clipboardClear() override
    {
        ++clearAttempts;
        if (clearRefusals > 0) {
            --clearRefusals;
            return false;
        }
        return ScriptedDesktop::clipboardClear();
    }
    bool clipboardSetText(const std::string& text) override
    {
        ++setAttempts;
        if (setRefusals > 0) {
            --setRefusals;
            return false;
        }
        return ScriptedDesktop::clipboardSetText(text);
    }
};

struct BusyCase {
    const char* name;
    int clearRefusals;
    int setRefusals;
    int clearAttempts;
    int setAttempts;
    std::string clipboardAfter;
    bool reported; // the text was never placed: the user is told so
};

void PrintTo(const BusyCase& c, std::ostream* os)
{
    *os << c.name;
}

const BusyCase kBusy[] = {
    { "Free", 0, 0, 1, 1, "12345\r\n", false },
    { "BusyForAMoment", 3, 2, 4, 3, "12345\r\n", false },
    { "EmptiedAtTheLastAttempt", 999, 0, 1000, 1, "12345\r\n", false },
    { "NeverEmptiedStillPlaced", 1000, 0, 1000, 1, "12345\r\n", false },
    { "PlacedAtTheLastAttempt", 0, 999, 1, 1000, "12345\r\n", false },
    { "EmptiedButNeverPlaced", 0, 1000, 1, 1000, "", true },
    { "BusyThroughoutLeavesItUnchanged", 5000, 5000, 1000, 1000, kFormer, true },
};

class ClipboardBusy : public ::testing::TestWithParam<BusyCase> { };

TEST_P(ClipboardBusy, RetriesAtMostAThousandTimesAndReportsOnlyACopyThatNeverHappened)
{
    const BusyCase& c = GetParam();
    BusyClipboardDesktop desktop;
    desktop.clipboard = kFormer;
    desktop.clearRefusals = c.clearRefusals;
    desktop.setRefusals = c.setRefusals;
    MemoryReportList list = test::makeList(test::resultsShape({ "12345" }));
    test::MemoryFiles files;
    ExportCommands commands(desktop, list, files);
    commands.PushButton8_Click();
    EXPECT_EQ(desktop.clearAttempts, c.clearAttempts);
    EXPECT_EQ(desktop.setAttempts, c.setAttempts);
    EXPECT_EQ(desktop.clipboard, c.clipboardAfter);
    if (c.reported) {
        EXPECT_EQ(desktop.errorReports(),
            std::vector<std::string> {
                errorReportText(std::string(kClipboardBusy), "in Tellimark2021/08/31.Form1.PushButton8_Click ", 106) });
    } else {
        EXPECT_TRUE(desktop.errorReports().empty());
    }
    // A copy that never happened is not also confirmed.
    EXPECT_EQ(desktop.informations(),
        c.reported ? std::vector<std::string> {} : std::vector<std::string> { std::string(kClipboardConfirmation) });
    EXPECT_TRUE(desktop.pointerHistory.empty()); // the copy shows no busy pointer
}

INSTANTIATE_TEST_SUITE_P(Clipboard, ClipboardBusy, ::testing::ValuesIn(kBusy),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(ClipboardCopy, ConfirmationHasTwoCarriageReturnsAndNoLineFeed)
{
    EXPECT_EQ(std::string(kClipboardConfirmation),
        "Results have been copied to the clipboard.\r\rClick a text area where you normally type and press "
        "Ctrl+V to paste the clipboard.");
}

// A row removed while the copy yields fails the copy before the clipboard is
// touched: one report under the command at 106 and no confirmation, since
// nothing was copied.
struct ChangeCase {
    const char* name;
    int atYield;
    bool clear;
};

void PrintTo(const ChangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ClipboardWhileListChanges : public ::testing::TestWithParam<ChangeCase> { };

TEST_P(ClipboardWhileListChanges, ReportedOnceAndClipboardUntouched)
{
    test::ScriptedDesktop desktop;
    desktop.clipboard = kFormer;
    MemoryReportList list = test::makeList(test::resultsShape({ "11111", "22222", "33333" }));
    test::MemoryFiles files;
    ExportCommands commands(desktop, list, files);
    desktop.onYield = [&](int number) {
        if (number != GetParam().atYield)
            return;
        if (GetParam().clear)
            list.clear();
        else
            list.remove(1);
    };
    commands.PushButton8_Click();
    EXPECT_EQ(desktop.clipboard, kFormer);
    ASSERT_EQ(desktop.shown.size(), 1u);
    EXPECT_EQ(desktop.shown[0].kind, "error");
    EXPECT_EQ(desktop.shown[0].text, errorReportText("Index out of bounds", kCopyLocation, 106));
}

// One column, three rows: yields 1 to 3 measure, then 4 + 2(i - 1) at row i
// and 5 + 2(i - 1) at its cell.
const ChangeCase kChanges[] = {
    { "ClearedWhileMeasuring", 2, true },
    { "RowRemovedWhileCopying", 6, false },
    { "ClearedBetweenRowAndCell", 5, true },
};

INSTANTIATE_TEST_SUITE_P(Clipboard, ClipboardWhileListChanges, ::testing::ValuesIn(kChanges),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Rows appended while the copy yields are not copied; rows appended before
// the row pass are copied at full length.
TEST(ClipboardCopy, RowsAppendedDuringTheRowPassAreLeftOut)
{
    test::ScriptedDesktop desktop;
    MemoryReportList list = test::makeList(test::resultsShape({ "11111", "22222" }));
    test::MemoryFiles files;
    ExportCommands commands(desktop, list, files);
    desktop.onYield = [&](int number) {
        if (number == 3) // the first row's yield
            list.add("999999999999");
    };
    commands.PushButton8_Click();
    EXPECT_EQ(desktop.clipboard, "11111\r\n22222\r\n");
    EXPECT_TRUE(desktop.errorReports().empty());
}

} // namespace
} // namespace qv
