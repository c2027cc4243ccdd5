// The companion when the system fails it: standard output that stops taking
// bytes (a full disk behind a redirection, a closed pipe), and inputs that
// cannot be read by the user running it.

#include "AsNobody.h"
#include "ChildProcess.h"
#include "ReadFile.h"
#include "TempDir.h"
#include "cli/Companion.h"
#include "cli/OutputFile.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <pthread.h>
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

// The names in a folder, sorted.
std::vector<std::string> namesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

using test::readFile;

// Runs `body` in a child process, which tells through the descriptor it is
// given (one byte) that it has begun writing; then sends it `signal` after
// `delay` and returns its wait status. The child ends with status 0 when the
// body returns.
int signalWhileWriting(const std::function<void(int ready)>& body, int signal, std::chrono::milliseconds delay)
{
    int ready[2];
    if (::pipe(ready) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        ::close(ready[0]);
        const rlimit noCore { 0, 0 }; // SIGQUIT would leave one
        ::setrlimit(RLIMIT_CORE, &noCore);
        body(ready[1]);
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte;
    const bool begun = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    std::this_thread::sleep_for(delay);
    ::kill(child, signal);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!begun)
        throw std::runtime_error("the child did not begin writing");
    return status;
}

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
    EXPECT_EQ(readFile(target), "old rows\n");
    EXPECT_EQ(namesIn(dir.path() / "out"), std::vector<std::string> { "rows.txt" });
}

// A run ended by a signal while it writes its output file: the temporary file
// goes (or, for a file written in place, its old content is put back and the
// copy goes), the old file stays, and the process ends as the signal ends it.
// A signal the process ignores (SIGHUP under nohup) stays ignored and the
// output is completed.
TEST(CompanionInterrupted, RemovesTheTemporaryFileAndEndsByTheSignal)
{
    struct Case {
        const char* name;
        int signal;
        bool ignored;
        bool inPlace; // the file has a second hard link
    };
    const Case cases[] = {
        { "interrupt", SIGINT, false, false },
        { "terminate", SIGTERM, false, false },
        { "hang up", SIGHUP, false, false },
        { "quit", SIGQUIT, false, false },
        { "hang up ignored", SIGHUP, true, false },
        { "interrupt, in place", SIGINT, false, true },
        { "quit, in place", SIGQUIT, false, true },
        { "hang up ignored, in place", SIGHUP, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string target = dir.write("rows.txt", "old rows\n");
        if (c.inPlace)
            std::filesystem::create_hard_link(target, dir.path() / "link.txt");
        const int status = signalWhileWriting(
            [&](int ready) {
                if (c.ignored)
                    std::signal(c.signal, SIG_IGN);
                OutputFile file(target);
                file.write("partial rows\n");
                (void)!::write(ready, "x", 1);
                ::usleep(300 * 1000); // the signal comes meanwhile
                file.write("all rows\n");
                file.commit();
            },
            c.signal, std::chrono::milliseconds(0));
        const std::string text = readFile(target);
        if (c.ignored) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            EXPECT_EQ(text, "partial rows\nall rows\n");
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
            EXPECT_EQ(text, "old rows\n");
        }
        const std::vector<std::string> expected
            = c.inPlace ? std::vector<std::string> { "link.txt", "rows.txt" } : std::vector<std::string> { "rows.txt" };
        EXPECT_EQ(namesIn(dir.path()), expected);
    }
}

