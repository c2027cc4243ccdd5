#include "FolderScanCommand.h"

#include <vector>

#include "AddFolder.h"
#include "ErrorTrap.h"

namespace qv {

void addAllFilesInFolder(Desktop& desktop, Settings& settings, ReportList& list, FolderLayer& layer)
{
    ErrorTrap trap(desktop, std::string(kFolderScanLocation));
    std::string extension;
    trap.run(100, [&] { extension = "vcf"; });
    trap.mark(102);  // the extension is never empty
    trap.run(104, [&] { settings.write("Extension", extension); });

    std::string folder;
    trap.run(106, [&] { folder = desktop.pickFolder(std::string(kFolderScanPrompt), settings.read("LastFolder", "")); });
    trap.mark(108);
    if (folder.empty())
        return;
    std::string lastFolder;
    trap.run(333, [&] { lastFolder = folder; });
    trap.run(334, [&] { settings.write("LastFolder", lastFolder); });

    trap.run(110, [&] { desktop.setPointer(Pointer::Busy); });
    std::vector<std::string> folders;
    trap.run(112, [&] { folders.push_back(folder + "/"); });
    trap.run(114, [&] {
        DesktopWalkEvents events(desktop);
        GetSubDirectories2016(folders, layer, events);
    });
    AddScannedFiles(folders, "*." + extension, list, layer, &trap, [&] { desktop.yieldToEvents(); });
    trap.run(132, [&] { desktop.setPointer(Pointer::Default); });
}

}  // namespace qv
