#include "foundation/ParallelParts.h"

#include <exception>
#include <thread>
#include <vector>

namespace qv {

void runParts(std::size_t parts, const std::function<void(std::size_t)>& part)
{
    if (parts == 0)
        return;
    // Everything that may fail to allocate is made before the first thread
    // starts: from then on nothing throws until every thread is joined.
    std::vector<std::exception_ptr> failures(parts);
    std::vector<char> started(parts, 0);
    std::vector<std::thread> threads;
    threads.reserve(parts - 1);
    const auto guarded = [&part, &failures](std::size_t p) noexcept {
        try {
            part(p);
        } catch (...) {
            failures[p] = std::current_exception();
        }
    };
    for (std::size_t p = 1; p < parts; ++p) {
        try {
            threads.emplace_back(guarded, p);
            started[p] = 1;
        } catch (const std::exception&) { // no thread, or no memory for its state
        }
    }
    guarded(0);
    for (std::size_t p = 1; p < parts; ++p) {
        if (started[p] == 0)
            guarded(p);
    }
    for (std::thread& t : threads)
        t.join();
    for (const std::exception_ptr& failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}

} // namespace qv
