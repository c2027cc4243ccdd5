// "Add VCF File(s)" as a user meets it: the real open-files dialog on a real X
// server, driven by xdotool's clicks and key presses (real X input, with the
// dialog's own completer and views in the way). The test starts itself again
// under xvfb-run; without xvfb-run or xdotool it is skipped (status 77).

#include "MemoryReportList.h"
#include "ScriptedDesktop.h"
#include "TempDir.h"
#include "foundation/Desktop.h"
#include "input/InputListCommands.h"
#include "window/QtDesktop.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

// Texts in failure messages as text.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace qv {
namespace {

// Runs steps one after another inside the dialog's own event loop. A step is
// tried every 50 ms until it answers true; a step that never does within
// 20 s fails the test and the dialog is closed, so the test cannot hang.
class Steps {
public:
    using Step = std::function<bool(QFileDialog&)>;

    explicit Steps(std::vector<std::pair<std::string, Step>> steps)
        : m_steps(steps.begin(), steps.end())
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start(50);
    }
    bool finished() const { return m_steps.empty(); }
    const std::string& stuckAt() const { return m_stuckAt; }

private:
    void tick()
    {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (m_steps.empty() || dialog == nullptr)
            return;
        if (++m_tries > 400) {
            m_stuckAt = m_steps.front().first;
            m_steps.clear();
            dialog->reject();
            return;
        }
        if (m_steps.front().second(*dialog)) {
            m_steps.pop_front();
            m_tries = 0;
        }
    }

    std::deque<std::pair<std::string, Step>> m_steps;
    QTimer m_timer;
    int m_tries = 0;
    std::string m_stuckAt;
};

void xdotool(const QStringList& args)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0) << args.join(QLatin1Char(' ')).toStdString();
}

QString number(int n)
{
    return QString::number(n);
}

// The view the dialog shows (list or details).
QAbstractItemView* shownView(QFileDialog& dialog)
{
    for (const char* name : { "treeView", "listView" })
        if (auto* view = dialog.findChild<QAbstractItemView*>(QLatin1String(name)); view && view->isVisible())
            return view;
    return nullptr;
}

// The names the view shows in the dialog's folder, and usable (not greyed).
QStringList shownNames(QFileDialog& dialog)
{
    QStringList names;
    QAbstractItemView* view = shownView(dialog);
    if (view == nullptr)
        return names;
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row) {
        const QModelIndex index = view->model()->index(row, 0, root);
        if (view->model()->flags(index) & Qt::ItemIsEnabled)
            names.push_back(index.data().toString());
    }
    names.sort();
    return names;
}

// Clicks the middle of a widget of the dialog (or of a point of it).
void click(QFileDialog& dialog, QWidget& widget, QPoint at)
{
    const QPoint point = widget.mapTo(&dialog, at);
    xdotool({ QStringLiteral("mousemove"), QStringLiteral("--window"), number(static_cast<int>(dialog.winId())),
        number(point.x()), number(point.y()), QStringLiteral("click"), QStringLiteral("1") });
}

void click(QFileDialog& dialog, QWidget& widget)
{
    click(dialog, widget, widget.rect().center());
}

QLineEdit& nameBox(QFileDialog& dialog)
{
    return *dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

QPushButton& openButton(QFileDialog& dialog)
{
    return *dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Open);
}

void focus(QFileDialog& dialog)
{
    xdotool({ QStringLiteral("windowfocus"), number(static_cast<int>(dialog.winId())) });
}

// Clicks (once or twice) the entry of that name in the view; false while the
// view does not show it.
bool clickEntry(QFileDialog& dialog, const QString& name, int times = 1)
{
    QAbstractItemView* view = shownView(dialog);
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row) {
        const QModelIndex index = view->model()->index(row, 0, root);
        if (index.data().toString() != name)
            continue;
        focus(dialog);
        const QPoint point = view->viewport()->mapTo(&dialog, view->visualRect(index).center());
        xdotool({ QStringLiteral("mousemove"), QStringLiteral("--window"), number(static_cast<int>(dialog.winId())),
            number(point.x()), number(point.y()), QStringLiteral("click"), QStringLiteral("--repeat"), number(times),
            QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1") });
        return true;
    }
    return false;
}

// Steps that a user takes.
std::pair<std::string, Steps::Step> waitForFolder(const QString& folder, QStringList names)
{
    names.sort();
    return { "the dialog shows " + folder.toStdString() + ": " + names.join(QLatin1Char(' ')).toStdString(),
        [folder, names](QFileDialog& dialog) {
            return dialog.isVisible() && dialog.directory().absolutePath() == folder && shownNames(dialog) == names;
        } };
}

std::pair<std::string, Steps::Step> typeNames(const QString& text)
{
    return { "type " + text.toStdString(), [text](QFileDialog& dialog) {
                focus(dialog);
                click(dialog, nameBox(dialog));
                xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace") });
                xdotool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text });
                return true;
            } };
}

