// Saving to the real disk: files replaced only when complete, folders and bad
// names refused at creation, devices written in place, and the commands on top.
#include "AsNobody.h"
#include "ListFixture.h"
#include "ReadFile.h"
#include "ScriptedDesktop.h"
#include "TempDir.h"
#include "export/AlignedTextExport.h"
#include "export/DiskTextFileSystem.h"
#include "export/ExportCommands.h"
#include "foundation/ErrorTrap.h"
#include "foundation/Failure.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qv {
namespace {

namespace fs = std::filesystem;

using test::readFile;

// Lists the names directly inside a folder, without descending into subfolders. They are sorted so
// tests can compare against an exact vector whatever order directory_iterator yields.
std::vector<std::string> entries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Returns the permission bits of a path. Masking with 07777 keeps the rwx, setuid, setgid and
// sticky bits and drops the file-type bits, so 0640 compares equal to a plain octal literal. A
// failing stat is recorded as a test failure.
mode_t modeOf(const fs::path& path)
{
    struct stat st;
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
}

// Checks that the target does not exist until close, and that after close it holds every line
// ending in CRLF, with the empty line written as a bare "\r\n". Once the handle is released, only
// out.txt remains in the folder, so whatever held the bytes before completion was removed.
TEST(DiskFiles, TargetAppearsOnlyWhenCompleteAndNoTemporaryIsLeft)
{
    test::TempDir dir;
    DiskTextFileSystem disk;
    const fs::path target = dir.path() / "out.txt";
    auto file = disk.create(target.string());
    file->writeLine("5551234567");
    file->writeLine("");
    EXPECT_FALSE(fs::exists(target));
    file->close();
    EXPECT_EQ(readFile(target), "5551234567\r\n\r\n");
    // Releasing the handle after a successful close must not remove or change the finished target.
    file.reset();
    EXPECT_EQ(entries(dir.path()), std::vector<std::string> { "out.txt" });
}

// Destroying a file without calling close is treated as abandoning it, so the earlier content must
// survive untouched.
TEST(DiskFiles, AbandonedFileLeavesTheOldOneAsItWas)
{
    test::TempDir dir;
    const std::string target = dir.write("out.txt", "old content\r\n");
    DiskTextFileSystem disk;
    {
        auto file = disk.create(target);
        // 20000 lines of 20 digits plus CRLF come to 440000 bytes, enough that data must already
        // have left the buffer before the abandon.
        for (int i = 0; i < 20000; ++i) // past the buffer, so bytes reached the temporary file
            file->writeLine("12345678901234567890");
    }
    EXPECT_EQ(readFile(target), "old content\r\n");
    // No leftover staging entry may remain after the abandon either.
    EXPECT_EQ(entries(dir.path()), std::vector<std::string> { "out.txt" });
}

TEST(DiskFiles, ReplacementKeepsPermissionsAndNewFilesFollowTheUmask)
{
    test::TempDir dir;
    const std::string existing = dir.write("kept.txt", "a much longer old content than the new one\r\n");
    // Gives the existing file mode 0640 so the check below can tell a kept mode from one derived
    // from the umask.
    fs::permissions(existing, fs::perms(0640));
    DiskTextFileSystem disk;
    auto file = disk.create(existing);
    file->writeLine("1");
    file->close();
    EXPECT_EQ(readFile(existing), "1\r\n");
    EXPECT_EQ(modeOf(existing), 0640u);

    // Under umask 022 a fresh file is expected at 0644, with the group and other write bits
    // cleared. The old mask is saved so it can be put back.
    const mode_t mask = ::umask(022);
    const fs::path fresh = dir.path() / "fresh.txt";
    auto second = disk.create(fresh.string());
    second->close();
    ::umask(mask);
    EXPECT_EQ(modeOf(fresh), 0644u);
}

TEST(DiskFiles, LongFileIsWrittenWhole)
{
    test::TempDir dir;
    DiskTextFileSystem disk;
    const fs::path target = dir.path() / "long.txt";
    std::string expected;
    auto file = disk.create(target.string());
    // 100000 ten-digit numbers at 12 bytes each, with CRLF, give 1200000 bytes of ordinary lines.
    for (int i = 0; i < 100000; ++i) {
        const std::string line = std::to_string(5550000000LL + i);
        file->writeLine(line);
        expected += line + "\r\n";
    }
    // A single 200000-byte line cannot fit the buffer at once, so writeLine must pass it through
    // whole.
    const std::string huge(200000, '7'); // one line larger than the buffer
    file->writeLine(huge);
    expected += huge + "\r\n";
    file->close();
    EXPECT_EQ(readFile(target), expected);
}

// Writing through a symlink must update the file it points at and leave the link itself a symlink,
// not turn it into a regular file.
TEST(DiskFiles, SymbolicLinkIsFollowedNotReplaced)
{
    test::TempDir dir;
    const std::string real = dir.write("real.txt", "old\r\n");
    const fs::path link = dir.path() / "link.txt";
    fs::create_symlink(real, link);
    DiskTextFileSystem disk;
    auto file = disk.create(link.string());
    file->writeLine("new");
    file->close();
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readFile(real), "new\r\n");
}

