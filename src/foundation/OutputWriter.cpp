#include "foundation/OutputWriter.h"

#include "foundation/Failure.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace qv {

namespace {

constexpr int kMaxLinks = 40; // as many as the system follows in one path
constexpr int kTempAttempts = 100;

// The folder that holds path (its text up to the last '/') and the name in it.
void splitPath(const std::string& path, std::string& folder, std::string& name)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder = ".";
        name = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// The number that is all of text, or -1.
int wholeNumber(std::string_view text)
{
    int value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty() ? value : -1;
}

// The descriptor of this process that a path names, or -1.
int ownDescriptor(const std::string& path)
{
    if (path == "-")
        return STDOUT_FILENO;
    const std::string tidy = std::filesystem::path(path).lexically_normal().string();
    if (tidy == "/dev/stdin")
        return STDIN_FILENO;
    if (tidy == "/dev/stdout")
        return STDOUT_FILENO;
    if (tidy == "/dev/stderr")
        return STDERR_FILENO;
    const std::string ownProc = "/proc/" + std::to_string(::getpid()) + "/fd/";
    for (const std::string_view folder : { std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
             std::string_view("/proc/thread-self/fd/"), std::string_view(ownProc) }) {
        if (startsWith(tidy, folder))
            return wholeNumber(std::string_view(tidy).substr(folder.size()));
    }
    return -1;
}

// The system's rule for links in shared folders, applied to the links this
// writer follows itself: in a sticky folder that every user may write (such as
// /tmp), a link is followed only when it belongs to the folder's owner or to
// this user, so another user cannot plant one there that sends the output into
// a file of theirs choosing.
bool mayFollow(const std::string& link, const struct stat& linkStat)
{
    std::string folder;
    std::string name;
    splitPath(link, folder, name);
    struct stat st { };
    if (::stat(folder.c_str(), &st) != 0)
        return true; // then the path itself cannot be written either
    const bool shared = (st.st_mode & S_ISVTX) != 0 && (st.st_mode & S_IWOTH) != 0;
    return !shared || linkStat.st_uid == st.st_uid || linkStat.st_uid == ::geteuid();
}

// Where a path leads once symbolic links at its end are followed: a path that
// may not exist yet (a link to a file still to be written), or a descriptor of
// this process, or a descriptor link of another process (which only the system
// can follow: what it reads as is no path).
struct Destination {
    std::string path;
    int descriptor = -1;
    bool systemLink = false;
};

Destination follow(const std::string& path)
{
    std::string current = path;
    for (int i = 0; i < kMaxLinks; ++i) {
        if (const int fd = ownDescriptor(current); fd >= 0)
            return { current, fd };
        struct stat st { };
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return { current };
        if (!mayFollow(current, st))
            throw Failure(Errc::UnsafeLink);
        if (startsWith(current, "/proc/"))
            return { current, -1, true };
        std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        const ssize_t n = ::readlink(current.c_str(), buffer.data(), buffer.size());
        if (n < 0 || static_cast<std::size_t>(n) >= buffer.size())
            return { current };
        std::string link(buffer.data(), static_cast<std::size_t>(n));
        if (!link.empty() && link.front() != '/') {
            std::string folder;
            std::string name;
            splitPath(current, folder, name);
            link = (folder == "/" ? "/" : folder + "/") + link;
        }
        current = std::move(link);
    }
    throw Failure::fromErrno(ELOOP);
}

// A copy of an open descriptor of this process, refused (before anything is
// written) when it is not open for writing.
int duplicateForWriting(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY)
        throw Failure::fromErrno(EBADF);
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (copy < 0)
        throw Failure::fromErrno(errno);
    return copy;
}

int connectSocket(const std::string& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        throw Failure::fromErrno(ENAMETOOLONG);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw Failure::fromErrno(errno);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        throw Failure::fromErrno(error);
    }
    return fd;
}

