#pragma once

#include "foundation/RawFile.h"
#include "rewrite/ChosenRegions.h"
#include "rewrite/FileDiff.h"
#include "rewrite/FileRewrite.h"
#include "rewrite/NumberDecision.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Writing the rewritten cards: the per-file work of the companion's --rewrite
// and of the Format window's "Write Fixed Cards...", one code for both, so
// that both write the same bytes.
namespace qv::rewrite {

// A file being written through the programs' one output writer (the
// companion wraps it to guard against signals).
class OutputTarget {
public:
    virtual ~OutputTarget() = default;
    virtual void write(std::string_view bytes) = 0;
    virtual void commit() = 0;
    virtual bool inPlace() const = 0;
};
// Opens the output at a path; throws qv::Failure.
using OpenOutput = std::function<std::unique_ptr<OutputTarget>(const std::string& path)>;

// Outputs written by a Writer (qv::OutputWriter or a wrapper of it).
template <class Writer> OpenOutput outputsOf()
{
    class Target final : public OutputTarget {
    public:
        explicit Target(const std::string& path)
            : m_writer(path)
        {
        }
        void write(std::string_view bytes) override { m_writer.write(bytes); }
        void commit() override { m_writer.commit(); }
        bool inPlace() const override { return m_writer.inPlace(); }

    private:
        Writer m_writer;
    };
    return [](const std::string& path) { return std::make_unique<Target>(path); };
}

// A file to rewrite: its path and its path relative to the folder it was
// found in (a file given directly: its name).
struct FoundFile {
    std::string relative;
    std::string path;
};

// The part of a path below the folder it was found in; its name when it is not below it.
std::string relativeTo(const std::string& folder, const std::string& path);

// The places files go below outputDir, planned before anything is written:
// each file at its relative path; a file that would land where another
// already goes, or on an input, is refused (refuse(path, why)) and left out.
struct PlannedFile {
    std::string path;
    std::string target;
};
std::vector<PlannedFile> planOutputDir(const std::vector<FoundFile>& found, const std::string& outputDir,
    const std::function<void(const std::string& path, const std::string& why)>& refuse);

// Whether a path names the same file as one of the inputs.
class InputFiles {
public:
    explicit InputFiles(const std::vector<FoundFile>& found);
    bool contains(const std::string& path) const;

private:
    std::vector<std::pair<std::uint64_t, std::uint64_t>> m_ids; // device, inode
};

// What came of one file.
struct FileOutcome {
    RewriteResult result; // of its first reading
    bool read = false; // that reading ran to its end
    bool written = false;
};

// The figures of a run, from what came of each file. A number counts as
// changed only in a file written, or read when nothing is to be written
// (--dry-run); the changes of a file that failed are counted apart, and that
// file's numbers are all left as written.
struct RunFigures {
    std::uint64_t filesRead = 0;
    std::uint64_t filesWritten = 0;
    std::array<std::uint64_t, 6> statuses {}; // entries by Status, of the files read
    std::uint64_t changesNotWritten = 0; // of these `changed`, those whose file was not written

    void add(const FileOutcome& outcome, bool toBeWritten);
    void add(const RunFigures& other);
    std::uint64_t count(Status status) const { return statuses[static_cast<std::size_t>(status)]; }
    std::uint64_t numbersChanged() const { return count(Status::Changed) - changesNotWritten; }
    // invalid, ambiguous, special and the changes not written
    std::uint64_t leftAsWritten() const;
};

// What a first reading of a file also gives: its change log's entries, its diff.
struct WritingHooks {
    FileRewriter::EntryHandler onEntry;
    FileDiff* diff = nullptr;
};

// Rewrites files one at a time. One object serves one thread.
class FileWriting {
public:
    using Hooks = WritingHooks;

    FileWriting(const std::string& region, RewriteFormat format, bool reformat, OpenOutput open);

