#include "foundation/OutputWriter.h"

#include "foundation/Failure.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace qv {

namespace {

constexpr int kMaxLinks = 40; // as many as the system follows in one path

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

// Follows symbolic links at the end of the path to what they name, which may
// not exist yet (a link to a file still to be written).
std::string followLinks(const std::string& path)
{
    std::string current = path;
    for (int i = 0; i < kMaxLinks; ++i) {
        struct stat st { };
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        const ssize_t n = ::readlink(current.c_str(), buffer.data(), buffer.size());
        if (n < 0 || static_cast<std::size_t>(n) >= buffer.size())
            return current;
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

mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

int duplicate(int fd)
{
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

// Opens a pipe or device for writing in place. O_NONBLOCK keeps the open of a
// pipe without a reader from hanging (it fails instead); the writes block.
int openInPlace(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw Failure::fromErrno(errno);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace

OutputWriter::OutputWriter(const std::string& path)
{
    if (path.empty())
        throw Failure::fromErrno(ENOENT);
    if (path.find('\0') != std::string::npos)
        throw Failure::fromErrno(EINVAL);
    if (path == "-" || path == "/dev/stdout" || path == "/dev/stderr") {
        m_fd = duplicate(path == "/dev/stderr" ? STDERR_FILENO : STDOUT_FILENO);
        m_target = path;
        return;
    }

    m_target = followLinks(path);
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
        throw Failure::fromErrno(EISDIR);
    if (name.size() > NAME_MAX)
        throw Failure::fromErrno(ENAMETOOLONG);
    // Hidden, and in the same folder so the final rename stays on one file system.
    const std::string tempName = name.size() + 8 <= NAME_MAX ? "." + name + ".XXXXXX" : ".quorvane.XXXXXX";
    std::string temp = (folder == "/" ? "/" : folder + "/") + tempName;
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        throw Failure::fromErrno(errno);
    const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~currentUmask());
    if (::fchmod(fd, mode) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        throw Failure::fromErrno(error);
    }
    m_fd = fd;
    m_tempPath = std::move(temp);
}

OutputWriter::~OutputWriter()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_tempPath.empty() && !m_committed)
        ::unlink(m_tempPath.c_str());
}

void OutputWriter::write(std::string_view bytes)
{
    if (m_fd < 0)
        throw Failure::fromErrno(EBADF);
    while (!bytes.empty()) {
        const ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw Failure::fromErrno(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void OutputWriter::commit()
{
    if (m_fd < 0)
        throw Failure::fromErrno(EBADF);
    if (!inPlace() && ::fsync(m_fd) != 0)
        throw Failure::fromErrno(errno);
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        throw Failure::fromErrno(errno);
    if (inPlace())
        return;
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

} // namespace qv
