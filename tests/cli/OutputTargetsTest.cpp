// Every kind of thing an output path can name, written by both programs: the
// companion's --output and the window's "Save Results As Text File". Both go
// through the one writer, so each target must fare the same in both. The saves
// run as an unprivileged user, for whom read-only files and folders refuse.

#include "AsNobody.h"
#include "MemoryReportList.h"
#include "ReadFile.h"
#include "ScriptedDesktop.h"
#include "SmallDisk.h"
#include "TempDir.h"
#include "cli/Companion.h"
#include "export/ExportCommands.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace qv {
namespace {

namespace fs = std::filesystem;

enum class Program { Companion, Window };

// A card with two TEL lines; the window branch of save() adds the same two numbers as rows, so
// both programs are given the same results to write.
const std::string kCard = "BEGIN:VCARD\r\nTEL:5551234567\r\nTEL:55598765432\r\nEND:VCARD\r\n";

// The kinds of path the first test builds as an output target; the switch in that test turns each
// one into a concrete path under a fresh folder.
enum class Kind {
    NewFile,
    ExistingFile,
    LinkToFile,
    DanglingLink,
    Pipe,
    Socket,
    DevNull,
    DevStdout,
    DevStderr,
    Dash,
    Folder,
    MissingFolder,
    ReadOnlyFile,
    ReadOnlyFolder,
};

// One row of kTargets: a name for the trace, the kind of target, and whether the save must
// succeed, which picks the expected "ok|" or "refused|" result.
struct TargetCase {
    const char* name;
    Kind kind;
    bool written; // false: refused with nothing changed
};

// Every Kind appears exactly once: the first ten must be written, the last four refused with
// nothing changed.
const TargetCase kTargets[] = {
    { "NewFile", Kind::NewFile, true },
    { "ExistingFile", Kind::ExistingFile, true },
    { "LinkToFile", Kind::LinkToFile, true },
    { "DanglingLink", Kind::DanglingLink, true },
    { "Pipe", Kind::Pipe, true },
    { "Socket", Kind::Socket, true },
    { "DevNull", Kind::DevNull, true },
    { "DevStdout", Kind::DevStdout, true },
    { "DevStderr", Kind::DevStderr, true },
    { "Dash", Kind::Dash, true },
    { "Folder", Kind::Folder, false },
    { "MissingFolder", Kind::MissingFolder, false },
    { "ReadOnlyFile", Kind::ReadOnlyFile, false },
    { "ReadOnlyFolder", Kind::ReadOnlyFolder, false },
};

using test::readFile;

// Reads until read returns 0 or a negative value, so an error, or a non-blocking descriptor with
// no data yet, ends the loop quietly with whatever was read so far.
std::string readAll(int fd)
{
    std::string bytes;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<std::size_t>(n));
    return bytes;
}

// Gives a path to the unprivileged user, so it can write there.
void handToNobody(const fs::path& path)
{
    // Skipped unless the effective user is root, since only root may give a path away; lchown
    // changes a symbolic link itself rather than what it points at, which the dangling-link case
    // needs because its target does not exist yet.
    if (::geteuid() == 0 && ::lchown(path.c_str(), 65534, 65534) != 0)
        throw std::runtime_error("chown failed");
}

// Saves the rows of kCard to target; returns "ok" or "refused" followed by
// whatever reached the program's standard output (the window never writes
// there itself).
std::string save(Program program, const std::string& target, const std::string& card, std::string& stdoutText,
    int windowRowCopies = 1)
{
    // The companion runs in process with target as its --output; stdoutText is what it printed to
    // its out stream, and any nonzero status counts as refused.
    if (program == Program::Companion) {
        std::ostringstream out;
        std::ostringstream err;
        const int status = cli::run({ "--output", target, card }, out, err);
        stdoutText = out.str();
        return status == 0 ? "ok" : "refused";
    }
    // The window branch builds a result list holding windowRowCopies copies of the two numbers,
    // scripts the save dialog to answer with target and the question with true, then clicks the
    // save command; refusal shows only as an error report, and stdoutText is not assigned here.
    MemoryReportList results;
    results.addColumn("Results", 7000);
    for (int i = 0; i < windowRowCopies; ++i) {
        for (const char* row : { "5551234567", "55598765432" })
            results.add(row);
    }
    test::ScriptedDesktop desktop;
    desktop.saveFileAnswers = { target };
    desktop.questionAnswers = { true };
    ExportCommands commands(desktop, results);
    commands.PushButton6_Click();
    return desktop.errorReports().empty() ? "ok" : "refused";
}

