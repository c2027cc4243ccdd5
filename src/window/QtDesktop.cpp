/*
 * Puts the Desktop interface onto Qt: file and folder dialogs, a choice from a list, message
 * boxes, opening addresses and folders, the clipboard, the pointer shape, and letting events run
 * during long work. Paths cross the interface as std::string bytes in the file-name encoding and
 * become QString only at the Qt call; other text crosses as UTF-8. The open dialog is Qt's
 * non-native dialog whose accept step is replaced by decideOpen, which chooses between filtering,
 * entering a folder and accepting files. Several chosen files come back as one string: the folder,
 * then each name, separated by NUL bytes. DialogOwner swaps the dialog owner for its lifetime and
 * puts the previous one back when it ends.
 */
#include "window/QtDesktop.h"

#include "window/Utf8Text.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariant>
#include <algorithm>
#include <chrono>

namespace qv {

namespace {
// Paths go through the file-name codec, which is what the file system uses.
std::string pathBytes(const QString& path)
{
    // encodeName applies the file-name encoding; the explicit size keeps every byte, including any
    // that follow an embedded NUL.
    const QByteArray bytes = QFile::encodeName(path);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString pathText(const std::string& path)
{
    // The inverse of pathBytes: the bytes are decoded with the same file-name encoding, and the
    // size is passed so no byte is cut off.
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}
} // namespace

QString qtFileFilter(const std::string& filter)
{
    // The filter runs label|patterns|label|patterns; the i + 1 < size test drops a last label that
    // has no patterns. Example: "Cards|*.vcf;*.vcard" gives "Cards (*.vcf *.vcard)". A label that
    // already ends in that bracketed list is kept as it is, and entries are joined with ";;" as Qt
    // expects.
    const QStringList parts = fromUtf8(filter).split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& label = parts[i];
        QString patterns = parts[i + 1];
        // A pair with both parts empty, as a trailing "||" leaves, is skipped.
        if (label.isEmpty() && patterns.isEmpty())
            continue;
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        const QString bracketed = QLatin1Char('(') + patterns + QLatin1Char(')');
        entries.push_back(label.endsWith(bracketed) ? label : label + QLatin1Char(' ') + bracketed);
    }
    return entries.join(QLatin1String(";;"));
}

QStringList typedFileNames(const QString& text)
{
    QStringList names;
    // Without quotes, the whole text is one name (nothing when it is empty); it is not trimmed.
    if (!text.contains(QLatin1Char('"'))) {
        if (!text.isEmpty())
            names.push_back(text);
        return names;
    }
    // "a" "b": the odd pieces between the quotes are the names.
    const QStringList pieces = text.split(QLatin1Char('"'));
    for (qsizetype i = 1; i < pieces.size(); i += 2)
        if (!pieces[i].isEmpty())
            names.push_back(pieces[i]);
    return names;
}

namespace {

QString resolvedName(const QString& name, const QString& directory)
{
    // "~" and "~/..." are taken from the home folder, absolute names as they stand, and anything
    // else inside directory. cleanPath removes "." and ".." and doubled slashes, so "../x" in /a/b
    // gives /a/x.
    if (name == QLatin1String("~") || name.startsWith(QLatin1String("~/")))
        return QDir::cleanPath(QDir::homePath() + name.mid(1));
    if (QDir::isAbsolutePath(name))
        return QDir::cleanPath(name);
    return QDir::cleanPath(directory + QLatin1Char('/') + name);
}

bool isPattern(const QString& name, const QString& path)
{
    static const QRegularExpression wildcard(QStringLiteral("[*?\\[]"));
    // A name counts as a pattern only when it holds *, ? or [ and no file of that resolved path
    // exists, so an existing file named a*b is opened rather than used as a filter.
    return name.contains(wildcard) && !QFileInfo::exists(path);
}

// The name box's text for these names: one as it is, several in quotes.
QString nameBoxText(const QStringList& names)
{
    // One name goes into the box unquoted; several are joined as "a" "b", the form typedFileNames
    // reads back.
    if (names.size() == 1)
        return names.front();
    QString text;
    for (const QString& name : names)
        text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + QLatin1Char('"') + name + QLatin1Char('"');
    return text;
}

} // namespace

OpenDecision decideOpen(const QStringList& typed, const QStringList& selectedFolders, const QStringList& selectedFiles,
    const QString& directory)
{
    OpenDecision decision;
    QStringList paths;
    // Typed names are taken first and in order. If any is a pattern, the answer is a filter, and
    // the typed names that are not patterns stay in remaining so they can go back into the box;
    // remaining is cleared for every other action.
    for (const QString& name : typed) {
        const QString path = resolvedName(name, directory);
        if (isPattern(name, path)) {
            decision.patterns.push_back(name);
        } else {
            decision.remaining.push_back(name);
            paths.push_back(path);
        }
    }
    if (!decision.patterns.isEmpty()) {
        decision.action = OpenDecision::Action::Filter;
        return decision;
    }
    decision.remaining.clear();
    // Next, the first typed name that is an existing folder is entered, even when files were typed
    // as well.
    for (const QString& path : paths)
        if (QFileInfo(path).isDir()) {
            decision.action = OpenDecision::Action::EnterFolder;
            decision.folder = path;
            return decision;
        }
    // Then the first selected folder in view order is entered, ahead of any selected file.
    if (!selectedFolders.isEmpty()) {
        decision.action = OpenDecision::Action::EnterFolder;
        decision.folder = selectedFolders.front();
        return decision;
    }
    // Selected files count only when nothing was typed, so a typed file name, existing or not,
    // wins over the selection.
    if (paths.isEmpty())
        for (const QString& file : selectedFiles)
            paths.push_back(resolvedName(file, directory));
    if (!paths.isEmpty()) {
        decision.action = OpenDecision::Action::Accept;
        decision.files = paths;
    }
    return decision;
}

std::string severalFilesAnswer(const QStringList& files, const QString& folder)
{
    // Example: /c/a.vcf and /c/b.vcf in folder /c give "/c", NUL, "a.vcf", NUL, "b.vcf". A file
    // outside the folder keeps its full path. The trailing-slash check stops folder /c from
    // treating /cd/x as inside it.
    const QString inside = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    std::string answer = pathBytes(folder);
    for (const QString& file : files) {
        answer.push_back('\0');
        answer += pathBytes(file.startsWith(inside) ? file.mid(inside.size()) : file);
    }
    return answer;
}

namespace {

// Qt's own dialog with "Open" deciding by decideOpen: Qt's would carry the
// names of a selection that includes a folder into that folder, keep only
// the typed names that exist, and take a typed pattern for a name.
class OpenFilesDialog : public QFileDialog {
public:
    OpenFilesDialog(QWidget* parent, const QString& title, const QString& folder, const QString& filter)
        : QFileDialog(parent, title, folder, filter)
    {
        setAcceptMode(QFileDialog::AcceptOpen);
        // The non-native dialog is required because the views and the name box are found by their
        // object names inside Qt's own widget dialog.
        setOption(QFileDialog::DontUseNativeDialog, true);
        // A typed name of a file that does not exist is taken as typed, so
        // the dialog is told nothing must exist; its views are told to allow
        // a choice of several.
        setFileMode(QFileDialog::AnyFile);
        // listView and treeView are the names of the widget dialog's two views; if either is not
        // found, its selection mode stays as it is.
        for (const char* name : { "listView", "treeView" })
            if (auto* items = findChild<QAbstractItemView*>(QLatin1String(name)))
                items->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // However a folder is entered (double-click, the side bar, back),
        // nothing is chosen in it: the names in the box were the last
        // folder's.
        QObject::connect(this, &QFileDialog::directoryEntered, this, [this] { forgetChoice(); });
    }

