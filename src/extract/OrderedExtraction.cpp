#include "extract/OrderedExtraction.h"

#include "extract/Extraction.h"
#include "foundation/Failure.h"
#include "foundation/ParallelParts.h"

#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <sys/stat.h>

namespace qv {

namespace {

constexpr std::size_t kBlockBytes = std::size_t { 256 } * 1024;
struct Cancelled { };

// The number extraction as a worker: one row per line.
class NumberWorker final : public FileWorker {
public:
    explicit NumberWorker(LengthMask mask)
        : m_mask(mask)
    {
    }
    void readFile(const std::string& path, RecordOutput& out) override
    {
        m_extractor.extractFile(path, m_mask, [&](std::string_view row) {
            out.text().append(row);
            out.text().push_back('\n');
            out.recordDone();
        });
    }
    PieceEnd readPiece(const std::string& path, const FilePiece& piece, PieceShare&, RecordOutput& out) override
    {
        const std::size_t next = m_extractor.extractPiece(path, piece, m_mask, [&](std::string_view row) {
            out.text().append(row);
            out.text().push_back('\n');
            out.recordDone();
        });
        return { next, 0 };
    }
    std::uint64_t bytesRead() const override { return m_extractor.bytesScanned(); }
    void countInto(std::atomic<std::uint64_t>* total) override { m_extractor.countInto(total); }

private:
    FileExtractor m_extractor;
    LengthMask m_mask;
};

// A thread's worker, adding the bytes it reads to the run's total as it reads.
class CountingWorker {
public:
    CountingWorker(std::unique_ptr<FileWorker> worker, std::atomic<std::uint64_t>& counter)
        : m_worker(std::move(worker))
    {
        m_worker->countInto(&counter);
    }
    FileWorker& worker() { return *m_worker; }

private:
    std::unique_ptr<FileWorker> m_worker;
};

void tellWarnings(const OrderedCallbacks& callbacks, const std::string& path, const std::vector<ReadWarning>& warnings)
{
    if (!callbacks.onWarning)
        return;
    for (const ReadWarning& warning : warnings)
        callbacks.onWarning(path, warning);
}

void readSerially(const std::vector<std::string>& paths, const WorkerFactory& makeWorker,
    std::atomic<std::uint64_t>& bytes, const OrderedCallbacks& callbacks)
{
    CountingWorker counting(makeWorker(), bytes);
    std::string block;
    block.reserve(kBlockBytes + 64);
    std::size_t checkAt = kBlockBytes;
    auto flush = [&] {
        callbacks.onRows(block, 0);
        block.clear();
    };
    RecordOutput out(block, checkAt, flush);
    std::vector<ReadWarning> warnings;
    out.keepWarningsIn(&warnings);
    for (const std::string& path : paths) {
        std::optional<std::string> error;
        warnings.clear();
        try {
            counting.worker().readFile(path, out);
        } catch (const Failure& failure) {
            error = std::string(failure.what());
        }
        if (!block.empty())
            flush();
        tellWarnings(callbacks, path, warnings);
        if (error)
            callbacks.onError(path, *error);
        callbacks.onFileDone();
    }
}

// A big file read in pieces: what its pieces share, and the first piece whose
// reading is still to be used, as the pieces handed over so far tell.
struct SplitFile {
    PieceShare share;
    std::atomic<std::size_t> nextUsed { 0 };
    std::unique_ptr<std::atomic<std::size_t>[]> reached; // see FilePiece::reached
    // Cards of the pieces handed over so far: the card numbers of the next
    // piece's records and warnings are moved on by these.
    std::uint64_t cardsBefore = 0;
    // Warnings of the pieces handed over so far, as reading the file whole
    // gives them: told together after the file's last rows, where reading
    // it whole tells them.
    PieceWarnings pieceWarnings;
    std::vector<ReadWarning> warnings;
};

// What one thread reads at a time: a whole file, or a piece of one.
struct ReadItem {
    std::size_t file = 0;
    FilePiece piece; // count 1 for a whole file
    SplitFile* split = nullptr;
};

// The items of a run: each file whole, or in pieces when it is big enough.
// The sizes are asked only when pieces may help: several jobs, not too many files.
std::vector<ReadItem> planItems(const std::vector<std::string>& paths, unsigned jobs, const SplitLimits& limits,
    std::vector<std::unique_ptr<SplitFile>>& splits)
{
    std::vector<ReadItem> items;
    items.reserve(paths.size());
    const bool mayCut = jobs > 1 && paths.size() <= limits.maxFiles;
    for (std::size_t file = 0; file < paths.size(); ++file) {
        struct stat st { };
        const std::uint64_t minPiece = std::max<std::uint64_t>(limits.minPieceBytes, 1);
        if (mayCut && ::stat(paths[file].c_str(), &st) == 0 && S_ISREG(st.st_mode)
            && static_cast<std::uint64_t>(st.st_size) >= 2 * minPiece) {
            const auto size = static_cast<std::uint64_t>(st.st_size);
            const std::uint64_t maxPiece = std::max(limits.maxPieceBytes, minPiece);
            std::uint64_t count = std::max<std::uint64_t>(jobs, (size + maxPiece - 1) / maxPiece);
            count = std::min(count, size / minPiece);
            splits.push_back(std::make_unique<SplitFile>());
            FilePiece piece;
            piece.count = static_cast<std::size_t>(count);
            piece.pieceBytes = (size + count - 1) / count;
            piece.nextUsed = &splits.back()->nextUsed;
            splits.back()->reached = std::make_unique<std::atomic<std::size_t>[]>(piece.count);
            piece.reached = splits.back()->reached.get();
            for (std::size_t i = 0; i < piece.count; ++i) {
                piece.index = i;
                items.push_back({ file, piece, splits.back().get() });
            }
            continue;
        }
        items.push_back({ file, FilePiece {}, nullptr });
    }
    return items;
}

// A unit is a run of consecutive files that one thread extracts and whose
// output is handed over as a whole (or streamed, once the unit is due). Files
// join a unit while it is small, so a corpus of many small files costs one
// lock round per unit instead of one per file, and a big file is a unit of its
// own, so big files still spread over the threads.
constexpr std::size_t kUnitFiles = 64;
constexpr std::uint64_t kUnitInputBytes = std::uint64_t { 1024 } * 1024;
constexpr std::size_t kUnitsPerJob = 4;
constexpr std::size_t kNoUnit = std::numeric_limits<std::size_t>::max();
// A handed-over buffer bigger than this is given back rather than kept for
// the next unit: only units read ahead of their turn grow that big.
constexpr std::size_t kKeptCapacity = 4 * kBlockBytes;

// The rows of a unit's files, and where each finished file's rows end.
struct UnitOutput {
    struct FileEnd {
        std::size_t end;
        std::optional<std::string> error;
        std::vector<ReadWarning> warnings;
        PieceEnd piece; // of a piece: how its reading ended
    };
    std::string rows;
    std::vector<FileEnd> files;
    std::size_t counted = 0; // bytes of rows counted among the held bytes

