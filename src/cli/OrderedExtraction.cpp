/*
 * Extracts rows from a list of files, serially or on worker threads, and hands them to the
 * callbacks strictly in input order. Each file's rows are packed into newline-terminated blocks.
 * In a parallel run, workers claim files by index into a ring of slots, four per worker, and the
 * calling thread's emit() drains the slot of the file that is due. One mutex and one condition
 * variable guard the slots, m_next, m_head and m_cancelled. Workers stall when they are too far
 * ahead, or when a file not yet due buffers too much. Every extractor adds its scanned bytes to
 * one shared atomic counter.
 */
#include "OrderedExtraction.h"

#include "Extraction.h"
#include "Failure.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace qv::cli {

namespace {

// A block is flushed once it reaches 256 KiB, so it can pass that size by up to one row.
constexpr std::size_t kBlockBytes = std::size_t { 256 } * 1024;
// A file that is not yet due pauses its extraction once its slot holds this much (1 MiB), until it
// becomes due or emit drains it.
constexpr std::size_t kMaxWaitingBytes = std::size_t { 1024 } * 1024;

// A worker's flush throws this to unwind out of extractFile when the run is cancelled; work()
// catches it.
struct Cancelled { };

// Extracts one file into newline-terminated blocks handed to flush().
template <class Flush>
std::optional<std::string> extractToBlocks(
    FileExtractor& extractor, const std::string& path, LengthMask mask, std::string& block, Flush&& flush)
{
    // Only Failure becomes an error string; any other exception, Cancelled included, leaves this
    // function. Rows appended before a failure stay in block for the caller to flush.
    try {
        extractor.extractFile(path, mask, [&](std::string_view row) {
            block.append(row);
            block.push_back('\n');
            if (block.size() >= kBlockBytes)
                flush();
        });
        return std::nullopt;
    } catch (const Failure& failure) {
        return std::string(failure.what());
    }
}

// Adds the extractor's growing bytesScanned() to a shared counter as deltas, so several extractors
// can feed one total: readings of 100 and then 250 add 100 and then 150.
class CountingExtractor {
public:
    CountingExtractor(std::atomic<std::uint64_t>& counter)
        : m_counter(counter)
    {
    }
    FileExtractor extractor;
    void account()
    {
        const std::uint64_t now = extractor.bytesScanned();
        m_counter.fetch_add(now - m_reported, std::memory_order_relaxed);
        m_reported = now;
    }

private:
    std::atomic<std::uint64_t>& m_counter;
    std::uint64_t m_reported = 0;
};

// One extractor and one reused block serve every file. Each file's leftover rows are flushed
// before its onError and onFileDone, the same order the parallel path keeps.
void extractSerially(const std::vector<std::string>& paths, LengthMask mask, std::atomic<std::uint64_t>& bytes,
    const OrderedCallbacks& callbacks)
{
    CountingExtractor counting(bytes);
    std::string block;
    block.reserve(kBlockBytes + 64);
    auto flush = [&] {
        counting.account();
        callbacks.onRows(block);
        block.clear();
    };
    for (const std::string& path : paths) {
        const auto error = extractToBlocks(counting.extractor, path, mask, block, flush);
        counting.account();
        if (!block.empty())
            flush();
        if (error)
            callbacks.onError(path, *error);
        callbacks.onFileDone();
    }
}

// One file's place in the ring: the blocks waiting for emit, their total size, whether the worker
// has finished, and its failure text.
struct Slot {
    std::vector<std::string> blocks;
    std::size_t buffered = 0;
    bool done = false;
    std::optional<std::string> error;
};

class ParallelRun {
public:
    // The window holds four files per worker. With 3 workers there are 12 slots, so file 12 shares
    // file 0's slot and is claimed only after file 0 has been emitted.
    ParallelRun(
        const std::vector<std::string>& paths, LengthMask mask, unsigned jobs, std::atomic<std::uint64_t>& bytes)
        : m_paths(paths)
        , m_mask(mask)
        , m_window(std::size_t { jobs } * 4)
        , m_slots(m_window)
        , m_bytes(bytes)
    {
    }

