/*
 * Runs --rewrite. It checks the option combinations, plans a target for each input, then reads the
 * files in order through one RewriteWorker per thread. Each worker rewrites a file through
 * rewrite::FileWriting: to its target, in place, or in a pass whose bytes go to standard output or
 * nowhere. It sends what the main thread must show as tagged records: rewritten bytes, change-log
 * rows, diffs and a RunFigures summary. The onRows callback decodes these in input order and
 * routes output and diffs to standard output and changes to the change-log sink. It also sums the
 * figures for the closing report on err.
 */
#include "cli/RewriteMode.h"

#include "cli/OutputFile.h"
#include "cli/RowWriters.h"
#include "contacts/ContactOutput.h"
#include "extract/OrderedExtraction.h"
#include "foundation/Failure.h"
#include "foundation/RawFile.h"
#include "rewrite/ChangeLog.h"
#include "rewrite/ChosenRegions.h"
#include "rewrite/FileDiff.h"
#include "rewrite/FileRewrite.h"
#include "rewrite/FileWriting.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <type_traits>
#include <vector>

namespace qv::cli {

namespace {

constexpr const char* kProgram = "quorvane-cli";
// Output bound for standard output is held back up to 32 MiB (32 << 20 bytes), so a failed proof
// can withhold a file's whole output.
constexpr std::size_t kHeldOutput = std::size_t { 32 } << 20;

using rewrite::Status;

// What the workers hand over, in input order, as records: a tag, the
// payload's length (8 bytes) and the payload.
enum Tag : char {
    kOutput = 'O', // rewritten bytes for standard output
    kChange = 'C', // a row of the change log
    kDiff = 'D', // a changed file's diff
    kSummary = 'S', // a file read: its rewrite::RunFigures
};

// The record is one tag byte, the payload length as a native-endian 8-byte integer, then the
// payload; a 5-byte change row takes 14 bytes. The decoder in runRewrite relies on exactly this
// layout.
void putRecord(RecordOutput& out, Tag tag, std::string_view payload)
{
    std::string& text = out.text();
    text.push_back(tag);
    const std::uint64_t size = payload.size();
    text.append(reinterpret_cast<const char*>(&size), sizeof size);
    text.append(payload);
    out.recordDone();
}

// What every worker shares, read-only.
struct RewriteRun {
    CliOptions options;
    std::string region;
    rewrite::RewriteFormat format = rewrite::RewriteFormat::International;
    std::optional<rewrite::ChosenRegions> chosen;
    std::map<std::string, std::string> targets; // input → the file written for it (--output, --output-dir)
    bool toStandardOutput = false;
    std::function<void(const std::string& path)> afterReading; // see RunEnvironment
};

// A worker keeps its own FileWriting, diff builder and row buffer across all the files it reads.
class RewriteWorker final : public FileWorker {
public:
    explicit RewriteWorker(const RewriteRun& run)
        : m_run(run)
        // The companion's outputs are guarded against signals (see OutputFile).
        , m_writing(run.region, run.format, run.options.reformat, rewrite::outputsOf<OutputFile>())
    {
        // The chosen regions are shared by pointer, so run.chosen must outlive the worker.
        if (m_run.chosen)
            m_writing.setChosen(&*m_run.chosen);
        m_writing.afterReading(m_run.afterReading);
    }

    void readFile(const std::string& path, RecordOutput& out) override;
    std::uint64_t bytesRead() const override { return m_writing.bytesRead(); }
    void countInto(std::atomic<std::uint64_t>* total) override { m_writing.countInto(total); }

private:
    rewrite::FileWriting::Hooks hooks(const std::string& path, RecordOutput& log);
    void summary(RecordOutput& out, const rewrite::FileOutcome& outcome);
    void diff(RecordOutput& out, const std::string& path, const std::string& target);

