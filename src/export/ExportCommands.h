#pragma once

#include "export/TextFile.h"
#include "foundation/Desktop.h"
#include "foundation/ReportList.h"

#include <memory>
#include <string>
#include <string_view>

namespace qv {

class ErrorTrap;

inline constexpr std::string_view kSaveTextLocation = "in Tellimark2021/08/31.Form1.PushButton6_Click ";
inline constexpr std::string_view kSaveCommaLocation = "in Tellimark2021/08/31.Form1.PushButton2_Click ";
inline constexpr std::string_view kCopyLocation = "in Tellimark2021/08/31.Form1.PushButton8_Click ";

// The three export commands of the main window, over its results list. The
// window owns one instance for its whole life and wires its buttons to it:
//
//     PushButton6 "Save Results As Text File"   -> PushButton6_Click()
//     PushButton2 "Save As Comma Delimited"     -> PushButton2_Click()
//     PushButton8 "Copy Results To Clipboard"   -> PushButton8_Click()
//
// The save dialog proposes the file name it returned last (an earlier save's
// path, "" after a cancel); the window's own open-file command shares that
// dialog, so it leaves its answer in dialogFileName() too.
//
// The commands yield to the event loop while they run and guard nothing
// against re-entry: another command may run, and change the list, meanwhile.
class ExportCommands {
public:
    // Saves to the disk.
    ExportCommands(Desktop& desktop, ReportList& results);
    // Saves through files (tests hand in a memory or failing stand-in).
    ExportCommands(Desktop& desktop, ReportList& results, TextFileSystem& files);
    ~ExportCommands();
    ExportCommands(const ExportCommands&) = delete;
    ExportCommands& operator=(const ExportCommands&) = delete;

    // Save Results As Text File: dialog, overwrite question when the path
    // exists, busy pointer, aligned save, arrow pointer.
    void PushButton6_Click();
    // Save As Comma Delimited: dialog, busy pointer, comma-delimited save
    // (which asks the overwrite question itself), arrow pointer.
    void PushButton2_Click();
    // Copy Results To Clipboard, then the confirmation message.
    void PushButton8_Click();

    // The name the file dialog holds. The window's open and save dialogs are
    // one dialog, so "Add VCF File(s)" leaves its answer here too.
    std::string& dialogFileName() { return m_dialogFileName; }
    const std::string& dialogFileName() const { return m_dialogFileName; }

private:
    // Shows the save dialog; returns the chosen path, "" for a cancel.
    std::string askSavePath(ErrorTrap& trap, int firstStatement);

    Desktop& m_desktop;
    ReportList& m_results;
    std::unique_ptr<TextFileSystem> m_ownFiles;
    TextFileSystem& m_files;
    std::string m_dialogFileName;
};

} // namespace qv
