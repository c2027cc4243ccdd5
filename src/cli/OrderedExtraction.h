#pragma once

#include "LengthMask.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::cli {

struct OrderedCallbacks {
    // Rows of the current file, each followed by "\n". The callbacks are
    // called one at a time, strictly in input order, but not always on the
    // same thread: with several jobs, any thread of the run (the calling one
    // included) may make them. Each may throw to stop the whole run; the
    // exception then leaves extractInOrder on the calling thread.
    std::function<void(std::string_view lines)> onRows;
    // A file that could not be read, in input order, after the rows read from
    // it before the failure.
    std::function<void(const std::string& path, const std::string& description)> onError;
    // A file is finished (read or failed).
    std::function<void()> onFileDone;
};

// Extracts the files with `jobs` threads (the calling thread is one of them)
// and hands the results over in input order, so the output does not depend on
// the number of jobs. Memory stays bounded whatever the input: only a few runs
// of consecutive files (a few per job, each at most 64 files and about a
// megabyte of text) are in flight; one that is not yet due waits once it holds
// about a megabyte of rows, while the one that is due streams its rows as they
// are found. bytesScanned grows as text is read (for a progress display).
void extractInOrder(const std::vector<std::string>& paths, LengthMask mask, unsigned jobs,
    std::atomic<std::uint64_t>& bytesScanned, const OrderedCallbacks& callbacks);

} // namespace qv::cli
