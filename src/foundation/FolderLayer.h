#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Attribute values of files and folders, summed as the commands test them.
// On this platform: hidden = the name begins with "."; read-only = the owner's
// write bit is clear (a property of the file, which root sees too); directory;
// archive = a regular file; reparse point = a symbolic link. System is never set.
enum FileAttribute : int {
    kAttrReadOnly = 1,
    kAttrHidden = 2,
    kAttrSystem = 4,
    kAttrDirectory = 16,
    kAttrArchive = 32,
    kAttrReparsePoint = 1024,
};

// What a path is. For a symbolic link the link itself gives the reparse-point
// attribute and the hidden test; the type, the read-only bit and the identity
// are those of its target.
struct PathInfo {
    int attributes = 0;
    bool isRoot = false; // the root of the file system
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// One file of a listing, with its attributes as read when it was opened:
// hidden, archive and reparse point always; read-only only on hidden files,
// the one case a caller decides on (it saves a status call per file).
struct FileEntry {
    std::string name;
    int attributes = 0;
};

// What a file listing does with a matching regular file that it may not open:
// leave it out (the window's scans), or list it, so that a caller that reads
// the files reports it as it reports any file it cannot read.
enum class UnopenableFiles { Leave, List };

// The file and folder operations the input commands rely on. Listings come
// sorted by name without regard to ASCII letter case (ties by bytes), so orders
// are stable. Paths and names are the raw bytes the file system uses.
//
// SystemFolderLayer is the real one; tests wrap it to inject failures that root
// would not see.
class FolderLayer {
public:
    virtual ~FolderLayer() = default;

    // Attributes and identity of a path; nullopt when it cannot be examined.
    // Never throws.
    virtual std::optional<PathInfo> inspect(const std::string& path) = 0;

    // Names of the folder's subfolders (links to folders included, and "." and
    // ".." as the system lists them). Throws Failure: Errc::PermissionDenied or
    // Errc::PathNotFound (with the texts "Permission denied" / "Path not found") when
    // the folder cannot be listed for those reasons, the errno otherwise.
    virtual void listSubfolders(const std::string& folder, std::vector<std::string>& names) = 0;

    // The folder's files (hidden ones included, folders and links to folders
    // left out) whose names match the wildcard pattern and which can be opened
    // (or, for a layer made with UnopenableFiles::List, may not be).
    // A folder that cannot be read gives no files; never throws. `tick` (when
    // set) is called every few hundred entries of a long listing, so a caller
    // can keep a window responsive.
    virtual void listFiles(const std::string& folder, std::string_view pattern, std::vector<FileEntry>& files,
        const std::function<void()>& tick = {})
        = 0;

    // True when the path names an existing regular file that the system lets
    // the program open for reading (opened and closed at once). Folders,
    // devices, pipes and sockets answer false: reading them could block or
    // never end. Never throws.
    virtual bool isOpenableFile(const std::string& path) = 0;

    // True when the path's last-modified time can be read (an existing file or
    // folder, links followed). Never throws.
    virtual bool exists(const std::string& path) = 0;
};

// The real file system.
class SystemFolderLayer : public FolderLayer {
public:
    explicit SystemFolderLayer(UnopenableFiles unopenable = UnopenableFiles::Leave)
        : m_unopenable(unopenable)
    {
    }
    std::optional<PathInfo> inspect(const std::string& path) override;
    void listSubfolders(const std::string& folder, std::vector<std::string>& names) override;
    void listFiles(const std::string& folder, std::string_view pattern, std::vector<FileEntry>& files,
        const std::function<void()>& tick = {}) override;
    bool isOpenableFile(const std::string& path) override;
    bool exists(const std::string& path) override;

protected:
    const UnopenableFiles m_unopenable;
};

// The process-wide real layer.
FolderLayer& systemFolderLayer();

// Wildcard match without regard to ASCII letter case: "*" any run, "?" one
// byte. "*.*" matches every name, with or without an extension.
bool matchesWildcard(std::string_view name, std::string_view pattern);

// Orders names without regard to ASCII letter case (folded to upper case, so
// "_" comes after the letters); equal-looking names by their bytes, so the
// order is total.
bool lessIgnoringCase(std::string_view a, std::string_view b);

} // namespace qv
