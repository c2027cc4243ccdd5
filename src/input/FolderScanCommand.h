#pragma once

#include "foundation/Desktop.h"
#include "foundation/FolderLayer.h"
#include "foundation/ReportList.h"
#include "foundation/Settings.h"

#include <string_view>

namespace qv {

inline constexpr std::string_view kFolderScanLocation = "in Tellimark2021/08/31.Form1.PushButton4_Click ";
inline constexpr std::string_view kFolderScanPrompt = "Please select folder:";

// "Add All VCF File(s) In Folder": writes "Extension",
// asks for a folder starting at "LastFolder", remembers the choice, then walks
// the folder breadth-first and appends every openable "*.vcf" file below it to
// `list`, with the busy pointer shown while it walks. Cancelling the dialog
// changes nothing else. Failures show the error report and the command goes
// on. Yields to the event loop while it walks, so `list` may change meanwhile.
// Folders are read from the real file system once each (SingleReadFolderLayer).
void PushButton4_Click(Desktop& desktop, Settings& settings, ReportList& list);

// The same through the given file layer.
void PushButton4_Click(Desktop& desktop, Settings& settings, ReportList& list, FolderLayer& layer);

} // namespace qv
