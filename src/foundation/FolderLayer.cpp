#include "FolderLayer.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Failure.h"

namespace qv {

namespace {

// Names compare as the Windows file system orders them: letters folded to
// upper case, so "_" sorts after the letters.
constexpr unsigned char upperAscii(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}

bool isDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The last component of a path, trailing separators ignored.
std::string_view lastName(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool hiddenName(std::string_view name)
{
    return !name.empty() && name.front() == '.' && name != "." && name != "..";
}

int typeAttributes(mode_t mode)
{
    int attributes = 0;
    if (S_ISDIR(mode))
        attributes |= kAttrDirectory;
    else if (S_ISREG(mode))
        attributes |= kAttrArchive;
    if (!(mode & S_IWUSR))
        attributes |= kAttrReadOnly;
    return attributes;
}

// Why a folder could not be listed, in the codes the walk tells apart.
Failure listingFailure(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return Failure(kPermissionDenied, "Permission denied");
    case ENOENT:
    case ENOTDIR:
        return Failure(kPathNotFound, "Path not found");
    default:
        return Failure::fromErrno(error);
    }
}

// Reads a folder's entries straight from the system in large batches: one
// open and a few reads per folder, no status call.
class DirStream {
public:
    explicit DirStream(const std::string& folder)
        : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC))
    {
    }
    ~DirStream()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    DirStream(const DirStream&) = delete;
    DirStream& operator=(const DirStream&) = delete;

    // False when the folder could not be opened (errno tells why).
    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    // The next entry, or nullptr at the end or on a read error (errno is then
    // set, and cleared at the end).
    const dirent64* next()
    {
        if (m_at >= m_size) {
            const ssize_t n = ::getdents64(m_fd, m_buffer, sizeof m_buffer);
            if (n <= 0) {
                if (n == 0)
                    errno = 0;
                return nullptr;
            }
            m_size = static_cast<std::size_t>(n);
            m_at = 0;
        }
        const auto* entry = reinterpret_cast<const dirent64*>(m_buffer + m_at);
        m_at += entry->d_reclen;
        return entry;
    }

private:
    int m_fd;
    std::size_t m_at = 0;
    std::size_t m_size = 0;
    alignas(dirent64) char m_buffer[32768];
};

void sortNames(std::vector<std::string>& names)
{
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return lessIgnoringCase(a, b); });
}

void sortFiles(std::vector<FileEntry>& files)
{
    std::sort(files.begin(), files.end(), [](const FileEntry& a, const FileEntry& b) { return lessIgnoringCase(a.name, b.name); });
}

