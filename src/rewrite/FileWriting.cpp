/*
 * Rewrites contact files to disk, either into a target of their own or over the originals.
 * findFiles and planOutputDir decide the work before anything is written. FileWriting::pass runs
 * the one FileRewriter over a RawFile. writeTo streams that pass into a new target and commits it
 * only when the result is proven. replace first makes a pass that discards its output, to learn
 * whether anything changes. It then writes either in place, after copying to a backup, or to a new
 * file, with the original hard-linked as the backup. FileState snapshots taken before and after
 * reading reveal another program's changes, and RunFigures sums each file's outcome for
 * writeFixedCards.
 */
#include "rewrite/FileWriting.h"

#include "foundation/Failure.h"
#include "foundation/OutputWriter.h"
#include "input/InputExpansion.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::rewrite {

namespace {

// What tells that a file was changed or replaced: its file, size and time.
struct FileState {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    // Compared down to the nanosecond, so a rewrite within the same second still counts as a
    // change.
    struct timespec modified { };
};

FileState stateOf(const struct stat& st)
{
    return { static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
        static_cast<std::uint64_t>(st.st_size), st.st_mtim };
}

// fstat describes the file as opened, even if the path has since been renamed over; a failed call
// gives nullopt.
std::optional<FileState> stateOf(const RawFile& file)
{
    struct stat st { };
    if (::fstat(file.descriptor(), &st) != 0)
        return std::nullopt;
    return stateOf(st);
}

// stat follows the path and any symlink, so a file moved onto the path shows a different device or
// inode than the descriptor did.
std::optional<FileState> stateOf(const std::string& path)
{
    struct stat st { };
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return stateOf(st);
}

// A missing state never compares equal, so a file whose state cannot be read counts as changed.
bool sameState(const std::optional<FileState>& a, const std::optional<FileState>& b)
{
    return a && b && a->device == b->device && a->inode == b->inode && a->size == b->size
        && a->modified.tv_sec == b->modified.tv_sec && a->modified.tv_nsec == b->modified.tv_nsec;
}

Failure failure(const std::string& text)
{
    return Failure(std::make_error_code(std::errc::io_error), text);
}

// Reads from offset 0 in 1 MiB pieces until readAt gives 0; committing the target is left to the
// caller.
void copyInto(RawFile& from, OutputTarget& to)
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

// Identity is device plus inode, so two spellings of a path or two hard links match.
bool sameFile(const struct stat& a, std::uint64_t device, std::uint64_t inode)
{
    return static_cast<std::uint64_t>(a.st_dev) == device && static_cast<std::uint64_t>(a.st_ino) == inode;
}

} // namespace

// A file whose reading did not run to its end adds nothing, not even to filesRead; its changes
// appear nowhere.
void RunFigures::add(const FileOutcome& outcome, bool toBeWritten)
{
    if (!outcome.read)
        return;
    ++filesRead;
    if (outcome.written)
        ++filesWritten;
    for (std::size_t s = 0; s < statuses.size(); ++s)
        statuses[s] += outcome.result.statuses[s];
    // With toBeWritten false, as in a dry run, a file's changes stay counted as changed even
    // though nothing is written.
    if (toBeWritten && !outcome.written)
        changesNotWritten += outcome.result.statuses[static_cast<std::size_t>(Status::Changed)];
}

void RunFigures::add(const RunFigures& other)
{
    filesRead += other.filesRead;
    filesWritten += other.filesWritten;
    for (std::size_t s = 0; s < statuses.size(); ++s)
        statuses[s] += other.statuses[s];
    changesNotWritten += other.changesNotWritten;
}

std::uint64_t RunFigures::leftAsWritten() const
{
    // For example, 2 invalid, 1 ambiguous and 0 special entries, plus 5 changes in a file that
    // failed to write, give 8.
    return count(Status::Invalid) + count(Status::Ambiguous) + count(Status::Special) + changesNotWritten;
}

