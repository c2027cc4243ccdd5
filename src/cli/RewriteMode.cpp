#include "cli/RewriteMode.h"

#include "cli/OutputFile.h"
#include "cli/RowWriters.h"
#include "contacts/ContactOutput.h"
#include "extract/OrderedExtraction.h"
#include "foundation/Failure.h"
#include "foundation/RawFile.h"
#include "input/InputExpansion.h"
#include "rewrite/ChangeLog.h"
#include "rewrite/ChosenRegions.h"
#include "rewrite/FileDiff.h"
#include "rewrite/FileRewrite.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qv::cli {

namespace {

constexpr const char* kProgram = "quorvane-cli";
constexpr std::size_t kHeldOutput = std::size_t { 32 } << 20;

using rewrite::Status;

// What the workers hand over, in input order, as records: a tag, the
// payload's length (8 bytes) and the payload.
enum Tag : char {
    kOutput = 'O', // rewritten bytes for standard output
    kChange = 'C', // a row of the change log
    kDiff = 'D', // a changed file's diff
    kSummary = 'S', // a file read: written (0 or 1) and its entries by status
};

void putRecord(RecordOutput& out, Tag tag, std::string_view payload)
{
    std::string& text = out.text();
    text.push_back(tag);
    const std::uint64_t size = payload.size();
    text.append(reinterpret_cast<const char*>(&size), sizeof size);
    text.append(payload);
    out.recordDone();
}

struct FileTimes {
    std::uint64_t size = 0;
    struct timespec modified { };
};

std::optional<FileTimes> timesOf(const std::string& path)
{
    struct stat st { };
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return FileTimes { static_cast<std::uint64_t>(st.st_size), st.st_mtim };
}

bool sameTimes(const FileTimes& a, const FileTimes& b)
{
    return a.size == b.size && a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
}

Failure failure(const std::string& text)
{
    return Failure(std::make_error_code(std::errc::io_error), text);
}

void copyInto(RawFile& from, OutputFile& to)
{
    std::vector<char> buffer(std::size_t { 1 } << 20);
    for (std::uint64_t at = 0;;) {
        const std::size_t n = from.readAt(buffer.data(), buffer.size(), at);
        if (n == 0)
            return;
        to.write(std::string_view(buffer.data(), n));
        at += n;
    }
}

void copyFile(RawFile& from, const std::string& to)
{
    OutputFile output(to);
    copyInto(from, output);
    output.commit();
}

// What every worker shares, read-only.
struct RewriteRun {
    CliOptions options;
    std::string region;
    rewrite::RewriteFormat format = rewrite::RewriteFormat::International;
    std::optional<rewrite::ChosenRegions> chosen;
    std::map<std::string, std::string> targets; // input → the file written for it (--output, --output-dir)
    bool toStandardOutput = false;
};

class RewriteWorker final : public FileWorker {
public:
    explicit RewriteWorker(const RewriteRun& run)
        : m_run(run)
        , m_decider(run.region, run.format, run.options.reformat)
        , m_rewriter(m_decider)
    {
    }

    void readFile(const std::string& path, RecordOutput& out) override;
    std::uint64_t bytesRead() const override { return m_bytes; }
    void countInto(std::atomic<std::uint64_t>* total) override { m_total = total; }

private:
    rewrite::RewriteResult pass(
        const std::string& path, RawFile& file, const rewrite::FileRewriter::Output& write, RecordOutput* log);
    void summary(RecordOutput& out, bool written, const rewrite::RewriteResult& result);
    void diff(RecordOutput& out, const std::string& path, const std::string& target);
    void inPlace(const std::string& path, RawFile& file, RecordOutput& out);
    void writeInPlace(const std::string& path, RawFile& file, OutputFile& output,
        const std::optional<FileTimes>& before, const std::string& backupPath, RecordOutput& out,
        const rewrite::RewriteResult& result);
    static void check(const std::string& path, const rewrite::RewriteResult& result, const char* outcome);

