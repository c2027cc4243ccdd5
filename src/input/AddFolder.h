#pragma once

#include "foundation/Desktop.h"
#include "foundation/ErrorTrap.h"
#include "foundation/FolderLayer.h"
#include "foundation/ReportList.h"

#include <climits>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace qv {

// The folder walk and the step that turns walked folders into entries of the
// input file list. Folder lists hold paths that end in "/".

inline constexpr std::string_view kFolderWalkLocation = "in Pelmoran2021/08/31.AddFolder.GetSubDirectories2016 ";

// A folder whose path (trailing "/" included) reaches this many bytes is kept
// but not walked further: the system opens no longer path (PATH_MAX), and
// since every level adds at least two bytes, the walk's depth stays bounded.
inline constexpr std::size_t kWalkPathLimit = PATH_MAX;

// What the walk tells its caller besides its result.
class WalkEvents {
public:
    virtual ~WalkEvents() = default;
    // Once per folder examined and once per subfolder listed.
    virtual void yield() = 0;
    // A failure the walk's own error trap reports; the walk goes on.
    virtual void reportFailure(int statement, const std::string& folder, const std::string& description) = 0;
    // A folder whose subfolders could not be listed. With Errc::PermissionDenied or
    // Errc::PathNotFound the folder has been dropped from the folder list (its files
    // are not scanned); the window says nothing about it.
    virtual void cannotList(const std::string& folder, std::error_code code, const std::string& description)
    {
        (void)folder;
        (void)code;
        (void)description;
    }
};

// Events of a walk run by a window command: yields go to the event loop and
// reported failures to the error report under the walk's location.
class DesktopWalkEvents : public WalkEvents {
public:
    explicit DesktopWalkEvents(Desktop& desktop)
        : m_desktop(desktop)
        , m_trap(desktop, std::string(kFolderWalkLocation))
    {
    }
    void yield() override { m_desktop.yieldToEvents(); }
    void reportFailure(int statement, const std::string& folder, const std::string& description) override;

private:
    Desktop& m_desktop;
    ErrorTrap m_trap;
};

// GetSubDirectories2016: appends to `folders` every folder below the listed
// ones, breadth-first (level by level, grouped by parent, each parent's
// subfolders in listing order). Every subfolder but "." and ".." is taken,
// whatever its name holds (blanks, "?", control characters, bytes that are not
// UTF-8) and however long its path. A folder whose path reaches kWalkPathLimit
// is kept but not walked. A folder with the attribute value 22 or 1046 is not
// walked and, below the first level, left out with everything under it. A
// folder that cannot be listed for permission denied or path not found is
// removed from the list.
//
// Each physical folder (device and inode) is walked at most once per call of
// this function, so link cycles cannot make the scan grow: a folder reached
// again is removed from the list. Where one folder is reached both through a
// symbolic link and on a path without one, the path without a link is kept,
// wherever it lies in the walk, and the one through the link leaves with
// everything reached through it; otherwise the first reached is kept.
// Yields through `events`; the list must not be shared while it runs.
void GetSubDirectories2016(std::vector<std::string>& folders, FolderLayer& layer, WalkEvents& events);

// AddScannedFiles: for each folder of the list, in order, appends its files
// that match the pattern to `list` as folder + "/" + name through TidyPath,
// leaving out names that begin with "~", files that cannot be opened and files
// whose attribute value is exactly 34 (hidden + archive). Yields through
// `yield` (when set) once per folder and during long listings. Entries go in
// with addDeferred; the list is flushed before every yield and at the end.
//
// `trap` receives the failures with the scan command's statement numbers; with
// no trap (a drop) a failure skips the rest of that folder silently.
void AddScannedFiles(const std::vector<std::string>& folders, std::string_view pattern, ReportList& list,
    FolderLayer& layer, ErrorTrap* trap, const std::function<void()>& yield);

// ListFiles: the names of the folder's files that match the wildcard pattern
// (without regard to case; hidden files included, folders left out) and pass
// IsOpenableFile, in listing order. A folder that cannot be read gives none.
std::vector<std::string> ListFiles(const std::string& folder, std::string_view pattern, FolderLayer& layer);

// IsOpenableFile: true for an existing regular file the program may open for
// reading. Folders answer false. Never fails.
bool IsOpenableFile(const std::string& path, FolderLayer& layer);

// FolderExists: true when the path exists and is a folder (links to folders
// included). Never fails.
bool FolderExists(const std::string& path, FolderLayer& layer);

} // namespace qv