std::string relativeTo(const std::string& folder, const std::string& path)
{
    // Trailing slashes are stripped, but a lone "/" is kept.
    std::string base = folder;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    // The '/' test keeps folder "in" from claiming "inbox/a.vcf", which falls back to its name
    // "a.vcf"; folder "in/" with "in/a/b.vcf" gives "a/b.vcf".
    if (path.size() > base.size() && path.compare(0, base.size(), base) == 0 && path[base.size()] == '/')
        return path.substr(base.size() + 1);
    return std::filesystem::path(path).filename().string();
}

InputFiles::InputFiles(const std::vector<FoundFile>& found)
{
    for (const FoundFile& f : found) {
        struct stat st { };
        // An input that cannot be stat'd is left out, so no target can match it.
        if (::stat(f.path.c_str(), &st) == 0)
            m_ids.emplace_back(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino));
    }
}

bool InputFiles::contains(const std::string& path) const
{
    struct stat st { };
    // A target that does not exist yet fails stat and so is never an input.
    if (::stat(path.c_str(), &st) != 0)
        return false;
    return std::any_of(m_ids.begin(), m_ids.end(), [&](const auto& id) { return sameFile(st, id.first, id.second); });
}

std::vector<PlannedFile> planOutputDir(const std::vector<FoundFile>& found, const std::string& outputDir,
    const std::function<void(const std::string& path, const std::string& why)>& refuse)
{
    const InputFiles inputs(found);
    std::vector<PlannedFile> planned;
    std::set<std::string> taken;
    for (const FoundFile& f : found) {
        // Lexical normalising makes "out/./a.vcf" and "out/a.vcf" collide; the first input in
        // order keeps the target.
        const std::string target = (std::filesystem::path(outputDir) / f.relative).lexically_normal().string();
        // The target is taken before the input check, so a target refused for being an input also
        // refuses any later input aimed at it.
        if (!taken.insert(target).second) {
            refuse(f.path, "another input is also written to " + target + "; not written");
            continue;
        }
        if (inputs.contains(target)) {
            refuse(f.path, "its output " + target + " is an input; not written");
            continue;
        }
        planned.push_back({ f.path, target });
    }
    return planned;
}

// m_rewriter keeps a reference to m_decider, which is declared before it and therefore constructed
// first.
FileWriting::FileWriting(const std::string& region, RewriteFormat format, bool reformat, OpenOutput open)
    : m_decider(region, format, reformat)
    , m_rewriter(m_decider)
    , m_open(std::move(open))
{
}

RewriteResult FileWriting::pass(
    const std::string& path, RawFile& file, const FileRewriter::Output& write, const Hooks& hooks)
{
    // Bytes are added to the shared total with relaxed order; it is only a running figure for
    // display.
    const FileRewriter::ReadAt read = [&](char* buffer, std::size_t size, std::uint64_t offset) {
        const std::size_t n = file.readAt(buffer, size, offset);
        if (m_total != nullptr)
            m_total->fetch_add(n, std::memory_order_relaxed);
        return n;
    };
    FileRewriter::ChosenRegion chosen;
    if (m_chosen != nullptr)
        chosen = [&](std::uint64_t card) { return m_chosen->region(path, card); };
    m_rewriter.setDiff(hooks.diff);
    RewriteResult result = m_rewriter.rewrite(read, write, hooks.onEntry, chosen);
    // m_bytes grows with every pass, including the second pass replace makes over the same file.
    m_bytes += result.bytesRead;
    return result;
}

void FileWriting::check(const RewriteResult& result, const char* outcome)
{
    if (!result.proven)
        throw failure(
            std::string("the rewritten cards do not read back as intended (") + result.failure + "); " + outcome);
}