// One path that create must refuse, and the std::errc expected on the thrown Failure.
struct CreateFailure {
    const char* name;
    std::string relative; // below the temporary folder; "" for the empty path
    std::errc code;
};

void PrintTo(const CreateFailure& c, std::ostream* os)
{
    *os << c.name;
}

class DiskCreateFailures : public ::testing::TestWithParam<CreateFailure> { };

TEST_P(DiskCreateFailures, RefusedAtCreationWithTheSystemsCode)
{
    test::TempDir dir;
    fs::create_directory(dir.path() / "folder");
    DiskTextFileSystem disk;
    // An empty relative part yields a truly empty path; joining "" onto the folder would instead
    // name the temporary folder itself.
    const std::string path = GetParam().relative.empty() ? std::string() : (dir.path() / GetParam().relative).string();
    try {
        disk.create(path);
        // Reached only if create returned a file instead of throwing.
        ADD_FAILURE() << "created " << path;
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code(), GetParam().code) << failure.what();
    }
    // After the refusal the temporary folder still holds only "folder", and that folder is empty,
    // so the refused create left nothing behind.
    EXPECT_EQ(entries(dir.path()), std::vector<std::string> { "folder" });
    EXPECT_TRUE(fs::is_empty(dir.path() / "folder"));
}

// NAME_MAX + 1 characters is one past the longest single path component; "folder/" with a trailing
// slash must still give is_a_directory.
const CreateFailure kCreateFailures[] = {
    { "Folder", "folder", std::errc::is_a_directory },
    { "FolderWithSlash", "folder/", std::errc::is_a_directory },
    { "MissingFolder", "missing/out.txt", std::errc::no_such_file_or_directory },
    { "NameTooLong", std::string(NAME_MAX + 1, 'n'), std::errc::filename_too_long },
    { "EmptyPath", "", std::errc::no_such_file_or_directory },
};

INSTANTIATE_TEST_SUITE_P(Disk, DiskCreateFailures, ::testing::ValuesIn(kCreateFailures),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(DiskFiles, LongestNameStillWorks)
{
    test::TempDir dir;
    DiskTextFileSystem disk;
    // Exactly NAME_MAX characters is accepted, so the refusal above sits right at the boundary.
    const fs::path target = dir.path() / std::string(NAME_MAX, 'n');
    auto file = disk.create(target.string());
    file->writeLine("1");
    file->close();
    EXPECT_EQ(readFile(target), "1\r\n");
}

TEST(DiskFiles, DevicesAreWrittenInPlaceAndSurvive)
{
    DiskTextFileSystem disk;
    EXPECT_TRUE(disk.exists("/dev/full"));
    // /dev/full opens, and writeLine does not throw here; the no-space error must surface at
    // close.
    auto full = disk.create("/dev/full");
    full->writeLine("5551234567");
    try {
        full->close();
        ADD_FAILURE() << "a full device took the bytes";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code(), std::errc::no_space_on_device);
    }
    // The device must still be a character device afterwards, so the save wrote in place rather
    // than replacing the path.
    EXPECT_TRUE(fs::is_character_file("/dev/full"));

    auto null = disk.create("/dev/null");
    null->writeLine("5551234567");
    null->close();
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// exists is true for a regular file and a folder, and false for a missing name and for the empty
// path.
TEST(DiskFiles, ExistsForFilesAndFoldersOnly)
{
    test::TempDir dir;
    const std::string file = dir.write("a.txt", "x");
    DiskTextFileSystem disk;
    EXPECT_TRUE(disk.exists(file));
    EXPECT_TRUE(disk.exists(dir.path().string()));
    EXPECT_FALSE(disk.exists((dir.path() / "b.txt").string()));
    EXPECT_FALSE(disk.exists(""));
}

// The commands as the window runs them, with the disk behind them.
TEST(DiskCommands, SavesByNameAsTypedAndReplacesAfterYes)
{
    test::TempDir dir;
    test::ScriptedDesktop desktop;
    MemoryReportList list = test::makeList(test::resultsShape({ "5551234567", "12345" }));
    ExportCommands commands(desktop, list);
    const fs::path numbers = dir.path() / "numbers";
    const std::string existing = dir.write("list.csv", "an old and longer content\r\nsecond line\r\n");
    // Answers are consumed in order: the aligned save gets "numbers", with no extension added, and
    // the comma save gets the existing list.csv. The single true answers its overwrite question.
    desktop.saveFileAnswers = { numbers.string(), existing };
    desktop.questionAnswers = { true };
    commands.PushButton6_Click();
    commands.PushButton2_Click();
    // "5551234567" sets the column width at 10, so the 7-character header gets 3 spaces and
    // "12345" gets 5. Every cell is followed by a tab.
    EXPECT_EQ(readFile(numbers), "Results   \t\r\n5551234567\t\r\n12345     \t\r\n");
    // The new comma content is shorter than the old, and no trailing part of the old content may
    // remain.
    EXPECT_EQ(readFile(existing), "5551234567,\r\n12345\r\n");
    // Only the two saved files exist, so no staging file outlives either save.
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string> { "list.csv", "numbers" }));
    EXPECT_TRUE(desktop.errorReports().empty());
}

