#pragma once

#include "foundation/Desktop.h"
#include "foundation/ReportList.h"

#include <string>
#include <string_view>

namespace qv {

// The commands of the input file list that live on the main window: "Add VCF
// File(s)", removal of the current entry by the Delete key or a double-click,
// and "Clear List". Written against the desktop seam and the list contract so
// they run headless; the window only wires its events to them.

inline constexpr std::string_view kAddFilesLocation = "in Tellimark2021/08/31.Form1.PushButton1_Click ";
inline constexpr std::string_view kClearInputListLocation = "in Tellimark2021/08/31.Form1.PushButton3_Click ";
inline constexpr std::string_view kAddFilesTitle = "Add File(s) - Hold Ctrl to select multiple files";
inline constexpr std::string_view kAddFilesFilter = "vCard VCF Files (*.vcf)|*.vcf|";
// Multi-select, explorer style, long names, read-only box ticked.
inline constexpr int kAddFilesDialogFlags = 2621953;
inline constexpr std::string_view kTooManyFilesMessage
    = "You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button.";
inline constexpr int kDeleteKey = 46;

// "Add VCF File(s)": appends the files chosen in the open-files dialog. A
// several-file answer ("folder\0name\0name...") is joined folder + separator +
// name and tidied, except a name that starts with the separator (a full path),
// which is tidied alone; a single path is appended as returned. Does not look at the
// busy pointer. Failures are reported under its own location and it goes on.
// The window's dialogs share one file name, which dialogFileName (when given)
// holds: the command empties it, and it then holds the dialog's answer.
void PushButton1_Click(Desktop& desktop, ReportList& list, char separator = '/', std::string* dialogFileName = nullptr);

// Delete key on the input list: removes the current entry when the key is
// Delete (whatever the shift state), the window is not busy and an entry is
// current. Exactly one entry per press.
void ListView1_KeyDown(Desktop& desktop, ReportList& list, int keyCode);

// Double-click on the input list: removes the current entry, wherever the
// click landed, unless the window is busy.
void ListView1_DblClick(Desktop& desktop, ReportList& list);

// "Clear List" beside the input list: removes every entry unless the window is
// busy; nothing else is reset.
void PushButton3_Click(Desktop& desktop, ReportList& list);

} // namespace qv