// Waits for the typed text to arrive, closes the completer's list if it came
// up (its Escape stays in the list), then clicks Open.
std::pair<std::string, Steps::Step> pressOpenAfterTyping(const QString& text)
{
    return { "Open after " + text.toStdString(), [text](QFileDialog& dialog) {
                if (nameBox(dialog).text() != text)
                    return false;
                QCompleter* completer = nameBox(dialog).completer();
                if (completer != nullptr && completer->popup() != nullptr && completer->popup()->isVisible()) {
                    xdotool({ QStringLiteral("key"), QStringLiteral("Escape") });
                    return false;
                }
                click(dialog, openButton(dialog));
                return true;
            } };
}

std::pair<std::string, Steps::Step> pressOpen()
{
    return { "Open", [](QFileDialog& dialog) {
                click(dialog, openButton(dialog));
                return true;
            } };
}

class FileDialogOnX11 : public ::testing::Test {
protected:
    QtDesktop desktop;
    test::TempDir dir;
    QString folder = QString::fromStdString(dir.path().string());

    std::string run(std::vector<std::pair<std::string, Steps::Step>> steps)
    {
        FileDialogRequest request;
        request.title = "Add File(s) - Hold Ctrl to select multiple files";
        request.filter = "vCard VCF Files (*.vcf)|*.vcf|";
        request.initialDir = dir.path().string();
        request.multiSelect = true;
        Steps script(std::move(steps));
        const std::string answer = desktop.openFilesDialog(request);
        EXPECT_TRUE(script.finished()) << "the dialog closed early";
        EXPECT_EQ(script.stuckAt(), "") << "no progress at this step";
        return answer;
    }
};

// A folder entered with names in the box or files selected: nothing is
// chosen in it, so Open adds nothing there; what is then typed there is what
// comes back. Entered by Ctrl+A in a folder with a subfolder and Open, or by
// a click on a file and a double-click on the folder.
TEST_F(FileDialogOnX11, FolderEnteredHasNothingChosen)
{
    dir.write("a.vcf", "");
    dir.write("b.vcf", "");
    dir.write("sub/c.vcf", "");
    const QString sub = folder + QStringLiteral("/sub");
    using Script = std::vector<std::pair<std::string, Steps::Step>>;
    const std::pair<const char*, Script> ways[] = {
        { "CtrlAThenOpen",
            {
                { "click a.vcf, Ctrl+A",
                    [](QFileDialog& dialog) {
                        if (!clickEntry(dialog, QStringLiteral("a.vcf")))
                            return false;
                        xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+a") });
                        return true;
                    } },
                { "all three selected",
                    [](QFileDialog& dialog) {
                        return shownView(dialog)->selectionModel()->selectedRows().size() == 3;
                    } },
                pressOpen(),
            } },
        { "ClickThenDoubleClick",
            {
                { "click a.vcf", [](QFileDialog& dialog) { return clickEntry(dialog, QStringLiteral("a.vcf")); } },
                { "a.vcf in the name box",
                    [](QFileDialog& dialog) { return nameBox(dialog).text() == QStringLiteral("a.vcf"); } },
                { "double-click sub",
                    [](QFileDialog& dialog) { return clickEntry(dialog, QStringLiteral("sub"), 2); } },
            } },
    };
    for (const auto& [way, enter] : ways) {
        QString boxInSub = QStringLiteral("unread");
        qsizetype selectedInSub = -1;
        Script script { waitForFolder(
            folder, { QStringLiteral("a.vcf"), QStringLiteral("b.vcf"), QStringLiteral("sub") }) };
        script.insert(script.end(), enter.begin(), enter.end());
        script.insert(script.end(),
            {
                waitForFolder(sub, { QStringLiteral("c.vcf") }),
                { "what is chosen in the folder entered",
                    [&](QFileDialog& dialog) {
                        boxInSub = nameBox(dialog).text();
                        selectedInSub = shownView(dialog)->selectionModel()->selectedRows().size();
                        return true;
                    } },
                pressOpen(),
                { "still open half a second after Open with nothing chosen",
                    [waited = 0](QFileDialog& dialog) mutable { return dialog.isVisible() && ++waited >= 10; } },
                typeNames(QStringLiteral("c.vcf")),
                pressOpenAfterTyping(QStringLiteral("c.vcf")),
            });
        const std::string answer = run(script);
        EXPECT_EQ(boxInSub, QString()) << way;
        EXPECT_EQ(selectedInSub, 0) << way;
        EXPECT_EQ(answer, dir.path().string() + "/sub/c.vcf") << way;
    }
}