void FileWriting::writeTo(
    const std::string& path, const std::string& target, bool makeFolders, FileOutcome& outcome, const Hooks& hooks)
{
    RawFile file(path);
    // A target that cannot be made fails the file; it is still read, so that
    // the run's figures tell its numbers.
    const auto failTarget = [&](const std::error_code& code, const std::string& why) {
        // This pass discards its output and exists only for the figures; a Failure from it is
        // swallowed so that the target's own failure is the one thrown.
        try {
            outcome.result = pass(
                path, file, [](std::string_view) {}, hooks);
            outcome.read = true;
        } catch (const Failure&) {
            // The target's failure is the one told.
        }
        return Failure(code, target + ": " + why);
    };
    if (makeFolders) {
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(target).parent_path(), error);
        if (error)
            throw failTarget(error, error.message());
    }
    std::unique_ptr<OutputTarget> output;
    try {
        output = m_open(target);
    } catch (const Failure& e) {
        throw failTarget(e.code(), e.what());
    }
    outcome.result = pass(
        path, file, [&](std::string_view bytes) { output->write(bytes); }, hooks);
    outcome.read = true;
    // An unproven result leaves the output uncommitted, and check then throws.
    if (outcome.result.proven) {
        try {
            output->commit();
        } catch (const Failure& e) {
            throw Failure(e.code(), target + ": " + e.what());
        }
        outcome.written = true;
    }
    check(outcome.result, "nothing was written");
}

// A file the writer cannot replace whole (several hard links, a folder that
// takes no new file, an owner it cannot keep) is written in place, which keeps
// its links: its old content first goes to the backup, a new file, and the
// rewrite reads from there. Without a backup it is left as it is.
void FileWriting::replace(
    const std::string& path, const std::string& backupSuffix, bool noBackup, FileOutcome& outcome, const Hooks& hooks)
{
    RawFile file(path);
    // Taken from the open descriptor before reading, so later stats of the path are compared
    // against the very file that was read.
    const std::optional<FileState> before = stateOf(file);
    // Runs the test hook first, then compares the path's current state with before: a write
    // changes size or time, a replacement changes the inode.
    const auto changedMeanwhile = [&] {
        if (m_afterReading)
            m_afterReading(path);
        return !sameState(before, stateOf(path));
    };
    // This first pass writes nothing; nothing is touched unless the file reads back proven and
    // some number changes.
    outcome.result = pass(
        path, file, [](std::string_view) {}, hooks);
    outcome.read = true;
    const RewriteResult& result = outcome.result;
    check(result, "the file was not changed");
    if (!result.changed)
        return;
    const bool backup = !noBackup;
    const std::string backupPath = path + backupSuffix;
    struct stat st { };
    // lstat makes even a dangling symlink at the backup path count as existing.
    if (backup && ::lstat(backupPath.c_str(), &st) == 0)
        throw failure("the backup " + backupPath + " already exists; the file was not changed");
    const std::unique_ptr<OutputTarget> output = m_open(path);
    // Writing in place keeps the file's links, so the old content has to be saved to the backup
    // before anything is overwritten.
    if (output->inPlace()) {
        if (noBackup)
            throw failure("cannot be replaced whole (it has several hard links, or its folder or owner does not "
                          "allow it) and without a backup it would be written in place; the file was not changed");
        try {
            const std::unique_ptr<OutputTarget> copy = m_open(backupPath);
            copyInto(file, *copy);
            copy->commit();
        } catch (const Failure& e) {
            throw Failure(
                e.code(), "cannot keep the backup " + backupPath + ": " + e.what() + "; the file was not changed");
        }
        // The second pass reads from the backup, so the bytes being overwritten are never read
        // while they are written.
        RawFile saved(backupPath);
        if (changedMeanwhile() || saved.size() != before->size) {
            ::unlink(backupPath.c_str()); // not the content the file now has
            throw failure("was changed by another program while it was read; the file was not changed");
        }
        // Empty hooks keep entries and the diff from being reported a second time.
        const RewriteResult second = pass(path, saved, [&](std::string_view bytes) { output->write(bytes); }, {});
        if (!second.proven) {
            // Put the old content back; the backup keeps it either way.
            const std::unique_ptr<OutputTarget> restore = m_open(path);
            copyInto(saved, *restore);
            restore->commit();
            check(second, "the file was written back as it was");
        }
        try {
            output->commit();
        } catch (const Failure& e) {
            throw Failure(e.code(), std::string(e.what()) + "; the old content is in " + backupPath);
        }
        outcome.written = true;
        return;
    }
    // Here the output is a new file, so the original can still be read while the output is
    // written.
    const RewriteResult second = pass(path, file, [&](std::string_view bytes) { output->write(bytes); }, {});
    check(second, "the file was not changed");
    // The check comes after the second pass, so a change made during either reading is caught
    // before the link or the commit.
    if (changedMeanwhile())
        throw failure("was changed by another program while it was read; the file was not replaced");
    // The backup is the original itself, under a second name: never over an existing file.
    if (backup && ::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, backupPath.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        const int error = errno;
        throw Failure(std::error_code(error, std::system_category()),
            "cannot keep the backup " + backupPath + ": " + Failure::fromErrno(error).what()
                + "; the file was not changed");
    }
    try {
        output->commit();
    } catch (const Failure&) {
        // If the commit fails, the original stays in place, so the backup link just made is
        // removed.
        if (backup)
            ::unlink(backupPath.c_str());
        throw;
    }
    outcome.written = true;
}

