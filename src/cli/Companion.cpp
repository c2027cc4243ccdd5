#include "Companion.h"

#include "CliOptions.h"
#include "Failure.h"
#include "InputExpansion.h"
#include "OrderedExtraction.h"
#include "OutputFile.h"
#include "RowDedup.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <istream>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>

namespace qv::cli {

namespace {

constexpr const char* kProgram = "quorvane-cli";
constexpr std::size_t kOutputBuffer = std::size_t { 1 } << 20;

int usageError(std::ostream& err, const std::string& message)
{
    err << kProgram << ": " << message << "\nTry '" << kProgram << " --help' for more information.\n";
    return 2;
}

// Where finished output bytes go: standard output or a file replaced whole.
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
    void write(std::string_view bytes) override
    {
        m_out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!m_out)
            throw Failure(EIO, "Write error");
    }
    void finish() override
    {
        m_out.flush();
        if (!m_out)
            throw Failure(EIO, "Write error");
    }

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

// Turns rows into the output format. Rows arrive as newline-terminated lines.
class RowWriter {
public:
    virtual ~RowWriter() = default;
    virtual void rows(std::string_view lines) = 0;
    virtual void finish() = 0;
};

// One row per line, LF; optionally only the first of equal rows.
class LinesWriter final : public RowWriter {
public:
    LinesWriter(ByteSink& sink, bool dedup)
        : m_sink(sink)
        , m_dedup(dedup ? std::make_unique<RowDedup>() : nullptr)
    {
        m_buffer.reserve(kOutputBuffer + 4096);
    }
    void rows(std::string_view lines) override
    {
        if (!m_dedup) {
            if (m_buffer.size() + lines.size() > kOutputBuffer)
                flush();
            if (lines.size() >= kOutputBuffer)
                m_sink.write(lines);
            else
                m_buffer.append(lines);
            return;
        }
        while (!lines.empty()) {
            const std::size_t end = lines.find('\n');
            const std::string_view row = lines.substr(0, end);
            if (m_dedup->insert(row)) {
                m_buffer.append(row);
                m_buffer.push_back('\n');
                if (m_buffer.size() >= kOutputBuffer)
                    flush();
            }
            lines.remove_prefix(end + 1);
        }
    }
    void finish() override
    {
        flush();
        m_sink.finish();
    }

private:
    void flush()
    {
        if (!m_buffer.empty())
            m_sink.write(m_buffer);
        m_buffer.clear();
    }
    ByteSink& m_sink;
    std::unique_ptr<RowDedup> m_dedup;
    std::string m_buffer;
};

// The one place that picks the writer of a format. The aligned text and the
// comma-delimited writers are not part of the companion yet.
std::unique_ptr<RowWriter> makeRowWriter(OutputFormat format, ByteSink& sink, bool dedup, std::string& error)
{
    switch (format) {
    case OutputFormat::Lines:
        return std::make_unique<LinesWriter>(sink, dedup);
    case OutputFormat::Text:
        error = "--format text is not available yet; use --format lines";
        return nullptr;
    case OutputFormat::Csv:
        error = "--format csv is not available yet; use --format lines";
        return nullptr;
    }
    return nullptr;
}

// Reads further paths, one per line or NUL-separated. Empty entries are skipped.
void readPathList(std::istream& in, bool nullSeparated, std::vector<std::string>& paths)
{
    std::string entry;
    while (std::getline(in, entry, nullSeparated ? '\0' : '\n')) {
        if (!entry.empty())
            paths.push_back(entry);
    }
}

// A one-line progress display on a terminal, refreshed a few times a second
// once the run has taken more than a second.
class Progress {
public:
    Progress(std::ostream& err, std::mutex& errMutex, std::size_t total, const std::atomic<std::uint64_t>& bytes,
        const std::atomic<std::size_t>& filesDone)
        : m_err(err)
        , m_errMutex(errMutex)
        , m_total(total)
        , m_bytes(bytes)
        , m_filesDone(filesDone)
        , m_thread([this] { loop(); })
    {
    }
    ~Progress()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
        if (m_shown) {
            std::lock_guard lock(m_errMutex);
            m_err << "\r\033[K" << std::flush;
        }
    }

private:
    void loop()
    {
        const auto start = std::chrono::steady_clock::now();
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_for(lock, std::chrono::seconds(1), [this] { return m_stop; }))
            return;
        do {
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const double mbPerSecond = static_cast<double>(m_bytes.load()) / 1e6 / seconds;
            char line[160];
            std::snprintf(line, sizeof line, "\r%s: %zu/%zu files, %.1f MB/s\033[K", kProgram, m_filesDone.load(),
                m_total, mbPerSecond);
            std::lock_guard errLock(m_errMutex);
            m_err << line << std::flush;
            m_shown = true;
        } while (!m_wake.wait_for(lock, std::chrono::milliseconds(250), [this] { return m_stop; }));
    }

    std::ostream& m_err;
    std::mutex& m_errMutex;
    const std::size_t m_total;
    const std::atomic<std::uint64_t>& m_bytes;
    const std::atomic<std::size_t>& m_filesDone;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_shown = false;
    std::thread m_thread;
};

} // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const RunEnvironment& env)
{
    std::string error;
    const std::optional<CliOptions> parsed = parseArguments(args, error);
    if (!parsed)
        return usageError(err, error);
    const CliOptions& options = *parsed;
    if (options.help) {
        out << usageText();
        return 0;
    }
    if (options.inputs.empty() && options.filesFrom.empty())
        return usageError(err, "no input files");

    std::mutex errMutex;
    bool someFailed = false;
    auto reportFailure = [&](const std::string& path, const std::string& description) {
        std::lock_guard lock(errMutex);
        // On a terminal, first wipe a progress line that may stand there.
        if (env.progressOnTerminal)
            err << "\r\033[K";
        err << kProgram << ": " << path << ": " << description << '\n';
        someFailed = true;
    };

    std::vector<std::string> inputs = options.inputs;
    for (const std::string& list : options.filesFrom) {
        if (list == "-") {
            if (env.standardInput == nullptr) {
                reportFailure(list, "standard input is not available");
                continue;
            }
            readPathList(*env.standardInput, options.nullSeparated, inputs);
            continue;
        }
        std::ifstream file(list, std::ios::binary);
        if (!file) {
            reportFailure(list, Failure::fromErrno(errno).what());
            continue;
        }
        readPathList(file, options.nullSeparated, inputs);
    }
    const std::vector<std::string> files = expandInputs(inputs, options.allFiles, reportFailure);

    std::unique_ptr<ByteSink> sink;
    try {
        if (options.outputFile.empty())
            sink = std::make_unique<StreamSink>(out);
        else
            sink = std::make_unique<FileSink>(options.outputFile);
    } catch (const Failure& failure) {
        reportFailure(options.outputFile, failure.what());
        return 1;
    }
    const std::unique_ptr<RowWriter> writer = makeRowWriter(options.format, *sink, options.dedup, error);
    if (!writer)
        return usageError(err, error);

    const unsigned jobs = options.jobs != 0 ? options.jobs : std::max(1U, std::thread::hardware_concurrency());
    std::atomic<std::uint64_t> bytes { 0 };
    std::atomic<std::size_t> filesDone { 0 };
    std::unique_ptr<Progress> progress;
    if (env.progressOnTerminal)
        progress = std::make_unique<Progress>(err, errMutex, files.size(), bytes, filesDone);

    OrderedCallbacks callbacks;
    callbacks.onRows = [&](std::string_view lines) { writer->rows(lines); };
    callbacks.onError = reportFailure;
    callbacks.onFileDone = [&] { filesDone.fetch_add(1, std::memory_order_relaxed); };
    try {
        extractInOrder(files, options.lengths, jobs, bytes, callbacks);
        writer->finish();
    } catch (const Failure& failure) {
        progress.reset();
        reportFailure(options.outputFile.empty() ? std::string("standard output") : options.outputFile, failure.what());
        return 1;
    }
    progress.reset();
    return someFailed ? 1 : 0;
}

} // namespace qv::cli
