#pragma once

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

// Shown after every clipboard copy, whatever was copied: two carriage returns,
// no line feed, between the sentences.
inline constexpr std::string_view kClipboardConfirmation
    = "Results have been copied to the clipboard.\r\r"
      "Click a text area where you normally type and press Ctrl+V to paste the clipboard.";

} // namespace qv
