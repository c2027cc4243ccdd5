#include "extract/OrderedExtraction.h"

#include "TempDir.h"
#include "foundation/Failure.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace qv {
namespace {

// A file of `rows` telephone numbers, each telling the file and the row apart.
std::string cardRows(std::size_t file, std::size_t rows)
{
    std::string text;
    char line[64];
    for (std::size_t r = 0; r < rows; ++r) {
        std::snprintf(line, sizeof line, "TEL:5%04zu %05zu\r\nNOTE:x\r\n", file % 10000, r % 100000);
        text += line;
    }
    return text;
}

// What the callbacks saw, one entry per file: its rows joined (however they
// were cut into calls), then its error if any. Also notes any two callbacks
// that overlapped in time.
struct Log {
    std::vector<std::string> files;
    std::string current;
    std::atomic<int> inside { 0 };
    bool overlapped = false;

    OrderedCallbacks callbacks(const std::function<void()>& onRowsExtra = {})
    {
        OrderedCallbacks c;
        c.onRows = [this, onRowsExtra](std::string_view lines, std::uint64_t) {
            const Guard guard(*this);
            current.append(lines);
            if (onRowsExtra)
                onRowsExtra();
        };
        c.onError = [this](const std::string& path, const std::string& description) {
            const Guard guard(*this);
            current += "ERROR " + path + ": " + description + "\n";
        };
        c.onFileDone = [this] {
            const Guard guard(*this);
            files.push_back(std::move(current));
            current.clear();
        };
        return c;
    }

