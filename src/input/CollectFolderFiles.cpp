#include "CollectFolderFiles.h"

#include "AddFolder.h"
#include "MemoryReportList.h"

namespace qv {

namespace {

std::string_view patternFor(bool allFiles)
{
    return allFiles ? "*.*" : "*.vcf";
}

std::string withoutTrailingSeparator(const std::string& folder)
{
    if (folder.size() > 1 && folder.back() == '/')
        return folder.substr(0, folder.size() - 1);
    return folder;
}

class ReportingEvents : public WalkEvents {
public:
    explicit ReportingEvents(const FolderErrorHandler& onError) : m_onError(onError) {}
    void yield() override {}
    void reportFailure(int statement, const std::string& folder, const std::string& description) override
    {
        (void)statement;
        if (m_onError)
            m_onError(withoutTrailingSeparator(folder), description);
    }
    void cannotList(const std::string& folder, int code, const std::string& description) override
    {
        (void)code;
        if (m_onError)
            m_onError(withoutTrailingSeparator(folder), description);
    }

private:
    const FolderErrorHandler& m_onError;
};

}  // namespace

std::vector<std::string> collectFolderFiles(const std::string& root, bool allFiles, const FolderErrorHandler& onError,
    FolderLayer& layer)
{
    if (!FolderExists(root, layer)) {
        if (onError)
            onError(root, "Path not found");
        return {};
    }
    std::vector<std::string> folders{root + "/"};
    ReportingEvents events(onError);
    GetSubDirectories2016(folders, layer, events);
    MemoryReportList found;
    AddScannedFiles(folders, patternFor(allFiles), found, layer, nullptr, {});
    return found.texts();
}

std::vector<std::string> collectFolderFiles(const std::string& root, bool allFiles, const FolderErrorHandler& onError)
{
    SingleReadFolderLayer layer{std::string(patternFor(allFiles))};
    return collectFolderFiles(root, allFiles, onError, layer);
}

}  // namespace qv
