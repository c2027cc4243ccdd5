#pragma once

#include <string>
#include <string_view>

namespace qv {

// Every file either program writes goes through this writer, which decides by
// what stands at the path:
//
// - A regular file, new or existing, is replaced only when complete: the bytes
//   go to a hidden temporary file in the same folder, which commit() syncs and
//   renames over the target. It keeps the old file's permission bits (a new
//   file gets 0666 less the umask). Until commit() succeeds, and whenever
//   anything fails, the old file stays as it was and the temporary file is
//   removed.
// - A symbolic link is followed to the file it names (also when that file does
//   not exist yet), which is replaced as above; the link stays.
// - A pipe, a character device or a socket, and the names "-", "/dev/stdout"
//   and "/dev/stderr" (this process's standard output and error), are written
//   in place as the bytes come, never renamed over.
// - A folder, a missing folder on the path, a read-only file or a folder in
//   which no file may be created: the constructor throws, nothing is changed.
//
// Every failure throws qv::Failure with the system's description.
class OutputWriter {
public:
    explicit OutputWriter(const std::string& path);
    ~OutputWriter(); // removes the temporary file unless committed
    OutputWriter(const OutputWriter&) = delete;
    OutputWriter& operator=(const OutputWriter&) = delete;

    // Writes all of the bytes (no buffering of its own).
    void write(std::string_view bytes);
    // Makes the output complete at its path: renames the finished temporary
    // file over the target, or closes the stream written in place.
    void commit();

    // True when the target is written in place rather than replaced.
    bool inPlace() const { return m_tempPath.empty(); }

private:
    int m_fd = -1;
    std::string m_tempPath; // empty when written in place
    std::string m_target;
    bool m_committed = false;
};

} // namespace qv
