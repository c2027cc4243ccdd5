#include "window/FormatWindow.h"

#include "AsNobody.h"
#include "ReadFile.h"
#include "RunCompanion.h"
#include "WindowFixture.h"
#include "contacts/ContactRows.h"
#include "window/FormatTableModel.h"
#include "window/QtDesktop.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/resource.h>
#include <system_error>
#include <thread>

namespace qv {
namespace {

using contacts::ContactRow;
using contacts::ContactStore;
using contacts::NumberFormat;
using contacts::NumberKind;

constexpr const char* kCards
    = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Jane Doe\r\n"
      "TEL;TYPE=CELL:+1 (415) 555-2671\r\nTEL;TYPE=WORK:(800) 555-0199\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:M\xC3\xBCller, J\xC3\xBCrgen\r\n"
      "TEL:+49 30 1234567\r\nTEL:+49 151 23456789\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:=Formula\r\nTEL:1\r\nTEL:415-555-2671\r\nEND:VCARD\r\n";
constexpr const char* kNoTelephone = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Nobody\r\nEND:VCARD\r\n";

using test::readFile;

// Lets events run until the window's work is done.
void settle(const FormatWindow& w, int timeoutMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (w.busy() && timer.elapsed() < timeoutMs)
        QTest::qWait(10);
    ASSERT_FALSE(w.busy()) << "the Format window did not settle";
}

class FormatWindowTest : public test::WindowFixture {
protected:
    test::MemorySettings formatSettings;
    test::TempDir files;
    std::string cards;
    std::string empty;

