#pragma once

#include "foundation/Desktop.h"

#include <QCursor>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

namespace qv {

// Turns a "Label|*.ext|Label 2|*.a;*.b|" filter into Qt's "Label (*.ext);;..."
// form. A label that already ends in its patterns in brackets is kept as is.
QString qtFileFilter(const std::string& filter);

// The names typed into a file dialog's name box, in the form Qt's dialog uses
// for several: "a.vcf" "b c.vcf" (each in quotes, blanks between). Text
// without quotes is one name, blanks included. Empty names are left out.
QStringList typedFileNames(const QString& text);

// What "Open" does in the open-files dialog with what the user chose: the
// names typed in its name box (in order), the folders and files selected in
// its view, and the folder it shows. Typed names are taken relative to that
// folder ("~" is the home folder).
struct OpenDecision {
    enum class Action {
        Nothing, // nothing chosen: the dialog stays as it is
        EnterFolder, // a chosen folder: the dialog shows it, with nothing chosen
        Filter, // typed wildcard patterns: the view shows what they match
        Accept // the dialog closes with `files`
    };
    Action action = Action::Nothing;
    QString folder; // EnterFolder
    QStringList patterns; // Filter: the patterns, as typed
    QStringList remaining; // Filter: the other typed names, left in the name box
    QStringList files; // Accept: full paths in the order chosen, existing or not
};

// A typed name holding "*", "?" or "[" that names nothing is a pattern, and
// patterns filter; otherwise a typed folder, or else a selected folder, is
// entered (a selection that includes a folder enters it, whatever files are
// selected with it); otherwise the typed names (or, with none typed, the
// selected files) are the choice, every one of them.
OpenDecision decideOpen(const QStringList& typed, const QStringList& selectedFolders, const QStringList& selectedFiles,
    const QString& directory);

// The open-files dialog's answer for several files (full paths, as decideOpen
// gives them), in the form the "Add VCF File(s)" command splits:
// "folder\0name\0name...", where folder is the one the dialog shows, a file
// inside it is named relative to it and any other by its full path. No name
// climbs out of the folder with "..": through a folder reached by a link,
// ".." leads elsewhere.
std::string severalFilesAnswer(const QStringList& files, const QString& folder);

// Lets events run at most once per interval: the first call runs them, calls
// within the interval after it return at once. The clock (milliseconds of a
// monotonic clock) can be handed in, so tests set the time themselves.
class YieldThrottle {
public:
    using Clock = std::function<qint64()>;
    static qint64 monotonicMs();

    explicit YieldThrottle(qint64 intervalMs = 10, Clock clock = &YieldThrottle::monotonicMs)
        : m_intervalMs(intervalMs)
        , m_clock(std::move(clock))
    {
    }
    // True when events should run now (and restarts the interval).
    bool due();

private:
    qint64 m_intervalMs;
    Clock m_clock;
    std::optional<qint64> m_last;
};

// The window property that holds the window's custom pointer image (a QCursor);
// the hand pointer shows it, or the default arrow when it is not set.
inline constexpr const char* kHandCursorProperty = "handCursor";

// The desktop seam on Qt: file dialogs, message boxes, the default handler for
// addresses and folders (never a shell), the clipboard, the window's pointer
// and the screen pointer position. Message boxes that name no title of their
// own carry the application title, QGuiApplication::applicationDisplayName(). Thin on purpose: what the commands decide
// lives in the commands.
class QtDesktop : public Desktop {
public:
    QtDesktop() = default;
    // With the clock the yields are throttled by.
    explicit QtDesktop(YieldThrottle::Clock clock)
        : m_yield(10, std::move(clock))
    {
    }

    // The main window: parent of every dialog, owner of the pointer.
    void setWindow(QWidget* window) { m_window = window; }

    // While one lives, the dialogs and message boxes of a desktop that is a
    // QtDesktop belong to another window (a window of its own, such as the
    // Format window), so that the main window does not come to the front
    // over it. Does nothing for other desktops.
    class DialogOwner {
    public:
        DialogOwner(Desktop& desktop, QWidget* owner);
        ~DialogOwner();
        DialogOwner(const DialogOwner&) = delete;
        DialogOwner& operator=(const DialogOwner&) = delete;

    private:
        QtDesktop* m_desktop;
        QPointer<QWidget> m_previous;
    };
    // The window was closed: from now on every yield throws WindowClosing
    // instead of running events, so a long command that is running unwinds
    // (removing what it was writing) before the program ends.
    void requestExit() { m_exitRequested = true; }

    std::string openFilesDialog(const FileDialogRequest& request) override;
    std::string saveFileDialog(const FileDialogRequest& request) override;
    std::string pickFolder(const std::string& prompt, const std::string& startFolder) override;
    std::string chooseItem(const std::string& title, const std::string& prompt, const std::vector<std::string>& items,
        const std::string& current) override;

    void information(const std::string& text) override;
    bool question(const std::string& text) override;
    void errorReport(const std::string& text) override;

    bool openUrl(const std::string& url) override;
    bool openFolder(const std::string& path) override;

    bool clipboardClear() override;
    bool clipboardSetText(const std::string& text) override;

    void setPointer(Pointer pointer) override;
    Pointer pointer() const override { return m_pointer; }
    ScreenPoint cursorPos() const override;

    // Returns at once unless 10 ms have passed since events last ran, so a
    // loop may yield per item at the cost of a clock read. Throws
    // WindowClosing once the window is closed (see requestExit).
    void yieldToEvents() override;
    std::uint64_t eventRounds() override { return m_eventRounds; }

private:
    QWidget* dialogParent() const { return m_dialogOwner ? m_dialogOwner.data() : m_window.data(); }

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_dialogOwner;
    bool m_exitRequested = false;
    Pointer m_pointer = Pointer::Default;
    YieldThrottle m_yield;
    std::uint64_t m_eventRounds = 0;
};

// Message texts use the platform's bare carriage returns as line breaks; Qt's
// labels want line feeds.
QString messageBoxText(const std::string& text);

} // namespace qv
