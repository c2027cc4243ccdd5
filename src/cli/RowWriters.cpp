/*
 * Turns rows into output bytes for a ByteSink. Rows pass through a RowFilter, which can drop
 * repeats via RowDedup. Lines go to a SinkBuffer, comma-delimited rows stream through a
 * std::ostream over SinkStreamBuf, and aligned text is measured and spooled, then written only in
 * finish(). finish() must come last: it writes what each path still holds and then completes the
 * sink.
 */
#include "cli/RowWriters.h"

#include "cli/RowDedup.h"
#include "export/AlignedTextExport.h"
#include "export/CommaDelimitedExport.h"
#include "export/ListCells.h"
#include "foundation/Failure.h"

#include <cerrno>
#include <cstdio>
#include <streambuf>
#include <vector>

namespace qv::cli {

namespace {

// One mebibyte: the stream buffer size, the spool's read block and SinkBuffer's pass-through
// threshold.
constexpr std::size_t kOutputBuffer = std::size_t { 1 } << 20;

// Lets the exporters' stream writers write to a ByteSink, in large blocks.
class SinkStreamBuf final : public std::streambuf {
public:
    explicit SinkStreamBuf(ByteSink& sink)
        : m_sink(sink)
        , m_buffer(kOutputBuffer)
    {
        // The stream writes straight into this area until it is full, and only then calls
        // overflow.
        setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
    }
    // Writes what is buffered; failures of the sink throw.
    void drain()
    {
        // The bytes written since the put area was last reset.
        const auto n = static_cast<std::size_t>(pptr() - pbase());
        if (n != 0)
            m_sink.write(std::string_view(pbase(), n));
        // The area restarts at the buffer's beginning, so one allocation serves the whole output.
        setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
    }

protected:
    // The stream calls this when the area is full: the full buffer goes to the sink, then ch
    // becomes the first byte of the emptied area.
    int_type overflow(int_type ch) override
    {
        drain();
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(ch);
            pbump(1);
        }
        // not_eof keeps an eof argument, which only asks for the buffer to be written, from
        // reading as a failure.
        return traits_type::not_eof(ch);
    }
    int sync() override
    {
        drain();
        return 0;
    }

private:
    ByteSink& m_sink;
    std::vector<char> m_buffer;
};

// Keeps the rows between the two passes the aligned text needs (widths first,
// then lines): in memory up to a limit, then in an unnamed temporary file, so
// memory stays bounded however many rows there are.
class RowSpool {
public:
    // A file from std::tmpfile is removed by the C library when it is closed.
    ~RowSpool()
    {
        if (m_file != nullptr)
            std::fclose(m_file);
    }
    void append(std::string_view lines)
    {
        m_memory.append(lines);
        // Memory holds under 32 MiB plus one appended piece; everything beyond goes to the file.
        if (m_memory.size() >= kSpillAt)
            spill();
    }
    // Calls each(row) for every row, in order.
    template <class Each> void forEach(Each&& each)
    {
        if (m_file != nullptr) {
            // Once a file exists, memory holds only rows newer than it, so spilling them keeps the
            // order and leaves memory empty for the call below.
            spill();
            // Writing left the position at the end; reading starts again from the first row.
            std::rewind(m_file);
            std::string pending;
            std::vector<char> block(kOutputBuffer);
            std::size_t got = 0;
            while ((got = std::fread(block.data(), 1, block.size(), m_file)) > 0) {
                pending.append(block.data(), got);
                // A block can end mid-row; that tail stays in pending until the next block
                // completes it.
                eachLine(pending, each);
            }
            // fread returning 0 means either the end or an error; ferror tells them apart, and EIO
            // stands in when errno is unset.
            if (std::ferror(m_file))
                throw Failure::fromErrno(errno != 0 ? errno : EIO);
        }
        // Without a file this is every row; after a spill it is empty.
        eachLine(m_memory, each);
    }

private:
    static constexpr std::size_t kSpillAt = std::size_t { 32 } << 20;

    template <class Each> static void eachLine(std::string& text, Each& each)
    {
        std::size_t start = 0;
        // Rows are passed without their newline: "a\nb\nc" yields "a" and "b" and leaves "c" in
        // text.
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            each(std::string_view(text).substr(start, end - start));
        text.erase(0, start);
    }
    void spill()
    {
        // The temporary file is created only on the first spill.
        if (m_file == nullptr && (m_file = std::tmpfile()) == nullptr)
            throw Failure::fromErrno(errno);
        if (!m_memory.empty() && std::fwrite(m_memory.data(), 1, m_memory.size(), m_file) != m_memory.size())
            throw Failure::fromErrno(errno != 0 ? errno : ENOSPC);
        m_memory.clear();
    }