// Opens what stands at path for writing in place, without creating or
// emptying it. O_NONBLOCK keeps the open of a pipe without a reader from
// hanging (it fails instead); the writes block.
int openInPlace(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw Failure::fromErrno(errno);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Creates a new hidden file beside `name` in `folder`, open to write and to
// read back. With `mode` 0666 the system takes the umask off, as for any new
// file. Returns the descriptor, or -1 with errno set.
int createTemporary(const std::string& folder, const std::string& name, mode_t mode, std::string& path)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random { std::random_device {}() ^ static_cast<std::uint64_t>(::getpid()) };
    // Hidden, and in the same folder so the final rename stays on one file system.
    const std::string base = (folder == "/" ? "/" : folder + "/")
        + (name.size() + 8 <= NAME_MAX ? "." + name + "." : std::string(".quorvane."));
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
        path = base;
        for (int i = 0; i < 6; ++i)
            path.push_back(kLetters[random() % (sizeof kLetters - 1)]);
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Copies every byte of `from` over the start of `to`, both from offset 0
// whatever their positions; in the kernel where it can. Only async-signal-safe
// calls. Returns 0, or the errno of the failure.
int copyContent(int from, int to) noexcept
{
    off_t in = 0;
    off_t out = 0;
    for (;;) {
        const ssize_t n = ::copy_file_range(from, &in, to, &out, std::size_t { 1 } << 30, 0);
        if (n > 0)
            continue;
        if (n == 0)
            return 0;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return errno;
        break; // not between these two: byte by byte from where it stopped
    }
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::pread(from, buffer, sizeof buffer, in);
        if (n == 0)
            return 0;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        in += n;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::pwrite(to, buffer + done, static_cast<std::size_t>(n - done), out);
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            done += w;
            out += w;
        }
    }
}

// Empties `target` and writes the copy's content into it, durably.
bool restoreContent(int copy, int target) noexcept
{
    return ::ftruncate(target, 0) == 0 && copyContent(copy, target) == 0 && ::fsync(target) == 0;
}

std::string temporaryFolder()
{
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? std::string(folder) : std::string("/tmp");
}

// Gives the new file the old one's owner, group and permission bits (in that
// order: a change of owner clears the set-user-ID bits). False when the owner
// or group cannot be kept.
bool takeOver(int fd, const struct stat& old)
{
    struct stat now { };
    if (::fstat(fd, &now) != 0)
        throw Failure::fromErrno(errno);
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    if (::fchmod(fd, old.st_mode & 07777) != 0)
        throw Failure::fromErrno(errno);
    return true;
}

} // namespace

OutputWriter::OutputWriter(const std::string& path)
{
    if (path.empty())
        throw Failure::fromErrno(ENOENT);
    if (path.find('\0') != std::string::npos)
        throw Failure::fromErrno(EINVAL);
    openTarget(path);
}