// A folder or a link to one (links are followed to tell).
bool isSubfolder(int dirFd, const dirent64& entry)
{
    if (entry.d_type == DT_LNK || entry.d_type == DT_UNKNOWN) {
        struct stat st {};
        return ::fstatat(dirFd, entry.d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    return entry.d_type == DT_DIR;
}

// Appends the entry of the open folder dirFd to files when it is a regular
// file (or a link to one) that can be opened for reading, with the attributes
// FileEntry promises.
void keepIfFile(int dirFd, const dirent64& entry, std::vector<FileEntry>& files)
{
    const unsigned char type = entry.d_type;
    if (type != DT_REG && type != DT_LNK && type != DT_UNKNOWN)
        return;  // folders, and objects that are not files at all
    int attributes = hiddenName(entry.d_name) ? kAttrHidden : 0;
    if (type != DT_REG) {
        struct stat own {};
        if (::fstatat(dirFd, entry.d_name, &own, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        if (S_ISLNK(own.st_mode)) {
            attributes |= kAttrReparsePoint;
            struct stat target {};
            if (::fstatat(dirFd, entry.d_name, &target, 0) != 0 || !S_ISREG(target.st_mode))
                return;  // dangling, or a link to a folder or a device
        } else if (!S_ISREG(own.st_mode)) {
            return;
        }
    }
    const int fd = ::openat(dirFd, entry.d_name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    // The read-only bit matters to callers only on hidden files, so a plain
    // file the listing calls regular needs no status call.
    if (type == DT_REG && !(attributes & kAttrHidden)) {
        ::close(fd);
        files.push_back({entry.d_name, attributes | kAttrArchive});
        return;
    }
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (regular)
        files.push_back({entry.d_name, attributes | typeAttributes(st.st_mode)});
}

}  // namespace

bool lessIgnoringCase(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char ca = upperAscii(static_cast<unsigned char>(a[i]));
        const unsigned char cb = upperAscii(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

bool matchesWildcard(std::string_view name, std::string_view pattern)
{
    if (pattern == "*.*" || pattern == "*")
        return true;
    // Greedy match with one back-track point for the last "*" seen.
    std::size_t n = 0;
    std::size_t p = 0;
    std::size_t starP = std::string_view::npos;
    std::size_t starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size()
            && (pattern[p] == '?'
                || upperAscii(static_cast<unsigned char>(pattern[p])) == upperAscii(static_cast<unsigned char>(name[n])))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

std::optional<PathInfo> SystemFolderLayer::inspect(const std::string& path)
{
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    PathInfo info;
    const std::string_view name = lastName(path);
    info.isRoot = path.find_first_not_of('/') == std::string::npos;
    if (hiddenName(name))
        info.attributes |= kAttrHidden;
    if (S_ISLNK(st.st_mode)) {
        info.attributes |= kAttrReparsePoint;
        struct stat target {};
        if (::stat(path.c_str(), &target) == 0) {
            info.attributes |= typeAttributes(target.st_mode);
            st = target;
        }
    } else {
        info.attributes |= typeAttributes(st.st_mode);
    }
    info.device = static_cast<std::uint64_t>(st.st_dev);
    info.inode = static_cast<std::uint64_t>(st.st_ino);
    return info;
}

void SystemFolderLayer::listSubfolders(const std::string& folder, std::vector<std::string>& names)
{
    names.clear();
    DirStream dir(folder);
    if (!dir.isOpen())
        throw listingFailure(errno);
    for (;;) {
        const dirent64* entry = dir.next();
        if (!entry) {
            if (errno != 0)
                throw listingFailure(errno);
            break;
        }
        if (isSubfolder(dir.fd(), *entry))
            names.emplace_back(entry->d_name);
    }
    sortNames(names);
}

void SystemFolderLayer::listFiles(const std::string& folder, std::string_view pattern, std::vector<FileEntry>& files,
    const std::function<void()>& tick)
{
    files.clear();
    DirStream dir(folder);
    if (!dir.isOpen())
        return;
    std::size_t seen = 0;
    for (;;) {
        const dirent64* entry = dir.next();
        if (!entry)
            break;
        if (tick && (++seen & 255U) == 0)
            tick();
        if (!isDotOrDotDot(entry->d_name) && matchesWildcard(entry->d_name, pattern))
            keepIfFile(dir.fd(), *entry, files);
    }
    sortFiles(files);
}

void SingleReadFolderLayer::listSubfolders(const std::string& folder, std::vector<std::string>& names)
{
    names.clear();
    DirStream dir(folder);
    if (!dir.isOpen())
        throw listingFailure(errno);
    std::vector<FileEntry> files;
    for (;;) {
        const dirent64* entry = dir.next();
        if (!entry) {
            if (errno != 0)
                throw listingFailure(errno);
            break;
        }
        if (isSubfolder(dir.fd(), *entry)) {
            names.emplace_back(entry->d_name);
            continue;
        }
        if (!isDotOrDotDot(entry->d_name) && matchesWildcard(entry->d_name, m_pattern))
            keepIfFile(dir.fd(), *entry, files);
    }
    sortNames(names);
    // The file listing names the folder without its trailing "/"; "/" itself
    // would become "", which names no folder, so its files are not kept.
    std::string key = folder;
    if (key.size() > 1 && key.back() == '/')
        key.pop_back();
    if (key.empty() || key == "/")
        return;
    sortFiles(files);
    m_kept.insert_or_assign(std::move(key), std::move(files));
}

void SingleReadFolderLayer::listFiles(const std::string& folder, std::string_view pattern, std::vector<FileEntry>& files,
    const std::function<void()>& tick)
{
    if (pattern == m_pattern) {
        if (const auto it = m_kept.find(folder); it != m_kept.end()) {
            files = std::move(it->second);
            m_kept.erase(it);
            return;
        }
    }
    SystemFolderLayer::listFiles(folder, pattern, files, tick);
}

bool SystemFolderLayer::isOpenableFile(const std::string& path)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular;
}

bool SystemFolderLayer::exists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

FolderLayer& systemFolderLayer()
{
    static SystemFolderLayer layer;
    return layer;
}

}  // namespace qv
