/*
 * Tests the Qt desktop layer in two halves. Pure helpers for dialog filters, typed names, Open
 * decisions, message text and the yield throttle are checked against tables of cases. Real
 * QtDesktop dialogs and boxes are then driven by whenModal. It polls for the active modal widget
 * while the blocking desktop call runs its own event loop, then fills in or closes that widget.
 * The QtDesktopDialogs fixture gives each dialog test a fresh QtDesktop and temporary folder. The
 * yield tests pass QtDesktop a clock lambda so each test sets the time itself.
 */
#include "window/QtDesktop.h"

#include "MemoryReportList.h"
#include "ScriptedDesktop.h"
#include "TempDir.h"
#include "input/InputListCommands.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace qv {
namespace {

// A filter is label|pattern pairs. A label that already holds its patterns in parentheses is kept
// as is; otherwise the patterns are appended in parentheses, with ';' turned into a space. Pairs
// are joined with ";;", and a trailing '|' adds nothing. Example: "Cards|*.vcf;*.vcard" becomes
// "Cards (*.vcf *.vcard)".
TEST(QtFileFilter, TranslatesLabelPatternPairs)
{
    struct Case {
        const char* filter;
        const char* qt;
    };
    const Case cases[] = {
        { "vCard VCF Files (*.vcf)|*.vcf|", "vCard VCF Files (*.vcf)" },
        { "Text Files|*.txt|", "Text Files (*.txt)" },
        { "Text (*.txt)|*.txt|All Files|*.*|", "Text (*.txt);;All Files (*.*)" },
        { "Cards|*.vcf;*.vcard", "Cards (*.vcf *.vcard)" },
        { "", "" },
    };
    // Streaming the filter text after the check names the failing case in the output.
    for (const Case& c : cases)
        EXPECT_EQ(qtFileFilter(c.filter).toStdString(), c.qt) << c.filter;
}

// Builds the expected QStringList from plain strings so expectations compare directly with Qt
// results; an empty vector gives an empty list.
QStringList qtList(const std::vector<std::string>& texts)
{
    QStringList out;
    for (const std::string& text : texts)
        out.push_back(QString::fromStdString(text));
    return out;
}

// Text with no quotes is one whole name, spaces included. Quoted names are split out and empty
// quotes are dropped. An unclosed quote takes the rest of the text as a name, and empty text gives
// no names.
TEST(TypedFileNames, QuotedNamesOrOneName)
{
    const struct {
        const char* text;
        std::vector<std::string> names;
    } cases[] = {
        { "", {} },
        { "a.vcf", { "a.vcf" } },
        { "my card.vcf", { "my card.vcf" } },
        { "\"a.vcf\" \"b c.vcf\"", { "a.vcf", "b c.vcf" } },
        { "\"a.vcf\" \"\" \"b\"", { "a.vcf", "b" } },
        { "\"unclosed", { "unclosed" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(typedFileNames(QString::fromUtf8(c.text)), qtList(c.names)) << c.text;
}

// What Open does with a choice, in a folder holding a.vcf, b.vcf, notes.txt,
// a file named "odd?.vcf" and the folder sub.
TEST(DecideOpen, EveryChosenNameInOrderFoldersEnteredPatternsFilter)
{
    // Every file is written empty; only its existence and name matter to decideOpen.
    test::TempDir dir;
    for (const char* file : { "a.vcf", "b.vcf", "notes.txt", "odd?.vcf" })
        dir.write(file, "");
    std::filesystem::create_directory(dir.path() / "sub");
    const std::string folder = dir.path().string();
    // Builds the full path expected for a name in the folder, joined with '/'.
    const auto at = [&](const char* name) { return folder + "/" + name; };
    // The "~/y.vcf" case expects '~' to expand to this home folder.
    const std::string home = QDir::homePath().toStdString();
    using Action = OpenDecision::Action;
    // result holds the files for Accept, the one folder for EnterFolder, or the patterns for
    // Filter; remaining is checked only for Filter.
    const struct {
        const char* name;
        std::vector<std::string> typed;
        std::vector<std::string> selectedFolders;
        std::vector<std::string> selectedFiles;
        Action action;
        std::vector<std::string> result; // the files, the folder or the patterns
        std::vector<std::string> remaining;
    } cases[] = {
        { "NothingChosen", {}, {}, {}, Action::Nothing, {}, {} },
        { "OneTypedName", { "a.vcf" }, {}, {}, Action::Accept, { at("a.vcf") }, {} },
        { "TypedNamesAllInOrderExistingOrNot", { "b.vcf", "missing.vcf", "a.vcf" }, {}, {}, Action::Accept,
            { at("b.vcf"), at("missing.vcf"), at("a.vcf") }, {} },
        { "TypedWithAFolderOfTheirOwn", { "/elsewhere/x.vcf", "~/y.vcf", "sub/../a.vcf" }, {}, {}, Action::Accept,
            { "/elsewhere/x.vcf", home + "/y.vcf", at("a.vcf") }, {} },
        { "TypedFolderIsEntered", { "a.vcf", "sub" }, {}, {}, Action::EnterFolder, { at("sub") }, {} },
        { "TypedParentIsEntered", { ".." }, {}, {}, Action::EnterFolder, { dir.path().parent_path().string() }, {} },
        { "SelectionWithAFolderEntersIt", { "a.vcf", "b.vcf" }, { at("sub") }, { at("a.vcf"), at("b.vcf") },
            Action::EnterFolder, { at("sub") }, {} },
        { "NothingTypedSelectedFilesAreTaken", {}, {}, { at("a.vcf"), at("b.vcf") }, Action::Accept,
            { at("a.vcf"), at("b.vcf") }, {} },
        { "PatternFilters", { "*.txt" }, {}, {}, Action::Filter, { "*.txt" }, {} },
        { "PatternsFilterNamesStay", { "a.vcf", "*.txt", "[ab]*", "n?tes.txt" }, {}, {}, Action::Filter,
            { "*.txt", "[ab]*", "n?tes.txt" }, { "a.vcf" } },
        { "ExistingNameWithAQuestionMarkIsAName", { "odd?.vcf" }, {}, {}, Action::Accept, { at("odd?.vcf") }, {} },
    };
    // Each case is decided against the same folder: typed names, then selected folders, then
    // selected files. A typed or selected folder wins over any files, and wildcards give Filter
    // with the plain names left in remaining. An existing file whose name holds '?' stays a name.
    for (const auto& c : cases) {
        const OpenDecision decision = decideOpen(
            qtList(c.typed), qtList(c.selectedFolders), qtList(c.selectedFiles), QString::fromStdString(folder));
        EXPECT_EQ(decision.action, c.action) << c.name;
        // Only the field that belongs to the expected action is compared; the others may hold
        // anything.
        switch (c.action) {
        case Action::Nothing:
            break;
        case Action::Accept:
            EXPECT_EQ(decision.files, qtList(c.result)) << c.name;
            break;
        case Action::EnterFolder:
            EXPECT_EQ(QStringList { decision.folder }, qtList(c.result)) << c.name;
            break;
        case Action::Filter:
            EXPECT_EQ(decision.patterns, qtList(c.result)) << c.name;
            EXPECT_EQ(decision.remaining, qtList(c.remaining)) << c.name;
            break;
        }
    }
}

TEST(MessageBoxText, BareCarriageReturnsBreakLines)
{
    // "\r\n" and a lone "\r" each become "\n", so "b\r\rc" keeps two line breaks between b and c.
    EXPECT_EQ(messageBoxText("a\r\nb\r\rc").toStdString(), "a\nb\n\nc");
}

TEST(YieldThrottle, RunsEventsAtMostOncePerInterval)
{
    qint64 now = 1000;
    // Interval 10 with an injected clock. due() is true at 1000, false at 1000 and 1009, and true
    // at 1010. The interval restarts from each true answer, so 1010 again is false, and 1510 is
    // true.
    YieldThrottle throttle(10, [&now] { return now; });
    EXPECT_TRUE(throttle.due()) << "the first yield runs events";
    EXPECT_FALSE(throttle.due()) << "a yield right after returns at once";
    now += 9;
    EXPECT_FALSE(throttle.due()) << "still within the interval";
    now += 1;
    EXPECT_TRUE(throttle.due()) << "the interval has passed";
    EXPECT_FALSE(throttle.due()) << "and restarted";
    now += 500;
    EXPECT_TRUE(throttle.due());
}

TEST(QtDesktopYield, CountsOnlyTheYieldsThatLetEventsRun)
{
    qint64 now = 0;
    // The clock lambda drives the desktop's yield throttle. A zero-delay single shot runs only if
    // yieldToEvents really processes events, and eventRounds counts just those rounds.
    QtDesktop desktop([&now] { return now; });
    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    const std::uint64_t start = desktop.eventRounds();
    desktop.yieldToEvents();
    EXPECT_TRUE(ran);
    EXPECT_EQ(desktop.eventRounds(), start + 1);
    ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    now += 5;
    desktop.yieldToEvents(); // within the interval: returns at once
    EXPECT_FALSE(ran);
    EXPECT_EQ(desktop.eventRounds(), start + 1);
    now += 5;
    desktop.yieldToEvents();
    EXPECT_TRUE(ran);
    EXPECT_EQ(desktop.eventRounds(), start + 2);
}

TEST(QtDesktopYield, ThrowsWindowClosingOnceTheWindowIsClosedAndRunsNoMoreEvents)
{
    qint64 now = 0;
    // Each clock read adds 100, so the interval never holds a yield back. Both throws therefore
    // come from requestExit, and the queued timer proves no events ran.
    QtDesktop desktop([&now] { return now += 100; });
    desktop.requestExit();
    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    EXPECT_THROW(desktop.yieldToEvents(), WindowClosing);
    EXPECT_FALSE(ran);
    EXPECT_THROW(desktop.yieldToEvents(), WindowClosing);
    // Runs the queued timer now, while ran still exists, so its lambda never writes through a
    // dangling reference during a later test.
    QCoreApplication::processEvents();
}

// Acts on the modal dialog once it is up.
void whenModal(std::function<void(QWidget*)> act)
{
    // Parented to qApp so it outlives this call. The dialog only opens inside the blocking desktop
    // call made after whenModal returns, so the check has to wait for it.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped and freed before acting, so the act runs once and a later modal, such as a
            // warning box, is not acted on again.
            timer->stop();
            timer->deleteLater();
            act(modal);
        }
    });
    // Checks every 10 ms.
    timer->start(10);
}

// Each test gets a fresh QtDesktop and temporary folder; folder() gives that folder as a QString
// for comparing with dialog paths.
class QtDesktopDialogs : public ::testing::Test {
protected:
    QtDesktop desktop;
    test::TempDir dir;
    QString folder() const { return QString::fromStdString(dir.path().string()); }
};

TEST_F(QtDesktopDialogs, SeveralChosenFilesComeBackAsFolderAndNames)
{
    dir.write("a.vcf", "");
    dir.write("b c.vcf", "");
    FileDialogRequest request;
    request.title = "Add File(s) - Hold Ctrl to select multiple files";
    request.filter = "vCard VCF Files (*.vcf)|*.vcf|";
    request.initialDir = dir.path().string();
    request.multiSelect = true;
    QString title;
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        // Sets the dialog's name box, found by object name, to two quoted names, one of them
        // holding a space.
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("\"a.vcf\" \"b c.vcf\""));
        static_cast<QDialog*>(dialog)->accept();
    });
    const std::string answer = desktop.openFilesDialog(request);
    EXPECT_EQ(title, QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"));
    // Several files come back as the folder, then each name after a NUL, in one string. The length
    // 14 is passed because a plain literal would end at the first embedded NUL.
    EXPECT_EQ(answer, dir.path().string() + std::string("\0a.vcf\0b c.vcf", 14));
}

