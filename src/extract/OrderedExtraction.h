#pragma once

#include "extract/FilePieces.h"
#include "extract/LengthMask.h"
#include "extract/ReadWarning.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct OrderedCallbacks {
    // Rows of the current file, each followed by "\n" (the records of
    // readInOrder's workers, always whole). The callbacks are called one at
    // a time, strictly in input order, but not always on the same thread:
    // with several jobs, any thread of the run (the calling one included)
    // may make them. Each may throw to stop the whole run; the exception
    // then leaves extractInOrder on the calling thread.
    // cardsBefore: the records of a piece of a file read in pieces number
    // their cards from the piece's start (see FileWorker::readPiece); this
    // many cards of the file come before them. 0 for a file read whole.
    std::function<void(std::string_view lines, std::uint64_t cardsBefore)> onRows;
    // A file that could not be read, in input order, after the rows read from
    // it before the failure.
    std::function<void(const std::string& path, const std::string& description)> onError;
    // A warning a worker gave about a file (optional), in input order, after
    // the file's rows and before its error; those of a file read in pieces
    // as reading it whole gives them (see PieceWarnings).
    std::function<void(const std::string& path, const ReadWarning& warning)> onWarning;
    // A file is finished (read or failed).
    std::function<void()> onFileDone;
};

// Where a worker puts a file's output: whole records appended to text(), each
// followed by a call of recordDone(), which may hand the text over (and clear
// it) when enough has piled up.
class RecordOutput {
public:
    template <class OnFull>
    RecordOutput(std::string& text, std::size_t& checkAt, OnFull& onFull)
        : m_text(text)
        , m_checkAt(checkAt)
        , m_onFull(&onFull)
        , m_call([](void* f) { (*static_cast<OnFull*>(f))(); })
    {
    }
    std::string& text() { return m_text; }
    // A warning about the file being read; kept until its rows are handed over.
    void warn(ReadWarning warning)
    {
        if (m_warnings != nullptr)
            m_warnings->push_back(std::move(warning));
    }
    void keepWarningsIn(std::vector<ReadWarning>* warnings) { m_warnings = warnings; }
    void recordDone()
    {
        if (m_text.size() >= m_checkAt)
            m_call(m_onFull);
    }

private:
    std::string& m_text;
    std::size_t& m_checkAt;
    void* m_onFull;
    void (*m_call)(void*);
    std::vector<ReadWarning>* m_warnings = nullptr;
};

// How the reading of a piece ended (see FileWorker::readPiece).
struct PieceEnd {
    std::size_t next = 0; // the next piece whose reading counts
    std::uint64_t cards = 0; // cards begun in what was read
};

// What the readings of the pieces of one file share (see FileWorker::readPiece):
// one value of a type the workers choose, made by the first that asks.
class PieceShare {
public:
    template <class T> T& get()
    {
        std::call_once(m_made, [this] { m_value = std::make_shared<T>(); });
        return *static_cast<T*>(m_value.get());
    }

private:
    std::once_flag m_made;
    std::shared_ptr<void> m_value;
};

// Reads files for one thread of the run.
class FileWorker {
public:
    virtual ~FileWorker() = default;
    // Reads the file at path into out. Throws Failure when it cannot be read;
    // the records written before stay.
    virtual void readFile(const std::string& path, RecordOutput& out) = 0;
    // Bytes read so far by this worker (its own thread only).
    virtual std::uint64_t bytesRead() const = 0;
    // Reads one piece of a big file into out, while other threads read the
    // other pieces (see FilePiece); returns the next piece whose reading
    // counts and the cards begun in what was read. Records and warnings
    // number cards from the piece's start; the run tells the rows' readers
    // the cards before (OrderedCallbacks::onRows) and moves the warnings'
    // numbers on. Records must come out as reading the file whole would
    // give them, once the pieces' outputs are put one after another, with
    // the card numbers moved on. Throws as readFile does. This default
    // reads the file whole as its first piece.
    virtual PieceEnd readPiece(const std::string& path, const FilePiece& piece, PieceShare& share, RecordOutput& out)
    {
        (void)share;
        if (piece.index == 0)
            readFile(path, out);
        return { piece.count, 0 };
    }
    // Adds the bytes to `total` as they are read, for a progress display
    // that other threads read.
    virtual void countInto(std::atomic<std::uint64_t>* total) = 0;
};

// Makes one worker per thread; called on the thread that uses the worker.
using WorkerFactory = std::function<std::unique_ptr<FileWorker>()>;

// How many bytes of rows files read ahead of their turn may hold (as the
// room their buffers take): each run of files up to perUnit, and beyond that
// while all such runs together hold no more than total; a run that may hold
// no more waits for its turn.
struct HoldLimits {
    std::size_t perUnit = std::size_t { 1 } << 20;
    std::size_t total = std::size_t { 16 } << 20;
};

// When a run with several jobs reads a big file in pieces, each a thread's
// work: a file of at least twice minPieceBytes is cut into at least one piece
// per job, none bigger than maxPieceBytes nor smaller than minPieceBytes
// (a piece read ahead of its turn holds its rows until then, within
// HoldLimits: much bigger pieces would make it wait). Splitting costs a look for a card start on each side of a cut. A
// run of more than maxFiles files reads every file whole: asking each file's size first would cost a long list more
// than it gains.
struct SplitLimits {
    std::uint64_t minPieceBytes = std::uint64_t { 8 } << 20;
    std::uint64_t maxPieceBytes = std::uint64_t { 16 } << 20;
    std::size_t maxFiles = 256;
};

// Reads the files with `jobs` threads, each with a worker of its own, and hands
// the records over in input order (callbacks as for extractInOrder, the
// records of onRows being whatever the workers wrote, always whole). With
// several jobs a big file is read in pieces as `split` says.
void readInOrder(const std::vector<std::string>& paths, const WorkerFactory& makeWorker, unsigned jobs,
    std::atomic<std::uint64_t>& bytesRead, const OrderedCallbacks& callbacks, HoldLimits limits = {},
    SplitLimits split = {});

// Extracts the files with `jobs` threads (the calling thread is one of them)
// and hands the results over in input order, so the output does not depend on
// the number of jobs. Memory stays bounded whatever the input: only a few runs
// of consecutive files (a few per job, each at most 64 files and about a
// megabyte of text) are in flight; one that is not yet due holds its rows
// within `limits`, while the one that is due streams its rows as they are
// found. bytesScanned grows as text is read, during a file too (for a
// progress display).
void extractInOrder(const std::vector<std::string>& paths, LengthMask mask, unsigned jobs,
    std::atomic<std::uint64_t>& bytesScanned, const OrderedCallbacks& callbacks, HoldLimits limits = {},
    SplitLimits split = {});

} // namespace qv