    void SetUp() override
    {
        cards = files.write("cards.vcf", kCards);
        empty = files.write("empty.vcf", kNoTelephone);
        formatSettings.values["Region"] = "US";
        loadWindow();
        form->setFormatWindowSettings(formatSettings);
    }
    FormatWindow& openWith(const std::vector<std::string>& paths)
    {
        for (const std::string& p : paths)
            form->inputList().add(p);
        form->openFormatWindow();
        FormatWindow& w = *form->formatWindow();
        settle(w);
        return w;
    }
    template <class T> static T* find(FormatWindow& w, const char* name)
    {
        T* child = w.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    std::string companion(std::vector<std::string> args, const std::vector<std::string>& paths)
    {
        args.insert(args.begin(), { "--contacts", "--region", "US" });
        args.insert(args.end(), paths.begin(), paths.end());
        return test::runCompanion(args).out;
    }
    std::string saveAs(FormatWindow& w, int saveFormat, const std::string& name)
    {
        find<QComboBox>(w, "SaveFormat")->setCurrentIndex(saveFormat);
        const std::string path = (files.path() / name).string();
        desktop.saveFileAnswers.push_back(path);
        QTest::mouseClick(find<QPushButton>(w, "SaveAs"), Qt::LeftButton);
        settle(w);
        return readFile(path);
    }
};

TEST_F(FormatWindowTest, ReadsTheListAsTheCompanionDoesAndSavesItsBytes)
{
    FormatWindow& w = openWith({ cards, empty });
    EXPECT_EQ(w.model().rowCount(), 6);
    const std::vector<std::string> inputs = { cards, empty };
    EXPECT_EQ(saveAs(w, 0, "out.csv"), companion({ "--format", "csv" }, inputs));
    EXPECT_EQ(saveAs(w, 1, "out-excel.csv"), companion({ "--format", "csv", "--excel" }, inputs));
    EXPECT_EQ(saveAs(w, 2, "out.jsonl"), companion({ "--format", "jsonl" }, inputs));
    EXPECT_EQ(saveAs(w, 3, "out.txt"),
        "+1 415-555-2671\n+1 800-555-0199\n+49 30 1234567\n+49 1512 3456789\n1\n"
        "+1 415-555-2671\n");
    EXPECT_TRUE(desktop.errorReports().empty());
    // The status line counts rows, cards and files, and names the file without a number.
    EXPECT_NE(w.statusText().indexOf(QStringLiteral("Showing 6 of 6 rows; 3 cards in 2 files")), -1)
        << w.statusText().toStdString();
    EXPECT_NE(w.statusText().indexOf(QStringLiteral("No telephone entry in 1 file: ")), -1);
}

// The warnings the companion prints about a file (cards never closed, an
// unknown charset) are shown with it, not as a file that could not be read.
TEST_F(FormatWindowTest, ShowsTheCompanionsWarnings)
{
    const std::string open = files.write("open.vcf",
        std::string(kCards) + "BEGIN:VCARD\r\nFN;CHARSET=X-NOPE:Ren\xE9\r\nTEL:555 4444\r\nEND:VCARD\r\n"
            + "BEGIN:VCARD\r\nFN:Open\r\nTEL:555 0000\r\n");
    FormatWindow& w = openWith({ open });
    const QString status = w.statusText();
    EXPECT_EQ(status.indexOf(QStringLiteral("Could not read")), -1) << status.toStdString();
    const QString shown = QStringLiteral("Warnings: ") + QString::fromStdString(open)
        + QStringLiteral(" (card 4: unknown charset 'X-NOPE'; its values are read without it)");
    EXPECT_NE(status.indexOf(shown), -1) << status.toStdString();
    const std::string told = test::runCompanion({ "--contacts", "--region", "US", open }).err;
    for (const char* warning : { "card 4: unknown charset 'X-NOPE'; its values are read without it",
             "card 5 is never closed (no END:VCARD)" }) {
        EXPECT_NE(told.find(std::string(": warning: ") + warning), std::string::npos) << told;
        EXPECT_NE(find<QLabel>(w, "Status")->toolTip().indexOf(QString::fromUtf8(warning)), -1) << warning;
    }
}

TEST_F(FormatWindowTest, SaveAsAsksBeforeReplacingAFile)
{
    FormatWindow& w = openWith({ cards });
    const std::string target = files.write("kept.csv", "old rows\n");
    for (const bool yes : { false, true }) {
        desktop.saveFileAnswers.push_back(target);
        desktop.questionAnswers.push_back(yes);
        w.saveAs();
        settle(w);
        EXPECT_EQ(desktop.texts("question"),
            std::vector<std::string>(yes ? 2 : 1, "Are you sure you wish to overwrite " + target + " ?"));
        EXPECT_EQ(readFile(target), yes ? companion({ "--format", "csv" }, { cards }) : "old rows\n");
    }
    // A new file is written without a question.
    const std::string fresh = (files.path() / "fresh.csv").string();
    desktop.saveFileAnswers.push_back(fresh);
    w.saveAs();
    settle(w);
    EXPECT_EQ(desktop.texts("question").size(), 2u);
    EXPECT_EQ(readFile(fresh), companion({ "--format", "csv" }, { cards }));
}

// A save writes the rows the table shows once the filter typed before it is
// applied, and runs to its end whatever the user does meanwhile.
TEST_F(FormatWindowTest, ASaveWritesTheRowsShownAndRunsToItsEnd)
{
    FormatWindow& small = openWith({ cards });
    find<QLineEdit>(small, "Search")->setText(QStringLiteral("Jane"));
    desktop.saveFileAnswers.push_back((files.path() / "jane.csv").string());
    small.saveAs();
    settle(small);
    EXPECT_EQ(small.model().rowCount(), 2);
    const std::string jane = readFile((files.path() / "jane.csv").string());
    EXPECT_EQ(std::count(jane.begin(), jane.end(), '\n'), 1 + 2) << jane;
    find<QLineEdit>(small, "Search")->clear();
    settle(small);

    // Whatever comes while it runs (Read Again, a region change, closing) is
    // the session's to order (see FormatSessionTest); the window's Close
    // lets it finish.
    desktop.saveFileAnswers.push_back((files.path() / "closed.csv").string());
    small.saveAs();
    small.close();
    settle(small);
    EXPECT_EQ(readFile((files.path() / "closed.csv").string()), companion({ "--format", "csv" }, { cards }));
    EXPECT_TRUE(desktop.errorReports().empty());
}

TEST_F(FormatWindowTest, FiltersCombine)
{
    FormatWindow& w = openWith({ cards });
    auto* search = find<QLineEdit>(w, "Search");
    auto* valid = find<QCheckBox>(w, "ValidOnly");
    auto* kind = find<QComboBox>(w, "Kind");
    auto* onePer = find<QCheckBox>(w, "OnePerNumber");
    struct Case {
        const char* name;
        const char* search;
        bool valid;
        int kind; // index in the kind box: 0 all, 1 mobile or fixed line or mobile
        bool onePer;
        int rows;
    } const cases[] = {
        { "nothing", "", false, 0, false, 6 },
        { "name, any ASCII case", "j\xC3\xBCrgen", false, 0, false, 2 },
        { "digits of another form", "(415) 555", false, 0, false, 2 },
        { "valid only", "", true, 0, false, 5 },
        { "mobile kinds", "", false, 1, false, 3 },
        { "one per number", "", false, 0, true, 5 },
        { "all together", "415", true, 1, true, 1 },
    };
    for (const Case& c : cases) {
        search->setText(QString::fromUtf8(c.search));
        valid->setChecked(c.valid);
        kind->setCurrentIndex(c.kind);
        onePer->setChecked(c.onePer);
        settle(w);
        EXPECT_EQ(w.model().rowCount(), c.rows) << c.name;
    }
    // The choices are the window's own settings.
    EXPECT_EQ(formatSettings.values["ValidOnly"], "1");
    EXPECT_EQ(formatSettings.values["OnePerNumber"], "1");
    EXPECT_EQ(settings.values.count("ValidOnly"), 0u);
    // How typing narrows and widens the rows shown is the session's (see
    // FormatSessionTest); here, that the box drives it.
    valid->setChecked(false);
    kind->setCurrentIndex(0);
    onePer->setChecked(false);
    search->setText(QStringLiteral("J"));
    settle(w);
    search->setText(QStringLiteral("Ja"));
    settle(w);
    EXPECT_EQ(w.model().rowCount(), 2);
}

TEST_F(FormatWindowTest, SortsStablyByTheColumnClicked)
{
    FormatWindow& w = openWith({ cards });
    auto* table = find<QTableView>(w, "Table");
    const auto column = [&](int c) {
        std::vector<std::string> texts;
        for (int r = 0; r < w.model().rowCount(); ++r)
            texts.push_back(w.model().data(w.model().index(r, c)).toString().toStdString());
        return texts;
    };
    table->horizontalHeader()->setSortIndicator(9, Qt::DescendingOrder); // Card
    settle(w);
    EXPECT_EQ(column(9), (std::vector<std::string> { "3", "3", "2", "2", "1", "1" }));
    // Rows of one card keep their reading order.
    EXPECT_EQ(column(5)[0], "1");
    EXPECT_EQ(column(5)[1], "415-555-2671");
    table->horizontalHeader()->setSortIndicator(1, Qt::AscendingOrder); // Number, by E.164
    settle(w);
    EXPECT_EQ(column(5),
        (std::vector<std::string> {
            "+1 (415) 555-2671", "415-555-2671", "(800) 555-0199", "+49 151 23456789", "+49 30 1234567", "1" }));
}

TEST_F(FormatWindowTest, FormatAndRegionChangeTheNumbersNotTheReading)
{
    FormatWindow& w = openWith({ cards });
    auto* format = find<QComboBox>(w, "Format");
    const auto number = [&](int row) { return w.model().data(w.model().index(row, 1)).toString().toStdString(); };
    const char* const expected[]
        = { "+14155552671", "+1 415-555-2671", "(415) 555-2671", "tel:+1-415-555-2671", "14155552671" };
    for (int i = 0; i < 5; ++i) {
        format->setCurrentIndex(i);
        EXPECT_FALSE(w.busy());
        EXPECT_EQ(number(0), expected[i]);
    }
    EXPECT_EQ(number(4), "1"); // not a number libphonenumber reads: as written
    EXPECT_TRUE(w.model().data(w.model().index(4, 1), Qt::FontRole).value<QFont>().italic());
    // Its tooltip says what the user gets, not which library reads numbers.
    const QString tip = w.model().data(w.model().index(4, 1), Qt::ToolTipRole).toString();
    EXPECT_NE(tip.indexOf(QStringLiteral("numbers are read with the rules of each country's numbering plan")), -1)
        << tip.toStdString();
    EXPECT_EQ(tip.indexOf(QStringLiteral("libphonenumber")), -1);
    // In no region, a card's number without a plus is read in the card's own
    // country (here that of its other numbers), as the fixed cards are written...
    auto* region = find<QComboBox>(w, "Region");
    region->setCurrentIndex(0);
    settle(w);
    EXPECT_EQ(w.model().rowCount(), 6);
    EXPECT_EQ(number(1), "18005550199");
    EXPECT_EQ(formatSettings.values["Region"], "none");
    // ... and without each card's country only numbers with a plus are read.
    find<QCheckBox>(w, "PerCard")->setChecked(false);
    settle(w);
    EXPECT_EQ(number(1), "(800) 555-0199");
    EXPECT_EQ(formatSettings.values["PerCard"], "0");
}

TEST_F(FormatWindowTest, CopiesShownOrSelectedRowsAsGuardedTabText)
{
    FormatWindow& w = openWith({ cards });
    find<QCheckBox>(w, "ValidOnly")->setChecked(true);
    settle(w);
    QTest::mouseClick(find<QPushButton>(w, "Copy"), Qt::LeftButton);
    settle(w);
    std::istringstream lines(desktop.clipboard);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "Name\tNumber\tKind\tType\tLabel\tAs Written\tExtension\tValid\tFile\tCard\tNew\tStatus\tCountry");
    std::getline(lines, line);
    // The temporary folder's name may hold a digit, which guards the path too.
    const std::string file = (cards.find_first_of("0123456789") != std::string::npos ? "'" : "") + cards;
    EXPECT_EQ(line,
        "Jane Doe\t'+1 415-555-2671\tfixed line or mobile\tcell\t\t'+1 (415) 555-2671\t\tyes\t" + file
            + "\t1\t\tinternational\tUS (written)");
    std::size_t rows = 0;
    for (std::istringstream all(desktop.clipboard); std::getline(all, line);)
        ++rows;
    EXPECT_EQ(rows, 1u + 5u);
    // A selection copies only the selected rows; Ctrl+C in the table does the same.
    auto* table = find<QTableView>(w, "Table");
    table->selectRow(4);
    table->setFocus();
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    settle(w);
    EXPECT_EQ(desktop.clipboard.substr(desktop.clipboard.find('\n') + 1, 6), "'=Form");
}

// Copying many rows is a job: the window goes on meanwhile, and the
// clipboard gets the rows when it is done.
TEST_F(FormatWindowTest, CopyRunsAsAJob)
{
    std::string many;
    for (int i = 0; i < 20000; ++i)
        many += kCards;
    FormatWindow& w = openWith({ files.write("many.vcf", many) });
    ASSERT_EQ(w.model().rowCount(), 20000 * 6);
    QTest::mouseClick(find<QPushButton>(w, "Copy"), Qt::LeftButton);
    EXPECT_TRUE(w.busy());
    EXPECT_FALSE(find<QPushButton>(w, "Copy")->isEnabled());
    settle(w, 120000);
    EXPECT_EQ(std::count(desktop.clipboard.begin(), desktop.clipboard.end(), '\n'), 1 + 20000 * 6);
    EXPECT_TRUE(find<QPushButton>(w, "Copy")->isEnabled());
}

TEST_F(FormatWindowTest, EmptyListSaysWhatToDo)
{
    FormatWindow& w = openWith({});
    auto* message = find<QLabel>(w, "Message");
    EXPECT_TRUE(message->isVisible());
    EXPECT_NE(message->text().indexOf(QStringLiteral("add files")), -1);
    EXPECT_EQ(w.model().rowCount(), 0);
    EXPECT_TRUE(desktop.errorReports().empty());
}

TEST_F(FormatWindowTest, UnreadableFilesAreNamedAndTheOthersKept)
{
    const std::string missing = (files.path() / "missing.vcf").string();
    FormatWindow& w = openWith({ missing, cards, files.path().string() });
    // The folder is walked: cards.vcf and empty.vcf again.
    EXPECT_EQ(w.model().rowCount(), 12);
    EXPECT_NE(w.statusText().indexOf(QStringLiteral("Could not read 1 file: ") + QString::fromStdString(missing)), -1)
        << w.statusText().toStdString();
    // Many such files: a count and the first few names; the whole list is in
    // the tooltip.
    for (int i = 0; i < 40; ++i)
        form->inputList().add((files.path() / ("gone" + std::to_string(i) + ".vcf")).string());
    w.readAgain();
    settle(w);
    const QString status = w.statusText();
    EXPECT_NE(status.indexOf(QStringLiteral("Could not read 41 files: ")), -1) << status.toStdString();
    EXPECT_NE(status.indexOf(QStringLiteral(" and 38 more")), -1) << status.toStdString();
    EXPECT_EQ(status.indexOf(QStringLiteral("gone39")), -1);
    EXPECT_NE(find<QLabel>(w, "Status")->toolTip().indexOf(QStringLiteral("gone39.vcf")), -1);
}

TEST_F(FormatWindowTest, DroppedFilesAreReadAndAdded)
{
    FormatWindow& w = openWith({ cards });
    const std::string more = files.write("more/more.vcf", kCards);
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(QString::fromStdString(more)) });
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &drop);
    ASSERT_TRUE(w.reading());
    settle(w);
    EXPECT_EQ(w.model().rowCount(), 12);
    // The dropped file is in the main window's input list, which Read Again
    // reads; taken out of the list, it is read no more.
    EXPECT_EQ(textsOf(form->inputList()), (std::vector<std::string> { cards, more }));
    QTest::mouseClick(find<QPushButton>(w, "ReadAgain"), Qt::LeftButton);
    settle(w);
    EXPECT_EQ(w.model().rowCount(), 12);
    form->inputList().remove(2);
    QTest::mouseClick(find<QPushButton>(w, "ReadAgain"), Qt::LeftButton);
    settle(w);
    EXPECT_EQ(w.model().rowCount(), 6);
}