// Typed in a folder reached through a link, a full name of a file elsewhere
// is the file named, never one reached by ".." through the link: the entries
// name the typed files and hold no "..".
TEST_F(QtDesktopDialogs, TypedNamesInAFolderReachedByALinkNameTheTypedFiles)
{
    // write returns the full path and makes the folders. The link dlg/lnk leads into
    // elsewhere/deep, so ".." taken through the link lands in elsewhere, where the decoy b.vcf
    // waits.
    const std::string typedFile = dir.write("dlg/b.vcf", "typed");
    dir.write("elsewhere/b.vcf", "not typed");
    const std::string linked = dir.write("elsewhere/deep/x.vcf", "in the linked folder");
    std::filesystem::create_directory_symlink(dir.path() / "elsewhere" / "deep", dir.path() / "dlg" / "lnk");
    const std::string shown = (dir.path() / "dlg" / "lnk").string();
    struct Case {
        const char* name;
        QString typed;
        std::vector<std::string> files; // what the entries must be, each naming its file
    };
    const Case cases[] = {
        { "full name of a file beside the link",
            QStringLiteral("\"x.vcf\" \"%1\"").arg(QString::fromStdString(typedFile)),
            { shown + "/x.vcf", typedFile } },
        { "full names only",
            QStringLiteral("\"%1\" \"%2\"")
                .arg(QString::fromStdString(typedFile), QString::fromStdString(shown + "/x.vcf")),
            { typedFile, shown + "/x.vcf" } },
    };
    for (const Case& c : cases) {
        FileDialogRequest request;
        request.initialDir = shown;
        request.multiSelect = true;
        whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            // Typed as into a box that has the focus: the dialog does not
            // rewrite the names (without the focus it writes back the bare
            // names of the files it selected for them).
            auto* names = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            // The blocker lasts until the lambda returns, covering both the typing and the accept.
            const QSignalBlocker typing(names);
            names->setText(c.typed);
            static_cast<QDialog*>(dialog)->accept();
        });
        // The dialog's answer goes to PushButton1_Click through a scripted desktop, so the check
        // covers the list entries that command adds, not only the raw text.
        test::ScriptedDesktop answering;
        answering.openFilesAnswers.push_back(desktop.openFilesDialog(request));
        MemoryReportList list;
        PushButton1_Click(answering, list);
        EXPECT_EQ(list.texts(), c.files) << c.name;
        for (const std::string& entry : list.texts())
            EXPECT_EQ(entry.find(".."), std::string::npos) << c.name << ": " << entry;
    }
    // Confirms that the path through the link really is the linked file, so the expected entries
    // name the intended files.
    EXPECT_TRUE(std::filesystem::equivalent(shown + "/x.vcf", linked));
}