// Ctrl+C while a file is written in place and another thread goes on writing
// it (as the reading threads do): no byte of theirs lands in the old content
// put back.
TEST(CompanionInterrupted, PutsTheOldContentBackWhileAnotherThreadWrites)
{
    test::TempDir dir;
    std::string old;
    while (old.size() < (20U << 20))
        old += "old row " + std::to_string(old.size()) + "\n";
    const std::string target = dir.write("rows.txt", old);
    std::filesystem::create_hard_link(target, dir.path() / "link.txt");
    const int status = signalWhileWriting(
        [&](int ready) {
            OutputFile file(target);
            std::thread writer([&] {
                // The signal goes to the other thread, which is idle.
                sigset_t all;
                ::sigfillset(&all);
                ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
                const std::string rows(1 << 16, 'n');
                file.write(rows);
                (void)!::write(ready, "x", 1);
                for (;;) {
                    file.write(rows);
                    ::usleep(1000);
                }
            });
            for (;;)
                ::pause();
        },
        SIGINT, std::chrono::milliseconds(50));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    const std::string text = readFile(target);
    EXPECT_EQ(text.size(), old.size());
    EXPECT_TRUE(text == old);
    const std::vector<std::string> expected { "link.txt", "rows.txt" };
    EXPECT_EQ(namesIn(dir.path()), expected);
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

// A run that reads none of its inputs has no rows to stand for them: an output
// file stays as it was (a missing one is not made), though the output was
// opened before reading began. One input read is enough to write the file.
TEST(CompanionReadsNothing, LeavesTheOutputFileAsItWas)
{
    struct Case {
        const char* name;
        std::vector<std::string> args; // "OUT", "GOOD", "MISSING", "EMPTYDIR" stand for paths
        bool oldFile; // an output file stands there before the run
        int status;
        bool left; // the run says it left the output as it was
        const char* after; // the output file's content afterwards; nullptr: not there
    };
    const char* kLeft = "quorvane-cli: OUT: no input could be read; left as it was\n";
    const Case cases[] = {
        { "missing input", { "MISSING", "--output", "OUT" }, true, 1, true, "old\n" },
        { "two missing inputs, several jobs", { "--jobs", "2", "MISSING", "MISSING", "--output", "OUT" }, true, 1, true,
            "old\n" },
        { "contacts csv (a header only)", { "--contacts", "--format", "csv", "MISSING", "--output", "OUT" }, true, 1,
            true, "old\n" },
        { "an input that is a device", { "/dev/null", "--output", "OUT" }, true, 1, true, "old\n" },
        { "no output file before", { "MISSING", "--output", "OUT" }, false, 1, true, nullptr },
        { "one input of two read", { "MISSING", "GOOD", "--output", "OUT" }, true, 1, false, "5551234567\n" },
        { "a folder with nothing to read", { "EMPTYDIR", "--output", "OUT" }, true, 0, false, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string out = (dir.path() / "out.txt").string();
        if (c.oldFile)
            dir.write("out.txt", "old\n");
        const std::string good = dir.write("in/good.vcf", "TEL:5551234567\r\n");
        std::filesystem::create_directory(dir.path() / "empty");
        std::vector<std::string> args;
        for (const std::string& arg : c.args) {
            args.push_back(arg == "OUT" ? out
                    : arg == "GOOD"     ? good
                    : arg == "MISSING"  ? (dir.path() / "missing.vcf").string()
                    : arg == "EMPTYDIR" ? (dir.path() / "empty").string()
                                        : arg);
        }
        std::ostringstream stdoutText, err;
        EXPECT_EQ(run(args, stdoutText, err), c.status);
        if (c.left) {
            std::string left = kLeft;
            left.replace(left.find("OUT"), 3, out);
            EXPECT_NE(err.str().find(left), std::string::npos) << err.str();
        } else {
            EXPECT_EQ(err.str().find("left as it was"), std::string::npos) << err.str();
        }
        if (c.after == nullptr) {
            EXPECT_FALSE(std::filesystem::exists(out));
        } else {
            EXPECT_EQ(readFile(out), c.after);
        }
        const std::vector<std::string> expected = c.oldFile || c.after != nullptr
            ? std::vector<std::string> { "empty", "in", "out.txt" }
            : std::vector<std::string> { "empty", "in" };
        EXPECT_EQ(namesIn(dir.path()), expected);
    }
}

// An output name that is a link in a sticky folder every user may write (as
// /tmp): followed only when the link belongs to the folder's owner or to the
// user running the companion, as the system's own rule for such folders has
// it; otherwise refused before anything is read, status 2, and the file the
// link names stays as it was (or is not made).
TEST(CompanionOutputLink, InASharedStickyFolderIsFollowedOnlyWhenTrusted)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to lay out links of several users";
    constexpr uid_t kNobody = 65534;
    constexpr uid_t kStranger = 4242;
    struct Case {
        const char* name;
        bool asNobody; // else root runs it
        uid_t linkOwner;
        mode_t folderMode; // of the link's folder, which root owns
        bool danglingLink; // the linked file does not exist yet
        bool followed;
    };
    const Case cases[] = {
        { "root, another user's link in a sticky shared folder", false, kNobody, 01777, false, false },
        { "root, another user's dangling link there", false, kNobody, 01777, true, false },
        { "root, its own link there", false, 0, 01777, false, true },
        { "root, another user's link, folder not sticky", false, kNobody, 0777, false, true },
        { "root, another user's link, sticky folder not shared", false, kNobody, 01775, false, true },
        { "user, a stranger's link in root's sticky shared folder", true, kStranger, 01777, false, false },
        { "user, the folder owner's link there", true, 0, 01777, false, true },
        { "user, the user's own link there", true, kNobody, 01777, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string card = dir.write("card.vcf", "TEL:5551234567\r\n");
        const std::filesystem::path victims = dir.path() / "victims"; // where the link points
        std::filesystem::create_directory(victims);
        ASSERT_EQ(::chown(victims.c_str(), kNobody, kNobody), 0);
        const std::string victim = (victims / "precious.txt").string();
        if (!c.danglingLink) {
            dir.write("victims/precious.txt", "precious\n");
            ASSERT_EQ(::chown(victim.c_str(), kNobody, kNobody), 0);
        }
        const std::filesystem::path shared = dir.path() / "shared";
        std::filesystem::create_directory(shared);
        ::chmod(shared.c_str(), c.folderMode);
        const std::string link = (shared / "out.txt").string();
        std::filesystem::create_symlink(victim, link);
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);

        const auto runIt = [&] {
            std::ostringstream out, err;
            const int status = run({ "--output", link, card }, out, err);
            return std::to_string(status) + "|" + err.str();
        };
        const std::string result = c.asNobody ? test::runAsNobody(runIt) : runIt();
        const std::string after = readFile(victim);
        if (c.followed) {
            EXPECT_EQ(result, "0|");
            EXPECT_EQ(after, "5551234567\n");
        } else {
            EXPECT_EQ(result,
                "2|quorvane-cli: " + link
                    + ": Not followed: a symbolic link owned by another user in a sticky folder that everyone may "
                      "write\n");
            EXPECT_EQ(std::filesystem::exists(victim), !c.danglingLink);
            if (!c.danglingLink) {
                EXPECT_EQ(after, "precious\n");
            }
        }
        EXPECT_TRUE(std::filesystem::is_symlink(link));
    }
}

} // namespace
} // namespace qv::cli
