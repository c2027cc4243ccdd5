/*
 * Picks the folder the window's data files come from: the program's folder when it holds any of
 * them, otherwise an installed share folder under its parent, when one exists.
 */
#include "window/DataFolder.h"

#include "commands/ListReorder.h"
#include "commands/StartUp.h"
#include "foundation/PathExists.h"
#include "input/SampleFiles.h"
#include "window/Form1.h"

namespace qv {

namespace {

constexpr const char* kInstalledDataFolder = "/share/quorvane";

bool holdsDataFiles(const std::string& folder)
{
    return PathExists(samplesFolder(folder)) || PathExists(folder + kHandPointerFile)
        || PathExists(folder + kDragPointerFile) || PathExists(folder + kSkinFile);
}

} // namespace

std::string dataFolder(const std::string& programFolder)
{
    if (holdsDataFiles(programFolder))
        return programFolder;
    // With no slash there is no parent to cut; for /usr/bin the cut gives /usr, so
    // /usr/share/quorvane is tried.
    const std::size_t slash = programFolder.rfind('/');
    if (slash == std::string::npos)
        return programFolder;
    const std::string installed = programFolder.substr(0, slash) + kInstalledDataFolder;
    return PathExists(installed) ? installed : programFolder;
}

} // namespace qv