TEST_F(FormatWindowTest, ClosingWhileReadingStopsTheWork)
{
    std::string many;
    for (int i = 0; i < 3000; ++i)
        many += kCards;
    for (int i = 0; i < 40; ++i)
        form->inputList().add(files.write("big" + std::to_string(i) + ".vcf", many));
    form->openFormatWindow();
    FormatWindow& w = *form->formatWindow();
    EXPECT_TRUE(w.reading());
    w.close();
    EXPECT_FALSE(w.busy());
    EXPECT_FALSE(w.reading());
    EXPECT_FALSE(formatSettings.values["Geometry"].empty());

    // Opened again, it reads again, to the end.
    form->openFormatWindow();
    settle(w, 120000);
    EXPECT_EQ(w.model().rowCount(), 40 * 3000 * 6);
    // Closed while saving over a file: the save runs to its end, and no
    // temporary file is left.
    const std::string target = files.write("saved/rows.csv", "old rows\n");
    desktop.saveFileAnswers.push_back(target);
    desktop.questionAnswers.push_back(true);
    w.saveAs();
    w.close();
    settle(w, 120000);
    EXPECT_GT(readFile(target).size(), 1000000u);
    // Closed, and the save done, the window holds no rows.
    EXPECT_EQ(w.store().size(), 0u);
    EXPECT_EQ(w.store().textBytes() + w.store().overheadBytes(), 0u);
    EXPECT_EQ(w.model().view().capacity(), 0u);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(files.path() / "saved"))
        ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST_F(FormatWindowTest, StatusLineSaysHowFarInWords)
{
    const std::string one
        = files.write("one.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\r\nTEL:+1 415 555 2671\r\nEND:VCARD\r\n");
    FormatWindow& w = openWith({ one });
    EXPECT_EQ(w.statusText(), QStringLiteral("Showing 1 of 1 row; 1 card in 1 file read"));
    auto* progress = find<QProgressBar>(w, "Progress");
    EXPECT_EQ(progress->value(), 0) << "an idle bar is empty";
    // Stopped part way: how far the reading came, in files and megabytes.
    std::string many;
    for (int i = 0; i < 3000; ++i)
        many += kCards;
    for (int i = 0; i < 40; ++i)
        form->inputList().add(files.write("big" + std::to_string(i) + ".vcf", many));
    w.readAgain();
    QTest::qWait(50);
    QTest::mouseClick(find<QPushButton>(w, "Stop"), Qt::LeftButton);
    settle(w);
    const QString status = w.statusText();
    EXPECT_NE(
        status.indexOf(QRegularExpression(QStringLiteral("Stopped: [0-9]+ of 41 files, [0-9]+ MB of 35 MB read"))), -1)
        << status.toStdString();
    EXPECT_EQ(progress->value(), 0);
    // Read again to the end: the note goes.
    w.readAgain();
    settle(w, 120000);
    EXPECT_EQ(w.statusText().indexOf(QStringLiteral("Stopped")), -1);
}