// Parameterized by Program, so each test below runs once against the companion and once against
// the window.
class OutputTargets : public ::testing::TestWithParam<Program> {
protected:
    // The bytes the program writes to a plain new file.
    std::string expectedBytes(const std::string& card)
    {
        // The reference save goes to its own folder as the current user; its bytes are what every
        // written target is compared with, so neither program's format is hard-coded here.
        test::TempDir reference;
        const std::string path = (reference.path() / "reference.txt").string();
        std::string ignored;
        EXPECT_EQ(save(GetParam(), path, card, ignored), "ok");
        return readFile(path);
    }
};

TEST_P(OutputTargets, EachKindIsReplacedWrittenInPlaceOrRefusedUntouched)
{
    test::TempDir inputs;
    // The folder holding the card is opened to 0755 next, so the unprivileged user can read the
    // card during the saves.
    const std::string card = inputs.write("card.vcf", kCard);
    ::chmod(inputs.path().c_str(), 0755);
    const std::string expected = expectedBytes(card);
    // An empty reference would let written cases pass without checking any content.
    ASSERT_FALSE(expected.empty());

    for (const TargetCase& c : kTargets) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh folder, opened to 0755 so the unprivileged user can reach w
        // inside it, and nothing left by one case shows in another's final listing.
        test::TempDir dir;
        ::chmod(dir.path().c_str(), 0755);
        const fs::path w = dir.path() / "w"; // the unprivileged user's folder
        fs::create_directory(w);
        handToNobody(w);
        std::string target;
        switch (c.kind) {
        case Kind::NewFile:
            target = (w / "new.txt").string();
            break;
        case Kind::ExistingFile:
        case Kind::ReadOnlyFile:
            // Both file cases start from "old\n" owned by the unprivileged user; only the mode
            // differs, 0444 for the refused case and 0640 for the written one, whose mode is
            // checked to survive the save.
            target = dir.write("w/old.txt", "old\n");
            handToNobody(target);
            ::chmod(target.c_str(), c.kind == Kind::ReadOnlyFile ? 0444 : 0640);
            break;
        // LinkToFile makes linked.txt and falls through to the same link as DanglingLink; the
        // link's target is relative, so it resolves inside w, and for DanglingLink linked.txt only
        // appears if the save creates it.
        case Kind::LinkToFile:
            handToNobody(dir.write("w/linked.txt", "old\n"));
            [[fallthrough]];
        case Kind::DanglingLink:
            target = (w / "link").string();
            fs::create_symlink("linked.txt", target);
            handToNobody(target);
            break;
        case Kind::Pipe:
            target = (w / "pipe").string();
            // The FIFO is made before the switch to the unprivileged user; it is opened for
            // reading inside runAsNobody, just before the save.
            ASSERT_EQ(::mkfifo(target.c_str(), 0666), 0);
            handToNobody(target);
            break;
        case Kind::Socket:
            target = (w / "socket").string();
            break; // made by the unprivileged user, who listens on it
        case Kind::DevNull:
            // The device paths already exist and are not created.
            target = "/dev/null";
            break;
        case Kind::DevStdout:
            target = "/dev/stdout";
            break;
        case Kind::DevStderr:
            target = "/dev/stderr";
            break;
        case Kind::Dash:
            // "-" is passed as it stands; the final listing checks that no file named "-" appears
            // in w.
            target = "-";
            break;
        case Kind::Folder:
            target = w.string();
            break;
        case Kind::MissingFolder:
            // The parent folder is missing; the save must be refused and the listing checks that
            // no "missing" folder was made.
            target = (w / "missing" / "new.txt").string();
            break;
        case Kind::ReadOnlyFolder:
            // The "ro" folder belongs to the unprivileged user but is 0555, so new.txt cannot be
            // created in it; it is reopened to 0755 at the end of its check.
            fs::create_directory(w / "ro");
            handToNobody(w / "ro");
            ::chmod((w / "ro").c_str(), 0555);
            target = (w / "ro" / "new.txt").string();
            break;
        }

        // The lambda runs as the unprivileged user and returns "status|received"; with umask 022 a
        // new file gets 0644, which the NewFile check expects.
        const std::string result = test::runAsNobody([&] {
            ::umask(022);
            // What reaches the target while it is written in place.
            int reader = -1;
            // The reader, listener and capture descriptors stay -1 unless their kind needs them,
            // and each later block runs only when its descriptor was opened.
            int listener = -1;
            int capture = -1;
            int saved = -1;
            // /dev/stderr is captured on descriptor 2; /dev/stdout and "-" are captured on
            // descriptor 1.
            const int capturedFd = c.kind == Kind::DevStderr ? STDERR_FILENO : STDOUT_FILENO;
            // Opening a FIFO for reading with O_NONBLOCK returns at once without a writer, so the
            // reader is in place before the save opens the pipe.
            if (c.kind == Kind::Pipe)
                reader = ::open(target.c_str(), O_RDONLY | O_NONBLOCK);
            if (c.kind == Kind::Socket) {
                // Not blocking: a writer that never connected must not hang the test.
                listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
                sockaddr_un address {};
                address.sun_family = AF_UNIX;
                // snprintf cuts a path longer than sun_path short instead of writing past it.
                std::snprintf(address.sun_path, sizeof address.sun_path, "%s", target.c_str());
                // bind creates the socket file at target, owned by the unprivileged user; on
                // failure the result "cannot listen" matches no expected value, so the case fails.
                if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
                    || ::listen(listener, 1) != 0)
                    return std::string("cannot listen");
            }
            if (c.kind == Kind::DevStdout || c.kind == Kind::DevStderr || c.kind == Kind::Dash) {
                // The capture file is unlinked right after it is opened, so it stays usable
                // through its descriptor but never shows in w's listing.
                const std::string capturePath = (w / "captured").string();
                capture = ::open(capturePath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
                ::unlink(capturePath.c_str());
                // The real descriptor is kept in saved and put back after the save, so later
                // output goes where it did before.
                saved = ::dup(capturedFd);
                ::dup2(capture, capturedFd);
            }
            std::string stdoutText;
            std::string out = save(GetParam(), target, card, stdoutText);
            std::string received;
            if (reader >= 0) {
                // Reads only what the save already put in the pipe, since the reader does not
                // block.
                received = readAll(reader);
                ::close(reader);
            }
            if (listener >= 0) {
                // A non-blocking accept fails at once if the save never connected, leaving
                // received empty.
                const int peer = ::accept(listener, nullptr, nullptr);
                if (peer >= 0) {
                    received = readAll(peer);
                    ::close(peer);
                }
                ::close(listener);
            }
            if (capture >= 0) {
                ::dup2(saved, capturedFd);
                ::close(saved);
                ::lseek(capture, 0, SEEK_SET);
                // The bytes may reach the descriptor or, for the companion, its out stream, so
                // both are joined; the window leaves stdoutText empty.
                received = readAll(capture) + stdoutText;
                ::close(capture);
            }
            return out + "|" + received;
        });

        // In-place kinds show their bytes through the reader, listener or capture; file kinds
        // leave received empty and are checked by reading the target below, and /dev/null is
        // written with nothing captured, so it expects "ok|".
        const bool inPlace = c.kind == Kind::Pipe || c.kind == Kind::Socket || c.kind == Kind::DevStdout
            || c.kind == Kind::DevStderr || c.kind == Kind::Dash;
        if (!c.written)
            EXPECT_EQ(result, "refused|");
        else if (inPlace)
            EXPECT_EQ(result, "ok|" + expected);
        else
            EXPECT_EQ(result, "ok|");

        // Per-kind checks that the target is still the kind of thing it was, with the expected
        // content where it can be read back.
        struct stat st { };
        switch (c.kind) {
        case Kind::NewFile:
            EXPECT_EQ(readFile(target), expected);
            ASSERT_EQ(::stat(target.c_str(), &st), 0);
            // 0644 follows from the umask 022 set before the save.
            EXPECT_EQ(st.st_mode & 07777, 0644U);
            break;
        case Kind::ExistingFile:
            EXPECT_EQ(readFile(target), expected);
            ASSERT_EQ(::stat(target.c_str(), &st), 0);
            // The existing file's 0640 must survive being written.
            EXPECT_EQ(st.st_mode & 07777, 0640U);
            break;
        case Kind::ReadOnlyFile:
            EXPECT_EQ(readFile(target), "old\n");
            break;
        case Kind::LinkToFile:
        case Kind::DanglingLink:
            // The link itself is kept, not replaced by a regular file, and the bytes land in
            // linked.txt.
            EXPECT_TRUE(fs::is_symlink(target));
            EXPECT_EQ(readFile(w / "linked.txt"), expected);
            break;
        case Kind::Pipe:
            EXPECT_TRUE(fs::is_fifo(target));
            break;
        case Kind::Socket:
            EXPECT_TRUE(fs::is_socket(target));
            break;
        case Kind::DevNull:
            EXPECT_TRUE(fs::is_character_file("/dev/null"));
            break;
        case Kind::DevStdout:
        case Kind::DevStderr:
            // /dev/stdout and /dev/stderr must still be symbolic links afterwards, not replaced by
            // a file.
            EXPECT_TRUE(fs::is_symlink(target));
            break;
        case Kind::Dash:
        case Kind::MissingFolder:
            break;
        case Kind::Folder:
            EXPECT_TRUE(fs::is_directory(target));
            break;
        case Kind::ReadOnlyFolder:
            // Nothing was made in the read-only folder; it is then reopened to 0755.
            EXPECT_TRUE(fs::is_empty(w / "ro"));
            ::chmod((w / "ro").c_str(), 0755);
            break;
        }
        // Nothing else appeared: no temporary file, no file for "-", no folder.
        std::vector<std::string> names;
        // Listing every name left in w; the capture file was unlinked and never shows.
        for (const auto& entry : fs::directory_iterator(w))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        std::vector<std::string> expectedNames;
        switch (c.kind) {
        case Kind::NewFile:
            expectedNames = { "new.txt" };
            break;
        case Kind::ExistingFile:
        case Kind::ReadOnlyFile:
            expectedNames = { "old.txt" };
            break;
        case Kind::LinkToFile:
        case Kind::DanglingLink:
            expectedNames = { "link", "linked.txt" };
            break;
        case Kind::Pipe:
            expectedNames = { "pipe" };
            break;
        case Kind::Socket:
            expectedNames = { "socket" };
            break;
        case Kind::ReadOnlyFolder:
            expectedNames = { "ro" };
            break;
        // The device targets, "-", Folder and MissingFolder must leave w empty.
        default:
            break;
        }
        EXPECT_EQ(names, expectedNames);
    }
}

