#pragma once

#include "TempDir.h"

#include <csignal>
#include <cstddef>
#include <filesystem>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace qv::test {

// A disk that fills up: a tmpfs of `bytes` mounted on a fresh folder (0777,
// so the unprivileged user can write there), unmounted at the end. Where no
// file system may be mounted (not root, no right to mount), the folder is a
// plain one and fillUp() gives the writing process a file size limit of the
// same size instead: its writes past it fail (File too large) as a full disk's
// do.
class SmallDisk {
public:
    explicit SmallDisk(std::size_t bytes = 64 * 1024)
        : m_bytes(bytes)
        , m_path(m_dir.path() / "disk")
    {
        std::filesystem::create_directory(m_path);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
        m_mounted = ::mount("tmpfs", m_path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
        ::chmod(m_path.c_str(), 0777);
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_path.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // False where fillUp() stands in for the tmpfs.
    bool mounted() const { return m_mounted; }

    // Called by the process that writes, before it writes.
    void fillUp() const
    {
        if (m_mounted)
            return;
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit { m_bytes, m_bytes };
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }

private:
    TempDir m_dir;
    std::size_t m_bytes;
    std::filesystem::path m_path;
    bool m_mounted = false;
};

} // namespace qv::test