TEST_F(FormatWindowTest, ColumnsAndPlaceSuitTheScreen)
{
    FormatWindow& w = openWith({ cards });
    auto* table = find<QTableView>(w, "Table");
    QHeaderView* header = table->horizontalHeader();
    EXPECT_GT(header->sectionSize(2), table->fontMetrics().horizontalAdvance(QStringLiteral("fixed line or mobile")));
    EXPECT_GT(header->sectionSize(5), header->fontMetrics().horizontalAdvance(QStringLiteral("As Written")));
    // The File column shows the name; the tooltip has its folder.
    const QModelIndex file = w.model().index(0, 8);
    EXPECT_EQ(w.model().data(file).toString(), QStringLiteral("cards.vcf"));
    EXPECT_EQ(w.model().data(file, Qt::ToolTipRole).toString(), QString::fromStdString(cards));
    // Copy follows the columns as they stand on screen.
    header->moveSection(9, 0);
    header->moveSection(header->visualIndex(8), 1);
    QTest::mouseClick(find<QPushButton>(w, "Copy"), Qt::LeftButton);
    settle(w);
    EXPECT_EQ(desktop.clipboard.substr(0, desktop.clipboard.find('\n')),
        "Card\tFile\tName\tNumber\tKind\tType\tLabel\tAs Written\tExtension\tValid\tNew\tStatus\tCountry");
    // A column hidden from the header's menu is copied no more.
    header->setSectionHidden(static_cast<int>(contacts::ViewColumn::Country), true);
    QTest::mouseClick(find<QPushButton>(w, "Copy"), Qt::LeftButton);
    settle(w);
    EXPECT_EQ(desktop.clipboard.substr(0, desktop.clipboard.find('\n')),
        "Card\tFile\tName\tNumber\tKind\tType\tLabel\tAs Written\tExtension\tValid\tNew\tStatus");
    // The copy is guarded text: a path that holds a digit gets its "'".
    const std::string shownFile = (cards.find_first_of("0123456789") != std::string::npos ? "'" : "") + cards;
    const std::string firstRow = "1\t" + shownFile + "\tJane Doe\t'+1 415";
    EXPECT_EQ(desktop.clipboard.substr(desktop.clipboard.find('\n') + 1, firstRow.size()), firstRow);
    // On screen whole, over the main window.
    const QRect room = w.screen()->availableGeometry();
    const auto show = [](const QRect& r) {
        return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x"
            + std::to_string(r.height());
    };
    EXPECT_TRUE(room.contains(w.frameGeometry()))
        << show(w.frameGeometry()) << " in " << show(room) << " over " << show(form->frameGeometry());
    // Centred on the main window, along each side where the screen leaves room.
    const QPoint centre = w.frameGeometry().center();
    const QPoint over = form->frameGeometry().center();
    if (w.frameGeometry().width() / 2 <= std::min(over.x() - room.left(), room.right() - over.x())) {
        EXPECT_LE(std::abs(centre.x() - over.x()), 2);
    }
    if (w.frameGeometry().height() / 2 <= std::min(over.y() - room.top(), room.bottom() - over.y())) {
        EXPECT_LE(std::abs(centre.y() - over.y()), 2);
    }
}

