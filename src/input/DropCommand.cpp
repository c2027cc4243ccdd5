#include "DropCommand.h"

#include "AddFolder.h"

namespace qv {

bool dragOverAccepts(bool hasFileList)
{
    return hasFileList;
}

void dropPaths(const std::vector<std::string>& paths, bool hasFileList, Desktop& desktop, ReportList& list,
    FolderLayer& layer)
{
    if (!hasFileList)
        return;
    for (const std::string& path : paths) {
        // The drop has no error report: whatever fails, the next path is tried.
        try {
            const std::optional<PathInfo> info = layer.inspect(path);
            if (!info)
                continue;
            if ((info->attributes & kAttrDirectory) == 0) {
                list.add(path);
                continue;
            }
            std::vector<std::string> folders{path + "/"};
            DesktopWalkEvents events(desktop);
            GetSubDirectories2016(folders, layer, events);
            AddScannedFiles(folders, "*.*", list, layer, nullptr, [&] { desktop.yieldToEvents(); });
        } catch (...) {
        }
    }
}

}  // namespace qv
