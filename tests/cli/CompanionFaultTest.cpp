// The companion when the system fails it: standard output that stops taking
// bytes (a full disk behind a redirection, a closed pipe), and inputs that
// cannot be read by the user running it.

#include "AsNobody.h"
#include "ChildProcess.h"
#include "TempDir.h"
#include "cli/Companion.h"
#include "cli/OutputFile.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <streambuf>
#include <sys/resource.h>
#include <sys/wait.h>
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

// A run ended by a signal while it writes its output file: the temporary file
// goes, the old file stays, and the process ends as the signal ends it. A
// signal the process ignores (SIGHUP under nohup) stays ignored and the
// output is completed.
TEST(CompanionInterrupted, RemovesTheTemporaryFileAndEndsByTheSignal)
{
    struct Case {
        const char* name;
        int signal;
        bool ignored;
    };
    const Case cases[] = {
        { "interrupt", SIGINT, false },
        { "terminate", SIGTERM, false },
        { "hang up", SIGHUP, false },
        { "hang up ignored", SIGHUP, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string target = dir.write("rows.txt", "old rows\n");
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            if (c.ignored)
                std::signal(c.signal, SIG_IGN);
            {
                OutputFile file(target);
                file.write("partial rows\n");
                (void)!::write(ready[1], "x", 1);
                ::usleep(300 * 1000); // the signal comes meanwhile
                file.write("all rows\n");
                file.commit();
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        ::kill(child, c.signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        std::ifstream in(target);
        const std::string text(std::istreambuf_iterator<char>(in), {});
        if (c.ignored) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            EXPECT_EQ(text, "partial rows\nall rows\n");
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
            EXPECT_EQ(text, "old rows\n");
        }
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string> { "rows.txt" });
    }
}

// A file the user may not read, named or found in a walked folder, and a
// walked folder the user may not list: each is reported, the rows of every
// other file still come in order, and the status says not every input was
// read. The same in contacts mode.
TEST(CompanionUnreadableInput, IsReportedAndTheRunGoesOn)
{
    test::TempDir dir;
    auto card = [](const char* number) { return std::string("BEGIN:VCARD\r\nTEL:") + number + "\r\nEND:VCARD\r\n"; };
    const std::string a = dir.write("tree/a.vcf", card("+15550000001"));
    const std::string locked = dir.write("tree/b.vcf", card("+15550000002"));
    dir.write("tree/c.vcf", card("+15550000003"));
    dir.write("tree/closed/d.vcf", card("+15550000004"));
    dir.write("tree/open/e.vcf", card("+15550000005"));
    const std::string halfFile = dir.write("tree/half/f.vcf", card("+15550000006"));
    dir.write("tree/half/sub/g.vcf", card("+15550000007"));
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    for (const char* folder : { "tree", "tree/open" })
        std::filesystem::permissions(dir.path() / folder, std::filesystem::perms::all);
    std::filesystem::permissions(dir.path() / "tree/closed", std::filesystem::perms::none);
    // Listed, not searched: its file and its folder are named.
    std::filesystem::permissions(dir.path() / "tree/half",
        std::filesystem::perms::owner_all | std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    const std::string tree = (dir.path() / "tree").string();

    struct Mode {
        std::vector<std::string> options;
        const char* prefix;
    };
    const Mode modes[] = { { {}, "" }, { { "--contacts", "--region", "none" }, "+" } };
    const std::string denied = "quorvane-cli: " + locked + ": Permission denied\n";
    const std::string walkDenied = "quorvane-cli: " + tree + "/closed: Permission denied\nquorvane-cli: " + tree
        + "/half/sub: Permission denied\n";
    const std::string halfDenied = "quorvane-cli: " + halfFile + ": Permission denied\n";
    for (const Mode& mode : modes) {
        auto row = [&](int n) { return mode.prefix + std::string("1555000000") + std::to_string(n) + "\n"; };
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
        EXPECT_EQ(runIt({ a, locked, a }), "1|" + row(1) + row(1) + "|" + denied);
        EXPECT_EQ(runIt({ tree }), "1|" + row(1) + row(3) + row(5) + "|" + walkDenied + denied + halfDenied);
        EXPECT_EQ(runIt({ "--jobs", "3", tree, a }),
            "1|" + row(1) + row(3) + row(5) + row(1) + "|" + walkDenied + denied + halfDenied);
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
            // A slow run (a loaded machine, a sanitizer build) shows progress
            // lines after a second; only the messages count here.
            std::string messages = err.str();
            for (std::size_t at; (at = messages.find('\r')) != std::string::npos;)
                messages.erase(at, messages.find("\033[K", at) + 3 - at);
            return std::to_string(status) + "|" + out.str() + "|" + messages;
        };
        const std::string unlimited = runIt();
        const std::string limited = test::runAsNobody([&] {
            // The limit must bite, or this test shows nothing.
            if (const std::string trouble = test::refuseNewThreads(); !trouble.empty())
                return trouble;
            return runIt();
        });
        SCOPED_TRACE(mode.empty() ? "numbers" : "contacts");
        // The unlimited run may show a progress line (when it takes over a
        // second); the limited one has no thread for it and no message.
        EXPECT_EQ(limited, unlimited.substr(0, unlimited.find('|', 2) + 1));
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