TEST(DiskCommands, FullDeviceGivesOneReportPerSave)
{
    test::ScriptedDesktop desktop;
    MemoryReportList list = test::makeList(test::resultsShape({ "5551234567", "12345" }));
    ExportCommands commands(desktop, list);
    // /dev/full exists, so each save asks the overwrite question, and both true answers let them
    // proceed. Each save then yields exactly one report, first the aligned saver's and then the
    // comma saver's.
    desktop.saveFileAnswers = { "/dev/full", "/dev/full" };
    desktop.questionAnswers = { true, true };
    commands.PushButton6_Click();
    commands.PushButton2_Click();
    EXPECT_EQ(desktop.errorReports(),
        (std::vector<std::string> { errorReportText("No space left on device", kAlignedSaverLocation, 232),
            errorReportText(
                "No space left on device", "in Tellimark2021/08/31.SaveComma.SaveListviewAsCommaDelimToFile ", 182) }));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// Root ignores permission bits, so the saves run in a child process that has
// given up root for the "nobody" user. In a folder the user may not write, a
// new file is refused with one report and nothing changed; a writable file
// that is there is written in place, since no new file can replace it.
TEST(DiskCommands, FolderWithoutWritePermission)
{
    // Skipped unless the effective user is root, since only root can give up its rights to another
    // user.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to switch to an unprivileged user";
    test::TempDir dir;
    const fs::path folder = dir.path() / "readonly";
    fs::create_directory(folder);
    const std::string target = (folder / "out.txt").string();
    {
        std::ofstream(target, std::ios::binary) << "old\r\n";
    }
    // With 0755 only the owner, root here, may add files to the folder. The existing target at
    // 0666 is writable by anyone.
    fs::permissions(folder, fs::perms(0755));
    fs::permissions(target, fs::perms(0666));

    // Runs one aligned save in a child process as "nobody" and returns all of its reports, each
    // followed by a newline, so an empty string means no report.
    const auto save = [&](const std::string& path) {
        return test::runAsNobody([&] {
            test::ScriptedDesktop desktop;
            DiskTextFileSystem disk;
            MemoryReportList list = test::makeList(test::resultsShape({ "5551234567" }));
            SaveListviewProperlySpaced(desktop, list, path, disk);
            std::string all;
            for (const std::string& report : desktop.errorReports())
                all += report + "\n";
            return all;
        });
    };
    // A new file in the unwritable folder fails at creation with exactly one report, and the
    // existing file and folder listing stay as they were.
    EXPECT_EQ(
        save((folder / "new.txt").string()), errorReportText("Permission denied", kAlignedSaverLocation, 156) + "\n")
        << "exactly one report, at the creation";
    EXPECT_EQ(readFile(target), "old\r\n");
    EXPECT_EQ(entries(folder), std::vector<std::string> { "out.txt" });

    // The writable existing target is overwritten in place with no report, and no other entry
    // appears in the folder.
    EXPECT_EQ(save(target), "");
    EXPECT_EQ(readFile(target), "Results   \t\r\n5551234567\t\r\n");
    EXPECT_EQ(entries(folder), std::vector<std::string> { "out.txt" });
}

} // namespace
} // namespace qv
