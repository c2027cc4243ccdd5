/*
 * Drives the window's start, clear, remove-duplicates and results double-click commands through
 * real Qt mouse events on the named buttons and the results view. The scripted desktop answers
 * dialogs, records information messages and the pointer, and calls onYield during a run, so a test
 * can press buttons while an extraction is still going. Each test writes card files into a
 * temporary folder, adds them to the input list, clicks, and compares the results list's texts,
 * the rows its model has announced, and the messages shown.
 */
#include "WindowFixture.h"
#include "window/ReportListView.h"

#include <QAbstractButton>
#include <QTest>
#include <gtest/gtest.h>

namespace qv {
namespace {

using Rows = std::vector<std::string>;

// The two TEL values must come out as digits only: "+1 (555) 123-4567" gives 15551234567 and
// "555.987.6543" gives 5559876543.
const std::string kWorkedExample = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane;;;\r\nTEL;TYPE=CELL:+1 (555) 123-4567\r\n"
                                   "TEL;TYPE=HOME:555.987.6543\r\nREV:2021-08-31T10:20:30Z\r\nEND:VCARD\r\n";

// The window's extraction and results commands, pressed as the user would,
// with the scripted desktop standing in for dialogs and pointer.
class Form1Results : public test::WindowFixture {
protected:
    test::TempDir cards;

    void SetUp() override
    {
        loadWindow(); // boxes 10 and 11 ticked
        form->resize(form->size());
        // The window is shown so the results view has a laid-out viewport for visualRect and for
        // the mouse events.
        form->show();
    }
    void click(const char* name)
    {
        auto* button = form->findChild<QAbstractButton*>(QString::fromUtf8(name));
        // ASSERT_NE in a void helper returns only from the helper, so the test goes on and fails
        // at its own checks.
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    ReportListView* results() { return form->findChild<ReportListView*>(QStringLiteral("ListView2")); }
    Rows rows() { return textsOf(form->resultsList()); }
    void doubleClickRow(int row)
    {
        ReportListView* view = results();
        const QRect rect = view->visualRect(form->resultsModel().index(row, 0));
        ASSERT_TRUE(rect.isValid()) << row;
        // A single click comes first, making the row current as the first press of a real double
        // click would.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }
};

TEST_F(Form1Results, StartButtonRunsTheWorkedExampleIntoTheShownList)
{
    form->inputList().add(cards.write("jane.vcf", kWorkedExample));
    click("PushButton7");
    EXPECT_EQ(rows(), (Rows { "15551234567", "5559876543" }));
    EXPECT_EQ(form->resultsModel().rowCount(), 2) << "the view was told of every row";
    EXPECT_EQ(desktop.informations(), Rows { "Done." });
    EXPECT_EQ(desktop.pointer(), Pointer::Default);
}

TEST_F(Form1Results, BoxTickedInTheWindowDuringARunAppliesToLaterCandidates)
{
    form->inputList().add(cards.write("a.vcf", "A:11111111\r\nB:22222222\r\n"));
    desktop.onYield = [&](int n) {
        if (n == 3) // before the second candidate's test
            form->findChild<QAbstractButton*>(QStringLiteral("Check1_3"))->click();
    };
    click("PushButton7");
    // Ticking box 3 mid-run drops the first candidate but keeps the second, and the tick is
    // written to the settings at once.
    EXPECT_EQ(rows(), Rows { "22222222" });
    EXPECT_EQ(settings.read("Phone Length3", ""), "1");
}

TEST_F(Form1Results, SecondPressOfStartDuringARunIsIgnored)
{
    form->inputList().add(cards.write("a.vcf", "TEL:5551234567\r\n"));
    int presses = 0;
    // The first two yields press Start again; a single row and a single "Done." show that those
    // presses started nothing.
    desktop.onYield = [&](int) {
        if (presses++ < 2)
            click("PushButton7");
    };
    click("PushButton7");
    EXPECT_EQ(rows(), Rows { "5551234567" });
    EXPECT_EQ(desktop.informations(), Rows { "Done." });
}

TEST_F(Form1Results, StartWithNoFilesSaysSo)
{
    click("PushButton7");
    EXPECT_EQ(desktop.informations(), Rows { "No files added." });
}

TEST_F(Form1Results, DoubleClickRemovesTheRowUnderIt)
{
    for (const char* row : { "11111", "22222", "33333", "44444", "55555" })
        form->resultsList().add(row);
    doubleClickRow(2);
    EXPECT_EQ(rows(), (Rows { "11111", "22222", "44444", "55555" }));
}

TEST_F(Form1Results, DoubleClickWhileBusyRemovesNothing)
{
    for (const char* row : { "11111", "22222", "33333" })
        form->resultsList().add(row);
    // A busy pointer marks a run in progress, and the double-click must then leave the rows alone.
    desktop.setPointer(Pointer::Busy);
    doubleClickRow(1);
    EXPECT_EQ(rows().size(), 3u);
}

TEST_F(Form1Results, DoubleClickBelowTheRowsWithNoneSelectedRemovesNothing)
{
    for (const char* row : { "11111", "22222" })
        form->resultsList().add(row);
    results()->clearSelection();
    // Five pixels above the viewport's bottom edge lies below the two rows, so no row is under the
    // pointer.
    const QPoint below(20, results()->viewport()->height() - 5);
    ASSERT_FALSE(results()->indexAt(below).isValid());
    QTest::mouseDClick(results()->viewport(), Qt::LeftButton, {}, below);
    EXPECT_EQ(rows().size(), 2u);
}

TEST_F(Form1Results, ClearAndRemoveDuplicatesButtonsReachTheirCommands)
{
    click("PushButton12");
    EXPECT_EQ(desktop.informations(), Rows { "You must have results first." });
    for (const char* row : { "A", "B", "A", "C", "A" })
        form->resultsList().add(row);
    click("PushButton12");
    // Duplicates are removed keeping each first occurrence in order: A, B, A, C, A becomes A, B,
    // C.
    EXPECT_EQ(rows(), (Rows { "A", "B", "C" }));
    click("PushButton9");
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(form->resultsModel().rowCount(), 0);
    // Clearing empties the rows but keeps the "Results" column header.
    EXPECT_EQ(form->resultsList().columnHeader(1), "Results");
}

TEST_F(Form1Results, ClearingDuringARunLeavesOnlyTheLaterRows)
{
    form->inputList().add(cards.write("a.vcf", "TEL:1111111111\r\n"));
    form->inputList().add(cards.write("b.vcf", "TEL:2222222222\r\n"));
    desktop.onYield = [&](int) {
        // Clear is pressed once the first file's row is the only row, so only the second file's
        // row is added after it.
        if (form->resultsList().count() == 1 && form->resultsList().text(1) == "1111111111")
            click("PushButton9");
    };
    click("PushButton7");
    EXPECT_EQ(rows(), Rows { "2222222222" });
    EXPECT_EQ(form->resultsModel().rowCount(), 1);
}

} // namespace
} // namespace qv