// Existing files the saving user may write but not replace by a new file, or
// should not: each keeps its inode (written in place) or, replaced by root,
// its owner, group and mode.
enum class Keeper { ReadOnlyFolder, HardLinks, OtherOwner, RootReplacesOtherUsersFile };

// One identity case: a name for the trace and which file setup to build.
struct KeeperCase {
    const char* name;
    Keeper kind;
};

TEST_P(OutputTargets, FilesThatMustKeepTheirIdentity)
{
    test::TempDir inputs;
    const std::string card = inputs.write("card.vcf", kCard);
    ::chmod(inputs.path().c_str(), 0755);
    const std::string expected = expectedBytes(card);
    const KeeperCase cases[] = {
        { "writable file, folder not writable", Keeper::ReadOnlyFolder },
        { "several hard links", Keeper::HardLinks },
        { "another user's writable file", Keeper::OtherOwner },
        { "root replaces another user's file", Keeper::RootReplacesOtherUsersFile },
    };
    for (const KeeperCase& c : cases) {
        SCOPED_TRACE(c.name);
        const bool asRoot = c.kind == Keeper::RootReplacesOtherUsersFile;
        // This case needs root to give the file to another user, so it is skipped otherwise.
        if (asRoot && ::geteuid() != 0)
            continue; // only root can give a file to another user
        test::TempDir dir;
        ::chmod(dir.path().c_str(), 0755);
        const fs::path w = dir.path() / "w";
        fs::create_directory(w);
        const std::string target = dir.write("w/old.txt", "old\n");
        switch (c.kind) {
        case Keeper::ReadOnlyFolder: // the folder stays root's (when run as root)
            // The file is the unprivileged user's, while w stays 0555, so a new file cannot be
            // created beside it.
            handToNobody(target);
            ::chmod(w.c_str(), 0555);
            break;
        case Keeper::HardLinks:
            handToNobody(w);
            handToNobody(target);
            // other.txt shares the inode; replacing old.txt by a new file would leave other.txt
            // with the old bytes.
            fs::create_hard_link(target, w / "other.txt");
            break;
        case Keeper::OtherOwner: // root's file that anyone may write, in the user's folder
            // w is the unprivileged user's, while the target stays the current user's at 0666.
            handToNobody(w);
            ::chmod(target.c_str(), 0666);
            break;
        case Keeper::RootReplacesOtherUsersFile:
            // Only root reaches this case: the file goes to the unprivileged user at 0640, and
            // root saves over it directly.
            handToNobody(target);
            if (::lchown(target.c_str(), 65534, 65534) != 0)
                FAIL() << "chown failed";
            ::chmod(target.c_str(), 0640);
            break;
        }
        struct stat before { };
        ASSERT_EQ(::stat(target.c_str(), &before), 0);
        const auto saveIt = [&] {
            std::string ignored;
            return save(GetParam(), target, card, ignored);
        };
        // The root case saves as root; every other case saves as the unprivileged user, and both
        // must report "ok".
        EXPECT_EQ(asRoot ? saveIt() : test::runAsNobody(saveIt), "ok");
        EXPECT_EQ(readFile(target), expected);
        struct stat after { };
        ASSERT_EQ(::stat(target.c_str(), &after), 0);
        // Owner, group and the whole st_mode, file type included, must match in every case.
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        // Only the root case may replace the file by a new inode, as long as owner, group and mode
        // match.
        if (!asRoot) {
            EXPECT_EQ(after.st_ino, before.st_ino); // written in place
        }
        // The second name of the hard-linked file must show the new bytes too.
        if (c.kind == Keeper::HardLinks) {
            EXPECT_EQ(readFile(w / "other.txt"), expected);
        }
        ::chmod(w.c_str(), 0755);
        // w is back at 0755; only the target, plus other.txt for hard links, may remain, so no
        // temporary file is left.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(w))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        const std::vector<std::string> expectedNames = c.kind == Keeper::HardLinks
            ? std::vector<std::string> { "old.txt", "other.txt" }
            : std::vector<std::string> { "old.txt" };
        EXPECT_EQ(names, expectedNames);
    }
}