// Several typed names: every one comes back, in the order typed, whether the
// file exists or not.
TEST_F(FileDialogOnX11, SeveralTypedNamesAllComeBackInOrder)
{
    dir.write("a.vcf", "");
    dir.write("b.vcf", "");
    const QString typed = QStringLiteral("\"b.vcf\" \"not yet.vcf\" \"a.vcf\"");
    const std::string answer = run({
        waitForFolder(folder, { QStringLiteral("a.vcf"), QStringLiteral("b.vcf") }),
        typeNames(typed),
        pressOpenAfterTyping(typed),
    });
    EXPECT_EQ(answer, dir.path().string() + std::string("\0b.vcf\0not yet.vcf\0a.vcf", 24));
}

// The folder entered by typing its path is reached through a link; then a
// name of a file there and the full name of a file elsewhere are typed. The
// entries "Add VCF File(s)" makes of the answer name exactly those two files,
// and neither holds "..", which through the link would lead elsewhere.
TEST_F(FileDialogOnX11, TypedFullNameInAFolderReachedByALink)
{
    const std::string typedFile = dir.write("dlg/b.vcf", "");
    dir.write("elsewhere/b.vcf", "");
    dir.write("elsewhere/deep/x.vcf", "");
    std::filesystem::create_directory_symlink(dir.path() / "elsewhere" / "deep", dir.path() / "dlg" / "lnk");
    const QString link = folder + QStringLiteral("/dlg/lnk");
    const QString typed = QStringLiteral("\"x.vcf\" \"%1\"").arg(QString::fromStdString(typedFile));
    const std::string answer = run({
        waitForFolder(folder, { QStringLiteral("dlg"), QStringLiteral("elsewhere") }),
        typeNames(link),
        pressOpenAfterTyping(link),
        waitForFolder(link, { QStringLiteral("x.vcf") }),
        typeNames(typed),
        pressOpenAfterTyping(typed),
    });
    test::ScriptedDesktop answering;
    answering.openFilesAnswers.push_back(answer);
    MemoryReportList list;
    PushButton1_Click(answering, list);
    EXPECT_EQ(list.texts(), (std::vector<std::string> { link.toStdString() + "/x.vcf", typedFile }));
}

// A typed pattern filters the view and is no entry: the dialog stays open,
// showing what the pattern matches, with the name box empty again.
TEST_F(FileDialogOnX11, TypedPatternFiltersTheView)
{
    dir.write("a.vcf", "");
    dir.write("notes.txt", "");
    dir.write("plan.txt", "");
    std::filesystem::create_directory(dir.path() / "sub");
    QString boxAfterFilter = QStringLiteral("unread");
    const std::string answer = run({
        waitForFolder(folder, { QStringLiteral("a.vcf"), QStringLiteral("sub") }),
        typeNames(QStringLiteral("*.txt")),
        pressOpenAfterTyping(QStringLiteral("*.txt")),
        waitForFolder(folder, { QStringLiteral("notes.txt"), QStringLiteral("plan.txt"), QStringLiteral("sub") }),
        { "the name box after the filter",
            [&](QFileDialog& dialog) {
                boxAfterFilter = nameBox(dialog).text();
                return true;
            } },
        typeNames(QStringLiteral("plan.txt")),
        pressOpenAfterTyping(QStringLiteral("plan.txt")),
    });
    EXPECT_EQ(boxAfterFilter, QString());
    EXPECT_EQ(answer, dir.path().string() + "/plan.txt");
}

bool onPath(const char* tool)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string candidate = folders.substr(start, end - start) + "/" + tool;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace
} // namespace qv

int main(int argc, char* argv[])
{
    if (const char* inside = std::getenv("QUORVANE_XVFB_INSIDE"); inside == nullptr || std::string(inside) != "1") {
        for (const char* tool : { "xvfb-run", "xdotool" })
            if (!qv::onPath(tool)) {
                std::printf("SKIPPED: %s is not installed (scripts/install-deps.sh installs it)\n", tool);
                return 77;
            }
        // Again, on a virtual display of its own.
        std::error_code noPath;
        const std::string self = std::filesystem::read_symlink("/proc/self/exe", noPath).string();
        std::vector<std::string> args { "xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", "env",
            "QUORVANE_XVFB_INSIDE=1", "QT_QPA_PLATFORM=xcb", noPath ? std::string(argv[0]) : self };
        for (int i = 1; i < argc; ++i)
            args.emplace_back(argv[i]);
        std::vector<char*> pointers;
        for (std::string& arg : args)
            pointers.push_back(arg.data());
        pointers.push_back(nullptr);
        ::execvp("xvfb-run", pointers.data());
        std::perror("xvfb-run");
        return 1;
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