TEST_F(QtDesktopDialogs, OneChosenFileComesBackAsItsFullPath)
{
    const std::string path = dir.write("only.vcf", "");
    FileDialogRequest request;
    request.initialDir = dir.path().string();
    request.multiSelect = true;
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("only.vcf"));
        static_cast<QDialog*>(dialog)->accept();
    });
    // A single file comes back as its full path alone, with no NUL-separated names.
    EXPECT_EQ(desktop.openFilesDialog(request), path);
}

TEST_F(QtDesktopDialogs, TypedNameOfAFileThatDoesNotExistIsTakenAsTyped)
{
    FileDialogRequest request;
    request.initialDir = dir.path().string();
    request.multiSelect = true;
    // A refusal would show a warning over the dialog; note it and close it.
    bool refused = false;
    // Watches every 10 ms for any visible message box, counts it as a refusal and closes it so the
    // dialog can go on.
    QTimer warnings;
    QObject::connect(&warnings, &QTimer::timeout, [&refused] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) {
                refused = true;
                box->reject();
            }
    });
    warnings.start(10);
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("not there yet.vcf"));
        static_cast<QDialog*>(dialog)->accept();
        // If the name was refused and the dialog stayed open, rejecting it lets openFilesDialog
        // return, so the test fails on the expectations instead of hanging.
        if (dialog->isVisible())
            static_cast<QDialog*>(dialog)->reject();
    });
    EXPECT_EQ(desktop.openFilesDialog(request), (dir.path() / "not there yet.vcf").string());
    EXPECT_FALSE(refused);
}

