/*
 * Settles whether one file is UTF-8 or windows-1252 for threads that read its pieces at once. The
 * state is an atomic, so known() reads it without the mutex. The mutex guards the block counters
 * and the retry list. The condition variable wakes threads in decide() once the state settles or a
 * failed block comes back. Any thread can settle windows-1252 early through brokenSequenceSeen();
 * UTF-8 is settled only when every block has checked valid.
 */
#include "contacts/SharedFileDecision.h"

#include "foundation/RawFile.h"

#include <algorithm>
#include <vector>

namespace qv::contacts {

std::optional<FileDecoding> SharedFileDecision::known() const
{
    switch (m_state.load(std::memory_order_acquire)) {
    case kUtf8:
        return FileDecoding::Utf8;
    case kWindows1252:
        return FileDecoding::Windows1252;
    default:
        return std::nullopt;
    }
}

void SharedFileDecision::brokenSequenceSeen()
{
    {
        // The store happens under the mutex, so a thread in decide() that has just tested the
        // state while holding it cannot miss this notification and wait forever.
        std::lock_guard lock(m_mutex);
        m_state.store(kWindows1252, std::memory_order_release);
    }
    m_settled.notify_all();
}

FileDecoding SharedFileDecision::decide(RawFile& file)
{
    std::unique_lock lock(m_mutex);
    if (!m_sized) {
        m_sized = true;
        // The first caller sizes the work: a 10 MiB file gives 10/4 + 1 = 3 blocks. An 8 MiB file
        // also gives 3, the last starting at the end, which blockValid passes at once.
        m_blocks = file.size() / kBlockBytes + 1;
    }
    for (;;) {
        if (const std::optional<FileDecoding> decision = known())
            return *decision;
        // Every block is handed out and none awaits a retry, so only another thread's result or a
        // returned block can help; wait for either.
        if (m_nextBlock == m_blocks && m_retry.empty()) {
            m_settled.wait(
                lock, [&] { return m_state.load(std::memory_order_relaxed) != kUnknown || !m_retry.empty(); });
            continue;
        }
        std::uint64_t block = 0;
        if (!m_retry.empty()) {
            block = m_retry.back();
            m_retry.pop_back();
        } else {
            block = m_nextBlock++;
        }
        lock.unlock();
        bool valid = false;
        try {
            valid = blockValid(file, block);
        } catch (...) {
            // The block goes back for whoever needs the decision next; this
            // thread reports the failure.
            lock.lock();
            m_retry.push_back(block);
            lock.unlock();
            m_settled.notify_all();
            throw;
        }
        lock.lock();
        ++m_blocksDone;
        // A failed read never gets here, so each block is counted once, even one that was retried.
        if (!valid)
            m_state.store(kWindows1252, std::memory_order_release);
        else if (m_blocksDone == m_blocks && m_state.load(std::memory_order_relaxed) == kUnknown)
            m_state.store(kUtf8, std::memory_order_release);
        if (m_state.load(std::memory_order_relaxed) != kUnknown)
            m_settled.notify_all();
    }
}

namespace {

// The first ASCII byte that no fold holds (neither a line end, a space nor a
// tab): the validator is in its first state after it, whatever came before.
const char* firstAscii(const char* p, const char* end)
{
    while (p < end && (static_cast<unsigned char>(*p) >= 0x80 || *p == '\r' || *p == '\n' || *p == ' ' || *p == '\t'))
        ++p;
    return p;
}

} // namespace

bool SharedFileDecision::blockValid(RawFile& file, std::uint64_t block)
{
    const std::uint64_t next = (block + 1) * kBlockBytes;
    std::vector<char> buffer(std::size_t { 256 } * 1024);
    std::uint64_t at = block * kBlockBytes;
    bool started = block == 0;
    Utf8Validator validator(true);
    for (;;) {
        const std::size_t n = file.readAt(buffer.data(), buffer.size(), at);
        // At end of file, a block that never found its start lies wholly inside the range of the
        // block before, which ran to the end.
        if (n == 0)
            return !started || validator.finish();
        const char* p = buffer.data();
        const char* const end = p + n;
        if (!started) {
            const char* ascii = firstAscii(p, end);
            if (ascii == end) {
                at += n;
                if (at >= next)
                    return true; // no ASCII byte in the block: the block before covers it
                continue;
            }
            if (at + static_cast<std::uint64_t>(ascii - p) >= next)
                return true;
            started = true;
            p = ascii + 1;
        }
        if (at + n > next) {
            const char* from = next > at ? buffer.data() + (next - at) : buffer.data();
            const char* ascii = firstAscii(std::max(from, p), end);
            // Feeding through the ASCII byte closes the range: an unfinished sequence before it
            // fails on that byte, so finish() is not needed.
            if (ascii != end)
                return validator.feed(std::string_view(p, static_cast<std::size_t>(ascii + 1 - p)));
        }
        if (!validator.feed(std::string_view(p, static_cast<std::size_t>(end - p))))
            return false;
        at += n;
    }
}

} // namespace qv::contacts