// A big file with few numbers: the reading sees a stop within a buffer, and
// closing the window never waits for it.
TEST_F(FormatWindowTest, AStopReachesABigFileOfFewNumbers)
{
    std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Quiet\r\n";
    for (int i = 0; i < 400; ++i)
        card += "X-A;B=c:d\r\n";
    card += "END:VCARD\r\n";
    std::string piece;
    while (piece.size() < (std::size_t { 4 } << 20))
        piece += card;
    const std::string big = (files.path() / "quiet.vcf").string();
    {
        std::ofstream out(big, std::ios::binary);
        out << kCards;
        for (int i = 0; i < 50; ++i)
            out << piece;
    }
    FormatWindow& w = openWith({});
    form->inputList().add(big);
    w.readAgain();
    auto* progress = find<QProgressBar>(w, "Progress");
    while (w.reading() && progress->value() == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(w.reading());
    QTest::mouseClick(find<QPushButton>(w, "Stop"), Qt::LeftButton);
    settle(w);
    const QString status = w.statusText();
    const QRegularExpressionMatch read
        = QRegularExpression(QStringLiteral("Stopped: 0 of 1 files, ([0-9]+) MB of 210 MB read")).match(status);
    ASSERT_TRUE(read.hasMatch()) << status.toStdString();
    EXPECT_LT(read.captured(1).toInt(), 200);
    // Closing while reading returns at once.
    w.readAgain();
    QTest::qWait(100);
    ASSERT_TRUE(w.reading());
    QElapsedTimer timer;
    timer.start();
    w.close();
    const qint64 closeMs = timer.elapsed();
    RecordProperty("close_ms", std::to_string(closeMs));
    EXPECT_LT(closeMs, 200);
    EXPECT_FALSE(w.busy());
}

// A machine that refuses new threads (a limit on the user's processes, as
// `prlimit --nproc` sets it; root is exempt, so as nobody): the status line
// says so and the window stays usable.
TEST_F(FormatWindowTest, AThreadThatCannotStartIsToldAndLeavesTheWindowUsable)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer starts no thread after a fork of a process with threads";
#endif
    std::filesystem::permissions(files.path(), std::filesystem::perms(0755));
    FormatWindow& w = openWith({ cards });
    // Painting uses a pool of threads the child does not have: the child
    // works on the window hidden.
    w.hide();
    QTest::qWait(50);
    const std::string outcome = test::runAsNobody([&] {
        if (const std::string trouble = test::refuseNewThreads(); !trouble.empty())
            return trouble;
        const auto wait = [&] {
            QElapsedTimer timer;
            timer.start();
            while (w.busy() && timer.elapsed() < 20000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        };
        w.readAgain();
        wait();
        std::string seen = w.busy() ? "busy|" : "idle|";
        seen += w.statusText().toStdString() + "|";
        w.findChild<QLineEdit*>(QStringLiteral("Search"))->setText(QStringLiteral("Jane"));
        wait();
        seen += w.busy() ? "busy|" : "idle|";
        seen += w.findChild<QPushButton*>(QStringLiteral("ReadAgain"))->isEnabled() ? "enabled" : "disabled";
        return seen;
    });
    EXPECT_EQ(outcome.substr(0, 5), "idle|") << outcome;
    EXPECT_NE(outcome.find("no thread could be started"), std::string::npos) << outcome;
    EXPECT_EQ(outcome.substr(outcome.rfind('|') - 4), "idle|enabled") << outcome;
}

TEST_F(FormatWindowTest, TabLeavesTheTableAndArrowsMoveInIt)
{
    FormatWindow& w = openWith({ cards });
    auto* table = find<QTableView>(w, "Table");
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* focus;
        int row;
    } keys[] = {
        { Qt::Key_Down, Qt::NoModifier, "Table", 1 },
        { Qt::Key_Tab, Qt::NoModifier, "SaveFormat", 1 },
        { Qt::Key_Backtab, Qt::ShiftModifier, "Table", 1 },
        { Qt::Key_Backtab, Qt::ShiftModifier, "Shared", 1 },
    };
    table->setFocus();
    table->setCurrentIndex(w.model().index(0, 0));
    for (const auto& k : keys) {
        QTest::keyClick(w.focusWidget(), k.key, k.modifiers);
        ASSERT_NE(w.focusWidget(), nullptr);
        EXPECT_EQ(w.focusWidget()->objectName().toStdString(), k.focus);
        EXPECT_EQ(table->currentIndex().row(), k.row);
    }
    // The status text and the kind box say what they hold.
    EXPECT_EQ(find<QLabel>(w, "Status")->accessibleName(),
        QStringLiteral("Rows shown, cards and files read, files not read"));
    EXPECT_EQ(find<QComboBox>(w, "Kind")->accessibleName(), QStringLiteral("Kinds of number shown"));
}

