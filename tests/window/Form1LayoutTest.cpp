/*
 * Builds a Form1 directly, without running its load step, and compares each control's parent,
 * geometry, text and font with a table of designed positions in twips. Further tests cover the
 * fixed window size and title bar buttons, white backgrounds, list tool tips, the single list
 * column that Form_Load creates, the Tab focus order and centring on screen. The fixture's program
 * folder is empty, so loading finds no skin or pointer file.
 */
#include "MemorySettings.h"
#include "ScriptedDesktop.h"
#include "TempDir.h"
#include "window/Form1.h"
#include "window/ReportListView.h"

#include <QCheckBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <gtest/gtest.h>

namespace qv {
namespace {

// The window as drawn, in twips (15 twips to the pixel). Check boxes are placed
// relative to their frame.
struct Place {
    // Object name of the control and of its parent widget; left and top are relative to that
    // parent.
    std::string name;
    std::string parent;
    std::string text;
    int left, top, width, height;
    // Point size of the control's font, 9 or 11.25.
    double points;
};

int px(int twips)
{
    // Rounds half up at 15 twips per pixel: 2535 gives 169, and 2750 gives 183.33, rounded to 183.
    return static_cast<int>(twips / 15.0 + 0.5);
}

std::vector<Place> layoutTable()
{
    // Check boxes sit inside their frame, so box 8 at left 240 and top 650 is measured from
    // Frame1's corner, not the window's.
    std::vector<Place> rows = {
        { "ListView1", "Form1", "", 120, 120, 7800, 2535, 9 },
        { "PushButton1", "Form1", "Add VCF File(s)", 120, 2750, 3840, 405, 11.25 },
        { "PushButton4", "Form1", "Add All VCF File(s) In Folder", 4080, 2750, 3840, 405, 11.25 },
        { "PushButton3", "Form1", "Clear List", 120, 3260, 3840, 405, 11.25 },
        { "PushButton11", "Form1", "Load Sample/Example Files", 4080, 3260, 3840, 405, 11.25 },
        { "Frame1", "Form1", "Phone Number Length", 120, 3705, 7800, 1020, 9 },
        { "Frame2", "Form1", "Name Option", 120, 4800, 7800, 735, 9 },
        { "Check1_16", "Frame2", "Include name along with phone number", 240, 300, 3795, 255, 9 },
        { "PushButton7", "Form1", "Start Extracting Phone Numbers", 120, 5660, 7800, 405, 11.25 },
        { "ListView2", "Form1", "", 120, 6180, 7800, 2535, 9 },
        { "PushButton6", "Form1", "Save Results As Text File", 120, 8810, 3840, 405, 11.25 },
        { "PushButton2", "Form1", "Save As Comma Delimited", 4080, 8810, 3840, 405, 11.25 },
        { "PushButton8", "Form1", "Copy Results To Clipboard", 120, 9320, 3840, 405, 11.25 },
        { "PushButton9", "Form1", "Clear List", 4080, 9320, 3840, 405, 11.25 },
        { "PushButton12", "Form1", "Remove Duplicates From Results", 120, 9830, 3840, 405, 11.25 },
        { "PushButton10", "Form1", "Format Phone Number Results", 4080, 9830, 3840, 405, 11.25 },
        // The length boxes, written out: two rows of eight, 860 twips apart.
        { "Check1_0", "Frame1", "5", 240, 300, 550, 255, 9 },
        { "Check1_1", "Frame1", "6", 1100, 300, 550, 255, 9 },
        { "Check1_2", "Frame1", "7", 1960, 300, 550, 255, 9 },
        { "Check1_3", "Frame1", "8", 2820, 300, 550, 255, 9 },
        { "Check1_4", "Frame1", "9", 3680, 300, 550, 255, 9 },
        { "Check1_5", "Frame1", "10", 4540, 300, 550, 255, 9 },
        { "Check1_6", "Frame1", "11", 5400, 300, 550, 255, 9 },
        { "Check1_7", "Frame1", "12", 6260, 300, 550, 255, 9 },
        { "Check1_8", "Frame1", "13", 240, 650, 550, 255, 9 },
        { "Check1_9", "Frame1", "14", 1100, 650, 550, 255, 9 },
        { "Check1_10", "Frame1", "15", 1960, 650, 550, 255, 9 },
        { "Check1_11", "Frame1", "16", 2820, 650, 550, 255, 9 },
        { "Check1_12", "Frame1", "17", 3680, 650, 550, 255, 9 },
        { "Check1_13", "Frame1", "18", 4540, 650, 550, 255, 9 },
        { "Check1_14", "Frame1", "19", 5400, 650, 550, 255, 9 },
        { "Check1_15", "Frame1", "20", 6260, 650, 550, 255, 9 },
    };
    return rows;
}

// List views have no text here and yield an empty string, matching the table's empty text for
// them.
QString textOf(QWidget* w)
{
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text();
    if (auto* frame = qobject_cast<QGroupBox*>(w))
        return frame->title();
    return {};
}

class Form1Layout : public ::testing::Test {
protected:
    test::ScriptedDesktop desktop;
    test::MemorySettings settings;
    test::TempDir programFolder; // nothing beside the program
    // Members are built in declaration order, so the desktop, settings and folder exist before the
    // form takes them.
    Form1 form { desktop, settings, QString::fromStdString(programFolder.path().string()) };
};

TEST_F(Form1Layout, EveryControlHasItsPlaceTextAndFont)
{
    for (const Place& row : layoutTable()) {
        SCOPED_TRACE(row.name);
        auto* widget = form.findChild<QWidget*>(QString::fromStdString(row.name));
        ASSERT_NE(widget, nullptr);
        // The parent must match by name, so a box placed directly on the window instead of in its
        // frame fails here.
        EXPECT_EQ(widget->parentWidget()->objectName().toStdString(), row.parent);
        EXPECT_EQ(widget->geometry(), QRect(px(row.left), px(row.top), px(row.width), px(row.height)));
        EXPECT_EQ(textOf(widget).toStdString(), row.text);
        const QFont font = widget->font();
        EXPECT_EQ(font.family(), QStringLiteral("Arial"));
        EXPECT_DOUBLE_EQ(font.pointSizeF(), row.points);
        EXPECT_TRUE(font.bold());
        // "Arial" resolves to the metric-compatible face on every machine.
        EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Liberation Sans"));
    }
}

TEST_F(Form1Layout, WindowIsFixedSizeWithMinimiseButNoMaximise)
{
    // 8040 and 10335 twips divide by 15 to exactly 536 by 689 pixels; equal minimum and maximum
    // sizes keep it from being resized.
    EXPECT_EQ(form.size(), QSize(536, 689)); // 8040 x 10335 twips
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
}

TEST_F(Form1Layout, WindowFramesAndBoxesHaveWhiteBackgrounds)
{
    std::vector<QWidget*> painted = { &form, form.findChild<QWidget*>(QStringLiteral("Frame1")),
        form.findChild<QWidget*>(QStringLiteral("Frame2")) };
    for (int i = 0; i <= 16; ++i)
        painted.push_back(form.findChild<QWidget*>(QStringLiteral("Check1_%1").arg(i)));
    for (QWidget* w : painted) {
        ASSERT_NE(w, nullptr);
        // Automatic fill must be on, or the white palette colour would never be painted.
        EXPECT_TRUE(w->autoFillBackground()) << w->objectName().toStdString();
        EXPECT_EQ(w->palette().color(w->backgroundRole()), QColor(Qt::white)) << w->objectName().toStdString();
    }
}

TEST_F(Form1Layout, ListsCarryTheirHints)
{
    EXPECT_EQ(form.findChild<QWidget*>(QStringLiteral("ListView1"))->toolTip(),
        QStringLiteral("Drag and drop files here. Double-click item to remove it. Move | line to right and out "
                       "of window to reveal full names."));
    EXPECT_EQ(form.findChild<QWidget*>(QStringLiteral("ListView2"))->toolTip(),
        QStringLiteral("Double-click item to remove it. Move | line to right and out of window to reveal full "
                       "names."));
}

TEST_F(Form1Layout, AfterLoadEachListHasOneColumnOfSevenThousandTwips)
{
    auto* list1 = form.findChild<ReportListView*>(QStringLiteral("ListView1"));
    auto* list2 = form.findChild<ReportListView*>(QStringLiteral("ListView2"));
    // Columns exist only after Form_Load, not after construction.
    EXPECT_EQ(list1->model()->columnCount(), 0) << "no column before the load step";
    form.Form_Load();
    struct Expect {
        ReportListView* view;
        const char* header;
    };
    for (const Expect& e : { Expect { list1, " VCF File(s)" }, Expect { list2, "Results" } }) {
        EXPECT_EQ(e.view->model()->columnCount(), 1);
        EXPECT_EQ(e.view->model()->headerData(0, Qt::Horizontal).toString(), QString::fromUtf8(e.header));
        // 7000 twips is 466.67 pixels, rounded to 467.
        EXPECT_EQ(e.view->header()->sectionSize(0), 467); // 7000 twips
        EXPECT_FALSE(e.view->header()->isHidden());
        EXPECT_EQ(e.view->model()->rowCount(), 0);
    }
    // The list's own column numbering starts at 1.
    EXPECT_EQ(form.inputList().columnHeader(1), " VCF File(s)");
    EXPECT_EQ(form.resultsList().columnHeader(1), "Results");
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Quorvane"));
    EXPECT_FALSE(form.windowIcon().isNull());
    EXPECT_TRUE(desktop.shown.empty());
}

TEST_F(Form1Layout, FocusFollowsTheDesignedOrder)
{
    // The expected order follows the design rather than screen position: PushButton8 falls between
    // boxes 10 and 11, and the name box comes last.
    std::vector<std::string> expected = { "ListView1", "ListView2", "PushButton1", "PushButton4", "PushButton3",
        "PushButton7", "PushButton6", "PushButton2", "PushButton9" };
    for (int i = 0; i <= 10; ++i)
        expected.push_back("Check1_" + std::to_string(i));
    expected.push_back("PushButton8");
    for (int i = 11; i <= 15; ++i)
        expected.push_back("Check1_" + std::to_string(i));
    for (const char* name : { "PushButton10", "PushButton11", "PushButton12", "Check1_16" })
        expected.push_back(name);

    QWidget* start = form.findChild<QWidget*>(QStringLiteral("ListView1"));
    std::vector<std::string> actual;
    QWidget* w = start;
    // Walks the focus chain once around from ListView1, keeping named widgets that take Tab focus
    // and skipping the form; the cap of 64 ends the walk if the chain never comes back to the
    // start.
    do {
        if ((w->focusPolicy() & Qt::TabFocus) && !w->objectName().isEmpty() && w != &form)
            actual.push_back(w->objectName().toStdString());
        w = w->nextInFocusChain();
    } while (w != start && actual.size() < 64);
    EXPECT_EQ(actual, expected);
}

TEST_F(Form1Layout, OpensCentredOnTheScreen)
{
    form.centreOnScreen();
    form.show();
    const QRect screen = form.screen()->availableGeometry();
    // Allows four pixels for a frame border on either side; the top must also lie within the
    // available screen area.
    EXPECT_NEAR(form.frameGeometry().center().x(), screen.center().x(), 4); // a frame border either way
    EXPECT_GE(form.frameGeometry().top(), screen.top());
}

} // namespace
} // namespace qv
