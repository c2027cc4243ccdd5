#include "window/QtDesktop.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <chrono>

namespace qv {

namespace {
QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Paths go through the file-name codec, which is what the file system uses.
std::string pathBytes(const QString& path)
{
    const QByteArray bytes = QFile::encodeName(path);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString pathText(const std::string& path)
{
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}
} // namespace

QString qtFileFilter(const std::string& filter)
{
    const QStringList parts = fromUtf8(filter).split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& label = parts[i];
        QString patterns = parts[i + 1];
        if (label.isEmpty() && patterns.isEmpty())
            continue;
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        const QString bracketed = QLatin1Char('(') + patterns + QLatin1Char(')');
        entries.push_back(label.endsWith(bracketed) ? label : label + QLatin1Char(' ') + bracketed);
    }
    return entries.join(QLatin1String(";;"));
}

qint64 YieldThrottle::monotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool YieldThrottle::due()
{
    const qint64 now = m_clock();
    if (m_last && now - *m_last < m_intervalMs)
        return false;
    m_last = now;
    return true;
}

QString messageBoxText(const std::string& text)
{
    QString out = fromUtf8(text);
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

std::string QtDesktop::openFilesDialog(const FileDialogRequest& request)
{
    QFileDialog dialog(m_window, fromUtf8(request.title), pathText(request.initialDir), qtFileFilter(request.filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name of a file that does not exist is taken as typed, so the
    // dialog is told nothing must exist. That mode picks one file; Qt's own
    // dialog still takes several, chosen in its views (which are told to
    // allow it) or typed in quotes.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (request.multiSelect) {
        for (const char* view : { "listView", "treeView" })
            if (auto* items = dialog.findChild<QAbstractItemView*>(QLatin1String(view)))
                items->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    if (!request.fileName.empty())
        dialog.selectFile(pathText(request.fileName));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return {};
    if (chosen.size() == 1)
        return pathBytes(chosen.front());
    // Several files: "folder\0name\0name...", the form the command splits.
    const QDir folder = QFileInfo(chosen.front()).absoluteDir();
    std::string answer = pathBytes(folder.absolutePath());
    for (const QString& file : chosen) {
        answer.push_back('\0');
        answer += pathBytes(folder.relativeFilePath(file));
    }
    return answer;
}

std::string QtDesktop::saveFileDialog(const FileDialogRequest& request)
{
    QFileDialog dialog(m_window, fromUtf8(request.title), pathText(request.initialDir), qtFileFilter(request.filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The save commands ask their own overwrite question.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    // The name held last may be what a multiple choice of files left: the
    // folder, then the names after NULs. The folder part is proposed.
    const std::string proposed = request.fileName.substr(0, request.fileName.find('\0'));
    if (!proposed.empty())
        dialog.selectFile(pathText(proposed));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return pathBytes(dialog.selectedFiles().front());
}

std::string QtDesktop::pickFolder(const std::string& prompt, const std::string& startFolder)
{
    const QString folder = QFileDialog::getExistingDirectory(m_window, fromUtf8(prompt), pathText(startFolder));
    return folder.isEmpty() ? std::string() : pathBytes(folder);
}

void QtDesktop::information(const std::string& text)
{
    QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(), messageBoxText(text),
        QMessageBox::Ok, m_window);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool QtDesktop::question(const std::string& text)
{
    QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(), messageBoxText(text),
        QMessageBox::Yes | QMessageBox::No, m_window);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

void QtDesktop::errorReport(const std::string& text)
{
    QMessageBox box(
        QMessageBox::Warning, QStringLiteral("Application Error"), messageBoxText(text), QMessageBox::Ok, m_window);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

bool QtDesktop::openUrl(const std::string& url)
{
    const QUrl address(fromUtf8(url), QUrl::StrictMode);
    if (!address.isValid())
        return false;
    return QDesktopServices::openUrl(address);
}

bool QtDesktop::openFolder(const std::string& path)
{
    if (path.empty())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(pathText(path)));
}

bool QtDesktop::clipboardClear()
{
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
    if (!m_exitRequested && m_yield.due()) {
        ++m_eventRounds;
        QCoreApplication::processEvents();
    }
    if (m_exitRequested)
        throw WindowClosing {};
}

} // namespace qv