    std::string m_memory;
    std::FILE* m_file = nullptr;
};

// Passes on the rows, keeping only the first of equal rows when asked.
class RowFilter {
public:
    explicit RowFilter(bool dedup)
        : m_dedup(dedup ? std::make_unique<RowDedup>() : nullptr)
    {
    }
    bool active() const { return m_dedup != nullptr; }
    template <class Each> void forEach(std::string_view lines, Each&& each)
    {
        // A last row without a newline is still passed: npos takes the rest of lines.
        while (!lines.empty()) {
            const std::size_t end = lines.find('\n');
            const std::string_view row = lines.substr(0, end);
            // insert remembers the row as it answers, so a row is passed only the first time it
            // appears.
            if (!m_dedup || m_dedup->insert(row))
                each(row);
            lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
        }
    }

private:
    std::unique_ptr<RowDedup> m_dedup;
};

class LinesWriter final : public RowWriter {
public:
    LinesWriter(ByteSink& sink, bool dedup)
        : m_out(sink)
        , m_filter(dedup)
    {
    }
    void rows(std::string_view lines, std::uint64_t /*cardsBefore*/) override
    {
        // Without dedup the bytes go on unchanged, with no splitting into rows.
        if (!m_filter.active()) {
            m_out.append(lines);
            return;
        }
        m_filter.forEach(lines, [&](std::string_view row) {
            // One reused string restores the newline the filter stripped, without an allocation
            // per row.
            m_row.assign(row);
            m_row.push_back('\n');
            m_out.append(m_row);
        });
    }
    void finish() override { m_out.finish(); }

private:
    SinkBuffer m_out;
    RowFilter m_filter;
    std::string m_row;
};

// The comma-delimited bytes, streamed (the writer holds back one row).
class CommaWriter final : public RowWriter {
public:
    // m_out points at m_buf and m_writer writes into m_out, so the declaration order below must
    // keep m_buf before m_out before m_writer.
    CommaWriter(ByteSink& sink, bool dedup)
        : m_sink(sink)
        , m_buf(sink)
        , m_out(&m_buf)
        , m_writer(m_out, { std::string(kResultsHeader) })
        , m_filter(dedup)
    {
    }
    void rows(std::string_view lines, std::uint64_t /*cardsBefore*/) override
    {
        m_filter.forEach(lines, [&](std::string_view row) { m_writer.writeRow(row); });
    }
    void finish() override
    {
        // The held-back row goes to the stream first, then the stream buffer to the sink; only
        // then can the sink be completed without losing bytes.
        m_writer.finish();
        m_buf.drain();
        m_sink.finish();
    }

private:
    ByteSink& m_sink;
    SinkStreamBuf m_buf;
    std::ostream m_out;
    CommaDelimitedWriter m_writer;
    RowFilter m_filter;
};

// The aligned-text bytes: the column width depends on every row, so the rows
// are spooled, measured, and written at the end.
class AlignedWriter final : public RowWriter {
public:
    AlignedWriter(ByteSink& sink, bool dedup)
        : m_sink(sink)
        , m_filter(dedup)
        , m_widths({ std::string(kResultsHeader) })
    {
    }
    void rows(std::string_view lines, std::uint64_t /*cardsBefore*/) override
    {
        // Widths still need every row, but the spool can take the lines whole.
        if (!m_filter.active()) {
            m_filter.forEach(lines, [&](std::string_view row) { m_widths.measure(row); });
            m_spool.append(lines);
            return;
        }
        m_filter.forEach(lines, [&](std::string_view row) {
            m_widths.measure(row);
            m_kept.assign(row);
            m_kept.push_back('\n');
            m_spool.append(m_kept);
        });
    }
    void finish() override
    {
        SinkStreamBuf buf(m_sink);
        std::ostream out(&buf);
        // The writer is built only now, because the widths are final only after the last rows()
        // call.
        AlignedTextWriter writer(out, { std::string(kResultsHeader) }, m_widths.widths());
        m_spool.forEach([&](std::string_view row) { writer.writeRow(row); });
        buf.drain();
        m_sink.finish();
    }

private:
    ByteSink& m_sink;
    RowFilter m_filter;
    AlignedWidths m_widths;
    RowSpool m_spool;
    std::string m_kept;
};

} // namespace

// Reserved once, so appends below a mebibyte never reallocate.
SinkBuffer::SinkBuffer(ByteSink& sink)
    : m_sink(sink)
{
    m_buffer.reserve(kOutputBuffer);
}

void SinkBuffer::append(std::string_view bytes)
{
    // Held bytes go out first to keep order: 900 KiB held plus 200 KiB added sends the 900 KiB,
    // then holds the 200 KiB.
    if (m_buffer.size() + bytes.size() > kOutputBuffer)
        flush();
    // A piece this large is written directly, after the flush above.
    if (bytes.size() >= kOutputBuffer)
        m_sink.write(bytes);
    else
        m_buffer.append(bytes);
}

void SinkBuffer::finish()
{
    flush();
    m_sink.finish();
}

void SinkBuffer::flush()
{
    if (!m_buffer.empty())
        m_sink.write(m_buffer);
    // clear keeps the reserved capacity for the next round.
    m_buffer.clear();
}

namespace {

// Why a stream stopped taking bytes: the system's reason when the write that
// failed left one (a stream on a descriptor does), else a plain "Write error".
Failure streamFailure(int error)
{
    if (error != 0)
        return Failure::fromErrno(error);
    return Failure(std::make_error_code(std::errc::io_error), "Write error");
}

} // namespace

void StreamSink::write(std::string_view bytes)
{
    // Cleared so that a value left by an earlier call is not reported as this write's reason.
    errno = 0;
    m_out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!m_out)
        throw streamFailure(errno);
}

void StreamSink::finish()
{
    errno = 0;
    m_out.flush();
    if (!m_out)
        throw streamFailure(errno);
}

std::unique_ptr<RowWriter> makeRowWriter(OutputFormat format, ByteSink& sink, bool dedup, std::string& error)
{
    switch (format) {
    case OutputFormat::Lines:
        return std::make_unique<LinesWriter>(sink, dedup);
    case OutputFormat::Text:
        return std::make_unique<AlignedWriter>(sink, dedup);
    case OutputFormat::Csv:
        return std::make_unique<CommaWriter>(sink, dedup);
    case OutputFormat::Jsonl:
        break;
    }
    // Jsonl and any value outside the cases end here with nullptr.
    error = "unknown output format";
    return nullptr;
}

} // namespace qv::cli