void OutputWriter::openTarget(const std::string& path)
{
    const Destination destination = follow(path);
    m_target = destination.path;
    if (destination.descriptor >= 0) {
        m_fd = duplicateForWriting(destination.descriptor);
        return;
    }
    if (destination.systemLink) {
        m_fd = openInPlace(m_target);
        return;
    }
    struct stat st { };
    const bool exists = ::stat(m_target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        throw Failure::fromErrno(EISDIR);
    if (exists && S_ISSOCK(st.st_mode)) {
        m_fd = connectSocket(m_target);
        return;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        m_fd = openInPlace(m_target);
        return;
    }
    // A read-only file is refused as it is, though a rename over it would
    // succeed in a writable folder.
    if (exists && ::faccessat(AT_FDCWD, m_target.c_str(), W_OK, AT_EACCESS) != 0)
        throw Failure::fromErrno(errno);

    std::string folder;
    std::string name;
    splitPath(m_target, folder, name);
    if (name.empty())
        throw Failure(std::error_code(EISDIR, std::system_category()), "Names a folder (it ends with '/'), not a file");
    if (name.size() > NAME_MAX)
        throw Failure::fromErrno(ENAMETOOLONG);
    const auto writeInPlace = [&] {
        m_fd = openInPlace(m_target);
        m_truncate = true;
        try {
            keepOldContent(folder, name);
        } catch (...) {
            ::close(m_fd);
            m_fd = -1;
            throw;
        }
    };
    if (exists && st.st_nlink > 1)
        return writeInPlace();

    std::string temp;
    const int fd = createTemporary(folder, name, exists ? 0600 : 0666, temp);
    if (fd < 0) {
        const int error = errno;
        if (exists)
            return writeInPlace();
        throw Failure::fromErrno(error);
    }
    bool keptOwner = true;
    try {
        keptOwner = !exists || takeOver(fd, st);
    } catch (...) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
    if (!keptOwner) {
        ::close(fd);
        ::unlink(temp.c_str());
        return writeInPlace();
    }
    m_fd = fd;
    m_tempPath = std::move(temp);
}

void OutputWriter::keepOldContent(const std::string& folder, const std::string& name)
{
    const auto noCopy = [](int error) {
        return Failure(std::error_code(error, std::system_category()),
            std::string("No copy of the old content could be kept while the file is written in place (")
                + std::strerror(error) + "); nothing was changed");
    };
    const int source = ::open(m_target.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (source < 0)
        throw noCopy(errno);
    struct stat opened { };
    struct stat written { };
    if (::fstat(source, &opened) != 0 || ::fstat(m_fd, &written) != 0 || opened.st_dev != written.st_dev
        || opened.st_ino != written.st_ino) {
        ::close(source);
        throw noCopy(EAGAIN); // replaced meanwhile
    }
    // Beside the file, on its own disk, the copy can always be put back (the
    // room it takes is what emptying the file frees); a folder that takes no
    // new file, or has no room for it, sends it to the temporary folder.
    int error = 0;
    for (const std::string& place : { folder, temporaryFolder() }) {
        std::string path;
        const int copy = createTemporary(place, name, 0600, path);
        if (copy < 0) {
            error = errno;
            continue;
        }
        error = copyContent(source, copy);
        if (error == 0 && ::fsync(copy) != 0)
            error = errno;
        if (error == 0) {
            m_copyFd = copy;
            m_copyPath = std::move(path);
            break;
        }
        ::close(copy);
        ::unlink(path.c_str());
    }
    ::close(source);
    if (m_copyFd < 0)
        throw noCopy(error);
}

bool OutputWriter::putBack() noexcept
{
    if (m_copyFd < 0)
        return true;
    if (m_emptied) {
        const int fd = m_fd >= 0 ? m_fd : ::open(m_target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        m_emptied = !(fd >= 0 && restoreContent(m_copyFd, fd));
        if (fd >= 0 && fd != m_fd)
            ::close(fd);
        if (m_emptied)
            return false; // the copy stays, for the user to take back
    }
    ::close(m_copyFd);
    ::unlink(m_copyPath.c_str());
    m_copyFd = -1;
    m_copyPath.clear();
    return true;
}

Failure OutputWriter::failedInPlace(const Failure& failure)
{
    if (m_copyFd < 0)
        return failure;
    // No byte may follow the content put back.
    const bool restored = putBack();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (restored)
        return failure;
    return Failure(failure.code(), std::string(failure.what()) + "; the old content is kept in " + m_copyPath);
}

OutputWriter::~OutputWriter()
{
    if (m_copyFd >= 0 && !putBack())
        ::close(m_copyFd);
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_tempPath.empty() && !m_committed)
        ::unlink(m_tempPath.c_str());
}

void OutputWriter::truncatePending()
{
    if (!m_truncate)
        return;
    m_truncate = false;
    m_emptied = true;
    if (::ftruncate(m_fd, 0) != 0)
        throw failedInPlace(Failure::fromErrno(errno));
}

void OutputWriter::write(std::string_view bytes)
{
    if (m_fd < 0)
        throw Failure::fromErrno(EBADF);
    truncatePending();
    while (!bytes.empty()) {
        const ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw failedInPlace(Failure::fromErrno(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void OutputWriter::commit()
{
    if (m_fd < 0)
        throw Failure::fromErrno(EBADF);
    truncatePending();
    // In place, the copy of the old content goes only once the new one is on
    // the disk.
    if ((!inPlace() || m_copyFd >= 0) && ::fsync(m_fd) != 0)
        throw failedInPlace(Failure::fromErrno(errno));
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        throw failedInPlace(Failure::fromErrno(errno));
    if (inPlace()) {
        m_emptied = false;
        putBack(); // now only removes the copy
        return;
    }
    if (::rename(m_tempPath.c_str(), m_target.c_str()) != 0)
        throw Failure::fromErrno(errno);
    m_committed = true;
    // Make the rename itself durable; the file is complete either way.
    std::string folder;
    std::string name;
    splitPath(m_target, folder, name);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

bool putBackOldContent(int writing, const char* targetPath, const char* copyPath) noexcept
{
    const int copy = ::open(copyPath, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (copy < 0)
        return errno == ENOENT;
    if (writing >= 0) {
        const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (nowhere >= 0) {
            ::dup3(nowhere, writing, O_CLOEXEC);
            ::close(nowhere);
        }
    }
    const int target = ::open(targetPath, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    const bool restored = target >= 0 && restoreContent(copy, target);
    if (target >= 0)
        ::close(target);
    ::close(copy);
    if (restored)
        ::unlink(copyPath);
    return restored;
}

} // namespace qv
