#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

// A regular file opened read-only for raw byte reads.
//
// Opening refuses anything that is not a regular file, so a FIFO, a device such
// as /dev/zero or a folder never blocks or streams forever: a folder fails with
// the system's "Is a directory" (EISDIR), any other non-regular file with
// Errc::NotRegularFile. Every failure is a qv::Failure carrying errno and the
// system's own description. The descriptor is closed by the destructor.
class RawFile {
public:
    RawFile() = default;
    explicit RawFile(const std::string& path) { open(path); }
    ~RawFile() { close(); }
    RawFile(RawFile&& other) noexcept;
    RawFile& operator=(RawFile&& other) noexcept;
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;

    // Opens path (closing any file open before). Throws Failure.
    void open(const std::string& path);
    void close() noexcept;
    bool isOpen() const noexcept { return m_fd >= 0; }
    // The open descriptor (-1: none), to ask what file it is.
    int descriptor() const noexcept { return m_fd; }

    // The length the file system reported at open time.
    std::uint64_t size() const noexcept { return m_size; }

    // Reads up to length bytes; returns how many were read, 0 at the end of the
    // file. Retries on EINTR; throws Failure on a read error.
    std::size_t read(void* buffer, std::size_t length);

    // Reads up to length bytes at offset, leaving the read position where it
    // is; 0 at or past the end. Retries on EINTR; throws Failure.
    std::size_t readAt(void* buffer, std::size_t length, std::uint64_t offset);

    // Hints the kernel that the file is read once from start to end.
    void adviseSequential() noexcept;

private:
    int m_fd = -1;
    std::uint64_t m_size = 0;
};

} // namespace qv
