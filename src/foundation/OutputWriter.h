#pragma once

#include "foundation/Failure.h"

#include <string>
#include <string_view>

namespace qv {

// Every file either program writes goes through this writer, which decides by
// what stands at the path:
//
// - A regular file, new or existing, is replaced only when complete: the bytes
//   go to a hidden temporary file in the same folder, which commit() syncs and
//   renames over the target. The new file keeps the old one's permission bits,
//   and its owner and group where they can be kept (root replacing another
//   user's file); a new file gets 0666 less the umask, applied by the system
//   (the process-wide umask is never changed: threads share it). Until
//   commit() succeeds, and whenever anything fails, the old file stays as it
//   was and the temporary file is removed.
// - An existing file that cannot be replaced so (its folder refuses new files,
//   its owner or group could not be kept) or that has several hard links (a
//   new file would split them) is written in place. Before anything changes,
//   the constructor copies its old content to a hidden file beside it, or in
//   the temporary folder (TMPDIR, else /tmp) when its folder takes no new file
//   or has no room; where no copy can be made (the file cannot be read, no
//   room anywhere) it throws and nothing is changed. The file is emptied at
//   the first write or at commit(), whichever comes first, then written as the
//   bytes come; commit() syncs it and removes the copy. When a write or
//   commit() fails, or the writer is destroyed before commit(), the copy is
//   put back and removed; a copy that cannot be put back is kept, and the
//   failure names it.
// - A symbolic link is followed to the file it names (also when that file does
//   not exist yet), which is written as above; the link stays. As the system
//   does on open(), a link in a sticky folder that every user may write (such
//   as /tmp) is followed only when it belongs to that folder's owner or to
//   this user; another user's link there is refused (Errc::UnsafeLink).
// - A name of an open descriptor of this process ("-" and "/dev/stdout" for
//   standard output, "/dev/stderr", "/dev/fd/N", "/proc/self/fd/N", also when a
//   link leads there) is written through that descriptor, in place, whatever
//   it is open on; another process's descriptor (/proc/PID/fd/N) is opened and
//   written in place.
// - A pipe, a character or block device or a socket is written in place as
//   the bytes come, never renamed over.
// - A folder, a name ending in '/', a missing folder on the path, a read-only
//   file, a descriptor not open for writing or a folder in which no file may
//   be created: the constructor throws, nothing is changed.
//
// Every failure throws qv::Failure with the system's description, or the
// writer's own where that says more (a name ending in '/', no copy possible,
// a refused link).
class OutputWriter {
public:
    explicit OutputWriter(const std::string& path);
    ~OutputWriter(); // unless committed: removes the temporary file, or puts the old content back
    OutputWriter(const OutputWriter&) = delete;
    OutputWriter& operator=(const OutputWriter&) = delete;

    // Writes all of the bytes (no buffering of its own).
    void write(std::string_view bytes);
    // Makes the output complete at its path: renames the finished temporary
    // file over the target, or closes the stream written in place.
    void commit();

    // True when the target is written in place rather than replaced.
    bool inPlace() const { return m_tempPath.empty(); }
    // The temporary file being written, until commit() (empty in place).
    const std::string& temporaryPath() const { return m_tempPath; }
    // The file written, once symbolic links are followed.
    const std::string& targetPath() const { return m_target; }
    // The copy of the old content of a file written in place, until commit()
    // (empty otherwise).
    const std::string& oldContentCopy() const { return m_copyPath; }
    // The descriptor written through (-1 once closed), for putBackOldContent().
    int descriptor() const { return m_fd; }

private:
    void openTarget(const std::string& path);
    void keepOldContent(const std::string& folder, const std::string& name);
    void truncatePending();
    // After a failure in place: puts the old content back, and says so (or
    // where the copy stays) in the failure it returns.
    Failure failedInPlace(const Failure& failure);
    bool putBack() noexcept;

    int m_fd = -1;
    std::string m_tempPath; // empty when written in place
    std::string m_target;
    bool m_committed = false;
    bool m_truncate = false; // in place over a regular file: empty it before the first byte
    bool m_emptied = false; // in place: the old content is gone from the file
    int m_copyFd = -1; // in place over a regular file: the copy of the old content
    std::string m_copyPath;
};

// Puts the old content kept at copyPath back into the file at targetPath and
// removes the copy. Only async-signal-safe calls: a signal handler ending the
// process uses it. First the writer's descriptor (`writing`, -1: none) is
// turned to /dev/null, so that no write of another thread lands in the file
// while its old content goes back. Does nothing when the copy is gone
// (committed, or already put back). False when the content could not be put
// back (the copy stays).
bool putBackOldContent(int writing, const char* targetPath, const char* copyPath) noexcept;

} // namespace qv
