#pragma once

#include "foundation/RandomDraw.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// What the pointer of the main window (or of a list) shows.
enum class Pointer { Default, Arrow, Hand, Busy, Drag };

struct ScreenPoint {
    int x = 0;
    int y = 0;
};

// Thrown by Desktop::yieldToEvents once the main window has been closed while
// a command yielded. The command unwinds through its normal paths (a file it
// was writing is removed, settings stored so far stay) and the program ends
// when it is out. It is no failure: error traps let it pass, and it is no
// std::exception, so handlers of failures do not catch it either.
struct WindowClosing { };

// One request to an open-file or save-file dialog. Texts are UTF-8.
struct FileDialogRequest {
    std::string title;
    std::string filter; // "Label|*.ext|Label 2|*.*" pairs, as the commands write them
    std::string fileName; // proposed file name (save) or initial selection
    std::string initialDir; // folder to open in; empty for the dialog's own choice
    int flags = 0; // the command's dialog flags, kept so tests can check them
    bool multiSelect = false;
};

// Every contact a command has with the user and the desktop goes through this
// interface, which is passed in, never reached globally. The window uses the Qt
// implementation; tests use a scripted stand-in that answers what the test says
// and records what was shown.
//
// All texts are UTF-8; paths are the bytes the file system uses.
class Desktop {
public:
    virtual ~Desktop() = default;

    // Modal dialogs. Each returns "" when the user cancels.
    // A multi-selection returns "folder\0name1\0name2..." (several files) or
    // the single full path (one file), so the command splits it itself.
    virtual std::string openFilesDialog(const FileDialogRequest& request) = 0;
    virtual std::string saveFileDialog(const FileDialogRequest& request) = 0;
    virtual std::string pickFolder(const std::string& prompt, const std::string& startFolder) = 0;
    // One of the items, chosen from a list under the prompt, `current` chosen
    // at first (none when it is not among them); "" when the user cancels. A
    // desktop that asks nothing chooses nothing.
    virtual std::string chooseItem(const std::string& title, const std::string& prompt,
        const std::vector<std::string>& items, const std::string& current)
    {
        (void)title;
        (void)prompt;
        (void)items;
        (void)current;
        return {};
    }

    // Modal message boxes under the application title, without an icon.
    virtual void information(const std::string& text) = 0;
    virtual bool question(const std::string& text) = 0; // true for Yes
    // The error report: title "Application Error", warning icon, OK only.
    virtual void errorReport(const std::string& text) = 0;

    // Hands an address or a folder to the desktop's default handler (never a
    // shell command line). Returns false when nothing could open it.
    virtual bool openUrl(const std::string& url) = 0;
    virtual bool openFolder(const std::string& path) = 0;

    // Clipboard, plain text. Each returns false while the clipboard is busy.
    virtual bool clipboardClear() = 0;
    virtual bool clipboardSetText(const std::string& text) = 0;

    // The main window's pointer.
    virtual void setPointer(Pointer pointer) = 0;
    virtual Pointer pointer() const = 0;

    virtual ScreenPoint cursorPos() const = 0;

    // A whole number from 1 to 100 from the time-seeded pseudo-random
    // generator; the start-up's occasional home page visit draws it. Stand-ins
    // for tests answer a scripted number instead, so no test depends on the
    // clock.
    virtual int drawPercent() { return timeOfDayPercent(); }

    // Lets pending window events run. May return at once when the event loop
    // ran only a moment ago, so long loops can call it freely. Throws
    // WindowClosing when the window has been closed.
    virtual void yieldToEvents() = 0;

    // Counts the yields that really let events run. A loop that caches what
    // only an event can change (the option boxes, the pointer) reads it again
    // when this number moves. The default moves at every call, so a desktop
    // that does not count makes such loops read afresh every time.
    virtual std::uint64_t eventRounds() { return ++m_uncountedRounds; }

private:
    std::uint64_t m_uncountedRounds = 0;
};

} // namespace qv