std::vector<FoundFile> findFiles(const std::vector<std::string>& inputs, bool allFiles, bool hiddenFiles, unsigned jobs,
    const std::function<void(const std::string& path, const std::string& why)>& refuse)
{
    std::vector<FoundFile> found;
    for (const std::string& input : inputs) {
        struct stat st { };
        // A folder is walked and its files get paths relative to it; anything else, even a path
        // that cannot be stat'd, is taken as a file named by its last part.
        if (::stat(input.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            for (std::string& file :
                expandInputs({ input }, allFiles, refuse, jobs, hiddenFiles ? HiddenFiles::Read : HiddenFiles::Leave))
                found.push_back({ relativeTo(input, file), std::move(file) });
        } else {
            found.push_back({ std::filesystem::path(input).filename().string(), input });
        }
    }
    return found;
}

FixedCardsSummary writeFixedCards(const std::vector<std::string>& inputs, const FixedCardsOptions& options,
    FixedCardsProgress* progress, const std::atomic<bool>* stop)
{
    FixedCardsSummary summary;
    const auto refuse = [&](const std::string& path, const std::string& why) {
        summary.refused.push_back({ path, why });
    };
    // Walks as the companion does, with hidden files left out and one job.
    const std::vector<FoundFile> found = findFiles(inputs, false, false, 1, refuse);
    std::vector<PlannedFile> planned;
    if (options.intoFolder) {
        planned = planOutputDir(found, options.folder, refuse);
    } else {
        // In place, only equal path strings are merged, and the first one given is the one
        // rewritten.
        std::set<std::string> seen;
        for (const FoundFile& f : found) {
            if (seen.insert(f.path).second)
                planned.push_back({ f.path, f.path });
            else
                refuse(f.path, "is given twice; rewritten once");
        }
    }
    if (progress != nullptr)
        progress->filesTotal = planned.size();
    FileWriting writing(options.region, options.format, options.reformat, outputsOf<OutputWriter>());
    writing.setChosen(options.chosen);
    writing.afterReading(options.afterReading);
    RunFigures figures;
    if (progress != nullptr)
        writing.countInto(&progress->bytes);
    for (const PlannedFile& file : planned) {
        // Stop is looked at only before a file begins, so a file already begun always finishes or
        // is refused.
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
            summary.stopped = true;
            break;
        }
        FileOutcome outcome;
        try {
            if (options.intoFolder)
                writing.writeTo(file.path, file.target, true, outcome);
            else
                writing.replace(file.path, options.backupSuffix, false, outcome);
        } catch (const Failure& e) {
            // A Failure becomes a refusal, and the outcome is still added: a file read but not
            // written has its changes counted in changesNotWritten.
            refuse(file.path, e.what());
        }
        figures.add(outcome, true);
        if (progress != nullptr)
            progress->filesDone.fetch_add(1, std::memory_order_relaxed);
    }
    summary.filesRead = figures.filesRead;
    summary.filesWritten = figures.filesWritten;
    summary.numbersChanged = figures.numbersChanged();
    summary.leftAsWritten = figures.leftAsWritten();
    summary.statuses = figures.statuses;
    return summary;
}

} // namespace qv::rewrite