TEST_F(FormatWindowTest, EveryControlHasAnAccessibleName)
{
    FormatWindow& w = openWith({ cards });
    for (QWidget* child : w.findChildren<QWidget*>()) {
        if (child->isWindow() || child->objectName().isEmpty() || child->objectName().startsWith(QLatin1String("qt_")))
            continue;
        if (qobject_cast<QPushButton*>(child) || qobject_cast<QComboBox*>(child) || qobject_cast<QCheckBox*>(child)
            || qobject_cast<QLineEdit*>(child) || qobject_cast<QTableView*>(child)) {
            EXPECT_FALSE(child->accessibleName().isEmpty()) << child->objectName().toStdString();
        }
    }
    for (const char* name : { "ReadAgain", "Stop", "Progress", "Region", "Format", "Search", "ValidOnly", "Kind",
             "OnePerNumber", "Table", "Status", "SaveFormat", "SaveAs", "Copy", "Close", "PerCard", "Changes", "Shared",
             "ChooseCountry", "WriteFixedCards" })
        EXPECT_NE(w.findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
}

// A country chosen for the selected rows' cards through the desktop decides
// them; replacing the originals asks first, naming how many files change,
// and the status line tells what the writing did.
TEST_F(FormatWindowTest, ChosenCountryAndWritingTheFixedCards)
{
    const std::string book = files.write("book/book.vcf",
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Dora\r\nADR:;;Hauptstr. 2;Berlin;;10115;Deutschland\r\n"
        "TEL:+1 202 555 0143\r\nTEL:(202) 555-0188\r\nEND:VCARD\r\n");
    FormatWindow& w = openWith({ book });
    const auto cell = [&](int row, contacts::ViewColumn column) {
        return w.model().data(w.model().index(row, static_cast<int>(column))).toString().toStdString();
    };
    ASSERT_EQ(w.model().rowCount(), 2);
    EXPECT_EQ(cell(1, contacts::ViewColumn::Status), "ambiguous");

    // Nothing selected: the window says what to do.
    w.chooseCountry();
    ASSERT_FALSE(desktop.shown.empty());
    EXPECT_EQ(desktop.shown.back().kind, "information");
    auto* table = find<QTableView>(w, "Table");
    // Selected through the selection model: selectRow() heeds modifier keys other tests leave behind.
    const auto selectRow = [&](int row) {
        table->selectionModel()->select(
            w.model().index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    selectRow(1);
    desktop.chooseItemAnswers = { "", "United States (US)" };
    w.chooseCountry(); // cancelled
    settle(w);
    EXPECT_EQ(desktop.shown.back().kind, "chooseItem");
    EXPECT_EQ(desktop.shown.back().startFolder, "United States (US)"); // the region chosen above
    EXPECT_EQ(cell(1, contacts::ViewColumn::Status), "ambiguous");
    selectRow(1);
    QTest::mouseClick(find<QPushButton>(w, "ChooseCountry"), Qt::LeftButton);
    settle(w);
    EXPECT_EQ(cell(1, contacts::ViewColumn::Status), "changed");
    EXPECT_EQ(cell(1, contacts::ViewColumn::Country), "US (chosen)");
    EXPECT_EQ(cell(1, contacts::ViewColumn::New), "+1 202-555-0188");

    desktop.questionAnswers = { false, true };
    const WriteCardsChoice replace { rewrite::RewriteFormat::International, false, false, "" };
    w.writeFixedCards(replace);
    settle(w);
    EXPECT_EQ(desktop.shown.back().text, "Replace 1 file with the fixed cards, keeping each original as FILE.orig?");
    EXPECT_FALSE(std::filesystem::exists(book + ".orig"));
    w.writeFixedCards(replace);
    settle(w);
    EXPECT_TRUE(std::filesystem::exists(book + ".orig"));
    EXPECT_NE(readFile(book).find("TEL:+1 202-555-0188\r\n"), std::string::npos);
    EXPECT_NE(
        w.statusText().indexOf(QStringLiteral("Fixed cards: 1 file written, 1 number changed, 0 left as written")), -1)
        << w.statusText().toStdString();
}

// The Format window's dialogs are its own: its save dialog, and the message
// boxes it shows, come up over it, not over the main window.
TEST(FormatWindowDialogs, BelongToTheFormatWindow)
{
    QtDesktop desktop;
    QWidget main;
    desktop.setWindow(&main);
    main.show();
    test::MemorySettings settings;
    FormatWindow w(desktop, settings, [] { return std::vector<std::string>(); });
    w.show();
    std::vector<QWidget*> parents;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible())
            return;
        parents.push_back(modal->parentWidget());
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            box->button(box->standardButtons().testFlag(QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok)->click();
        else if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
    });
    poll.start();
    w.saveAs();
    {
        const QtDesktop::DialogOwner owner(desktop, &w);
        desktop.question("Replace?");
        desktop.errorReport("Trouble");
    }
    desktop.question("The main window's own");
    poll.stop();
    EXPECT_EQ(parents, (std::vector<QWidget*> { &w, &w, &w, &main }));
}

// The model under Qt's own checks: rows added while reading, a new view, a
// new number format.
TEST(FormatTableModel, PassesTheModelTester)
{
    ContactStore store;
    std::vector<std::string> names = { "a.vcf" };
    ContactRow row;
    row.name = "A";
    row.number = "030 1234567";
    row.e164 = "+49301234567";
    row.valid = "yes";
    row.kind = NumberKind::FixedLine;
    for (int i = 0; i < 20; ++i) {
        row.card = static_cast<std::uint64_t>(i);
        store.append(0, row);
    }
    FormatTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setSource(&store, &names);
    model.setView({ 0, 1, 2 });
    model.setView({ 0, 1, 2, 3, 4 }); // extends: rows inserted
    model.setView({ 4, 3 });
    model.setNumberFormat(NumberFormat::National);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("030 1234567"));
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), QStringLiteral("fixed line"));
    EXPECT_EQ(model.data(model.index(0, 9)).toString(), QStringLiteral("4"));
    EXPECT_EQ(model.headerData(5, Qt::Horizontal).toString(), QStringLiteral("As Written"));
}