    // The files chosen when the dialog was accepted, in order.
    const QStringList& chosen() const { return m_chosen; }

    void accept() override;

private:
    // Both are looked up by Qt's internal object names on each call and may be null, which
    // accept() checks.
    QLineEdit* nameBox() const { return findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }
    QAbstractItemView* view() const { return findChild<QAbstractItemView*>(QStringLiteral("listView")); }

    // Clears both the typed names and the selection, so the next Open decides only on what is
    // typed or selected in the folder now shown.
    void forgetChoice()
    {
        if (QLineEdit* names = nameBox())
            names->clear();
        if (QAbstractItemView* items = view(); items != nullptr && items->selectionModel() != nullptr)
            items->selectionModel()->clearSelection();
    }

    QStringList m_chosen;
};

void OpenFilesDialog::accept()
{
    QLineEdit* names = nameBox();
    QAbstractItemView* items = view();
    if (names == nullptr || items == nullptr || items->selectionModel() == nullptr) {
        // Not the dialog this was written for: Qt decides.
        m_chosen = selectedFiles();
        QFileDialog::accept();
        return;
    }
    // The selection in the order the view shows it.
    QModelIndexList rows = items->selectionModel()->selectedRows();
    // selectedRows follows the order of selection; sorting by row number puts the rows in
    // top-to-bottom order.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList selectedFolders;
    QStringList selectedFiles;
    for (const QModelIndex& row : rows) {
        // Each row's full path comes from the file system model, and the paths are split into
        // folders and files for decideOpen.
        const QString path = row.data(QFileSystemModel::FilePathRole).toString();
        (QFileInfo(path).isDir() ? selectedFolders : selectedFiles).push_back(path);
    }
    const OpenDecision decision
        = decideOpen(typedFileNames(names->text()), selectedFolders, selectedFiles, directory().absolutePath());
    switch (decision.action) {
    case OpenDecision::Action::Nothing:
        // Nothing to do: the dialog stays open.
        return;
    case OpenDecision::Action::EnterFolder:
        setDirectory(decision.folder);
        forgetChoice();
        return;
    case OpenDecision::Action::Filter: {
        // The patterns, joined by spaces, become the first and selected name filter; any earlier
        // copy is removed first so it appears only once. The typed names that were not patterns
        // are put back in the box.
        const QString filter = decision.patterns.join(QLatin1Char(' '));
        QStringList filters = nameFilters();
        filters.removeAll(filter);
        filters.prepend(filter);
        setNameFilters(filters);
        selectNameFilter(filter);
        names->setText(nameBoxText(decision.remaining));
        return;
    }
    case OpenDecision::Action::Accept:
        m_chosen = decision.files;
        // QDialog::accept rather than QFileDialog::accept skips Qt's own checks of the typed
        // names, so chosen() holds exactly decideOpen's files.
        QDialog::accept();
        return;
    }
}

} // namespace

qint64 YieldThrottle::monotonicMs()
{
    // steady_clock, so changes to the wall clock do not shorten or stretch the interval.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool YieldThrottle::due()
{
    // True on the first call and then at most once per m_intervalMs. With an interval of 50, calls
    // at 0, 30 and 60 give true, false, true; a call that returns false leaves m_last unchanged.
    const qint64 now = m_clock();
    if (m_last && now - *m_last < m_intervalMs)
        return false;
    m_last = now;
    return true;
}

QString messageBoxText(const std::string& text)
{
    QString out = fromUtf8(text);
    // CRLF is replaced first so it becomes one break rather than two; any lone CR left over
    // becomes a break afterwards.
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

std::string QtDesktop::openFilesDialog(const FileDialogRequest& request)
{
    OpenFilesDialog dialog(
        dialogParent(), fromUtf8(request.title), pathText(request.initialDir), qtFileFilter(request.filter));
    // The dialog's constructor allows a choice of several files; a single-choice request sets both
    // views back to single selection.
    if (!request.multiSelect)
        for (const char* view : { "listView", "treeView" })
            if (auto* items = dialog.findChild<QAbstractItemView*>(QLatin1String(view)))
                items->setSelectionMode(QAbstractItemView::SingleSelection);
    // A file name from the request is preselected in the dialog.
    if (!request.fileName.empty())
        dialog.selectFile(pathText(request.fileName));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList& chosen = dialog.chosen();
    // An accepted dialog with no file chosen answers with an empty string, as a cancel does.
    if (chosen.isEmpty())
        return {};
    if (chosen.size() == 1)
        return pathBytes(chosen.front());
    // Several files are given relative to the folder the dialog shows when it closes, in the
    // NUL-separated form of severalFilesAnswer.
    return severalFilesAnswer(chosen, dialog.directory().absolutePath());
}

QtDesktop::DialogOwner::DialogOwner(Desktop& desktop, QWidget* owner)
    : m_desktop(dynamic_cast<QtDesktop*>(&desktop))
{
    if (m_desktop != nullptr) {
        m_previous = m_desktop->m_dialogOwner;
        m_desktop->m_dialogOwner = owner;
    }
}

QtDesktop::DialogOwner::~DialogOwner()
{
    if (m_desktop != nullptr)
        m_desktop->m_dialogOwner = m_previous;
}

std::string QtDesktop::saveFileDialog(const FileDialogRequest& request)
{
    QFileDialog dialog(
        dialogParent(), fromUtf8(request.title), pathText(request.initialDir), qtFileFilter(request.filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The save commands ask their own overwrite question.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    // The name held last may be what a multiple choice of files left: the
    // folder, then the names after NULs. The folder part is proposed.
    const std::string proposed = request.fileName.substr(0, request.fileName.find('\0'));
    if (!proposed.empty())
        dialog.selectFile(pathText(proposed));
    // A cancel or an empty selection answers with an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return pathBytes(dialog.selectedFiles().front());
}

std::string QtDesktop::pickFolder(const std::string& prompt, const std::string& startFolder)
{
    // Qt's folder dialog returns an empty QString on cancel, which becomes an empty answer.
    const QString folder = QFileDialog::getExistingDirectory(dialogParent(), fromUtf8(prompt), pathText(startFolder));
    return folder.isEmpty() ? std::string() : pathBytes(folder);
}

// A small dialog of its own rather than QInputDialog's, so that its list has
// a name (the prompt) the accessibility tools can find it by.
std::string QtDesktop::chooseItem(const std::string& title, const std::string& prompt,
    const std::vector<std::string>& items, const std::string& current)
{
    QDialog dialog(dialogParent());
    dialog.setObjectName(QStringLiteral("ChooseItem"));
    dialog.setWindowTitle(fromUtf8(title));
    auto* label = new QLabel(fromUtf8(prompt), &dialog);
    auto* list = new QComboBox(&dialog);
    list->setObjectName(QStringLiteral("Item"));
    // The accessible name is the prompt with its mnemonic ampersands removed.
    list->setAccessibleName(label->text().remove(QLatin1Char('&')));
    label->setBuddy(list);
    for (const std::string& item : items)
        list->addItem(fromUtf8(item));
    const auto at = std::find(items.begin(), items.end(), current);
    // When current is not among the items, index -1 shows no entry, and OK then answers as a
    // cancel does.
    list->setCurrentIndex(at == items.end() ? -1 : static_cast<int>(at - items.begin()));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("Ok"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("Cancel"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(label);
    layout->addWidget(list);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted || list->currentIndex() < 0)
        return {};
    // The answer is taken from items itself rather than from the box's text, so it keeps the
    // caller's exact bytes.
    return items[static_cast<std::size_t>(list->currentIndex())];
}

void QtDesktop::information(const std::string& text)
{
    QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(), messageBoxText(text),
        QMessageBox::Ok, dialogParent());
    // Plain text, so angle brackets and ampersands in the message show as written instead of as
    // markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool QtDesktop::question(const std::string& text)
{
    QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(), messageBoxText(text),
        QMessageBox::Yes | QMessageBox::No, dialogParent());
    box.setTextFormat(Qt::PlainText);
    // Yes is the default button, so Enter answers yes.
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

void QtDesktop::errorReport(const std::string& text)
{
    // The title is a fixed English text rather than the application name; application modality
    // blocks every window until the box is closed.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Application Error"), messageBoxText(text), QMessageBox::Ok,
        dialogParent());
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

bool QtDesktop::openUrl(const std::string& url)
{
    // StrictMode rejects an address with invalid characters instead of repairing it, and such an
    // address returns false without opening anything.
    const QUrl address(fromUtf8(url), QUrl::StrictMode);
    if (!address.isValid())
        return false;
    return QDesktopServices::openUrl(address);
}

bool QtDesktop::openFolder(const std::string& path)
{
    // An empty path returns false before any URL is made.
    if (path.empty())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(pathText(path)));
}

bool QtDesktop::clipboardClear()
{
    // Always reports true: Qt's clipboard calls give no result to check.
    QGuiApplication::clipboard()->clear();
    return true;
}

bool QtDesktop::clipboardSetText(const std::string& text)
{
    QGuiApplication::clipboard()->setText(fromUtf8(text));
    return true;
}

void QtDesktop::setPointer(Pointer pointer)
{
    // The pointer is stored before the window check, so the request is recorded even when there is
    // no window to show it.
    m_pointer = pointer;
    if (!m_window)
        return;
    switch (pointer) {
    case Pointer::Default:
        m_window->unsetCursor();
        break;
    case Pointer::Arrow:
    case Pointer::Drag: // the drag image belongs to the input list, not the window
        m_window->setCursor(Qt::ArrowCursor);
        break;
    case Pointer::Hand:
        // The hand shape is the QCursor held in the window's kHandCursorProperty property; when
        // the window holds none, the default shape shows.
        if (const QVariant hand = m_window->property(kHandCursorProperty); hand.canConvert<QCursor>())
            m_window->setCursor(hand.value<QCursor>());
        else
            m_window->unsetCursor();
        break;
    case Pointer::Busy:
        m_window->setCursor(Qt::WaitCursor);
        break;
    }
}

ScreenPoint QtDesktop::cursorPos() const
{
    const QPoint pos = QCursor::pos();
    return { pos.x(), pos.y() };
}

void QtDesktop::yieldToEvents()
{
    // processEvents runs only when no exit has been asked for and the throttle is due, so a tight
    // loop calling this often pays for at most one event round per interval. A requested exit,
    // including one set during that round, throws WindowClosing to unwind the caller's work.
    if (!m_exitRequested && m_yield.due()) {
        ++m_eventRounds;
        QCoreApplication::processEvents();
    }
    if (m_exitRequested)
        throw WindowClosing {};
}

} // namespace qv