// A file written in place (a new file could not keep its group, or its folder
// takes no new file) on a disk that fills up part way: the save fails, the
// old content is there as it was, and no copy of it is left behind, beside it
// or in the temporary folder.
TEST_P(OutputTargets, AFullDiskLeavesAFileWrittenInPlaceAsItWas)
{
    test::TempDir inputs;
    std::string many;
    // 20000 lines of 16 bytes each ("TEL:555", seven digits, CRLF), about 320000 bytes, far more
    // than the small disk holds.
    for (int i = 0; i < 20000; ++i)
        many += "TEL:555" + std::to_string(1000000 + i) + "\r\n";
    const std::string card = inputs.write("card.vcf", many);
    std::string old;
    // Rows are added until old reaches at least 20000 bytes; each row is numbered by the length so
    // far, e.g. "old row 0\n" then "old row 10\n".
    while (old.size() < 20000)
        old += "old row " + std::to_string(old.size()) + "\n";
    for (const bool readOnlyFolder : { false, true }) {
        SCOPED_TRACE(readOnlyFolder ? "read-only folder" : "group not the user's");
        test::SmallDisk disk; // 64 kB
        test::TempDir spare;
        ::chmod(spare.path().c_str(), 01777);
        const fs::path w = disk.path() / "w";
        fs::create_directory(w);
        const std::string target = (w / "old.txt").string();
        std::ofstream(target, std::ios::binary) << old;
        // As root, the file goes to the unprivileged user with root's group, and w is handed over
        // only in the group case, so a new file could be made there but not keep the group; the
        // file is 0664 in both cases.
        if (::geteuid() == 0) {
            ASSERT_EQ(::lchown(target.c_str(), 65534, 0), 0); // root's group, not the user's
            if (!readOnlyFolder)
                handToNobody(w);
        }
        ::chmod(target.c_str(), 0664);

        // TMPDIR points at spare, so a temporary copy made outside w would show there; the disk is
        // filled only after the old file is written.
        const std::string result = test::runAsNobody([&] {
            ::setenv("TMPDIR", spare.path().c_str(), 1);
            disk.fillUp();
            std::string ignored;
            // 20000 copies of the two rows give the window far more to write than the filled disk
            // holds, as the card does for the companion.
            return save(GetParam(), target, card, ignored, 20000);
        });

        EXPECT_EQ(result, "refused");
        // EXPECT_TRUE with == avoids printing both whole files on failure; only the first 80 bytes
        // of the current content are shown.
        EXPECT_TRUE(readFile(target) == old) << "now " << readFile(target).substr(0, 80);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(w))
            names.push_back(entry.path().filename().string());
        // With one expected name, the listing needs no sorting.
        EXPECT_EQ(names, std::vector<std::string> { "old.txt" });
        EXPECT_TRUE(fs::is_empty(spare.path()));
    }
}

// Each instance is named "Companion" or "Window" after its Program value.
INSTANTIATE_TEST_SUITE_P(Programs, OutputTargets, ::testing::Values(Program::Companion, Program::Window),
    [](const auto& testInfo) { return std::string(testInfo.param == Program::Companion ? "Companion" : "Window"); });

} // namespace
} // namespace qv