    const RewriteRun& m_run;
    rewrite::NumberDecider m_decider;
    rewrite::FileRewriter m_rewriter;
    rewrite::FileDiff m_diff;
    std::string m_row;
    std::uint64_t m_bytes = 0;
    std::atomic<std::uint64_t>* m_total = nullptr;
};

rewrite::RewriteResult RewriteWorker::pass(
    const std::string& path, RawFile& file, const rewrite::FileRewriter::Output& write, RecordOutput* log)
{
    const rewrite::FileRewriter::ReadAt read = [&](char* buffer, std::size_t size, std::uint64_t offset) {
        const std::size_t n = file.readAt(buffer, size, offset);
        if (m_total != nullptr)
            m_total->fetch_add(n, std::memory_order_relaxed);
        return n;
    };
    rewrite::FileRewriter::EntryHandler onEntry;
    if (log != nullptr && m_run.options.changesFile) {
        const auto format = m_run.options.format == OutputFormat::Jsonl ? contacts::ContactFormat::Jsonl
                                                                        : contacts::ContactFormat::Csv;
        onEntry = [&, format](const rewrite::TelEntry& entry) {
            m_row.clear();
            rewrite::appendChange(m_row, format, m_run.options.excel, path, entry);
            putRecord(*log, kChange, m_row);
        };
    }
    rewrite::FileRewriter::ChosenRegion chosen;
    if (m_run.chosen)
        chosen = [&](std::uint64_t card) { return m_run.chosen->region(path, card); };
    m_rewriter.setDiff(log != nullptr && m_run.options.diff ? &m_diff : nullptr);
    rewrite::RewriteResult result = m_rewriter.rewrite(read, write, onEntry, chosen);
    m_bytes += result.bytesRead;
    return result;
}

void RewriteWorker::summary(RecordOutput& out, bool written, const rewrite::RewriteResult& result)
{
    std::array<std::uint64_t, 7> counts {};
    counts[0] = written ? 1 : 0;
    std::copy(result.statuses.begin(), result.statuses.end(), counts.begin() + 1);
    putRecord(out, kSummary,
        std::string_view(reinterpret_cast<const char*>(counts.data()), counts.size() * sizeof counts[0]));
}

void RewriteWorker::diff(RecordOutput& out, const std::string& path, const std::string& target)
{
    if (!m_run.options.diff)
        return;
    const std::string hunks = m_diff.finish();
    if (hunks.empty())
        return;
    struct stat st { };
    ::stat(path.c_str(), &st);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now);
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(now - seconds);
    putRecord(out, kDiff,
        rewrite::diffHeader(path, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, target, seconds.count(), nanoseconds.count())
            + hunks);
}

void RewriteWorker::check(const std::string& path, const rewrite::RewriteResult& result, const char* outcome)
{
    (void)path;
    if (!result.proven)
        throw failure(
            std::string("the rewritten cards do not read back as intended (") + result.failure + "); " + outcome);
}

void RewriteWorker::readFile(const std::string& path, RecordOutput& out)
{
    if (m_run.options.inPlace) {
        RawFile file(path);
        inPlace(path, file, out);
        return;
    }
    const auto target = m_run.targets.find(path);
    if (target == m_run.targets.end()) {
        // Standard output, or nowhere with --dry-run.
        // What goes to standard output waits for the proof, up to kHeldOutput
        // bytes: a bigger file streams, and a failed proof leaves it incomplete.
        RawFile file(path);
        std::string held;
        bool streaming = false;
        rewrite::FileRewriter::Output write = [](std::string_view) {};
        if (m_run.toStandardOutput) {
            write = [&](std::string_view bytes) {
                if (!streaming && held.size() + bytes.size() <= kHeldOutput) {
                    held.append(bytes);
                    return;
                }
                if (!streaming)
                    putRecord(out, kOutput, held);
                std::string().swap(held);
                streaming = true;
                putRecord(out, kOutput, bytes);
            };
        }
        const rewrite::RewriteResult result = pass(path, file, write, &out);
        if (result.proven && !held.empty())
            putRecord(out, kOutput, held);
        summary(out, m_run.toStandardOutput && result.proven, result);
        diff(out, path, path);
        check(path, result,
            !m_run.toStandardOutput ? "it would not be written"
                : streaming         ? "the output is incomplete"
                                    : "nothing was written");
        return;
    }
    RawFile file(path);
    if (!m_run.options.outputDir.empty()) {
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(target->second).parent_path(), error);
        if (error)
            throw Failure(error, target->second + ": " + error.message());
    }
    std::optional<OutputFile> output;
    try {
        output.emplace(target->second);
    } catch (const Failure& e) {
        throw Failure(e.code(), target->second + ": " + e.what());
    }
    const rewrite::RewriteResult result = pass(
        path, file, [&](std::string_view bytes) { output->write(bytes); }, &out);
    if (result.proven) {
        try {
            output->commit();
        } catch (const Failure& e) {
            summary(out, false, result);
            throw Failure(e.code(), target->second + ": " + e.what());
        }
    }
    summary(out, result.proven, result);
    diff(out, path, target->second);
    check(path, result, "nothing was written");
}

