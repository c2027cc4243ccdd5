#pragma once

#include "export/TextFile.h"
#include "foundation/Desktop.h"
#include "foundation/ErrorTrap.h"

#include <string>
#include <string_view>

namespace qv {

// What the export commands show the user, word for word.

// The save dialog of both save commands: option flags 0x00280201 (multiple
// selection, explorer style, long names, read-only box ticked; no overwrite
// prompt: the program asks that itself), title and filter list.
inline constexpr int kSaveDialogFlags = 2621953;
inline constexpr std::string_view kSaveDialogTitle = "Save";
inline constexpr std::string_view kSaveDialogFilter = "Text Files (*.txt)|*.txt|All Files (*.*)|*.*|";

// Asked before an existing file (or folder) is replaced; the path exactly as
// the dialog returned it. Only Yes counts as consent.
inline std::string overwriteQuestion(std::string_view path)
{
    std::string text = "Are you sure you wish to overwrite ";
    text.append(path);
    text.append(" ?");
    return text;
}

// Whether a save may write to path: yes when nothing is there, otherwise what
// the user answers to overwriteQuestion(). Statements firstStatement to
// firstStatement + 6 of the saving procedure: look, ask, take yes, decide.
// After the report of a look that failed the save goes on as if nothing were
// there (the write then meets the same trouble); a question that fails counts
// as no.
inline bool mayOverwrite(
    ErrorTrap& trap, Desktop& desktop, TextFileSystem& files, const std::string& path, int firstStatement)
{
    bool exists = false;
    trap.run(firstStatement, [&] { exists = files.exists(path); });
    bool yes = false;
    if (exists)
        trap.run(firstStatement + 2, [&] { yes = desktop.question(overwriteQuestion(path)); });
    else
        trap.run(firstStatement + 4, [&] { yes = true; });
    trap.mark(firstStatement + 6);
    return yes;
}

// Shown after every clipboard copy, whatever was copied: two carriage returns,
// no line feed, between the sentences.
inline constexpr std::string_view kClipboardConfirmation
    = "Results have been copied to the clipboard.\r\r"
      "Click a text area where you normally type and press Ctrl+V to paste the clipboard.";

} // namespace qv
