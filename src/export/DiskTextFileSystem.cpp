#include "export/DiskTextFileSystem.h"

#include "foundation/Failure.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

constexpr std::size_t kBufferSize = 1 << 16;

// Writes all of the bytes, retrying short writes and interruptions.
void writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw Failure::fromErrno(errno);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

mode_t currentUmask()
{
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// The folder that holds path (its text up to the last '/'), and the name in it.
void splitPath(const std::string& path, std::string& folder, std::string& name)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder = ".";
        name = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

class DiskTextFile : public TextFileWriter {
public:
    // fd is open for writing. When tempPath is set, fd is that temporary file,
    // which close() renames to target.
    DiskTextFile(int fd, std::string tempPath, std::string target, std::string folder)
        : m_fd(fd)
        , m_tempPath(std::move(tempPath))
        , m_target(std::move(target))
        , m_folder(std::move(folder))
    {
        m_buffer.reserve(kBufferSize + 256);
    }

    ~DiskTextFile() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_tempPath.empty() && !m_committed)
            ::unlink(m_tempPath.c_str());
    }

    void writeLine(std::string_view text) override
    {
        if (m_buffer.size() + text.size() + 2 > kBufferSize && !m_buffer.empty())
            flush();
        if (text.size() >= kBufferSize) {
            writeAll(m_fd, text.data(), text.size());
            writeAll(m_fd, "\r\n", 2);
            return;
        }
        m_buffer.append(text);
        m_buffer.append("\r\n");
    }

    void close() override
    {
        flush();
        const bool replacing = !m_tempPath.empty();
        if (replacing && ::fsync(m_fd) != 0)
            throw Failure::fromErrno(errno);
        int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0 && errno != EINTR)
            throw Failure::fromErrno(errno);
        if (!replacing)
            return;
        if (::rename(m_tempPath.c_str(), m_target.c_str()) != 0)
            throw Failure::fromErrno(errno);
        m_committed = true;
        // Make the rename itself durable; the file is complete either way.
        int dir = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }

private:
    void flush()
    {
        if (m_buffer.empty())
            return;
        writeAll(m_fd, m_buffer.data(), m_buffer.size());
        m_buffer.clear();
    }

    int m_fd;
    std::string m_tempPath;
    std::string m_target;
    std::string m_folder;
    std::string m_buffer;
    bool m_committed = false;
};

} // namespace

bool DiskTextFileSystem::exists(const std::string& path) const
{
    struct stat st;
    return !path.empty() && path.find('\0') == std::string::npos && ::stat(path.c_str(), &st) == 0;
}

std::unique_ptr<TextFileWriter> DiskTextFileSystem::create(const std::string& path)
{
    if (path.empty())
        throw Failure::fromErrno(ENOENT);
    if (path.find('\0') != std::string::npos)
        throw Failure::fromErrno(EINVAL);

    // Follow a symbolic link to the file it names, so that file is replaced.
    std::string target = path;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* resolved = ::realpath(path.c_str(), nullptr)) {
            target = resolved;
            std::free(resolved);
        }
    }

    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        throw Failure::fromErrno(EISDIR);
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or pipe is written in place. O_NONBLOCK keeps the open of a
        // pipe without a reader from hanging; the writes themselves block.
        int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            throw Failure::fromErrno(errno);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return std::make_unique<DiskTextFile>(fd, std::string(), target, std::string());
    }

    std::string folder;
    std::string name;
    splitPath(target, folder, name);
    if (name.empty())
        throw Failure::fromErrno(EISDIR);
    // Refused here, not only when the finished file is renamed to it.
    if (name.size() > NAME_MAX)
        throw Failure::fromErrno(ENAMETOOLONG);
    // Hidden, in the same folder so the final rename stays on one file system.
    const std::string tempName = name.size() + 8 <= NAME_MAX ? "." + name + ".XXXXXX" : ".quorvane.XXXXXX";
    std::string temp = (folder == "/" ? "/" : folder + "/") + tempName;
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        throw Failure::fromErrno(errno);
    const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~currentUmask());
    if (::fchmod(fd, mode) != 0) {
        int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        throw Failure::fromErrno(err);
    }
    return std::make_unique<DiskTextFile>(fd, std::move(temp), std::move(target), std::move(folder));
}

} // namespace qv