// A file the writer cannot replace whole (several hard links, a folder that
// takes no new file, an owner it cannot keep) is written in place, which keeps
// its links: its old content first goes to the backup, a new file, and the
// rewrite reads from there. Without a backup it is left as it is.
void RewriteWorker::writeInPlace(const std::string& path, RawFile& file, OutputFile& output,
    const std::optional<FileTimes>& before, const std::string& backupPath, RecordOutput& out,
    const rewrite::RewriteResult& result)
{
    try {
        if (m_run.options.noBackup)
            throw failure("cannot be replaced whole (it has several hard links, or its folder or owner does not "
                          "allow it) and without a backup it would be written in place; the file was not changed");
        try {
            copyFile(file, backupPath);
        } catch (const Failure& e) {
            throw Failure(
                e.code(), "cannot keep the backup " + backupPath + ": " + e.what() + "; the file was not changed");
        }
        RawFile saved(backupPath);
        const std::optional<FileTimes> now = timesOf(path);
        if (!before || !now || !sameTimes(*before, *now) || saved.size() != before->size)
            throw failure("was changed by another program while it was read; the file was not changed");
        const rewrite::RewriteResult second = pass(
            path, saved, [&](std::string_view bytes) { output.write(bytes); }, nullptr);
        if (!second.proven) {
            // Put the old content back; the backup keeps it either way.
            OutputFile restore(path);
            copyInto(saved, restore);
            restore.commit();
            check(path, second, "the file was written back as it was");
        }
        try {
            output.commit();
        } catch (const Failure& e) {
            throw Failure(e.code(), std::string(e.what()) + "; the old content is in " + backupPath);
        }
    } catch (const Failure&) {
        summary(out, false, result);
        throw;
    }
    summary(out, true, result);
}

// Replaces a file that changes, its original kept beside it; a file that does
// not change is not touched.
void RewriteWorker::inPlace(const std::string& path, RawFile& file, RecordOutput& out)
{
    const std::optional<FileTimes> before = timesOf(path);
    const rewrite::RewriteResult result = pass(
        path, file, [](std::string_view) {}, &out);
    diff(out, path, path);
    if (!result.proven) {
        summary(out, false, result);
        check(path, result, "the file was not changed");
    }
    if (!result.changed) {
        summary(out, false, result);
        return;
    }
    const bool backup = !m_run.options.noBackup;
    const std::string backupPath = path + m_run.options.backupSuffix;
    struct stat st { };
    if (backup && ::lstat(backupPath.c_str(), &st) == 0) {
        summary(out, false, result);
        throw failure("the backup " + backupPath + " already exists; the file was not changed");
    }
    std::optional<OutputFile> output;
    output.emplace(path);
    if (output->inPlace()) {
        writeInPlace(path, file, *output, before, backupPath, out, result);
        return;
    }
    const rewrite::RewriteResult second = pass(
        path, file, [&](std::string_view bytes) { output->write(bytes); }, nullptr);
    const std::optional<FileTimes> after = timesOf(path);
    if (!second.proven || !before || !after || !sameTimes(*before, *after)) {
        summary(out, false, result);
        if (!second.proven)
            check(path, second, "the file was not changed");
        throw failure("was changed by another program while it was read; the file was not replaced");
    }
    // The backup is the original itself, under a second name: never over an existing file.
    if (backup && ::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, backupPath.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        const int error = errno;
        summary(out, false, result);
        throw Failure(std::error_code(error, std::system_category()),
            "cannot keep the backup " + backupPath + ": " + Failure::fromErrno(error).what()
                + "; the file was not changed");
    }
    try {
        output->commit();
    } catch (const Failure& e) {
        if (backup)
            ::unlink(backupPath.c_str());
        summary(out, false, result);
        throw;
    }
    summary(out, true, result);
}

