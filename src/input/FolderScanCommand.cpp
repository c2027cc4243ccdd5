/*
 * Runs the folder-scan command. It fixes and stores the extension, asks for a folder starting at
 * the remembered one, and stores the choice. It then collects the folder and its subfolders and
 * appends the files matching "*." + extension. Each step runs under one ErrorTrap with its own
 * statement number, so a failing step is reported and the next still runs. The overloads differ
 * only in the layer: a SingleReadFolderLayer built once the pattern is known, or the caller's.
 */
#include "input/FolderScanCommand.h"

#include "foundation/ErrorTrap.h"
#include "foundation/SingleReadFolderLayer.h"
#include "input/AddFolder.h"

#include <memory>
#include <vector>

namespace qv {

namespace {

// The command; `layerFor(pattern)` gives the file layer for the walk.
template <typename LayerFor> void scan(Desktop& desktop, Settings& settings, ReportList& list, LayerFor&& layerFor)
{
    ErrorTrap trap(desktop, std::string(kFolderScanLocation));
    std::string extension;
    trap.run(100, [&] { extension = "vcf"; });
    trap.mark(102); // the extension is never empty
    trap.run(104, [&] { settings.write("Extension", extension); });

    std::string folder;
    trap.run(
        106, [&] { folder = desktop.pickFolder(std::string(kFolderScanPrompt), settings.read("LastFolder", "")); });
    trap.mark(108);
    // An empty answer ends the command before the busy pointer is set, so there is no pointer to
    // restore.
    if (folder.empty())
        return;
    std::string lastFolder;
    trap.run(333, [&] { lastFolder = folder; });
    trap.run(334, [&] { settings.write("LastFolder", lastFolder); });

    const std::string pattern = "*." + extension;
    // layerFor is called only after the pattern exists, because the SingleReadFolderLayer is built
    // with it; the unique_ptr in PushButton4_Click keeps it alive until scan returns.
    FolderLayer& layer = layerFor(pattern);
    trap.run(110, [&] { desktop.setPointer(Pointer::Busy); });
    std::vector<std::string> folders;
    trap.run(112, [&] { folders.push_back(folder + "/"); });
    trap.run(114, [&] {
        DesktopWalkEvents events(desktop);
        GetSubDirectories2016(folders, layer, events);
    });
    // Not wrapped in trap.run; AddScannedFiles receives the trap itself.
    AddScannedFiles(folders, pattern, list, layer, &trap, [&] { desktop.yieldToEvents(); });
    trap.run(132, [&] { desktop.setPointer(Pointer::Default); });
}

} // namespace

void PushButton4_Click(Desktop& desktop, Settings& settings, ReportList& list)
{
    std::unique_ptr<SingleReadFolderLayer> layer;
    scan(desktop, settings, list, [&](const std::string& pattern) -> FolderLayer& {
        layer = std::make_unique<SingleReadFolderLayer>(
            pattern, defaultFolderHelpers(), [&] { desktop.yieldToEvents(); });
        return *layer;
    });
}

void PushButton4_Click(Desktop& desktop, Settings& settings, ReportList& list, FolderLayer& layer)
{
    scan(desktop, settings, list, [&](const std::string&) -> FolderLayer& { return layer; });
}

} // namespace qv
