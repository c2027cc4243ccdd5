/*
 * Implements the real file-system layer over POSIX calls, together with the case-insensitive name
 * order and wildcard matching that listings use. inspect reads a path with lstat (and with stat
 * for a link) and lets describePath combine the two results. listFiles streams entries through a
 * DirStream, filters them by pattern and through keepIfFile, then sorts them. listSubfolders hands
 * the work to readSubfolders. systemFolderLayer returns one shared instance created on first use.
 */
#include "foundation/FolderLayer.h"

#include "foundation/Failure.h"
#include "foundation/FolderReading.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

using namespace folder_reading;

namespace {

// Names compare as the Windows file system orders them: letters folded to
// upper case, so "_" sorts after the letters.
constexpr unsigned char upperAscii(unsigned char c)
{
    // Only ASCII letters are folded. Bytes 128 and above, including UTF-8 sequences, compare as
    // they are.
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}

} // namespace

bool lessIgnoringCase(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char ca = upperAscii(static_cast<unsigned char>(a[i]));
        const unsigned char cb = upperAscii(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb;
    }
    // A name that is a prefix of the other, ignoring case, comes first: "AB" before "abc".
    if (a.size() != b.size())
        return a.size() < b.size();
    // The names are the same length and equal after folding, so their bytes decide: "A" (65) comes
    // before "a" (97), which keeps the order total.
    return a < b;
}

bool matchesWildcard(std::string_view name, std::string_view pattern)
{
    if (pattern == "*.*" || pattern == "*")
        return true;
    // Greedy match with one back-track point for the last "*" seen.
    std::size_t n = 0;
    std::size_t p = 0;
    // starP stays npos until a "*" is met. starN is the last name position that star was tried
    // from.
    std::size_t starP = std::string_view::npos;
    std::size_t starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size()
            && (pattern[p] == '?'
                || upperAscii(static_cast<unsigned char>(pattern[p]))
                    == upperAscii(static_cast<unsigned char>(name[n])))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            // This is the back-track: the last "*" swallows one more name byte and the pattern
            // after it is retried. For example, "a*c" against "abxc" fails at "b" and then at "x",
            // and finally matches the closing "c".
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest, so "abc*" matches "abc".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

std::optional<PathInfo> SystemFolderLayer::inspect(const std::string& path)
{
    struct stat st { };
    // An empty path, or one lstat cannot reach, gives nullopt instead of throwing.
    if (path.empty() || ::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    if (S_ISLNK(st.st_mode)) {
        struct stat target { };
        if (::stat(path.c_str(), &target) != 0)
            return describePath(path, nullptr, st); // dangling: the link alone
        return describePath(path, &target, st);
    }
    return describePath(path, &st, st);
}

void SystemFolderLayer::listSubfolders(const std::string& folder, std::vector<std::string>& names)
{
    DirStream dir(folder);
    // Entries that are not folders need no handling here. readSubfolders throws when the folder
    // cannot be opened or read.
    readSubfolders(dir, names, [](const dirent64&) {});
}

void SystemFolderLayer::listFiles(const std::string& folder, std::string_view pattern, std::vector<FileEntry>& files,
    const std::function<void()>& tick)
{
    files.clear();
    DirStream dir(folder);
    // An unopenable folder leaves files empty, because this call must not throw.
    if (!dir.isOpen())
        return;
    std::size_t seen = 0;
    for (;;) {
        const dirent64* entry = dir.next();
        if (!entry)
            break;
        // The mask calls tick on every 256th entry. The count includes "." and "..", and entries
        // the pattern rejects.
        if (tick && (++seen & 255U) == 0)
            tick();
        if (!isDotOrDotDot(entry->d_name) && matchesWildcard(entry->d_name, pattern))
            keepIfFile(dir.fd(), entry->d_name, entry->d_type, files, m_unopenable);
    }
    sortFiles(files);
}

bool SystemFolderLayer::isOpenableFile(const std::string& path)
{
    struct stat st { };
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // The descriptor is checked again with fstat, because the path may name something else by now.
    // O_NONBLOCK keeps the open from hanging if it has become a FIFO.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular;
}

bool SystemFolderLayer::exists(const std::string& path)
{
    struct stat st { };
    // stat follows links, so a dangling link answers false.
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

FolderLayer& systemFolderLayer()
{
    // A function-local static, built once on the first call with UnopenableFiles::Leave.
    static SystemFolderLayer layer;
    return layer;
}

} // namespace qv
