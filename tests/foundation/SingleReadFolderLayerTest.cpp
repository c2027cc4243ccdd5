#include "foundation/SingleReadFolderLayer.h"

#include "TempDir.h"
#include "foundation/Failure.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {
namespace {

namespace fs = std::filesystem;

// Every case runs with no helper (files tested during the reading) and with
// helpers testing them in the background.
class SingleRead : public ::testing::TestWithParam<unsigned> {
protected:
    test::TempDir dir;
    SystemFolderLayer plain;
    std::string at(const std::string& relative) const { return (dir.path() / relative).string(); }
};

// Lists a folder's files with every field, to compare two layers' answers.
std::string describeFiles(FolderLayer& layer, const std::string& folder, std::string_view pattern)
{
    std::vector<FileEntry> files;
    layer.listFiles(folder, pattern, files);
    std::string out;
    for (const auto& f : files)
        out += f.name + " " + std::to_string(f.attributes) + "\n";
    return out;
}

std::size_t openDescriptors()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// The walk's reading of a folder keeps its files, for one listing.
TEST_P(SingleRead, KeepsTheFilesOfTheWalkedFolderForOneListing)
{
    dir.writeEntriesOfEveryKind();
    ASSERT_EQ(::chmod(dir.write(".ro.vcf", "x").c_str(), 0444), 0);
    const std::string root = dir.path().string();

    SingleReadFolderLayer single("*.vcf", GetParam());
    std::vector<std::string> singleNames;
    std::vector<std::string> plainNames;
    single.listSubfolders(root + "/", singleNames);
    plain.listSubfolders(root + "/", plainNames);
    EXPECT_EQ(singleNames, plainNames);

    // Taken from the walk's reading: a file made since does not show.
    const std::string expected = describeFiles(plain, root, "*.vcf");
    dir.write("later.vcf", "x");
    EXPECT_EQ(describeFiles(single, root, "*.vcf"), expected);
    // Taken once: the next listing reads the folder again.
    EXPECT_EQ(describeFiles(single, root, "*.vcf"), describeFiles(plain, root, "*.vcf"));
    EXPECT_NE(describeFiles(single, root, "*.vcf"), expected);
    // Another pattern, or a folder the walk did not read, is read afresh.
    single.listSubfolders(root + "/", singleNames);
    EXPECT_EQ(describeFiles(single, root, "*.*"), describeFiles(plain, root, "*.*"));
    EXPECT_EQ(describeFiles(single, at("folder.vcf"), "*.vcf"), "");
}

TEST_P(SingleRead, ListingFailuresAreThoseOfTheWalk)
{
    SingleReadFolderLayer single("*.vcf", GetParam());
    std::vector<std::string> names;
    try {
        single.listSubfolders(at("missing") + "/", names);
        ADD_FAILURE() << "a missing folder was listed";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code(), Errc::PathNotFound);
    }
    EXPECT_EQ(describeFiles(single, at("missing"), "*.vcf"), "");
}

// Many folders read before any is listed: more checks than may wait open, so
// the reading thread takes some itself; results match a plain listing in any
// order of taking, and no folder stays open, whether or not it was listed.
TEST_P(SingleRead, ManyFoldersGiveThePlainAnswersAndLeaveNothingOpen)
{
    constexpr int kFolders = 300;
    for (int i = 0; i < kFolders; ++i) {
        const std::string folder = "f" + std::to_string(i) + "/";
        for (int j = 0; j < i % 7; ++j)
            dir.write(folder + "c" + std::to_string(j) + ".vcf", "x");
        dir.write(folder + "other.txt", "x");
    }
    const std::size_t openBefore = openDescriptors();
    {
        SingleReadFolderLayer single("*.vcf", GetParam());
        std::vector<std::string> names;
        for (int i = 0; i < kFolders; ++i)
            single.listSubfolders(at("f" + std::to_string(i)) + "/", names);
        // Newest first, so some are still waiting when taken.
        for (int i = kFolders - 1; i >= 0; i -= 2) {
            const std::string folder = at("f" + std::to_string(i));
            ASSERT_EQ(describeFiles(single, folder, "*.vcf"), describeFiles(plain, folder, "*.vcf")) << folder;
        }
    } // the odd half was never listed
    EXPECT_EQ(openDescriptors(), openBefore);
}

INSTANTIATE_TEST_SUITE_P(Helpers, SingleRead, ::testing::Values(0U, 1U, 3U),
    [](const auto& testInfo) { return "Helpers" + std::to_string(testInfo.param); });

} // namespace
} // namespace qv
