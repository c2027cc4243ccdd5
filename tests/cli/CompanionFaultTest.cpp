// The companion when the system fails it: standard output that stops taking
// bytes (a full disk behind a redirection, a closed pipe), and inputs that
// cannot be read by the user running it.

#include "AsNobody.h"
#include "ChildProcess.h"
#include "TempDir.h"
#include "cli/Companion.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <streambuf>
#include <sys/resource.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace qv::cli {
namespace {

// An output that takes `limit` bytes and then refuses every write, as a file
// on a full disk does.
class FullDiskBuffer : public std::streambuf {
public:
    explicit FullDiskBuffer(std::size_t limit)
        : m_limit(limit)
    {
    }
    const std::string& taken() const { return m_taken; }

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        if (m_taken.size() >= m_limit)
            return traits_type::eof();
        m_taken.push_back(traits_type::to_char_type(c));
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        const std::size_t room = m_limit - std::min(m_limit, m_taken.size());
        const std::size_t take = std::min(room, static_cast<std::size_t>(n));
        m_taken.append(s, take);
        return static_cast<std::streamsize>(take);
    }

private:
    std::size_t m_limit;
    std::string m_taken;
};

struct FullOutputCase {
    const char* name;
    std::vector<std::string> options;
    std::size_t limit;
};

class CompanionFullOutput : public ::testing::TestWithParam<FullOutputCase> {
protected:
    test::TempDir dir;
};

TEST_P(CompanionFullOutput, FailsWithOneMessageAndStatusOne)
{
    std::string many;
    for (int i = 0; i < 2000; ++i)
        many += "TEL:555" + std::to_string(1000000 + i) + "\r\n";
    std::vector<std::string> args = GetParam().options;
    for (int i = 0; i < 4; ++i)
        args.push_back(dir.write("card" + std::to_string(i) + ".vcf", many));

    FullDiskBuffer buffer(GetParam().limit);
    std::ostream out(&buffer);
    std::ostringstream err;
    const int status = run(args, out, err);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err.str(), "quorvane-cli: standard output: Write error\n");
    EXPECT_LE(buffer.taken().size(), GetParam().limit);
}

INSTANTIATE_TEST_SUITE_P(Formats, CompanionFullOutput,
    ::testing::Values(FullOutputCase { "LinesNothingFits", {}, 0 },
        FullOutputCase { "LinesMidway", { "--jobs", "1" }, 1000 },
        FullOutputCase { "LinesMidwayInParallel", { "--jobs", "2" }, 50000 },
        FullOutputCase { "TextMidway", { "--format", "text" }, 5000 },
        FullOutputCase { "CsvMidway", { "--format", "csv", "--jobs", "2" }, 7 },
        FullOutputCase { "DedupFullAtTheEnd", { "--dedup" }, 10 }),
    [](const auto& p) { return std::string(p.param.name); });

// The output file's disk fills up midway (a file size limit stands in for the
// full disk): the file that was there stays as it was, no temporary file is
// left beside it, and the status says the output could not be written.
TEST(CompanionFullOutputFile, KeepsTheOldFileAndLeavesNoTemporaryFile)
{
    test::TempDir dir;
    std::string many;
    for (int i = 0; i < 5000; ++i)
        many += "TEL:555" + std::to_string(1000000 + i) + "\r\n";
    const std::string card = dir.write("in/card.vcf", many);
    const std::string target = dir.write("out/rows.txt", "old rows\n");

    const std::string report = test::runInChild([&] {
        std::signal(SIGXFSZ, SIG_IGN); // a write past the limit then fails with EFBIG
        const rlimit limit { 4096, 4096 };
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(3);
        std::ostringstream out, err;
        const int status = run({ "--output", target, card }, out, err);
        return std::to_string(status) + "|" + err.str();
    });

    EXPECT_EQ(report, "1|quorvane-cli: " + target + ": File too large\n");
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old rows\n");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "out"))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string> { "rows.txt" });
}