    // The regions chosen for cards, by the file as named (nullptr: none).
    void setChosen(const ChosenRegions* chosen) { m_chosen = chosen; }
    // Also adds the bytes read to total (a progress display); nullptr stops that.
    void countInto(std::atomic<std::uint64_t>* total) { m_total = total; }
    std::uint64_t bytesRead() const { return m_bytes; }
    // For tests: called with the path once a file to replace has been read,
    // before it is looked at again and replaced (another program may change
    // it there).
    void afterReading(std::function<void(const std::string& path)> hook) { m_afterReading = std::move(hook); }

    // Reads the file through the rewriter once, handing the new bytes to write.
    RewriteResult pass(const std::string& path, RawFile& file, const FileRewriter::Output& write, const Hooks& hooks);

    // Writes the file rewritten (unchanged files as they are) to target,
    // making its folders when asked, and keeps it only once proven. Throws
    // qv::Failure naming what failed; outcome tells what was done so far (a
    // file whose target cannot be made is still read, for its figures).
    void writeTo(const std::string& path, const std::string& target, bool makeFolders, FileOutcome& outcome,
        const Hooks& hooks = {});

    // Replaces a file that changes, its original kept beside it as path +
    // backupSuffix (never over an existing file; noBackup: none kept); a file
    // that does not change is not touched, nor is one that another program
    // changes while it is read (its size, time or file differ before the
    // replacing). Throws qv::Failure as writeTo.
    void replace(const std::string& path, const std::string& backupSuffix, bool noBackup, FileOutcome& outcome,
        const Hooks& hooks = {});

    // Throws the failure of a file that did not read back as intended, and
    // what became of it.
    static void check(const RewriteResult& result, const char* outcome);

private:
    NumberDecider m_decider;
    FileRewriter m_rewriter;
    OpenOutput m_open;
    const ChosenRegions* m_chosen = nullptr;
    std::atomic<std::uint64_t>* m_total = nullptr;
    std::uint64_t m_bytes = 0;
    std::function<void(const std::string& path)> m_afterReading;
};

// "Write Fixed Cards...": the cards of the inputs (files and folders, walked
// as the companion walks them) rewritten into a folder, keeping their layout
// below the folders given (as --output-dir), or in place, each original kept
// as FILE + backupSuffix (as --in-place). Equal, file for file, to
// `quorvane-cli --rewrite --region REGION [--number-format e164] [--reformat]
// [--regions-from FILE] --output-dir FOLDER | --in-place INPUTS`.
struct FixedCardsOptions {
    std::string region;
    RewriteFormat format = RewriteFormat::International;
    bool reformat = false;
    bool intoFolder = true; // false: replace the originals
    std::string folder;
    std::string backupSuffix = ".orig";
    const ChosenRegions* chosen = nullptr;
    std::function<void(const std::string& path)> afterReading; // for tests, see FileWriting::afterReading
};

struct FixedCardsProgress {
    std::atomic<std::size_t> filesDone { 0 };
    std::atomic<std::size_t> filesTotal { 0 };
    std::atomic<std::uint64_t> bytes { 0 };
};

struct FixedCardsSummary {
    std::size_t filesRead = 0;
    std::size_t filesWritten = 0;
    std::uint64_t numbersChanged = 0; // in the files written
    std::uint64_t leftAsWritten = 0; // invalid, ambiguous, special, and the changes of files not written
    std::array<std::uint64_t, 6> statuses {}; // entries by Status, of the files read
    struct Refused {
        std::string path;
        std::string why;
    };
    std::vector<Refused> refused; // files not written, and inputs that could not be walked
    bool stopped = false;
};

// Files of the inputs as the companion finds them (folders walked, hidden
// files left out), in order; what cannot be walked goes to refuse.
std::vector<FoundFile> findFiles(const std::vector<std::string>& inputs, bool allFiles, bool hiddenFiles, unsigned jobs,
    const std::function<void(const std::string& path, const std::string& why)>& refuse);

// Writes the fixed cards. Stop is looked at between files: a file begun is
// finished (or refused) whole. Never throws for a file: its failure is in the
// summary.
FixedCardsSummary writeFixedCards(const std::vector<std::string>& inputs, const FixedCardsOptions& options,
    FixedCardsProgress* progress = nullptr, const std::atomic<bool>* stop = nullptr);

} // namespace qv::rewrite
