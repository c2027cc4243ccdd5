/*
 * Provides the low-level folder reading shared by the file layers: it turns names and modes into
 * FileAttribute bits, builds PathInfo from stat results, sorts listings, and pulls raw entries
 * with getdents64 through DirStream. A caller calls next() until it returns nullptr, then checks
 * errno to tell the end of the folder from a read error. isSubfolder and keepIfFile sort each
 * entry into folders or files, calling stat only where the entry's listed type is not enough.
 */
#include "foundation/FolderReading.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::folder_reading {

Failure listingFailure(int error)
{
    // Permission and missing-path errors become the program's own codes with their fixed texts.
    // Any other errno, such as EIO, keeps its system code and text.
    switch (error) {
    case EACCES:
    case EPERM:
        return Failure(Errc::PermissionDenied);
    case ENOENT:
    case ENOTDIR:
        return Failure(Errc::PathNotFound);
    default:
        return Failure::fromErrno(error);
    }
}

bool isDotOrDotDot(const char* name)
{
    // name[2] is read only when name[1] is '.', so a one-byte name stops at its terminator.
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

bool hiddenName(std::string_view name)
{
    return !name.empty() && name.front() == '.' && name != "." && name != "..";
}

int typeAttributes(mode_t mode)
{
    int attributes = 0;
    // A mode is never both a directory and a regular file, so a folder never gets the archive bit.
    // Devices, pipes and sockets get neither bit.
    if (S_ISDIR(mode))
        attributes |= kAttrDirectory;
    else if (S_ISREG(mode))
        attributes |= kAttrArchive;
    // Only the owner's write bit is tested, so modes 0444 and 0555 both give read-only.
    if (!(mode & S_IWUSR))
        attributes |= kAttrReadOnly;
    return attributes;
}

namespace {

// The last component of a path, trailing separators ignored.
std::string_view lastName(std::string_view path)
{
    // Trailing '/' is stripped down to one byte, so "a/.b/" gives ".b", and "/" gives the empty
    // name after its slash.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace

PathInfo describePath(std::string_view path, const struct stat* target, const struct stat& own)
{
    PathInfo info;
    // A path made only of slashes, such as "/" or "//", counts as the root. An empty path would
    // too, but inspect never passes one.
    info.isRoot = path.find_first_not_of('/') == std::string_view::npos;
    if (hiddenName(lastName(path)))
        info.attributes |= kAttrHidden;
    if (S_ISLNK(own.st_mode))
        info.attributes |= kAttrReparsePoint;
    // Identity comes from the target when there is one, so two links to the same file share device
    // and inode. A dangling link gets only the hidden and reparse-point bits and its own identity.
    const struct stat& named = target ? *target : own;
    if (target)
        info.attributes |= typeAttributes(target->st_mode);
    info.device = static_cast<std::uint64_t>(named.st_dev);
    info.inode = static_cast<std::uint64_t>(named.st_ino);
    return info;
}

void sortNames(std::vector<std::string>& names)
{
    std::sort(
        names.begin(), names.end(), [](const std::string& a, const std::string& b) { return lessIgnoringCase(a, b); });
}

void sortFiles(std::vector<FileEntry>& files)
{
    std::sort(files.begin(), files.end(),
        [](const FileEntry& a, const FileEntry& b) { return lessIgnoringCase(a.name, b.name); });
}

DirStream::DirStream(const std::string& folder)
    : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC))
{
}

DirStream::~DirStream()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int DirStream::release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

const dirent64* DirStream::next()
{
    if (m_at >= m_size) {
        // The buffer is refilled only once every byte of the previous batch has been handed out.
        const ssize_t n = ::getdents64(m_fd, m_buffer, sizeof m_buffer);
        if (n <= 0) {
            // A zero return is the end of the folder, and errno is cleared so callers can tell it
            // apart from a read error, where getdents64 has set errno.
            if (n == 0)
                errno = 0;
            return nullptr;
        }
        m_size = static_cast<std::size_t>(n);
        m_at = 0;
    }
    // Each record's d_reclen gives the offset of the next record within the batch.
    const auto* entry = reinterpret_cast<const dirent64*>(m_buffer + m_at);
    m_at += entry->d_reclen;
    return entry;
}

bool isSubfolder(int dirFd, const dirent64& entry)
{
    // Links, and file systems that report no type, need a stat that follows links to tell a
    // folder. A dangling link fails the stat and is not counted as a folder.
    if (entry.d_type == DT_LNK || entry.d_type == DT_UNKNOWN) {
        struct stat st { };
        return ::fstatat(dirFd, entry.d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    return entry.d_type == DT_DIR;
}

void keepIfFile(
    int dirFd, const char* name, unsigned char type, std::vector<FileEntry>& files, UnopenableFiles unopenable)
{
    if (!mayBeFile(type))
        return;
    int attributes = hiddenName(name) ? kAttrHidden : 0;
    // A listed DT_REG is taken as it stands. Any other type is checked with lstat, and a link's
    // target is checked with stat.
    if (type != DT_REG) {
        struct stat own { };
        if (::fstatat(dirFd, name, &own, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        if (S_ISLNK(own.st_mode)) {
            attributes |= kAttrReparsePoint;
            struct stat target { };
            if (::fstatat(dirFd, name, &target, 0) != 0 || !S_ISREG(target.st_mode))
                return; // dangling, or a link to a folder or a device
        } else if (!S_ISREG(own.st_mode)) {
            return;
        }
    }
    const int fd = ::openat(dirFd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Known to be a regular file by now; one that is gone stays out.
        if (unopenable == UnopenableFiles::List && errno != ENOENT) {
            struct stat st { };
            const bool known = ::fstatat(dirFd, name, &st, 0) == 0;
            // When stat fails here, the file is listed as archive alone.
            files.push_back({ name, attributes | (known ? typeAttributes(st.st_mode) : kAttrArchive) });
        }
        return;
    }
    // The read-only bit matters to callers only on hidden files, so a plain
    // file the listing calls regular needs no status call.
    if (type == DT_REG && !(attributes & kAttrHidden)) {
        ::close(fd);
        files.push_back({ name, attributes | kAttrArchive });
        return;
    }
    struct stat st { };
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (regular)
        files.push_back({ name, attributes | typeAttributes(st.st_mode) });
}

} // namespace qv::folder_reading
