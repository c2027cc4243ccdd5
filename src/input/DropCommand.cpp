/*
 * Turns a drop onto the input list into list entries. Each dropped path is inspected through a
 * FolderLayer: a non-folder is appended as it stands, and a folder is walked for subfolders and
 * then scanned with pattern "*.*". Both dropPaths overloads share the drop template and differ
 * only in the layer the folder walk reads. WindowClosing leaves the loop, while any other failure
 * skips just that path.
 */
#include "input/DropCommand.h"

#include "foundation/SingleReadFolderLayer.h"
#include "input/AddFolder.h"

namespace qv {

bool dragOverAccepts(bool hasFileList)
{
    // Only the presence of a file list decides; the paths themselves are first looked at on the
    // drop.
    return hasFileList;
}

namespace {

constexpr std::string_view kDropPattern = "*.*";

// Walks the dropped paths; `walkLayer` gives the layer for one folder's walk.
template <typename WalkLayer>
void drop(const std::vector<std::string>& paths, bool hasFileList, Desktop& desktop, ReportList& list,
    FolderLayer& layer, WalkLayer&& walkLayer)
{
    if (!hasFileList)
        return;
    for (const std::string& path : paths) {
        // The drop has no error report: whatever fails, the next path is tried.
        try {
            // An empty result skips the path without any report.
            const std::optional<PathInfo> info = layer.inspect(path);
            if (!info)
                continue;
            if ((info->attributes & kAttrDirectory) == 0) {
                list.add(path);
                continue;
            }
            walkLayer([&](FolderLayer& folderLayer) {
                // The walk starts from this one folder with a trailing "/". AddScannedFiles then
                // scans every folder the list holds after GetSubDirectories2016.
                std::vector<std::string> folders { path + "/" };
                DesktopWalkEvents events(desktop);
                GetSubDirectories2016(folders, folderLayer, events);
                AddScannedFiles(folders, kDropPattern, list, folderLayer, nullptr, [&] { desktop.yieldToEvents(); });
            });
        } catch (const WindowClosing&) {
            // Rethrown so that closing the window ends the whole drop instead of being swallowed
            // like the failures below.
            throw;
        } catch (...) {
        }
    }
}

} // namespace

void dropPaths(const std::vector<std::string>& paths, bool hasFileList, Desktop& desktop, ReportList& list)
{
    // Dropped paths are inspected through systemFolderLayer. A new SingleReadFolderLayer is built
    // for each dropped folder, so its reads never carry over between folders.
    drop(paths, hasFileList, desktop, list, systemFolderLayer(), [&](const auto& walk) {
        SingleReadFolderLayer folderLayer(
            std::string(kDropPattern), defaultFolderHelpers(), [&] { desktop.yieldToEvents(); });
        walk(folderLayer);
    });
}

void dropPaths(
    const std::vector<std::string>& paths, bool hasFileList, Desktop& desktop, ReportList& list, FolderLayer& layer)
{
    // Here the caller's layer serves both the inspection and every folder walk.
    drop(paths, hasFileList, desktop, list, layer, [&](const auto& walk) { walk(layer); });
}

} // namespace qv
