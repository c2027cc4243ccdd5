#include "cli/Companion.h"

#include "QuorvaneVersion.h"
#include "cli/CliOptions.h"
#include "cli/ContactsMode.h"
#include "cli/RewriteMode.h"
#include "cli/RowWriters.h"
#include "extract/OrderedExtraction.h"
#include "foundation/Failure.h"
#include "foundation/ShownName.h"
#include "input/InputExpansion.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <istream>
#include <iterator>
#include <memory>
#include <mutex>
#include <ostream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace qv::cli {

namespace {

constexpr const char* kProgram = "quorvane-cli";

int usageError(std::ostream& err, const std::string& message)
{
    err << kProgram << ": " << shownText(message) << "\nTry '" << kProgram << " --help' for more information.\n";
    return 2;
}

// Reads further paths, one per line or NUL-separated. Empty entries are
// skipped. A list that cannot be read to its end (a folder, a closed
// descriptor, an I/O error) gives the reason; the paths read before it stay.
std::optional<std::string> readPathList(std::istream& in, bool nullSeparated, std::vector<std::string>& paths)
{
    std::string entry;
    errno = 0;
    while (std::getline(in, entry, nullSeparated ? '\0' : '\n')) {
        if (!entry.empty())
            paths.push_back(entry);
    }
    if (!in.bad())
        return std::nullopt;
    return Failure::fromErrno(errno != 0 ? errno : EIO).what();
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

// Writes an answer (--help, --version) whole; 1 when it could not be written.
int answer(std::ostream& out, std::ostream& err, std::string_view text)
{
    try {
        StreamSink sink(out);
        sink.write(text);
        sink.finish();
    } catch (const Failure& failure) {
        err << kProgram << ": standard output: " << failure.what() << '\n';
        return 1;
    }
    return 0;
}

// What stands where the rows go, when it can be told.
std::optional<struct stat> rowsDestination(const CliOptions& options, const RunEnvironment& env)
{
    struct stat st { };
    const bool toStandardOutput = options.outputFile.empty() || options.outputFile == "-";
    const bool known = toStandardOutput ? env.standardOutput >= 0 && ::fstat(env.standardOutput, &st) == 0
                                        : ::stat(options.outputFile.c_str(), &st) == 0;
    return known ? std::optional<struct stat>(st) : std::nullopt;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return (a.st_dev == b.st_dev && a.st_ino == b.st_ino)
        || (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode) && a.st_rdev == b.st_rdev);
}

// The first of the paths that is the very file the rows would overwrite, if any.
const std::string* inputThatIsTheOutput(const std::vector<std::string>& paths, const std::optional<struct stat>& output)
{
    if (!output || !S_ISREG(output->st_mode))
        return nullptr;
    for (const std::string& path : paths) {
        struct stat st { };
        if (::stat(path.c_str(), &st) == 0 && sameFile(st, *output))
            return &path;
    }
    return nullptr;
}

// The terminal a descriptor writes to, by its device number. /dev/tty and
// /dev/console have numbers of their own but stand for another terminal,
// which the terminal driver tells.
std::optional<dev_t> terminalDevice(int fd)
{
    if (fd < 0 || ::isatty(fd) != 1)
        return std::nullopt;
    unsigned int device = 0;
    if (::ioctl(fd, TIOCGDEV, &device) == 0)
        return static_cast<dev_t>(device);
    struct stat st { };
    return ::fstat(fd, &st) == 0 ? std::optional<dev_t>(st.st_rdev) : std::nullopt;
}

// The terminal the rows go to, if they go to one.
std::optional<dev_t> rowsTerminal(const CliOptions& options, const RunEnvironment& env)
{
    if (options.outputFile.empty() || options.outputFile == "-")
        return terminalDevice(env.standardOutput);
    struct stat st { };
    if (::stat(options.outputFile.c_str(), &st) != 0 || !S_ISCHR(st.st_mode))
        return std::nullopt;
    // Only the names that stand for another terminal are opened to ask
    // which: opening some other device may already act on it.
    constexpr unsigned kAliasMajor = 5; // /dev/tty is 5:0, /dev/console 5:1
    if (major(st.st_rdev) != kAliasMajor || minor(st.st_rdev) > 1)
        return st.st_rdev;
    const int fd = ::open(options.outputFile.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const std::optional<dev_t> terminal = terminalDevice(fd);
    if (fd >= 0)
        ::close(fd);
    return terminal;
}

// A progress line goes to a terminal on standard error, unless the rows go to
// that terminal too, under whatever name (they would run into each other).
bool showProgress(const CliOptions& options, const RunEnvironment& env)
{
    if (!env.progressOnTerminal)
        return false;
    const std::optional<dev_t> terminal = terminalDevice(env.standardError);
    return !terminal || rowsTerminal(options, env) != terminal;
}

} // namespace

static int runUnguarded(
    const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const RunEnvironment& env)
{
    std::string error;
    const std::optional<CliOptions> parsed = parseArguments(args, error);
    if (!parsed)
        return usageError(err, error);
    const CliOptions& options = *parsed;
    if (options.help)
        return answer(out, err, usageText());
    if (options.version)
        return answer(out, err, std::string(kProgram) + ' ' + kVersion + '\n');
    std::string region;
    if (options.contacts || options.rewrite) {
        const std::optional<std::string> known = contactsRegion(options.region, env.locale);
        if (!known)
            return usageError(
                err, "bad region '" + options.region.value_or("") + "' (use a code such as US or DE, or none)");
        region = *known;
    }
    if (options.inputs.empty() && options.filesFrom.empty())
        return usageError(err, "no input files");

    const std::optional<struct stat> destination = rowsDestination(options, env);
    const bool progressShown = showProgress(options, env);
    std::mutex errMutex;
    bool someFailed = false;
    auto reportFailure = [&](const std::string& path, const std::string& description) {
        std::lock_guard lock(errMutex);
        // On a terminal, first wipe a progress line that may stand there.
        if (progressShown)
            err << "\r\033[K";
        err << kProgram << ": " << shownName(path) << ": " << shownText(description) << '\n';
        someFailed = true;
    };

    std::vector<std::string> inputs = options.inputs;
    bool someListRead = false;
    for (const std::string& list : options.filesFrom) {
        std::optional<std::string> failure;
        if (list == "-") {
            if (env.standardInput == nullptr) {
                reportFailure(list, "standard input is not available");
                continue;
            }
            failure = readPathList(*env.standardInput, options.nullSeparated, inputs);
        } else {
            std::ifstream file(list, std::ios::binary);
            failure = file ? readPathList(file, options.nullSeparated, inputs) : Failure::fromErrno(errno).what();
        }
        if (failure)
            reportFailure(list == "-" ? "standard input" : list, *failure);
        else
            someListRead = true;
    }
    // Nothing was given that could be read: as with no input at all, nothing
    // is written.
    if (options.inputs.empty() && !someListRead)
        return 2;
    if (options.rewrite) {
        const int status = runRewrite(options, inputs, region, out, err, env);
        return someFailed && status == 0 ? 1 : status;
    }
    const unsigned jobs = options.jobs != 0 ? options.jobs : std::max(1U, std::thread::hardware_concurrency());
    const std::vector<std::string> files = expandInputs(
        inputs, options.allFiles, reportFailure, jobs, options.hiddenFiles ? HiddenFiles::Read : HiddenFiles::Leave);

    // Refused before anything is written: the rows would destroy what they
    // are read from, or the list that named them.
    std::vector<std::string> namedLists;
    std::copy_if(options.filesFrom.begin(), options.filesFrom.end(), std::back_inserter(namedLists),
        [](const std::string& list) { return list != "-"; });
    const std::string* input = inputThatIsTheOutput(files, destination);
    if (input == nullptr)
        input = inputThatIsTheOutput(namedLists, destination);
    if (input != nullptr) {
        std::lock_guard lock(errMutex);
        err << kProgram << ": " << shownName(*input) << ": is also the output; nothing was written\n";
        return 2;
    }
    const bool toStandardOutput = options.outputFile.empty() || options.outputFile == "-";
    const std::string outputName = toStandardOutput ? std::string("standard output") : options.outputFile;

    std::unique_ptr<ByteSink> sink;
    try {
        // "-" names standard output, which is this run's `out`.
        if (toStandardOutput)
            sink = std::make_unique<StreamSink>(out);
        else
            sink = std::make_unique<FileSink>(options.outputFile);
    } catch (const Failure& failure) {
        reportFailure(outputName, failure.what());
        // A link the system would not follow either is refused as a usage error.
        return failure.code() == Errc::UnsafeLink ? 2 : 1;
    }
    const std::unique_ptr<RowWriter> writer = options.contacts
        ? makeContactsWriter(options, *sink)
        : makeRowWriter(options.format, *sink, options.dedup, error);
    if (!writer)
        return usageError(err, error);

    std::atomic<std::uint64_t> bytes { 0 };
    std::atomic<std::size_t> filesDone { 0 };
    std::unique_ptr<Progress> progress;
    if (progressShown) {
        try {
            progress = std::make_unique<Progress>(err, errMutex, files.size(), bytes, filesDone);
        } catch (const std::system_error&) {
            // No thread for it: the run goes on without a progress line.
        }
    }

    OrderedCallbacks callbacks;
    callbacks.onRows = [&](std::string_view lines, std::uint64_t cardsBefore) { writer->rows(lines, cardsBefore); };
    std::size_t unread = 0;
    callbacks.onError = [&](const std::string& path, const std::string& description) {
        ++unread;
        reportFailure(path, description);
    };
    if (!options.quiet) {
        callbacks.onWarning = [&](const std::string& path, const ReadWarning& warning) {
            std::lock_guard lock(errMutex);
            if (progressShown)
                err << "\r\033[K";
            err << kProgram << ": " << shownName(path) << ": warning: " << shownText(warning.message()) << '\n';
        };
    }
    callbacks.onFileDone = [&] { filesDone.fetch_add(1, std::memory_order_relaxed); };
    try {
        if (options.contacts)
            readInOrder(files, contactsWorkers(options, region), jobs, bytes, callbacks);
        else
            extractInOrder(files, options.lengths, jobs, bytes, callbacks);
        // A run that could read none of its inputs has no rows to put in
        // place of an output file's: the file stays as it was (a new one is
        // not made).
        if (someFailed && unread == files.size() && !toStandardOutput) {
            progress.reset();
            std::lock_guard lock(errMutex);
            err << kProgram << ": " << outputName << ": no input could be read; left as it was\n";
            return 1;
        }
        writer->finish();
    } catch (const Failure& failure) {
        progress.reset();
        reportFailure(outputName, failure.what());
        return 1;
    }
    progress.reset();
    return someFailed ? 1 : 0;
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const RunEnvironment& env)
{
    // Whatever no step expected (no memory, a failure from below) ends the
    // run with a message and status 1, never with an abort.
    try {
        return runUnguarded(args, out, err, env);
    } catch (const std::exception& e) {
        err << kProgram << ": " << e.what() << '\n';
    } catch (...) {
        err << kProgram << ": unknown failure\n";
    }
    return 1;
}

} // namespace qv::cli