    void run(unsigned jobs, const OrderedCallbacks& callbacks)
    {
        std::vector<std::thread> workers;
        for (unsigned j = 0; j < jobs; ++j)
            workers.emplace_back([this] { work(); });
        // If a callback throws inside emit, the workers are cancelled and joined before
        // rethrowing, so no thread outlives the paths, slots or counter it refers to.
        try {
            emit(callbacks);
        } catch (...) {
            {
                std::lock_guard lock(m_mutex);
                m_cancelled = true;
            }
            m_changed.notify_all();
            for (auto& w : workers)
                w.join();
            throw;
        }
        for (auto& w : workers)
            w.join();
    }

private:
    void work()
    {
        CountingExtractor counting(m_bytes);
        std::string block;
        for (;;) {
            std::size_t index;
            {
                std::unique_lock lock(m_mutex);
                // A worker claims a file only while it lies inside the window from m_head, so emit
                // has already reset that file's slot; it returns once the run is cancelled or
                // every file is claimed.
                m_changed.wait(
                    lock, [&] { return m_cancelled || m_next >= m_paths.size() || m_next < m_head + m_window; });
                if (m_cancelled || m_next >= m_paths.size())
                    return;
                index = m_next++;
            }
            Slot& slot = m_slots[index % m_window];
            // Moves the block into the slot under the lock and wakes emit. The worker then waits
            // while its file is not due and the slot holds kMaxWaitingBytes or more; the due file
            // never waits, so emit can always progress.
            auto flush = [&] {
                counting.account();
                std::unique_lock lock(m_mutex);
                slot.buffered += block.size();
                slot.blocks.push_back(std::move(block));
                block = std::string();
                m_changed.notify_all();
                m_changed.wait(
                    lock, [&] { return m_cancelled || index == m_head || slot.buffered < kMaxWaitingBytes; });
                if (m_cancelled)
                    throw Cancelled {};
            };
            try {
                auto error = extractToBlocks(counting.extractor, m_paths[index], m_mask, block, flush);
                counting.account();
                // The last block and the outcome are published under one lock, so emit sees done
                // only together with the final rows.
                std::lock_guard lock(m_mutex);
                if (!block.empty()) {
                    slot.buffered += block.size();
                    slot.blocks.push_back(std::move(block));
                    block = std::string();
                }
                slot.error = std::move(error);
                slot.done = true;
            } catch (const Cancelled&) {
                return;
            }
            m_changed.notify_all();
        }
    }

    // Runs on the calling thread. For each file in order, it waits until the slot has blocks or is
    // done and takes them out under the lock. It calls onRows outside the lock so workers keep
    // filling. Once a file is done, its slot is reset and m_head advances, which lets a worker
    // claim the file one window ahead.
    void emit(const OrderedCallbacks& callbacks)
    {
        std::vector<std::string> taken;
        for (std::size_t index = 0; index < m_paths.size(); ++index) {
            Slot& slot = m_slots[index % m_window];
            for (;;) {
                bool done;
                std::optional<std::string> error;
                {
                    std::unique_lock lock(m_mutex);
                    m_changed.wait(lock, [&] { return slot.done || !slot.blocks.empty(); });
                    // The swap moves the blocks out and gives the slot taken's emptied vector to
                    // reuse.
                    taken.swap(slot.blocks);
                    // Resetting buffered releases a worker waiting on kMaxWaitingBytes.
                    slot.buffered = 0;
                    done = slot.done;
                    if (done) {
                        error = std::move(slot.error);
                        slot = Slot();
                        ++m_head;
                    }
                }
                m_changed.notify_all();
                for (const std::string& block : taken)
                    callbacks.onRows(block);
                taken.clear();
                if (done) {
                    if (error)
                        callbacks.onError(m_paths[index], *error);
                    callbacks.onFileDone();
                    break;
                }
            }
        }
    }

    const std::vector<std::string>& m_paths;
    const LengthMask m_mask;
    const std::size_t m_window; // files that may be in flight at once
    std::vector<Slot> m_slots; // ring: file i uses slot i % m_window
    std::atomic<std::uint64_t>& m_bytes;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_next = 0; // next file a worker takes
    std::size_t m_head = 0; // file now due for output
    bool m_cancelled = false;
};

} // namespace

void extractInOrder(const std::vector<std::string>& paths, LengthMask mask, unsigned jobs,
    std::atomic<std::uint64_t>& bytesScanned, const OrderedCallbacks& callbacks)
{
    // One job, or at most one file, needs no threads.
    if (jobs <= 1 || paths.size() <= 1) {
        extractSerially(paths, mask, bytesScanned, callbacks);
        return;
    }
    // No more workers than files: 8 jobs on 3 files start 3 workers and a 12-slot window.
    const unsigned workers = static_cast<unsigned>(std::min<std::size_t>(jobs, paths.size()));
    ParallelRun(paths, mask, workers, bytesScanned).run(workers, callbacks);
}

} // namespace qv::cli