// The Number column shows libphonenumber's form of the number as parsed: the
// national number's leading zero and the extension stay, the E.164 form has none.
TEST(FormatTableModel, NumberColumnKeepsLeadingZeroAndExtension)
{
    ContactStore store;
    std::vector<std::string> names = { "a.vcf" };
    ContactRow row;
    row.number = "+1 418 656 9254 ext. 102";
    row.e164 = "+14186569254";
    row.extension = "102";
    row.valid = "yes";
    store.append(0, row);
    row.number = "+49005555";
    row.e164 = "+4905555";
    row.extension.clear();
    row.valid = "no";
    store.append(0, row);
    FormatTableModel model;
    model.setSource(&store, &names);
    model.setView({ 0, 1 });
    const std::pair<NumberFormat, std::pair<const char*, const char*>> cases[] = {
        { NumberFormat::E164, { "+14186569254", "+4905555" } },
        { NumberFormat::International, { "+1 418-656-9254 ext. 102", "+49 05555" } },
        { NumberFormat::National, { "(418) 656-9254 ext. 102", "05555" } },
        { NumberFormat::Rfc3966, { "tel:+1-418-656-9254;ext=102", "tel:+49-05555" } },
    };
    for (const auto& [format, shown] : cases) {
        model.setNumberFormat(format);
        EXPECT_EQ(model.data(model.index(0, 1)).toString().toStdString(), shown.first);
        EXPECT_EQ(model.data(model.index(1, 1)).toString().toStdString(), shown.second);
    }
}

} // namespace
} // namespace qv
