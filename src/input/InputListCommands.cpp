/*
 * Implements the input list commands against Desktop and ReportList: adding files from a
 * multi-select open dialog, removing the selected entry, and clearing the list. The add command
 * runs each step under an ErrorTrap numbered per statement, so a failing step is reported and
 * later steps still run. The dialog call alone is caught by hand, to turn a too-small answer
 * buffer into an information message. Removal and clearing do nothing while the pointer shows
 * busy.
 */
#include "input/InputListCommands.h"

#include "foundation/ErrorTrap.h"
#include "foundation/Failure.h"
#include "input/TidyPath.h"

#include <vector>

namespace qv {

namespace {
// Splits at every NUL and keeps empty pieces: "a\0b" gives {"a","b"}, "a\0\0" gives {"a","",""},
// and text with no NUL gives one piece.
std::vector<std::string> splitAtNul(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t nul = text.find('\0', start);
        if (nul == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, nul - start));
        start = nul + 1;
    }
}

void removeCurrent(Desktop& desktop, ReportList& list)
{
    if (desktop.pointer() == Pointer::Busy || list.count() == 0)
        return;
    // List indices run from 1 to count, so 0 and anything past count are rejected before remove.
    const std::size_t current = list.selectedIndex();
    if (current == 0 || current > list.count())
        return;
    list.remove(current);
}
} // namespace

void PushButton1_Click(Desktop& desktop, ReportList& list, char separator, std::string* dialogFileName)
{
    ErrorTrap trap(desktop, std::string(kAddFilesLocation));
    FileDialogRequest request;
    trap.run(100, [&] {
        request.fileName.clear();
        if (dialogFileName != nullptr)
            dialogFileName->clear();
    });
    trap.run(102, [&] {
        request.flags = kAddFilesDialogFlags;
        request.multiSelect = true;
    });
    trap.run(104, [&] { request.title = kAddFilesTitle; });
    trap.run(106, [&] { request.filter = kAddFilesFilter; });

    std::string answer;
    bool shown = false;
    trap.mark(108);
    try {
        answer = desktop.openFilesDialog(request);
        shown = true;
        if (dialogFileName != nullptr)
            *dialogFileName = answer;
    } catch (const Failure& failure) {
        if (failure.code() == Errc::DialogBufferTooSmall) {
            desktop.information(std::string(kTooManyFilesMessage));
            return;
        }
        trap.report(failure.what());
    } catch (const std::exception& failure) {
        trap.report(failure.what());
    }
    // shown stays false when the dialog threw a failure that was reported above; the command then
    // ends without touching the list.
    if (!shown)
        return; // nothing was chosen, so there is nothing to add

    trap.mark(110);
    if (answer.empty())
        return;

    std::vector<std::string> parts;
    trap.run(112, [&] { parts = splitAtNul(answer); });
    trap.mark(114);
    // A single piece is one full path, appended untidied.
    if (parts.size() == 1) {
        std::string path;
        trap.run(116, [&] { path = parts[0]; });
        trap.run(118, [&] { list.add(path); });
        return;
    }
    trap.mark(120);
    if (parts.size() < 2)
        return;
    std::size_t last = 0;
    trap.run(122, [&] { last = parts.size() - 1; });
    trap.mark(124);
    // parts[0] is the folder and each later piece a name: folder "/d" with names "a" and "b" gives
    // "/d/a" and "/d/b".
    for (std::size_t i = 1; i <= last; ++i) {
        trap.mark(126);
        std::string joined;
        std::string path;
        // A name that is a full path (a file outside the folder, typed in
        // full) is taken as it is, not joined to the folder.
        if (!trap.run(
                128, [&] { joined = parts[i].starts_with(separator) ? parts[i] : parts[0] + separator + parts[i]; }))
            continue;
        // A failed join or tidy skips only this name; the loop goes on with the next.
        if (!trap.run(130, [&] { path = TidyPath(joined, separator); }))
            continue;
        trap.run(132, [&] { list.add(path); });
        trap.mark(134);
    }
}

void ListView1_KeyDown(Desktop& desktop, ReportList& list, int keyCode)
{
    if (keyCode != kDeleteKey)
        return;
    removeCurrent(desktop, list);
}

void ListView1_DblClick(Desktop& desktop, ReportList& list)
{
    removeCurrent(desktop, list);
}

void PushButton3_Click(Desktop& desktop, ReportList& list)
{
    ErrorTrap trap(desktop, std::string(kClearInputListLocation));
    if (desktop.pointer() == Pointer::Busy)
        return;
    trap.run(100, [&] { list.clear(); });
}

} // namespace qv