TEST_F(QtDesktopDialogs, CancelGivesTheEmptyText)
{
    // Each call needs its own whenModal because the helper acts on one modal only. Cancel gives
    // the empty string for all three dialogs.
    whenModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    EXPECT_EQ(desktop.openFilesDialog(FileDialogRequest {}), "");
    whenModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    EXPECT_EQ(desktop.saveFileDialog(FileDialogRequest {}), "");
    whenModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    EXPECT_EQ(desktop.pickFolder("Pick", dir.path().string()), "");
}

TEST_F(QtDesktopDialogs, FolderDialogStartsAtTheGivenFolder)
{
    std::filesystem::create_directories(dir.path() / "start");
    QString shown;
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // Records the folder the dialog shows, as an absolute path, before accepting it unchanged.
        shown = dialog->directory().absolutePath();
        static_cast<QDialog*>(dialog)->accept();
    });
    const std::string chosen = desktop.pickFolder("Pick", (dir.path() / "start").string());
    EXPECT_EQ(shown, folder() + QStringLiteral("/start"));
    EXPECT_EQ(chosen, (dir.path() / "start").string());
}

// show opens the box under test; the rest is what that box must have.
struct BoxCase {
    const char* name;
    std::function<void(QtDesktop&)> show;
    QMessageBox::Icon icon;
    const char* title;
    QMessageBox::StandardButtons buttons;
};

