#pragma once

#include "contacts/TextDecoding.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace qv {
class RawFile;
}

namespace qv::contacts {

// The UTF-8-or-windows-1252 decision of one file whose pieces several threads
// read at once. A piece that meets a broken sequence settles it for all; a
// piece that needs it before then has the file checked: in blocks, which every
// thread that needs the decision takes in turn, so the check is shared out too.
class SharedFileDecision {
public:
    static constexpr std::uint64_t kBlockBytes = std::uint64_t { 4 } << 20;

    std::optional<FileDecoding> known() const;
    void brokenSequenceSeen();
    // The decision; checks blocks of file (a reading of the same file) or
    // waits for others checking them. Throws Failure on a read error.
    FileDecoding decide(RawFile& file);

private:
    // Whether the bytes from the first after an ASCII byte (not a line end,
    // space or tab) at or after the block's start, up to and including the
    // first such byte at or after the next block's start, are valid UTF-8 once
    // unfolded: the blocks so cut tile the file, and each starts where a
    // validator over the whole is in its first state.
    static bool blockValid(RawFile& file, std::uint64_t block);

    enum State : int { kUnknown, kUtf8, kWindows1252 };
    std::atomic<int> m_state { kUnknown };
    std::mutex m_mutex;
    std::condition_variable m_settled;
    bool m_sized = false;
    std::uint64_t m_blocks = 0;
    std::uint64_t m_nextBlock = 0;
    std::uint64_t m_blocksDone = 0;
    std::vector<std::uint64_t> m_retry; // blocks whose check failed to read
};

} // namespace qv::contacts
