/*
 * Supplies disk files for the savers. Each DiskTextFile gathers lines into a buffer of about 64
 * KiB and passes them to one OutputWriter in blocks, flushing and committing only in close().
 */
#include "export/DiskTextFileSystem.h"

#include "foundation/Failure.h"
#include "foundation/OutputWriter.h"

#include <sys/stat.h>

namespace qv {

namespace {

constexpr std::size_t kBufferSize = 1 << 16;

// Gathers lines and hands them to the one writer in large blocks.
class DiskTextFile : public TextFileWriter {
public:
    explicit DiskTextFile(const std::string& path)
        : m_writer(path)
    {
        m_buffer.reserve(kBufferSize + 256);
    }

    void writeLine(std::string_view text) override
    {
        // Flushes before a line that would overflow the buffer: 65000 buffered bytes plus a
        // 600-byte line and CR LF exceed 65536.
        if (m_buffer.size() + text.size() + 2 > kBufferSize && !m_buffer.empty())
            flush();
        // A line as long as the buffer or longer goes straight to the writer, after the flush
        // above, so the lines stay in order.
        if (text.size() >= kBufferSize) {
            m_writer.write(text);
            m_writer.write("\r\n");
            return;
        }
        m_buffer.append(text);
        m_buffer.append("\r\n");
    }

    void close() override
    {
        flush();
        m_writer.commit();
    }

private:
    void flush()
    {
        if (m_buffer.empty())
            return;
        m_writer.write(m_buffer);
        m_buffer.clear();
    }

    OutputWriter m_writer;
    std::string m_buffer;
};

} // namespace

bool DiskTextFileSystem::exists(const std::string& path) const
{
    struct stat st;
    // c_str() would cut the path at an embedded NUL, so such a path is reported as absent.
    return !path.empty() && path.find('\0') == std::string::npos && ::stat(path.c_str(), &st) == 0;
}

std::unique_ptr<TextFileWriter> DiskTextFileSystem::create(const std::string& path)
{
    return std::make_unique<DiskTextFile>(path);
}

} // namespace qv
