/*
 * Wraps a read-only descriptor on a regular file: open() checks the opened descriptor's type with
 * fstat and records its size, read() and readAt() retry interrupted reads, and the moves hand the
 * descriptor to one owner, leaving -1 behind so the moved-from destructor closes nothing.
 */
#include "foundation/RawFile.h"

#include "foundation/Failure.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace qv {

RawFile::RawFile(RawFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_size(other.m_size)
{
}

RawFile& RawFile::operator=(RawFile&& other) noexcept
{
    // Without this check, self-assignment would close the descriptor before taking it back.
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
        m_size = other.m_size;
    }
    return *this;
}

void RawFile::open(const std::string& path)
{
    close();
    // O_NONBLOCK keeps the open itself from waiting for a writer when the path
    // names a FIFO; such a file is refused right after.
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw Failure::fromErrno(errno);

    // The type is checked on the opened descriptor, not the path, so the checks and the later
    // reads concern the same file.
    struct stat st { };
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        throw Failure::fromErrno(error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        if (S_ISDIR(st.st_mode))
            throw Failure::fromErrno(EISDIR);
        throw Failure(Errc::NotRegularFile);
    }
    // Blocking reads are restored once the file is known to be regular; a failing F_GETFL leaves
    // the flag set.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    m_fd = fd;
    m_size = static_cast<std::uint64_t>(st.st_size);
}

void RawFile::close() noexcept
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
        // The size is reset with the descriptor, so a closed file reports size 0.
        m_size = 0;
    }
}

std::size_t RawFile::read(void* buffer, std::size_t length)
{
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, length);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR)
            throw Failure::fromErrno(errno);
    }
}

std::size_t RawFile::readAt(void* buffer, std::size_t length, std::uint64_t offset)
{
    for (;;) {
        const ssize_t n = ::pread(m_fd, buffer, length, static_cast<off_t>(offset));
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR)
            throw Failure::fromErrno(errno);
    }
}

void RawFile::adviseSequential() noexcept
{
    if (m_fd >= 0)
        ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

} // namespace qv
