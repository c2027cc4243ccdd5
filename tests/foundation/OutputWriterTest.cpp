// The one writer over files it must write in place (their owner, group or
// links could not be kept by a new file), when the writing fails part way or
// is given up: the old content must survive. Run as an unprivileged user, for
// whom another group, a read-only folder and an unreadable file are real.

#include "foundation/OutputWriter.h"

#include "AsNobody.h"
#include "ReadFile.h"
#include "SmallDisk.h"
#include "TempDir.h"
#include "foundation/Failure.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

using test::readFile;

std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void giveTo(const fs::path& path, uid_t user, gid_t group, mode_t mode)
{
    if (::geteuid() == 0 && ::lchown(path.c_str(), user, group) != 0)
        throw std::runtime_error("chown failed");
    ::chmod(path.c_str(), mode);
}

// Why the file must be written in place.
enum class Place {
    OtherGroup, // its group is not one of the user's: a new file could not keep it
    HardLinks, // a new file would split the links
    ReadOnlyFolder, // no new file may be made beside it: its copy goes to the temporary folder
};

struct Layout {
    fs::path folder;
    std::string target;
};

// Lays out old.txt (holding `old`) in a folder on `disk` as `place` asks.
Layout layOut(const test::SmallDisk& disk, Place place, const std::string& old)
{
    Layout layout { disk.path() / "w", "" };
    fs::create_directory(layout.folder);
    layout.target = (layout.folder / "old.txt").string();
    std::ofstream(layout.target, std::ios::binary) << old;
    switch (place) {
    case Place::OtherGroup:
        giveTo(layout.folder, kNobody, kNobody, 0755);
        giveTo(layout.target, kNobody, 0, 0664);
        break;
    case Place::HardLinks:
        giveTo(layout.folder, kNobody, kNobody, 0755);
        giveTo(layout.target, kNobody, kNobody, 0644);
        fs::create_hard_link(layout.target, layout.folder / "other.txt");
        break;
    case Place::ReadOnlyFolder:
        giveTo(layout.folder, 0, 0, 0755);
        giveTo(layout.target, kNobody, kNobody, 0644);
        break;
    }
    return layout;
}

std::string oldContent(std::size_t size)
{
    std::string text;
    while (text.size() < size)
        text += "old row " + std::to_string(text.size()) + "\n";
    return text;
}

enum class Ending { DiskFull, GivenUp };

TEST(OutputWriterInPlace, TheOldContentSurvivesAFailedOrAbandonedWrite)
{
    struct Case {
        const char* name;
        Place place;
        Ending ending;
    };
    const Case cases[] = {
        { "other group, disk full", Place::OtherGroup, Ending::DiskFull },
        { "other group, given up", Place::OtherGroup, Ending::GivenUp },
        { "hard links, disk full", Place::HardLinks, Ending::DiskFull },
        { "hard links, given up", Place::HardLinks, Ending::GivenUp },
        { "read-only folder, disk full", Place::ReadOnlyFolder, Ending::DiskFull },
        { "read-only folder, given up", Place::ReadOnlyFolder, Ending::GivenUp },
    };
    const std::string old = oldContent(20000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SmallDisk disk; // 64 kB
        test::TempDir spare; // the temporary folder, on another disk
        giveTo(spare.path(), 0, 0, 01777);
        const Layout layout = layOut(disk, c.place, old);

        const std::string result = test::runAsNobody([&] {
            ::setenv("TMPDIR", spare.path().c_str(), 1);
            disk.fillUp();
            std::string report;
            try {
                OutputWriter writer(layout.target);
                report += writer.inPlace() ? "in place" : "replaced";
                const std::size_t beside = c.place == Place::HardLinks ? 2 : 1;
                report += !fs::is_empty(spare.path())        ? ", copy in the temporary folder"
                    : namesIn(layout.folder).size() > beside ? ", copy beside"
                                                             : ", no copy";
                const std::string row(4096, 'n');
                for (int i = 0; i < (c.ending == Ending::DiskFull ? 100 : 3); ++i)
                    writer.write(row);
                report += ", given up";
            } catch (const Failure& failure) {
                report += std::string(", failed: ") + failure.what();
            }
            return report;
        });

        const std::string copyPlace = c.place == Place::ReadOnlyFolder ? "copy in the temporary folder" : "copy beside";
        const std::string ending = c.ending == Ending::GivenUp ? "given up"
            : disk.mounted()                                   ? "failed: No space left on device"
                                                               : "failed: File too large";
        EXPECT_EQ(result, "in place, " + copyPlace + ", " + ending);
        EXPECT_TRUE(readFile(layout.target) == old) << "now " << readFile(layout.target).substr(0, 80);
        const std::vector<std::string> expectedNames = c.place == Place::HardLinks
            ? std::vector<std::string> { "old.txt", "other.txt" }
            : std::vector<std::string> { "old.txt" };
        EXPECT_EQ(namesIn(layout.folder), expectedNames);
        EXPECT_TRUE(fs::is_empty(spare.path()));
    }
}