// A file the user may not read: named, it is reported, the rows of every other
// file still come in order, and the status says not every input was read.
// Found in a walked folder, it is left out silently, as the window's folder
// scan leaves out files it could not open. The same in contacts mode.
TEST(CompanionUnreadableInput, IsReportedAndTheRunGoesOn)
{
    test::TempDir dir;
    auto card = [](const char* number) { return std::string("BEGIN:VCARD\r\nTEL:") + number + "\r\nEND:VCARD\r\n"; };
    const std::string a = dir.write("tree/a.vcf", card("+15550000001"));
    const std::string locked = dir.write("tree/b.vcf", card("+15550000002"));
    dir.write("tree/c.vcf", card("+15550000003"));
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    std::filesystem::permissions(dir.path() / "tree", std::filesystem::perms::all);
    const std::string tree = (dir.path() / "tree").string();

    struct Mode {
        std::vector<std::string> options;
        std::string row1;
        std::string row3;
    };
    const Mode modes[] = {
        { {}, "15550000001\n", "15550000003\n" },
        { { "--contacts", "--region", "none" }, "+15550000001\n", "+15550000003\n" },
    };
    const std::string denied = "quorvane-cli: " + locked + ": Permission denied\n";
    for (const Mode& mode : modes) {
        auto runIt = [&](const std::vector<std::string>& inputs) {
            std::vector<std::string> args = mode.options;
            args.insert(args.end(), inputs.begin(), inputs.end());
            return test::runAsNobody([&] {
                std::ostringstream out, err;
                const int status = run(args, out, err);
                return std::to_string(status) + "|" + out.str() + "|" + err.str();
            });
        };
        SCOPED_TRACE(mode.options.empty() ? "numbers" : "contacts");
        EXPECT_EQ(runIt({ a, locked, a }), "1|" + mode.row1 + mode.row1 + "|" + denied);
        EXPECT_EQ(runIt({ tree }), "0|" + mode.row1 + mode.row3 + "|");
    }
}

// A machine that refuses new threads (a limit on the user's processes, as
// `prlimit --nproc` sets it, for an unprivileged user: root is exempt): every
// helper the run asks for is refused, and the calling thread does all the
// work. The rows are those of an unlimited run, in both modes, over files
// and a walked folder, with the progress line asked for too.
TEST(CompanionOutOfThreads, GoesOnWithTheCallingThread)
{
    test::TempDir dir;
    std::vector<std::string> inputs;
    for (int i = 0; i < 12; ++i) {
        const std::string number = "+1555000" + std::to_string(1000 + i);
        const std::string card = "BEGIN:VCARD\r\nTEL:" + number + "\r\nEND:VCARD\r\n";
        const std::string path = dir.write((i < 6 ? "f" : "tree/f") + std::to_string(i) + ".vcf", card);
        if (i < 6)
            inputs.push_back(path);
    }
    inputs.push_back((dir.path() / "tree").string());
    std::filesystem::permissions(dir.path() / "tree", std::filesystem::perms(0755));

    for (const std::vector<std::string>& mode : { std::vector<std::string> {},
             std::vector<std::string> { "--contacts", "--region", "none", "--format", "csv" } }) {
        std::vector<std::string> args = mode;
        args.insert(args.end(), { "--jobs", "4" });
        args.insert(args.end(), inputs.begin(), inputs.end());
        auto runIt = [&] {
            RunEnvironment env;
            env.progressOnTerminal = true;
            std::ostringstream out, err;
            const int status = run(args, out, err, env);
            return std::to_string(status) + "|" + out.str() + "|" + err.str();
        };
        const std::string unlimited = runIt();
        const std::string limited = test::runAsNobody([&] {
            const rlimit one { 1, 1 };
            if (::setrlimit(RLIMIT_NPROC, &one) != 0)
                return std::string("setrlimit failed");
            // The limit must bite, or this test shows nothing.
            try {
                std::thread probe([] {});
                probe.join();
                return std::string("a thread started despite the limit");
            } catch (const std::system_error&) {
            }
            return runIt();
        });
        SCOPED_TRACE(mode.empty() ? "numbers" : "contacts");
        EXPECT_EQ(limited, unlimited);
        EXPECT_EQ(unlimited.substr(0, 2), "0|");
    }
}

// An exception no step of the run expected (here from the stream the list of
// files comes from) ends the run with its message and status 1.
TEST(CompanionUnexpectedFailure, IsReportedWithStatusOne)
{
    struct BrokenList : std::streambuf {
        int_type underflow() override { throw std::runtime_error("the list broke"); }
    } broken;
    std::istream list(&broken);
    list.exceptions(std::ios::badbit);
    RunEnvironment env;
    env.standardInput = &list;
    std::ostringstream out, err;
    EXPECT_EQ(run({ "--files-from", "-" }, out, err, env), 1);
    EXPECT_EQ(err.str(), "quorvane-cli: the list broke\n");
    EXPECT_EQ(out.str(), "");
}

} // namespace
} // namespace qv::cli