    struct Guard {
        explicit Guard(Log& log)
            : m_log(log)
        {
            if (m_log.inside.fetch_add(1) != 0)
                m_log.overlapped = true;
        }
        ~Guard() { m_log.inside.fetch_sub(1); }
        Log& m_log;
    };
};

struct Shape {
    const char* name;
    // Rows per file; a negative entry is a path that cannot be read (-1
    // missing, -2 a folder).
    std::vector<long> files;
};

std::vector<long> repeated(std::size_t count, long rows)
{
    return std::vector<long>(count, rows);
}

std::vector<long> joined(std::initializer_list<std::vector<long>> parts)
{
    std::vector<long> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

class OrderedExtractionTest : public ::testing::TestWithParam<Shape> {
protected:
    test::TempDir dir;

    std::vector<std::string> makeFiles(const std::vector<long>& shape)
    {
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < shape.size(); ++i) {
            const std::string name = "f" + std::to_string(i) + ".vcf";
            if (shape[i] == -1)
                paths.push_back((dir.path() / name).string());
            else if (shape[i] == -2)
                paths.push_back((dir.path()).string());
            else
                paths.push_back(dir.write(name, cardRows(i, static_cast<std::size_t>(shape[i]))));
        }
        return paths;
    }
};

TEST_P(OrderedExtractionTest, OutputDoesNotDependOnJobs)
{
    const std::vector<std::string> paths = makeFiles(GetParam().files);
    const LengthMask mask = kEveryRowLength;

    Log serial;
    std::atomic<std::uint64_t> serialBytes { 0 };
    extractInOrder(paths, mask, 1, serialBytes, serial.callbacks());
    ASSERT_EQ(serial.files.size(), paths.size());

    // The default limits, and limits so small that files read ahead of their
    // turn wait for it.
    for (const HoldLimits limits : { HoldLimits {}, HoldLimits { 16 * 1024, 64 * 1024 } }) {
        for (const unsigned jobs : { 2U, 3U, 8U }) {
            SCOPED_TRACE(std::to_string(jobs) + " jobs, holding " + std::to_string(limits.total));
            Log parallel;
            std::atomic<std::uint64_t> bytes { 0 };
            extractInOrder(paths, mask, jobs, bytes, parallel.callbacks(), limits);
            EXPECT_FALSE(parallel.overlapped);
            ASSERT_EQ(parallel.files.size(), serial.files.size());
            for (std::size_t i = 0; i < paths.size(); ++i)
                ASSERT_EQ(parallel.files[i], serial.files[i]) << "file " << i;
            EXPECT_EQ(bytes.load(), serialBytes.load());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, OrderedExtractionTest,
    ::testing::Values(Shape { "TwoFiles", { 3, 1 } }, Shape { "ManySmallFiles", repeated(700, 2) },
        Shape { "EmptyFilesAmongSmallOnes", joined({ repeated(100, 0), repeated(100, 1), repeated(100, 0) }) },
        // Past a megabyte of rows: files that wait for their turn, and files
        // large enough to be units of their own.
        Shape { "BigFilesWithManyRows", { 60000, 60000, 5, 60000, 1 } },
        Shape { "BigFilesAmongSmallOnes", joined({ repeated(150, 3), { 60000 }, repeated(150, 3), { 60000 } }) },
        Shape { "UnreadablePathsStayInPlace",
            joined({ { -1, 2, -2 }, repeated(130, 1), { -1 }, repeated(70, 2), { -2 } }) }),
    [](const auto& shape) { return std::string(shape.param.name); });

// A file read ahead of its turn holds no more rows than the limits allow:
// its reader waits for its turn instead. The file before it is read by a
// worker that waits for the second to finish (a second at most), then notes
// how many bytes of rows the second had written by then.
TEST(OrderedExtractionHold, AReadingAheadOfItsTurnWaitsWithinTheLimits)
{
    constexpr std::size_t kRowBytes = 1000;
    constexpr std::size_t kRows = 8000; // 8 MB
    struct Shared {
        std::atomic<std::size_t> written { 0 };
        std::atomic<bool> done { false };
        std::size_t writtenWhileFirstRead = 0;
    };
    class Worker final : public FileWorker {
    public:
        explicit Worker(Shared& shared)
            : m_shared(shared)
        {
        }
        void readFile(const std::string& path, RecordOutput& out) override
        {
            if (path == "first") {
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
                while (!m_shared.done.load() && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                m_shared.writtenWhileFirstRead = m_shared.written.load();
                out.text() += "first\n";
                out.recordDone();
                return;
            }
            for (std::size_t r = 0; r < kRows; ++r) {
                out.text().append(kRowBytes - 1, 'x');
                out.text() += '\n';
                m_shared.written.fetch_add(kRowBytes);
                out.recordDone();
            }
            m_shared.done.store(true);
        }
        std::uint64_t bytesRead() const override { return 0; }
        void countInto(std::atomic<std::uint64_t>*) override { }

    private:
        Shared& m_shared;
    };

    for (const HoldLimits limits : { HoldLimits { 64 * 1024, 256 * 1024 }, HoldLimits { 1 << 20, 2 << 20 } }) {
        Shared shared;
        Log log;
        std::atomic<std::uint64_t> bytes { 0 };
        readInOrder(
            { "first", "second" }, [&] { return std::make_unique<Worker>(shared); }, 2, bytes, log.callbacks(), limits);
        ASSERT_EQ(log.files.size(), 2U);
        EXPECT_EQ(log.files[0], "first\n");
        EXPECT_EQ(log.files[1].size(), kRows * kRowBytes);
        // The rows held may pass the limit by the rows written between two
        // looks (a quarter of a megabyte) and the room a buffer grows by.
        EXPECT_LE(shared.writtenWhileFirstRead, 2 * limits.total + (std::size_t { 512 } << 10))
            << "holding " << limits.total;
    }
}

// A callback that throws stops the run: the exception reaches the caller,
// and nothing is handed over after it.
TEST(OrderedExtractionStop, FailingCallbackStopsTheRun)
{
    test::TempDir dir;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < 400; ++i)
        paths.push_back(dir.write("f" + std::to_string(i) + ".vcf", cardRows(i, i % 7 == 0 ? 20000 : 3)));

    for (const unsigned jobs : { 1U, 2U, 4U }) {
        for (const int failAt : { 1, 40, 300 }) {
            Log log;
            int calls = 0;
            bool calledAfterFailure = false;
            std::atomic<std::uint64_t> bytes { 0 };
            OrderedCallbacks callbacks = log.callbacks([&] {
                if (calls > failAt)
                    calledAfterFailure = true;
                if (++calls == failAt)
                    throw Failure::fromErrno(ENOSPC);
            });
            const auto onFileDone = callbacks.onFileDone;
            callbacks.onFileDone = [&] {
                if (calls >= failAt)
                    calledAfterFailure = true;
                onFileDone();
            };
            try {
                extractInOrder(paths, kEveryRowLength, jobs, bytes, callbacks);
                ADD_FAILURE() << "no failure, " << jobs << " jobs, failing at " << failAt;
            } catch (const Failure& failure) {
                EXPECT_EQ(failure.code(), std::errc::no_space_on_device);
            }
            EXPECT_FALSE(calledAfterFailure) << jobs << " jobs, failing at " << failAt;
            EXPECT_FALSE(log.overlapped);
        }
    }
}

} // namespace
} // namespace qv
