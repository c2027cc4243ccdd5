/*
 * Drives a Form1 built by the window fixture through its load step, option boxes, input list and
 * buttons, then checks what reached the scripted desktop and the in-memory settings. Tests call
 * either loadWindow, which runs the load step, or makeWindow, which unlike loadWindow leaves the
 * settings untouched. The Form1Behaviour helpers find controls by object name, click only enabled
 * buttons and expect exactly one error report. The desktop's answer queues, such as
 * openFilesAnswers and saveFileAnswers, must be filled before the click that uses them, and
 * desktop.shown records each prompt in the order it appeared.
 */
#include "WindowFixture.h"
#include "commands/FormatWindowCommand.h"
#include "foundation/Addresses.h"
#include "foundation/Failure.h"
#include "window/Form1.h"
#include "window/FormatWindow.h"
#include "window/QtDesktop.h"
#include "window/ReportListView.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace qv {
namespace {

// Encodes a 32 by 32 red image as PNG bytes in memory, so that the hand pointer file holds an
// image the window can decode.
std::string pngBytes()
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

class Form1Behaviour : public test::WindowFixture {
protected:
    // Looks up a descendant of the form by object name; a missing control records a non-fatal
    // failure tagged with the name and returns null.
    template <class T = QWidget> T* control(const char* name)
    {
        auto* w = form->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // A disabled button fails the assertion and returns from this helper before the click, so the
    // test is marked failed instead of Qt ignoring the click silently.
    void click(const char* name)
    {
        auto* button = control<QAbstractButton>(name);
        ASSERT_TRUE(button->isEnabled()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Returns an empty string when there is no report, so a following find fails cleanly instead
    // of reading from an empty list.
    std::string onlyReport()
    {
        const auto reports = desktop.errorReports();
        EXPECT_EQ(reports.size(), 1u);
        return reports.empty() ? std::string() : reports.front();
    }
};

// ---- load step: skin and hand pointer ---------------------------------------

TEST_F(Form1Behaviour, ValidSkinTurnsBackgroundsToButtonFaceAndIsApplied)
{
    // The skin file lives in the subfolder x of the program folder; this one is a valid style
    // sheet.
    programFolder.write("x/o.cjs", "QPushButton { color: rgb(1, 2, 3); }");
    loadWindow();
    EXPECT_TRUE(desktop.errorReports().empty());
    const QColor face = QApplication::palette().color(QPalette::Button);
    // A valid skin replaces the designed white backgrounds of both frames, the boxes and the
    // window with the palette's button colour.
    for (const char* name : { "Frame1", "Frame2", "Check1_0", "Check1_16" })
        EXPECT_EQ(control(name)->palette().color(QPalette::Window), face) << name;
    EXPECT_EQ(form->palette().color(QPalette::Window), face);
    // The style sheet text is applied to the window exactly as written in the file.
    EXPECT_EQ(form->styleSheet(), QStringLiteral("QPushButton { color: rgb(1, 2, 3); }"));
}

TEST_F(Form1Behaviour, SkinFolderWithoutTheFileOrAFolderInItsPlaceLeavesTheDesign)
{
    // Variant 0 creates only the folder x; variant 1 creates a directory where the skin file would
    // be. Neither may change the white design, set a style sheet or report an error.
    for (int variant = 0; variant < 2; ++variant) {
        test::TempDir folder;
        std::filesystem::create_directories(folder.path() / (variant == 0 ? "x" : "x/o.cjs"));
        // A window on its own temporary folder, so the fixture's program folder plays no part.
        Form1 window(desktop, settings, QString::fromStdString(folder.path().string()));
        window.Form_Load();
        EXPECT_EQ(window.palette().color(QPalette::Window), QColor(Qt::white)) << variant;
        EXPECT_TRUE(window.styleSheet().isEmpty());
    }
    EXPECT_TRUE(desktop.errorReports().empty());
}

TEST_F(Form1Behaviour, BrokenSkinIsReportedAndTheWindowStillLoads)
{
    // The missing closing brace makes the sheet invalid.
    programFolder.write("x/o.cjs", "QPushButton { color: red; ");
    loadWindow();
    const std::string report = onlyReport();
    // The report names the load step as its location; afterwards the window keeps no style sheet
    // and the load still completes, giving the input list its column and ticking box 5.
    EXPECT_NE(report.find("is not a valid style sheet\r\nin Tellimark2021/08/31.Form1.Form_Load at line 100\r\r"),
        std::string::npos)
        << report;
    EXPECT_TRUE(form->styleSheet().isEmpty());
    EXPECT_EQ(form->inputList().columnCount(), 1u);
    EXPECT_TRUE(form->ticked(5));
}

TEST_F(Form1Behaviour, HandPointerImageBecomesTheWindowsCustomPointer)
{
    programFolder.write("HAND-M.CUR", pngBytes());
    loadWindow();
    EXPECT_TRUE(desktop.errorReports().empty());
    // A decodable image is stored on the window as a QCursor under kHandCursorProperty, which
    // QtDesktop reads when the hand pointer is asked for.
    EXPECT_TRUE(form->property(kHandCursorProperty).canConvert<QCursor>());
}

TEST_F(Form1Behaviour, HandPointerThatIsNoImageIsReportedAtItsStatement)
{
    programFolder.write("HAND-M.CUR", "this is not an image");
    loadWindow();
    // The report carries a different location from the skin failure, so each file's statement can
    // be told apart.
    EXPECT_NE(onlyReport().find("in Tellimark2021/08/31.Form1.Form_Load at line 106\r\r"), std::string::npos);
    EXPECT_FALSE(form->property(kHandCursorProperty).isValid());
    // The results list gets its column only later in the load step, so its column shows the step
    // went on past the bad file.
    EXPECT_EQ(form->resultsList().columnCount(), 1u) << "the load step went on";
}

TEST_F(Form1Behaviour, NoHandPointerFileMeansNoCustomPointerAndNoMessage)
{
    loadWindow();
    // Without the file nothing at all is shown, not even an error.
    EXPECT_TRUE(desktop.shown.empty());
    EXPECT_FALSE(form->property(kHandCursorProperty).isValid());
}

// ---- option boxes --------------------------------------------------------------

TEST_F(Form1Behaviour, BoxesCarryTheirCaptions)
{
    makeWindow();
    // Boxes 0 to 15 carry the length index plus 5, so box 3 reads "8" and box 15 reads "20"; box
    // 16 is the name option and index 17 throws Failure.
    for (int i = 0; i <= 15; ++i)
        EXPECT_EQ(form->caption(i), std::to_string(i + 5));
    EXPECT_EQ(form->caption(16), "Include name along with phone number");
    EXPECT_THROW(form->caption(17), Failure);
}

TEST_F(Form1Behaviour, FirstLoadTicksTheBoxesTenAndElevenAndStoresThem)
{
    loadWindow();
    // On a first load only boxes 5 and 6, captioned 10 and 11, are ticked, and settings then hold
    // the load count, those two box states and Snapshot.
    for (int i = 0; i <= 16; ++i)
        EXPECT_EQ(form->ticked(i), i == 5 || i == 6) << i;
    // The program folder holds no samples: the recorded list is empty.
    std::map<std::string, std::string> expected
        = { { "Loads", "1" }, { "Phone Length5", "1" }, { "Phone Length6", "1" }, { "Snapshot", "" } };
    EXPECT_EQ(settings.values, expected);
}

TEST_F(Form1Behaviour, EveryClickStoresTheBoxState)
{
    loadWindow();
    struct Step {
        const char* box;
        const char* key;
        const char* stored;
    };
    // Each click toggles a box and writes exactly one setting under "Phone Length" plus the box
    // index: Check1_3 goes to 1 and back to 0, and Check1_5, ticked at load, goes to 0.
    const Step steps[] = {
        { "Check1_3", "Phone Length3", "1" }, // the box 8
        { "Check1_3", "Phone Length3", "0" },
        { "Check1_5", "Phone Length5", "0" }, // a default box unticked
        { "Check1_16", "Phone Length16", "1" }, // the name option
        { "Check1_15", "Phone Length15", "1" },
    };
    for (const Step& s : steps) {
        const int writesBefore = settings.writes;
        click(s.box);
        EXPECT_EQ(settings.values[s.key], s.stored) << s.box;
        EXPECT_EQ(settings.writes, writesBefore + 1) << s.box;
    }
    EXPECT_FALSE(form->ticked(3));
    EXPECT_TRUE(form->ticked(16));
    EXPECT_TRUE(desktop.shown.empty());
}

TEST_F(Form1Behaviour, SetStateBehavesLikeAClick)
{
    makeWindow();
    struct Case {
        int index;
        int state;
        bool ticked;
        const char* stored; // nullptr: nothing stored
    };
    // States are 0, 1 and 2; 2 counts as not ticked, and repeating the current state writes
    // nothing.
    const Case cases[] = {
        { 3, 1, true, "1" },
        { 3, 1, true, nullptr }, // same state again stores nothing
        { 4, 2, false, "2" }, // greyed does not count as ticked
        { 4, 0, false, "0" },
        { 16, 1, true, "1" },
    };
    for (const Case& c : cases) {
        // Clearing before each case leaves only the writes made by that one setState call.
        settings.values.clear();
        form->setState(c.index, c.state);
        EXPECT_EQ(form->ticked(c.index), c.ticked) << c.index << "/" << c.state;
        EXPECT_EQ(form->state(c.index), c.state);
        const std::string key = "Phone Length" + std::to_string(c.index);
        if (c.stored)
            EXPECT_EQ(settings.values[key], c.stored) << c.index << "/" << c.state;
        else
            EXPECT_TRUE(settings.values.empty());
    }
}

TEST_F(Form1Behaviour, SetStateRefusesWhatIsNoBoxState)
{
    makeWindow();
    // Values -1, 3 and 255 throw Failure and leave box 2 at state 0; index 17 throws too, and
    // nothing reaches the settings.
    for (int bad : { -1, 3, 255 }) {
        EXPECT_THROW(form->setState(2, bad), Failure) << bad;
        EXPECT_EQ(form->state(2), 0);
    }
    EXPECT_THROW(form->setState(17, 1), Failure);
    EXPECT_TRUE(settings.values.empty());
}

TEST_F(Form1Behaviour, StoreFailureOnAClickIsReportedNotLost)
{
    loadWindow();
    // With writes failing, a click's Failure is caught and reported under the click handler, while
    // setState below passes it on to its caller with nothing shown.
    settings.failWrites = true;
    click("Check1_0");
    EXPECT_NE(onlyReport().find("Permission denied\r\nin Tellimark2021/08/31.Form1.Check1_Click at line 100"),
        std::string::npos);
}

TEST_F(Form1Behaviour, StoreFailureWhileSettingAStateThrowsToTheCaller)
{
    makeWindow();
    settings.failWrites = true;
    EXPECT_THROW(form->setState(1, 1), Failure);
    EXPECT_TRUE(desktop.shown.empty());
}

// ---- input list ----------------------------------------------------------------

TEST_F(Form1Behaviour, AddFilesButtonAppendsTheChosenFiles)
{
    loadWindow();
    // The answer is a NUL-separated string, folder first and then each file name; the explicit
    // length of 19 keeps the embedded NULs that a plain literal would end at.
    desktop.openFilesAnswers.push_back(std::string("cards\0a b.vcf\0c.vcf", 19));
    click("PushButton1");
    EXPECT_EQ(form->inputList().count(), 2u);
    // List rows are numbered from 1, and each entry is the folder joined to the name with a slash.
    EXPECT_EQ(form->inputList().text(1), "cards/a b.vcf");
    EXPECT_EQ(form->inputList().text(2), "cards/c.vcf");
    EXPECT_EQ(control<ReportListView>("ListView1")->model()->rowCount(), 2);
}

TEST_F(Form1Behaviour, SaveDialogProposesWhatAddFilesLeftInTheSharedDialog)
{
    loadWindow();
    form->resultsList().add("5551234567");
    // Each step: what Add Files answers (or none: a save runs), and the name
    // the following save dialog proposes.
    desktop.openFilesAnswers = { "/cards/a.vcf", "" };
    desktop.saveFileAnswers = { "", "", "" };
    click("PushButton1");
    click("PushButton6");
    click("PushButton1");
    click("PushButton2");
    std::vector<std::string> proposed;
    for (const auto& shown : desktop.shown)
        if (shown.kind == "saveFile")
            proposed.push_back(shown.request.fileName);
    EXPECT_EQ(proposed, (std::vector<std::string> { "/cards/a.vcf", "" }));
}

// Starts from a loaded, shown window whose input list holds four entries, one with a space, one
// with a newline and one with a raw high byte, so key and mouse events reach the view.
class Form1InputList : public Form1Behaviour {
protected:
    ReportListView* view = nullptr;
    void SetUp() override
    {
        loadWindow();
        for (const char* path : { "/d/1.vcf", "/d/2 two.vcf", "/d/3\n.vcf", "/d/\xff.vcf" })
            form->inputList().add(path);
        view = control<ReportListView>("ListView1");
        form->show();
    }
    // Sets the view's current index to a 0-based row, which Delete and a double click act on.
    void select(int row) { view->setCurrentIndex(view->model()->index(row, 0)); }
    std::vector<std::string> texts() { return textsOf(form->inputList()); }
};

TEST_F(Form1InputList, DeleteKeyRemovesTheCurrentEntryWithAnyShiftState)
{
    select(3);
    QTest::keyClick(view, Qt::Key_Delete);
    // Deleting row 3 removes the fourth entry; Shift and Control do not change what Delete does,
    // leaving only the second entry after rows 2 and 0 go.
    EXPECT_EQ(texts(), (std::vector<std::string> { "/d/1.vcf", "/d/2 two.vcf", "/d/3\n.vcf" }));
    select(2);
    QTest::keyClick(view, Qt::Key_Delete, Qt::ShiftModifier);
    select(0);
    QTest::keyClick(view, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(texts(), (std::vector<std::string> { "/d/2 two.vcf" }));
}

TEST_F(Form1InputList, DeleteWithoutASelectedEntryRemovesNothing)
{
    view->clearSelection();
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(form->inputList().count(), 4u);
}

TEST_F(Form1InputList, DoubleClickAnywhereRemovesTheCurrentEntry)
{
    select(1);
    // Below the last entry: empty space still removes the current one.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, QPoint(20, view->viewport()->height() - 5));
    EXPECT_EQ(texts(), (std::vector<std::string> { "/d/1.vcf", "/d/3\n.vcf", "/d/\xff.vcf" }));
}

TEST_F(Form1InputList, NothingIsRemovedWhileBusy)
{
    // A busy pointer blocks Delete, double click and Clear List alike.
    desktop.setPointer(Pointer::Busy);
    select(0);
    QTest::keyClick(view, Qt::Key_Delete);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, QPoint(20, 5));
    click("PushButton3");
    EXPECT_EQ(form->inputList().count(), 4u);
}

TEST_F(Form1InputList, ClearListEmptiesOnlyTheInputList)
{
    form->resultsList().add("5551234567");
    click("PushButton3");
    EXPECT_EQ(form->inputList().count(), 0u);
    EXPECT_EQ(form->resultsList().count(), 1u);
    // Clearing keeps the input list's column and its header.
    EXPECT_EQ(form->inputList().columnHeader(1), " VCF File(s)");
}

// ---- Format Phone Number Results ---------------------------------------------------

TEST_F(Form1Behaviour, ApplicationTitleNamesMessageBoxesButIsAppendedToNoWindowTitle)
{
    loadWindow();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Quorvane"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("Quorvane"));
    // A display name of its own would be appended by the platform to every
    // window's title, "Application Error — Quorvane"; the title must come from
    // the application's name, which the display name only falls back to.
    const QString name = QCoreApplication::applicationName();
    // Renaming the application changes the display name, which shows no display name of its own
    // was set; the original name is restored so later tests see it.
    QCoreApplication::setApplicationName(QStringLiteral("probe"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("probe"));
    QCoreApplication::setApplicationName(name);
}

// The button opens the Format window, once: a second press raises the same
// window. Nothing of the main window changes, and no web address is opened.
TEST_F(Form1Behaviour, FormatResultsOpensTheFormatWindow)
{
    loadWindow();
    form->resultsList().add("12345");
    click("PushButton10");
    FormatWindow* first = form->formatWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(first->isModal());
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Format Phone Numbers"));
    // A second press returns the same window and adds no further top-level widget.
    click("PushButton10");
    EXPECT_EQ(form->formatWindow(), first);
    EXPECT_EQ(QApplication::topLevelWidgets().count(first), 1);
    EXPECT_TRUE(desktop.texts("openUrl").empty());
    EXPECT_EQ(form->resultsList().count(), 1u);
    EXPECT_TRUE(desktop.errorReports().empty());
}

// A failure inside the command is reported under the button's location.
TEST_F(Form1Behaviour, FormatResultsFailureIsReportedUnderItsLocation)
{
    loadWindow();
    // The handler takes the desktop and a callable; the callable's Failure becomes an error report
    // under the handler's location.
    PushButton10_Click(desktop, [] { throw Failure(Errc::InvalidCall, "cannot open"); });
    EXPECT_NE(
        onlyReport().find("\r\nin Tellimark2021/08/31.Form1.PushButton10_Click at line 100\r\r"), std::string::npos);
}

// Each button reaches its command: the first prompt it shows tells which.
TEST_F(Form1Behaviour, ButtonsReachTheirCommands)
{
    loadWindow();
    struct Wiring {
        const char* button;
        const char* kind;
        const char* text;
    };
    // Each queue holds one empty answer for the prompt; only the first prompt's kind and text are
    // compared.
    for (const Wiring& w : { Wiring { "PushButton2", "saveFile", "Save" }, Wiring { "PushButton6", "saveFile", "Save" },
             Wiring { "PushButton4", "pickFolder", "Please select folder:" } }) {
        desktop.shown.clear();
        desktop.saveFileAnswers = { "" };
        desktop.pickFolderAnswers = { "" };
        click(w.button);
        ASSERT_FALSE(desktop.shown.empty()) << w.button;
        EXPECT_EQ(desktop.shown[0].kind, w.kind) << w.button;
        EXPECT_EQ(desktop.shown[0].text, w.text) << w.button;
    }

    desktop.shown.clear();
    form->resultsList().add("5551234567");
    // Copying puts each result followed by CR LF on the clipboard and shows one information
    // message.
    click("PushButton8");
    EXPECT_EQ(desktop.clipboard, "5551234567\r\n");
    EXPECT_EQ(desktop.informations().size(), 1u);
}

// ---- the window's pointer through the Qt desktop --------------------------------

TEST_F(Form1Behaviour, PointerKindsShowOnTheWindow)
{
    QtDesktop qt;
    makeWindow();
    qt.setWindow(form.get());
    qt.setPointer(Pointer::Busy);
    EXPECT_EQ(form->cursor().shape(), Qt::WaitCursor);
    EXPECT_EQ(qt.pointer(), Pointer::Busy);
    // Hand falls back to the arrow until kHandCursorProperty holds a cursor; then the bitmap
    // cursor from the property is used, and Default returns to the arrow.
    qt.setPointer(Pointer::Hand); // no hand image: the ordinary pointer
    EXPECT_EQ(form->cursor().shape(), Qt::ArrowCursor);
    form->setProperty(kHandCursorProperty, QCursor(QPixmap(16, 16)));
    qt.setPointer(Pointer::Hand);
    EXPECT_EQ(form->cursor().shape(), Qt::BitmapCursor);
    qt.setPointer(Pointer::Default);
    EXPECT_EQ(form->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(qt.pointer(), Pointer::Default);
}

} // namespace
} // namespace qv
