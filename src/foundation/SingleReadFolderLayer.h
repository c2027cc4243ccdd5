#pragma once

#include "foundation/FolderLayer.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The real file system for one folder scan that lists subfolders first and
// then the files of the same folders (the walk, then the file listing): each
// folder is read once. Reading a folder's subfolders also notes its entries
// that match `pattern` and may be files; they get the same tests as listFiles
// (opened relative to the folder, which stays open until they are done), and
// the first listFiles of that folder with that pattern takes the result.
// Later calls read the folder again; listFiles of a folder that was not read
// before, or with another pattern, reads it as SystemFolderLayer does.
//
// With helpers, that many threads test the noted files while the walk goes on
// (the calling thread takes a share too, so a fast walk never waits on them);
// with none, the files are tested during the reading. The answers are the
// same either way. Meant for one scan: the answers are those of the moment
// each folder was read and its files tested. The layer's own calls must come
// from one thread. `tick` (when set) is called every few hundred files the
// calling thread tests or waits for, so a window stays responsive.
class SingleReadFolderLayer : public SystemFolderLayer {
public:
    explicit SingleReadFolderLayer(std::string pattern, unsigned helpers = 0, std::function<void()> tick = {},
        UnopenableFiles unopenable = UnopenableFiles::Leave);
    ~SingleReadFolderLayer() override;
    SingleReadFolderLayer(const SingleReadFolderLayer&) = delete;
    SingleReadFolderLayer& operator=(const SingleReadFolderLayer&) = delete;

    // A folder path that ends in "/" is examined by opening the folder (the
    // system follows a link there either way, as a status call would); the
    // listing of the same folder that the walk makes next reuses it.
    std::optional<PathInfo> inspect(const std::string& path) override;
    void listSubfolders(const std::string& folder, std::vector<std::string>& names) override;
    void listFiles(const std::string& folder, std::string_view pattern, std::vector<FileEntry>& files,
        const std::function<void()>& tick = {}) override;

private:
    // Gives the open folder `path` away (-1 when another or none is open).
    int takeInspected(const std::string& path);

    struct Shared;
    std::string m_pattern;
    std::function<void()> m_tick;
    std::string m_inspectedPath; // the folder inspect() left open
    int m_inspectedFd = -1;
    std::unique_ptr<Shared> m_shared;
};

// Helpers for a scan on this machine: one per processor beyond the first.
unsigned defaultFolderHelpers();

} // namespace qv
