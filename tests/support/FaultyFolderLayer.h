#pragma once

#include "foundation/Failure.h"
#include "foundation/FolderLayer.h"

#include <map>
#include <string>

namespace qv::test {

// The real folder layer with injected answers: attribute values a folder
// cannot have here (system), and listing failures root would never meet.
// Paths are matched as the walk passes them (folders end in "/").
class FaultyFolderLayer : public SystemFolderLayer {
public:
    std::map<std::string, int> attributes; // path -> attribute value to report
    std::map<std::string, Failure> listFailures; // folder -> failure of its listing
    int listings = 0;

    std::optional<PathInfo> inspect(const std::string& path) override
    {
        std::optional<PathInfo> info = SystemFolderLayer::inspect(path);
        if (const auto it = attributes.find(path); info && it != attributes.end())
            info->attributes = it->second;
        return info;
    }
    void listSubfolders(const std::string& folder, std::vector<std::string>& names) override
    {
        ++listings;
        if (const auto it = listFailures.find(folder); it != listFailures.end())
            throw it->second;
        SystemFolderLayer::listSubfolders(folder, names);
    }
};

} // namespace qv::test
