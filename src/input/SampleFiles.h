#pragma once

#include "foundation/Desktop.h"
#include "foundation/FolderLayer.h"
#include "foundation/ReportList.h"
#include "foundation/Settings.h"

#include <string>
#include <string_view>

namespace qv {

class ErrorTrap;

inline constexpr std::string_view kLoadSamplesLocation = "in Tellimark2021/08/31.Form1.PushButton11_Click ";
inline constexpr std::string_view kOpenSamplesQuestion
    = "Would you like this software to open the folder where these sample files are stored (so that you can view "
      "them before working with them)?";

// The key that scrambles the recorded sample list (a build setting).
std::string_view sampleListKey();

// The samples folder beside the program: programFolder + "/Samples".
std::string samplesFolder(const std::string& programFolder);

// ScrambleText / UnscrambleText: each character code c (1 to 255) is shifted
// by the code k of the next key character, wrapping past 255 (c + k - 255)
// or below 1 (c - k + 255), so scrambled codes stay within 1 to 255. Texts are
// UTF-8: characters past 255, NUL and bytes that are not UTF-8 are passed
// through as they are, but still take their turn of the key. Any length works;
// an empty key changes nothing. Unscrambling a scrambled text with the same
// key gives it back. With a desktop, yields to the event loop once per
// character.
std::string ScrambleText(std::string_view text, std::string_view key, Desktop* desktop = nullptr);
std::string UnscrambleText(std::string_view text, std::string_view key, Desktop* desktop = nullptr);

// IsListed: true when some entry's text equals `text` exactly (case included).
bool IsListed(const ReportList& list, std::string_view text);

// RecordSampleList: stores under "Snapshot" the full paths of the files now in
// the samples folder (hidden files included, folders not), joined by "|",
// scrambled. A missing or empty folder stores the empty text. Failures of the
// settings store pass to the caller.
void RecordSampleList(Settings& settings, const std::string& programFolder, Desktop* desktop = nullptr,
    FolderLayer& layer = systemFolderLayer());

// LoadSampleFiles: appends the recorded samples that still exist and are not
// yet listed, then asks kOpenSamplesQuestion (always) and on Yes opens the
// samples folder. When the recorded list names a file outside this copy's
// samples folder (a list recorded by another copy of the program, or damaged)
// or none of its files exists (nothing recorded yet), the files now in this
// copy's samples folder are recorded first, as RecordSampleList does, and
// those are appended. Failures pass to the caller (a folder no program could
// open is one); entries added before stay. With a trap, a failure to store the
// list again is reported there and the loading goes on.
void LoadSampleFiles(ReportList& list, Desktop& desktop, Settings& settings, const std::string& programFolder,
    FolderLayer& layer = systemFolderLayer(), ErrorTrap* trap = nullptr);

// "Load Sample/Example Files": LoadSampleFiles under the command's error
// report.
void PushButton11_Click(Desktop& desktop, Settings& settings, ReportList& list, const std::string& programFolder,
    FolderLayer& layer = systemFolderLayer());

} // namespace qv