    void clear()
    {
        rows.clear();
        files.clear();
    }
};

// A finished unit waiting for its turn.
struct ParkedUnit {
    std::size_t first = kNoUnit;
    std::size_t end = 0;
    UnitOutput output;
};

// Every thread of the run, the calling one included, extracts units. The
// output is handed over by whichever thread owns the unit that is due: its
// owner streams it, and a thread that finishes the due unit also hands over
// the finished units that follow it. So there is no separate output thread,
// and threads meet only once per unit.
class ParallelRun {
public:
    ParallelRun(const std::vector<std::string>& paths, const std::vector<ReadItem>& items,
        const WorkerFactory& makeWorker, unsigned jobs, std::atomic<std::uint64_t>& bytes,
        const OrderedCallbacks& callbacks, HoldLimits limits)
        : m_paths(paths)
        , m_items(items)
        , m_makeWorker(makeWorker)
        , m_maxUnits(std::size_t { jobs } * kUnitsPerJob)
        , m_windowFiles(m_maxUnits * kUnitFiles)
        , m_parked(m_windowFiles)
        , m_bytes(bytes)
        , m_callbacks(callbacks)
        , m_limits(limits)
    {
    }

    void run(unsigned jobs)
    {
        // Every thread takes units until none is left. A helper the system
        // will not start has its turn on the calling thread after the
        // calling thread's own, and finds nothing left to take: the threads
        // that did start, the calling one at least, do all the units.
        runParts(jobs, [this](std::size_t) { work(); });
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

private:
    void work()
    {
        if (m_next.load() >= m_items.size())
            return; // every unit taken: no worker to make
        try {
            CountingWorker counting(m_makeWorker(), m_bytes);
            UnitOutput output;
            for (;;) {
                std::size_t first;
                {
                    std::unique_lock lock(m_mutex);
                    m_changed.wait(lock, [&] {
                        return m_cancelled || m_next.load() >= m_items.size()
                            || (m_unitsInFlight < m_maxUnits && m_next.load() - m_head.load() < m_windowFiles);
                    });
                    if (m_cancelled)
                        return;
                    // Other threads move m_next on too, by extending their
                    // units (never past the end or out of the window).
                    first = m_next.load();
                    while (first < m_items.size() && first < m_head.load() + m_windowFiles
                        && !m_next.compare_exchange_weak(first, first + 1)) { }
                    if (first >= m_items.size())
                        return;
                    if (first >= m_head.load() + m_windowFiles)
                        continue; // an extension filled the window meanwhile
                    ++m_unitsInFlight;
                    if (output.rows.capacity() == 0 && !m_spare.empty()) {
                        output = std::move(m_spare.back());
                        m_spare.pop_back();
                    }
                }
                runUnit(first, counting, output);
            }
        } catch (const Cancelled&) {
        } catch (...) {
            fail(std::current_exception());
        }
    }

    void runUnit(std::size_t first, CountingWorker& counting, UnitOutput& output)
    {
        const std::uint64_t startBytes = counting.worker().bytesRead();
        std::size_t file = first; // the file being extracted
        std::size_t held = first; // first file whose output is held in `output`
        bool due = false; // the unit is due: its output goes straight out
        std::size_t checkAt = kBlockBytes;
        std::size_t itemBegin = 0; // where the rows of file begin in output.rows, while not due

        // Called as rows pile up: a unit that is due hands them over, one that
        // is not keeps them while the hold limits allow, then waits.
        auto flush = [&] {
            if (!due) {
                if (m_head.load() != first) {
                    if (dropped(m_items[file]))
                        forget(output, itemBegin);
                    count(output);
                    // A big file read ahead of its turn (whose rows may be
                    // many: CSV with names) goes on within the limits, so its
                    // thread is not idle until the files before it are done.
                    if (output.counted < m_limits.perUnit || m_heldBytes.load() <= m_limits.total) {
                        checkAt = output.rows.size() + kBlockBytes;
                        return;
                    }
                    std::unique_lock lock(m_mutex);
                    m_changed.wait(lock, [&] { return m_cancelled || m_head.load() == first; });
                    if (m_cancelled)
                        throw Cancelled {};
                }
                due = true;
            }
            hand(output, held);
            held = file;
            checkAt = kBlockBytes;
        };

        for (;;) {
            std::optional<std::string> error;
            std::vector<ReadWarning> warnings;
            PieceEnd next;
            itemBegin = output.rows.size();
            try {
                RecordOutput out(output.rows, checkAt, flush);
                out.keepWarningsIn(&warnings);
                next = readItem(counting.worker(), m_items[file], out);
            } catch (const Failure& failure) {
                error = std::string(failure.what());
            }
            if (!due && dropped(m_items[file])) { // nothing of it goes out
                forget(output, itemBegin);
                error.reset();
                warnings.clear();
            }
            output.files.push_back({ output.rows.size(), std::move(error), std::move(warnings), next });
            ++file;
            if (due) {
                hand(output, held);
                held = file;
            }
            // A piece ends its unit, so a piece after the first is always the
            // first of its unit: its reading may wait until the pieces before
            // it are handed over (FilePiece::awaitKnown), never for its own unit.
            if (file - first >= kUnitFiles || counting.worker().bytesRead() - startBytes >= kUnitInputBytes
                || file >= m_items.size() || file >= m_head.load() + m_windowFiles
                || m_items[file - 1].split != nullptr)
                break;
            // The next file joins this unit unless another thread took it.
            std::size_t expected = file;
            if (!m_next.compare_exchange_strong(expected, file + 1))
                break;
        }

        if (!due) {
            std::unique_lock lock(m_mutex);
            if (m_head.load() != first) {
                count(output);
                ParkedUnit& parked = m_parked[first % m_windowFiles];
                parked.first = first;
                parked.end = file;
                parked.output = std::move(output);
                output = UnitOutput();
                if (!m_spare.empty()) {
                    output = std::move(m_spare.back());
                    m_spare.pop_back();
                }
                return;
            }
        }
        hand(output, held);
        advance(file);
    }

    PieceEnd readItem(FileWorker& worker, const ReadItem& item, RecordOutput& out)
    {
        if (item.split == nullptr) {
            worker.readFile(m_paths[item.file], out);
            return { 1, 0 };
        }
        return worker.readPiece(m_paths[item.file], item.piece, item.split->share, out);
    }

    // Whether the reading of an item goes out: a piece's is dropped when the
    // reading of a piece before it went on past it (or failed). Exact once
    // the items before it are handed over.
    static bool used(const ReadItem& item)
    {
        return item.split == nullptr || item.split->nextUsed.load(std::memory_order_relaxed) <= item.piece.index;
    }

    // The cards of an item's file before it (its reading's turn come).
    static std::uint64_t cardsBefore(const ReadItem& item)
    {
        return item.split == nullptr ? 0 : item.split->cardsBefore;
    }

    // Whether an item's reading is known not to go out, before its turn.
    static bool dropped(const ReadItem& item) { return item.split != nullptr && item.piece.dropped(); }

    // Forgets the rows of a dropped reading, from `begin` on.
    static void forget(UnitOutput& output, std::size_t begin)
    {
        output.rows.resize(begin);
        if (output.rows.capacity() > std::max(2 * begin, kKeptCapacity))
            output.rows.shrink_to_fit();
    }

    // Counts the memory of a unit's rows (not yet due) among the held bytes.
    void count(UnitOutput& output)
    {
        const std::size_t now = output.rows.capacity();
        if (now >= output.counted)
            m_heldBytes.fetch_add(now - output.counted);
        else
            m_heldBytes.fetch_sub(output.counted - now);
        output.counted = now;
    }

    // Hands the held output over: the finished files, then the rows of the
    // file still being read. Leaves `output` empty and `held` unchanged.
    void hand(UnitOutput& output, std::size_t held)
    {
        try {
            std::size_t begin = 0;
            std::size_t index = held;
            for (const UnitOutput::FileEnd& fileEnd : output.files) {
                const ReadItem& item = m_items[index];
                if (used(item)) {
                    if (fileEnd.end > begin)
                        m_callbacks.onRows(
                            std::string_view(output.rows).substr(begin, fileEnd.end - begin), cardsBefore(item));
                    if (item.split == nullptr) {
                        tellWarnings(m_callbacks, m_paths[item.file], fileEnd.warnings);
                    } else {
                        SplitFile& split = *item.split;
                        const std::size_t next = fileEnd.error ? item.piece.count : fileEnd.piece.next;
                        split.nextUsed.store(next);
                        std::vector<ReadWarning>& warnings = split.warnings;
                        for (const ReadWarning& warning : fileEnd.warnings) {
                            if (std::optional<ReadWarning> kept = split.pieceWarnings.take(warning, split.cardsBefore))
                                warnings.push_back(std::move(*kept));
                        }
                        split.cardsBefore += fileEnd.piece.cards;
                        if (next >= item.piece.count) { // the file's last reading
                            tellWarnings(m_callbacks, m_paths[item.file], warnings);
                            warnings.clear();
                        }
                    }
                    if (fileEnd.error)
                        m_callbacks.onError(m_paths[item.file], *fileEnd.error);
                }
                if (item.piece.last())
                    m_callbacks.onFileDone();
                begin = fileEnd.end;
                ++index;
            }
            if (output.rows.size() > begin && index < m_items.size() && used(m_items[index]))
                m_callbacks.onRows(std::string_view(output.rows).substr(begin), cardsBefore(m_items[index]));
        } catch (...) {
            fail(std::current_exception());
            throw Cancelled {};
        }
        m_heldBytes.fetch_sub(output.counted);
        output.counted = 0;
        output.clear();
        if (output.rows.capacity() > kKeptCapacity)
            std::string().swap(output.rows); // assigning an empty string would keep the room
    }

    // The due unit is handed over up to file `end`: the next unit becomes due.
    // Finished units that follow are handed over here, in turn.
    void advance(std::size_t end)
    {
        UnitOutput taken;
        for (;;) {
            std::unique_lock lock(m_mutex);
            if (taken.rows.capacity() > 0) {
                m_spare.push_back(std::move(taken));
                taken = UnitOutput();
            }
            m_head.store(end);
            --m_unitsInFlight;
            ParkedUnit& parked = m_parked[end % m_windowFiles];
            const bool next = end < m_items.size() && parked.first == end;
            std::size_t first = end;
            if (next) {
                taken = std::move(parked.output);
                parked.output = UnitOutput();
                parked.first = kNoUnit;
                end = parked.end;
            }
            lock.unlock();
            m_changed.notify_all();
            if (!next)
                return;
            hand(taken, first);
        }
    }

    void fail(std::exception_ptr failure)
    {
        {
            std::lock_guard lock(m_mutex);
            if (!m_failure)
                m_failure = std::move(failure);
            m_cancelled = true;
        }
        // No piece's reading counts any more: none waits for its turn (FilePiece::awaitKnown).
        for (const ReadItem& item : m_items) {
            if (item.split != nullptr)
                item.split->nextUsed.store(item.piece.count);
        }
        m_changed.notify_all();
    }

    const std::vector<std::string>& m_paths;
    const std::vector<ReadItem>& m_items; // the run's work, in order; "files" below count these
    const WorkerFactory& m_makeWorker;
    const std::size_t m_maxUnits; // units that may be in flight at once
    const std::size_t m_windowFiles; // files may be taken up to this far past the due one
    std::vector<ParkedUnit> m_parked; // ring: a unit starting at file i waits in slot i % m_windowFiles
    std::atomic<std::uint64_t>& m_bytes;
    const OrderedCallbacks& m_callbacks;
    const HoldLimits m_limits;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::atomic<std::size_t> m_next { 0 }; // next file not yet taken by a unit
    std::atomic<std::size_t> m_head { 0 }; // first file not yet handed over; moved under the mutex
    std::atomic<std::size_t> m_heldBytes { 0 }; // buffers of units not yet due (as last counted)
    std::size_t m_unitsInFlight = 0; // units taken and not yet handed over
    std::vector<UnitOutput> m_spare; // buffers of handed-over units, for reuse
    bool m_cancelled = false;
    std::exception_ptr m_failure;
};

} // namespace

void readInOrder(const std::vector<std::string>& paths, const WorkerFactory& makeWorker, unsigned jobs,
    std::atomic<std::uint64_t>& bytesRead, const OrderedCallbacks& callbacks, HoldLimits limits, SplitLimits split)
{
    if (jobs <= 1 || paths.empty()) {
        readSerially(paths, makeWorker, bytesRead, callbacks);
        return;
    }
    std::vector<std::unique_ptr<SplitFile>> splits;
    const std::vector<ReadItem> items = planItems(paths, jobs, split, splits);
    if (items.size() <= 1) {
        readSerially(paths, makeWorker, bytesRead, callbacks);
        return;
    }
    const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(jobs, items.size()));
    ParallelRun(paths, items, makeWorker, threads, bytesRead, callbacks, limits).run(threads);
}

void extractInOrder(const std::vector<std::string>& paths, LengthMask mask, unsigned jobs,
    std::atomic<std::uint64_t>& bytesScanned, const OrderedCallbacks& callbacks, HoldLimits limits, SplitLimits split)
{
    const WorkerFactory makeWorker = [mask] { return std::make_unique<NumberWorker>(mask); };
    readInOrder(paths, makeWorker, jobs, bytesScanned, callbacks, limits, split);
}

} // namespace qv