TEST(QtDesktopMessages, BoxesHaveTheirTitleIconAndButtons)
{
    // information and question are titled with the application name set here; the error report
    // uses its own title and the Warning icon.
    QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
    const BoxCase cases[] = {
        { "information", [](QtDesktop& d) { d.information("Done."); }, QMessageBox::NoIcon, "Quorvane",
            QMessageBox::Ok },
        { "question", [](QtDesktop& d) { d.question("Sure?"); }, QMessageBox::NoIcon, "Quorvane",
            QMessageBox::Yes | QMessageBox::No },
        { "error report", [](QtDesktop& d) { d.errorReport("D\r\nin X at line 100\r\rPlease"); }, QMessageBox::Warning,
            "Application Error", QMessageBox::Ok },
    };
    for (const BoxCase& c : cases) {
        QtDesktop desktop;
        QMessageBox::Icon icon {};
        QString title;
        QMessageBox::StandardButtons buttons;
        whenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            icon = box->icon();
            title = box->windowTitle();
            buttons = box->standardButtons();
            // Clicks No when the box has it (the question), otherwise Ok, so each of the three
            // boxes closes.
            box->button(box->standardButtons() & QMessageBox::No ? QMessageBox::No : QMessageBox::Ok)->click();
        });
        c.show(desktop);
        EXPECT_EQ(icon, c.icon) << c.name;
        EXPECT_EQ(title.toStdString(), c.title) << c.name;
        EXPECT_EQ(buttons, c.buttons) << c.name;
    }
}

TEST(QtDesktopMessages, QuestionAnswersYesOrNo)
{
    for (bool yes : { true, false }) {
        QtDesktop desktop;
        // Asked once with Yes and once with No; question must return true only for Yes.
        whenModal([yes](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        EXPECT_EQ(desktop.question("Are you sure you wish to overwrite /d/a.txt ?"), yes);
    }
}

// The list starts at the current item; OK gives the item chosen, Cancel none.
TEST(QtDesktopMessages, ChooseItemGivesTheChosenItemOrNone)
{
    struct Case {
        const char* name;
        const char* current;
        // -1 leaves the first shown item; 0 picks "Germany (DE)".
        int choose; // -1: leave as it is
        bool ok;
        const char* expected;
    };
    const Case cases[] = {
        { "current kept", "France (FR)", -1, true, "France (FR)" },
        { "another chosen", "France (FR)", 0, true, "Germany (DE)" },
        { "cancelled", "France (FR)", 0, false, "" },
        { "nothing chosen at first", "Spain (ES)", -1, true, "" },
    };
    const std::vector<std::string> items = { "Germany (DE)", "France (FR)", "United States (US)" };
    for (const Case& c : cases) {
        QtDesktop desktop;
        QString accessibleName;
        int shownAtFirst = -2;
        whenModal([&](QWidget* modal) {
            // The combo box and buttons are found by their object names "Item", "Ok" and "Cancel".
            auto* list = modal->findChild<QComboBox*>(QStringLiteral("Item"));
            ASSERT_NE(list, nullptr);
            accessibleName = list->accessibleName();
            shownAtFirst = list->currentIndex();
            if (c.choose >= 0)
                list->setCurrentIndex(c.choose);
            modal->findChild<QPushButton*>(c.ok ? QStringLiteral("Ok") : QStringLiteral("Cancel"))->click();
        });
        EXPECT_EQ(desktop.chooseItem("Country", "&Country of these cards:", items, c.current), c.expected) << c.name;
        // The accessible name is the label without its '&' mnemonic marker.
        EXPECT_EQ(accessibleName.toStdString(), "Country of these cards:") << c.name;
        const auto at = std::find(items.begin(), items.end(), std::string(c.current));
        // The list first shows the current item's position, or -1 when the current text is not
        // among the items; in that case OK returns the empty string.
        EXPECT_EQ(shownAtFirst, at == items.end() ? -1 : int(at - items.begin())) << c.name;
    }
}

TEST(QtDesktopShell, RefusesWhatIsNoAddress)
{
    QtDesktop desktop;
    // A text with a space and a bad percent escape, and an empty folder, are both refused with
    // false.
    EXPECT_FALSE(desktop.openUrl("http://exa mple.com/%zz"));
    EXPECT_FALSE(desktop.openFolder(""));
}

TEST(QtDesktopClipboard, PlacesPlainText)
{
    QtDesktop desktop;
    EXPECT_TRUE(desktop.clipboardClear());
    // The text is placed unchanged, line endings included.
    EXPECT_TRUE(desktop.clipboardSetText("5551234567\r\n12345\r\n"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("5551234567\r\n12345\r\n"));
}

} // namespace
} // namespace qv