// The part of a path below the folder it was found in.
std::string relativeTo(const std::string& folder, const std::string& path)
{
    std::string base = folder;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    if (path.size() > base.size() && path.compare(0, base.size(), base) == 0 && path[base.size()] == '/')
        return path.substr(base.size() + 1);
    return std::filesystem::path(path).filename().string();
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int usage(std::ostream& err, const std::string& message)
{
    err << kProgram << ": " << message << "\nTry '" << kProgram << " --help' for more information.\n";
    return 2;
}

} // namespace

int runRewrite(const CliOptions& options, const std::vector<std::string>& inputs, const std::string& region,
    std::ostream& out, std::ostream& err, const RunEnvironment& env)
{
    (void)env;
    RewriteRun run;
    run.options = options;
    run.region = region;
    run.format = options.numberFormatGiven && options.numberFormat == contacts::NumberFormat::E164
        ? rewrite::RewriteFormat::E164
        : rewrite::RewriteFormat::International;
    run.toStandardOutput = (options.outputFile.empty() || options.outputFile == "-") && options.outputDir.empty()
        && !options.inPlace && !options.dryRun;
    const bool changesToStandardOutput = options.changesFile && *options.changesFile == "-";
    if (run.toStandardOutput && (options.diff || changesToStandardOutput))
        return usage(err,
            "the rewritten file goes to standard output: --diff and --changes - need --output, "
            "--output-dir, --in-place or --dry-run");
    if (options.diff && changesToStandardOutput)
        return usage(err, "options --diff and --changes - both write to standard output");
    if (!options.regionsFrom.empty()) {
        std::ifstream in(options.regionsFrom, std::ios::binary);
        if (!in)
            return usage(err, options.regionsFrom + ": " + Failure::fromErrno(errno).what());
        std::string error;
        run.chosen = rewrite::ChosenRegions::read(in, error);
        if (!run.chosen)
            return usage(err, options.regionsFrom + ": " + error);
    }

    std::mutex errMutex;
    bool someFailed = false;
    auto reportFailure = [&](const std::string& path, const std::string& description) {
        std::lock_guard lock(errMutex);
        err << kProgram << ": " << path << ": " << description << '\n';
        someFailed = true;
    };
    const unsigned jobs = options.jobs != 0 ? options.jobs : std::max(1U, std::thread::hardware_concurrency());

    // The files, each with the path it has below the folder it was given in.
    std::vector<std::pair<std::string, std::string>> found;
    for (const std::string& input : inputs) {
        struct stat st { };
        if (::stat(input.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            for (std::string& file : expandInputs({ input }, options.allFiles, reportFailure, jobs,
                     options.hiddenFiles ? HiddenFiles::Read : HiddenFiles::Leave))
                found.emplace_back(relativeTo(input, file), std::move(file));
        } else {
            found.emplace_back(std::filesystem::path(input).filename().string(), input);
        }
    }
    if (found.size() > 1 && options.outputDir.empty() && !options.inPlace && !options.dryRun)
        return usage(err, "several files to rewrite need --output-dir, --in-place or --dry-run");

    // Outputs planned before anything is written: none over an input, none twice.
    std::vector<struct stat> inputFiles;
    for (const auto& [relative, file] : found) {
        struct stat st { };
        if (::stat(file.c_str(), &st) == 0)
            inputFiles.push_back(st);
    }
    auto isInput = [&](const std::string& path) {
        struct stat st { };
        if (::stat(path.c_str(), &st) != 0)
            return false;
        return std::any_of(
            inputFiles.begin(), inputFiles.end(), [&](const struct stat& input) { return sameFile(input, st); });
    };
    if (options.changesFile && !changesToStandardOutput && isInput(*options.changesFile)) {
        err << kProgram << ": " << *options.changesFile << ": is also an input; nothing was written\n";
        return 2;
    }
    std::vector<std::string> files;
    std::set<std::string> taken;
    for (const auto& [relative, file] : found) {
        if (!options.outputFile.empty() && options.outputFile != "-") {
            if (isInput(options.outputFile)) {
                err << kProgram << ": " << file << ": is also the output; nothing was written\n";
                return 2;
            }
            run.targets[file] = options.outputFile;
        } else if (!options.outputDir.empty()) {
            const std::string target
                = (std::filesystem::path(options.outputDir) / relative).lexically_normal().string();
            if (!taken.insert(target).second) {
                reportFailure(file, "another input is also written to " + target + "; not written");
                continue;
            }
            if (isInput(target)) {
                reportFailure(file, "its output " + target + " is an input; not written");
                continue;
            }
            run.targets[file] = target;
        } else if (!taken.insert(file).second) {
            reportFailure(file, "is given twice; rewritten once");
            continue;
        }
        files.push_back(file);
    }

    std::unique_ptr<ByteSink> changesSink;
    std::unique_ptr<SinkBuffer> changes;
    try {
        if (options.changesFile) {
            if (changesToStandardOutput)
                changesSink = std::make_unique<StreamSink>(out);
            else
                changesSink = std::make_unique<FileSink>(*options.changesFile);
            changes = std::make_unique<SinkBuffer>(*changesSink);
            if (options.excel)
                changes->append(contacts::kUtf8Mark);
            if (options.format != OutputFormat::Jsonl)
                changes->append(rewrite::kChangeLogHeader);
        }
    } catch (const Failure& e) {
        reportFailure(*options.changesFile, e.what());
        return 1;
    }
    StreamSink standardOutput(out);
    SinkBuffer shown(standardOutput);

    std::array<std::uint64_t, 7> totals {};
    std::uint64_t filesRead = 0;
    OrderedCallbacks callbacks;
    callbacks.onRows = [&](std::string_view records, std::uint64_t) {
        while (records.size() >= 1 + sizeof(std::uint64_t)) {
            const char tag = records[0];
            std::uint64_t size = 0;
            std::memcpy(&size, records.data() + 1, sizeof size);
            const std::string_view payload = records.substr(1 + sizeof size, static_cast<std::size_t>(size));
            records.remove_prefix(1 + sizeof size + payload.size());
            switch (tag) {
            case kOutput:
            case kDiff:
                shown.append(payload);
                break;
            case kChange:
                if (changes)
                    changes->append(payload);
                break;
            case kSummary: {
                std::array<std::uint64_t, 7> counts {};
                std::memcpy(counts.data(), payload.data(), std::min(payload.size(), sizeof counts));
                for (std::size_t i = 0; i < counts.size(); ++i)
                    totals[i] += counts[i];
                ++filesRead;
                break;
            }
            default:
                break;
            }
        }
    };
    callbacks.onError = reportFailure;
    callbacks.onWarning = [](const std::string&, const ReadWarning&) {};
    callbacks.onFileDone = [] {};
    std::atomic<std::uint64_t> bytes { 0 };
    try {
        const WorkerFactory workers = [&run] { return std::make_unique<RewriteWorker>(run); };
        readInOrder(files, workers, jobs, bytes, callbacks);
        shown.finish();
    } catch (const Failure& e) {
        reportFailure("standard output", e.what());
        return 1;
    }
    if (changes) {
        try {
            changes->finish();
        } catch (const Failure& e) {
            reportFailure(*options.changesFile, e.what());
        }
    }
    if (!options.quiet) {
        auto count = [&](Status status) { return totals[1 + static_cast<std::size_t>(status)]; };
        std::lock_guard lock(errMutex);
        err << kProgram << ": " << filesRead << (filesRead == 1 ? " file" : " files") << " read, " << totals[0]
            << " written; " << count(Status::Changed) << " numbers changed, " << count(Status::International)
            << " already international; left as written: " << count(Status::Invalid) << " invalid, "
            << count(Status::Ambiguous) << " ambiguous, " << count(Status::Special) << " special, "
            << count(Status::Empty) << " empty\n";
    }
    return someFailed ? 1 : 0;
}

} // namespace qv::cli