    const RewriteRun& m_run;
    rewrite::FileWriting m_writing;
    rewrite::FileDiff m_diff;
    std::string m_row;
};

// With --changes, each number entry becomes a change record, as JSON lines or CSV, tagged with the
// input path. With --diff, the worker's FileDiff collects the hunks. The entry hook captures this
// and log by reference, so it must not outlive this readFile call.
rewrite::FileWriting::Hooks RewriteWorker::hooks(const std::string& path, RecordOutput& log)
{
    rewrite::FileWriting::Hooks hooks;
    if (m_run.options.changesFile) {
        const auto format = m_run.options.format == OutputFormat::Jsonl ? contacts::ContactFormat::Jsonl
                                                                        : contacts::ContactFormat::Csv;
        hooks.onEntry = [&, format, path](const rewrite::TelEntry& entry) {
            m_row.clear();
            rewrite::appendChange(m_row, format, m_run.options.excel, path, entry);
            putRecord(log, kChange, m_row);
        };
    }
    hooks.diff = m_run.options.diff ? &m_diff : nullptr;
    return hooks;
}

// Reduces one file's outcome to RunFigures and sends its raw bytes, counting a write only when
// this is not a dry run. The static_assert covers the memcpy on the decoding side.
void RewriteWorker::summary(RecordOutput& out, const rewrite::FileOutcome& outcome)
{
    rewrite::RunFigures figures;
    figures.add(outcome, !m_run.options.dryRun);
    static_assert(std::is_trivially_copyable_v<rewrite::RunFigures>);
    putRecord(out, kSummary, std::string_view(reinterpret_cast<const char*>(&figures), sizeof figures));
}

// Sends nothing when the file had no changes. The header pairs the input's modification time with
// the current time for the new side; the time is zero if stat fails, because st starts zeroed.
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

// Writes to a file target (in place, --output or --output-dir) or makes a pass whose bytes go to
// standard output or nowhere.
void RewriteWorker::readFile(const std::string& path, RecordOutput& out)
{
    const auto target = m_run.targets.find(path);
    if (m_run.options.inPlace || target != m_run.targets.end()) {
        // To a file of its own, or in place: the writing shared with the window.
        const std::string& written = m_run.options.inPlace ? path : target->second;
        rewrite::FileOutcome outcome;
        try {
            if (m_run.options.inPlace)
                m_writing.replace(path, m_run.options.backupSuffix, m_run.options.noBackup, outcome, hooks(path, out));
            else
                m_writing.writeTo(path, written, !m_run.options.outputDir.empty(), outcome, hooks(path, out));
        } catch (const Failure&) {
            // A file that failed after it was read still reports its diff and figures before the
            // failure propagates, so the totals include it.
            if (outcome.read) {
                diff(out, path, written);
                summary(out, outcome);
            }
            throw;
        }
        diff(out, path, written);
        summary(out, outcome);
        return;
    }
    // Standard output, or nowhere with --dry-run.
    // What goes to standard output waits for the proof, up to kHeldOutput
    // bytes: a bigger file streams, and a failed proof leaves it incomplete.
    RawFile file(path);
    std::string held;
    bool streaming = false;
    // Without standard output the pass still runs for its proof, changes and figures, but the
    // bytes are dropped.
    rewrite::FileRewriter::Output write = [](std::string_view) {};
    if (m_run.toStandardOutput) {
        write = [&](std::string_view bytes) {
            // Bytes collect while they fit in kHeldOutput. The first chunk that would overflow it
            // sends everything held, and from then on every chunk goes out at once: a 40 MiB file
            // streams from the chunk that crosses 32 MiB.
            if (!streaming && held.size() + bytes.size() <= kHeldOutput) {
                held.append(bytes);
                return;
            }
            if (!streaming)
                putRecord(out, kOutput, held);
            // Swapping with an empty string frees held's memory, which clear() would keep.
            std::string().swap(held);
            streaming = true;
            putRecord(out, kOutput, bytes);
        };
    }
    rewrite::FileOutcome outcome;
    outcome.result = m_writing.pass(path, file, write, hooks(path, out));
    outcome.read = true;
    const rewrite::RewriteResult& result = outcome.result;
    // Held output is sent only when the proof succeeded; a file that streamed has already sent its
    // bytes.
    if (result.proven && !held.empty())
        putRecord(out, kOutput, held);
    outcome.written = m_run.toStandardOutput && result.proven;
    summary(out, outcome);
    diff(out, path, path);
    // Throws when the result is not proven, with a reason that matches what happened to the
    // output.
    rewrite::FileWriting::check(result,
        !m_run.toStandardOutput ? "it would not be written"
            : streaming         ? "the output is incomplete"
                                : "nothing was written");
}

// Command-line misuse gives exit status 2.
int usage(std::ostream& err, const std::string& message)
{
    err << kProgram << ": " << message << "\nTry '" << kProgram << " --help' for more information.\n";
    return 2;
}

} // namespace

int runRewrite(const CliOptions& options, const std::vector<std::string>& inputs, const std::string& region,
    std::ostream& out, std::ostream& err, const RunEnvironment& env)
{
    RewriteRun run;
    run.afterReading = env.afterReading;
    run.options = options;
    run.region = region;
    // E.164 is used only when --number-format E164 is given explicitly; otherwise numbers take the
    // international form.
    run.format = options.numberFormatGiven && options.numberFormat == contacts::NumberFormat::E164
        ? rewrite::RewriteFormat::E164
        : rewrite::RewriteFormat::International;
    // Bytes go to standard output only with no --output (or --output -), no --output-dir, and
    // neither --in-place nor --dry-run.
    run.toStandardOutput = (options.outputFile.empty() || options.outputFile == "-") && options.outputDir.empty()
        && !options.inPlace && !options.dryRun;
    const bool changesToStandardOutput = options.changesFile && *options.changesFile == "-";
    // A diff or a change log sent to "-" would mix with the rewritten file on standard output.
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

    // The lock keeps each failure line whole and someFailed consistent when reports arrive
    // concurrently.
    std::mutex errMutex;
    bool someFailed = false;
    auto reportFailure = [&](const std::string& path, const std::string& description) {
        std::lock_guard lock(errMutex);
        err << kProgram << ": " << path << ": " << description << '\n';
        someFailed = true;
    };
    // --jobs 0 means the hardware thread count, or 1 when hardware_concurrency() reports 0.
    const unsigned jobs = options.jobs != 0 ? options.jobs : std::max(1U, std::thread::hardware_concurrency());

    // The files, each with the path it has below the folder it was given in.
    const std::vector<rewrite::FoundFile> found
        = rewrite::findFiles(inputs, options.allFiles, options.hiddenFiles, jobs, reportFailure);
    // Several files cannot share one output; they need a folder, in-place writing or a dry run.
    if (found.size() > 1 && options.outputDir.empty() && !options.inPlace && !options.dryRun)
        return usage(err, "several files to rewrite need --output-dir, --in-place or --dry-run");

    // Outputs planned before anything is written: none over an input, none twice.
    const rewrite::InputFiles inputFiles(found);
    // The change log may not overwrite an input, and this is checked before anything is written.
    if (options.changesFile && !changesToStandardOutput && inputFiles.contains(*options.changesFile)) {
        err << kProgram << ": " << *options.changesFile << ": is also an input; nothing was written\n";
        return 2;
    }
    std::vector<std::string> files;
    if (!options.outputDir.empty()) {
        for (rewrite::PlannedFile& planned : rewrite::planOutputDir(found, options.outputDir, reportFailure)) {
            run.targets[planned.path] = planned.target;
            files.push_back(std::move(planned.path));
        }
    } else {
        // Without --output, an input found twice is rewritten once and reported. With --output,
        // every input maps to that one file, which may not be an input.
        std::set<std::string> taken;
        for (const rewrite::FoundFile& f : found) {
            if (!options.outputFile.empty() && options.outputFile != "-") {
                if (inputFiles.contains(options.outputFile)) {
                    err << kProgram << ": " << f.path << ": is also the output; nothing was written\n";
                    return 2;
                }
                run.targets[f.path] = options.outputFile;
            } else if (!taken.insert(f.path).second) {
                reportFailure(f.path, "is given twice; rewritten once");
                continue;
            }
            files.push_back(f.path);
        }
    }

    // The change-log sink is opened before any reading, so a file that cannot be opened ends the
    // run with status 1. The Excel mark and the CSV header come first.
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
    // Rewritten bytes and diffs share one buffered standard-output sink.
    StreamSink standardOutput(out);
    SinkBuffer shown(standardOutput);

    rewrite::RunFigures totals;
    OrderedCallbacks callbacks;
    // Decodes the records from putRecord in input order. A trailing fragment shorter than a header
    // is ignored, and substr clamps a length that runs past the end.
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
                rewrite::RunFigures figures;
                // Copies at most sizeof figures bytes; summary() sends exactly that many.
                std::memcpy(&figures, payload.data(), std::min(payload.size(), sizeof figures));
                totals.add(figures);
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
    // A Failure that escapes readInOrder or the final flush of standard output is reported against
    // standard output and ends the run with 1, with no summary.
    try {
        const WorkerFactory workers = [&run] { return std::make_unique<RewriteWorker>(run); };
        readInOrder(files, workers, jobs, bytes, callbacks);
        shown.finish();
    } catch (const Failure& e) {
        reportFailure("standard output", e.what());
        return 1;
    }
    // The change log is finished after the output; a failure here is reported, but the summary
    // still prints.
    if (changes) {
        try {
            changes->finish();
        } catch (const Failure& e) {
            reportFailure(*options.changesFile, e.what());
        }
    }
    if (!options.quiet) {
        const auto count = [&](Status status) { return totals.count(status); };
        std::lock_guard lock(errMutex);
        err << kProgram << ": " << totals.filesRead << (totals.filesRead == 1 ? " file" : " files") << " read, "
            << totals.filesWritten << " written; " << totals.numbersChanged() << " numbers changed, ";
        if (totals.changesNotWritten != 0)
            err << totals.changesNotWritten << " not written (their file failed), ";
        err << count(Status::International) << " already international; left as written: " << count(Status::Invalid)
            << " invalid, " << count(Status::Ambiguous) << " ambiguous, " << count(Status::Special) << " special, "
            << count(Status::Empty) << " empty\n";
    }
    // Any reported failure gives 1, including an input that was given twice.
    return someFailed ? 1 : 0;
}

} // namespace qv::cli
