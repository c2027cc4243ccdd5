#include "foundation/ParallelParts.h"

#include "AsNobody.h"

#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qv {
namespace {

// How the parts ran: how many times each, and on how many threads other than
// the calling one ("3 1 1 1|2" for four parts, the first run three times,
// on two other threads).
std::string runEach(std::size_t parts)
{
    std::mutex mutex;
    std::vector<int> runs(parts, 0);
    std::set<std::thread::id> others;
    const std::thread::id caller = std::this_thread::get_id();
    runParts(parts, [&](std::size_t p) {
        std::lock_guard lock(mutex);
        ++runs[p];
        if (std::this_thread::get_id() != caller)
            others.insert(std::this_thread::get_id());
    });
    std::string out;
    for (const int n : runs)
        out += std::to_string(n) + " ";
    return out + "|" + std::to_string(others.size());
}

TEST(ParallelParts, EachPartRunsOnceOnAThreadOfItsOwn)
{
    struct Case {
        std::size_t parts;
        const char* expected;
    };
    const Case cases[] = { { 0, "|0" }, { 1, "1 |0" }, { 2, "1 1 |1" }, { 5, "1 1 1 1 1 |4" } };
    for (const Case& c : cases)
        EXPECT_EQ(runEach(c.parts), c.expected) << c.parts << " parts";
}

// A machine that refuses new threads (a limit on the user's processes, as
// `prlimit --nproc` sets it; root is exempt, so as nobody): the calling
// thread runs every part, each once.
TEST(ParallelParts, WithoutThreadsTheCallerRunsEveryPart)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer starts no thread after a fork of a process with threads";
#endif
    const std::string outcome = test::runAsNobody([] {
        if (const std::string trouble = test::refuseNewThreads(); !trouble.empty())
            return trouble;
        return runEach(4);
    });
    EXPECT_EQ(outcome, "1 1 1 1 |0");
}

// What a part throws comes out of runParts once every part has ended (no
// thread is left running or unjoined): the lowest-numbered part's.
TEST(ParallelParts, PassesOnWhatAPartThrewOnceAllHaveEnded)
{
    struct Case {
        std::set<std::size_t> throwing;
        const char* expected; // what comes out; "" for nothing
    };
    const Case cases[] = {
        { {}, "" },
        { { 2 }, "part 2" },
        { { 1, 3 }, "part 1" },
        { { 0, 2 }, "part 0" },
    };
    for (const Case& c : cases) {
        std::mutex mutex;
        std::vector<int> ended(4, 0);
        std::string thrown;
        try {
            runParts(4, [&](std::size_t p) {
                if (c.throwing.count(p) != 0)
                    throw std::runtime_error("part " + std::to_string(p));
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                std::lock_guard lock(mutex);
                ended[p] = 1;
            });
        } catch (const std::runtime_error& e) {
            thrown = e.what();
        }
        EXPECT_EQ(thrown, c.expected);
        for (std::size_t p = 0; p < ended.size(); ++p)
            EXPECT_EQ(ended[p], c.throwing.count(p) != 0 ? 0 : 1) << "part " << p << ", " << c.expected;
    }
}

} // namespace
} // namespace qv
