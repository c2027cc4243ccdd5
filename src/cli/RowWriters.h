#pragma once

#include "cli/CliOptions.h"
#include "cli/OutputFile.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace qv::cli {

// Where finished output bytes go: standard output or a file replaced whole.
// Both throw qv::Failure when a write fails.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void write(std::string_view bytes) = 0;
    virtual void finish() = 0;
};

class StreamSink final : public ByteSink {
public:
    explicit StreamSink(std::ostream& out)
        : m_out(out)
    {
    }
    void write(std::string_view bytes) override;
    void finish() override;

private:
    std::ostream& m_out;
};

class FileSink final : public ByteSink {
public:
    explicit FileSink(const std::string& path)
        : m_file(path)
    {
    }
    void write(std::string_view bytes) override { m_file.write(bytes); }
    void finish() override { m_file.commit(); }

private:
    OutputFile m_file;
};

// Gathers output bytes into large writes to a sink; pieces of a megabyte or
// more pass straight through.
class SinkBuffer {
public:
    explicit SinkBuffer(ByteSink& sink);
    void append(std::string_view bytes);
    // Writes what is held and finishes the sink.
    void finish();

private:
    void flush();
    ByteSink& m_sink;
    std::string m_buffer;
};

// Turns rows into the output format. Rows arrive as newline-terminated lines
// (or the records of the workers the writer goes with), in order, with the
// cards of their file before them (see OrderedCallbacks::onRows); finish()
// writes what is held back and completes the sink.
class RowWriter {
public:
    virtual ~RowWriter() = default;
    virtual void rows(std::string_view lines, std::uint64_t cardsBefore) = 0;
    virtual void finish() = 0;
};

// The writer of a format: "lines" (one row per line, LF), "text" and "csv"
// (the same bytes as the window's aligned-text and comma-delimited saves of a
// results list holding these rows). With dedup, only the first of equal rows
// is written. Returns nullptr, with a message in error, for a format it
// cannot write.
std::unique_ptr<RowWriter> makeRowWriter(OutputFormat format, ByteSink& sink, bool dedup, std::string& error);

} // namespace qv::cli
