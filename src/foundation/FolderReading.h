#pragma once

// Reading folders straight from the system: the pieces the file layers share.
// Internal to the foundation library.

#include "foundation/Failure.h"
#include "foundation/FolderLayer.h"

#include <cerrno>
#include <cstddef>
#include <dirent.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace qv::folder_reading {

// Why a folder could not be listed, in the codes the walk tells apart.
Failure listingFailure(int error);

bool isDotOrDotDot(const char* name);

// A name that begins with "." (other than "." and "..").
bool hiddenName(std::string_view name);

// Directory, archive (regular file) and read-only attributes of a mode.
int typeAttributes(mode_t mode);

// What inspect() tells of `path`: `own` is its own status (lstat), `target`
// the status of what it names (the same for anything but a link; nullptr for
// a dangling link).
PathInfo describePath(std::string_view path, const struct stat* target, const struct stat& own);

// Sorted as listings promise (lessIgnoringCase).
void sortNames(std::vector<std::string>& names);
void sortFiles(std::vector<FileEntry>& files);

// Reads a folder's entries straight from the system in large batches: one
// open and a few reads per folder, no status call.
class DirStream {
public:
    explicit DirStream(const std::string& folder);
    // Takes over a folder the caller opened for reading.
    explicit DirStream(int openFolder)
        : m_fd(openFolder)
    {
    }
    ~DirStream();
    DirStream(const DirStream&) = delete;
    DirStream& operator=(const DirStream&) = delete;

    // False when the folder could not be opened (errno tells why).
    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    // Hands the open folder over to the caller, who closes it.
    int release();

    // The next entry, or nullptr at the end or on a read error (errno is then
    // set, and cleared at the end).
    const dirent64* next();

private:
    int m_fd;
    std::size_t m_at = 0;
    std::size_t m_size = 0;
    alignas(dirent64) char m_buffer[32768];
};

// A folder or a link to one (links are followed to tell).
bool isSubfolder(int dirFd, const dirent64& entry);

// Reads the folder `dir` was opened on: its subfolders go to `names`, sorted;
// every other entry ("." and ".." included) to onOther(entry). Throws the
// listing failure when the folder could not be opened or read.
template <typename OnOther> void readSubfolders(DirStream& dir, std::vector<std::string>& names, OnOther&& onOther)
{
    if (!dir.isOpen())
        throw listingFailure(errno);
    names.clear();
    for (;;) {
        const dirent64* entry = dir.next();
        if (!entry) {
            if (errno != 0)
                throw listingFailure(errno);
            break;
        }
        if (isSubfolder(dir.fd(), *entry))
            names.emplace_back(entry->d_name);
        else
            onOther(*entry);
    }
    sortNames(names);
}

// Whether a listed entry of this type may be a file: regular files, links
// and entries of unknown type. Folders, pipes, devices and sockets are not.
inline bool mayBeFile(unsigned char type)
{
    return type == DT_REG || type == DT_LNK || type == DT_UNKNOWN;
}

// Appends the entry `name` (of listed type `type`) of the open folder dirFd to
// files when it is a regular file (or a link to one) that can be opened for
// reading, with the attributes FileEntry promises; with UnopenableFiles::List
// also a regular file it may not open. Safe to call from several threads on
// different folders.
void keepIfFile(
    int dirFd, const char* name, unsigned char type, std::vector<FileEntry>& files, UnopenableFiles unopenable);

} // namespace qv::folder_reading