// Where no copy of the old content can be made, nothing is written at all.
TEST(OutputWriterInPlace, IsRefusedUntouchedWhenNoCopyCanBeKept)
{
    struct Case {
        const char* name;
        Place place;
        std::size_t oldSize;
        bool temporaryFolderWritable;
        mode_t mode; // of the file
        bool needsFullDisk; // only a mounted small disk shows it
    };
    const Case cases[] = {
        { "read-only folder, temporary folder refuses", Place::ReadOnlyFolder, 2000, false, 0644, false },
        { "file the user may write but not read", Place::HardLinks, 2000, true, 0200, false },
        { "no room beside, temporary folder refuses", Place::OtherGroup, 40000, false, 0664, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SmallDisk disk;
        if (c.needsFullDisk && !disk.mounted())
            continue;
        test::TempDir spare;
        giveTo(spare.path(), 0, 0, c.temporaryFolderWritable ? 01777 : 0755);
        const std::string old = oldContent(c.oldSize);
        const Layout layout = layOut(disk, c.place, old);
        ::chmod(layout.target.c_str(), c.mode);

        const std::string result = test::runAsNobody([&] {
            ::setenv("TMPDIR", spare.path().c_str(), 1);
            try {
                OutputWriter writer(layout.target);
                return std::string("opened");
            } catch (const Failure& failure) {
                return std::string(failure.what());
            }
        });

        EXPECT_EQ(result.rfind("No copy of the old content could be kept while the file is written in place (", 0), 0U)
            << result;
        EXPECT_NE(result.find("); nothing was changed"), std::string::npos) << result;
        ::chmod(layout.target.c_str(), 0644);
        EXPECT_TRUE(readFile(layout.target) == old) << "now " << readFile(layout.target).substr(0, 80);
        EXPECT_EQ(namesIn(layout.folder).size(), c.place == Place::HardLinks ? 2U : 1U);
        EXPECT_TRUE(fs::is_empty(spare.path()));
    }
}

// An output name ending in '/' where nothing of that name is a folder names a
// folder: said so, and nothing is made.
TEST(OutputWriterNames, ATrailingSlashNamesAFolder)
{
    test::TempDir dir;
    const std::string file = dir.write("file.txt", "old\n");
    for (const std::string& path : { (dir.path() / "new.txt/").string(), file + "/" }) {
        SCOPED_TRACE(path);
        try {
            OutputWriter writer(path);
            ADD_FAILURE() << "opened";
        } catch (const Failure& failure) {
            EXPECT_STREQ(failure.what(), "Names a folder (it ends with '/'), not a file");
            EXPECT_EQ(failure.code(), std::error_code(EISDIR, std::system_category()));
        }
    }
    EXPECT_EQ(readFile(file), "old\n");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string> { "file.txt" });
}

} // namespace
} // namespace qv
