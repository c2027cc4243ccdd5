#pragma once

#include "TempDir.h"
#include "input/TidyPath.h"

#include <filesystem>
#include <string>
#include <vector>

namespace qv::test {

// A temporary folder tree to scan, and the list entries a scan gives for it.
struct ScanTree {
    TempDir dir;
    std::string root = dir.path().string();

    std::string file(const std::string& relative, std::string_view bytes = "BEGIN:VCARD\r\nEND:VCARD\r\n") const
    {
        return dir.write(relative, bytes);
    }
    std::string folder(const std::string& relative) const
    {
        std::filesystem::create_directories(dir.path() / relative);
        return (dir.path() / relative).string();
    }
    // The entry a scan appends for a file below the root.
    std::string entry(const std::string& relative) const { return TidyPath(root + "/" + relative, '/'); }
    std::vector<std::string> entries(const std::vector<std::string>& relatives) const
    {
        std::vector<std::string> out;
        for (const auto& r : relatives)
            out.push_back(entry(r));
        return out;
    }
};

} // namespace qv::test
