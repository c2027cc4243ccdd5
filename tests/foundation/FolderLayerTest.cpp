/*
 * Tests the folder layer's wildcard matching, its case-insensitive ordering, and SystemFolderLayer
 * against a real temporary tree. For each path the layer reports a set of attribute bits: hidden
 * from a leading dot, read-only from the file mode, archive for files, directory for folders, and
 * reparse point for symbolic links. listFiles and listSubfolders return sorted names. inspect,
 * isOpenableFile and exists answer for a single path. The SystemLayer fixture gives each test a
 * fresh folder and a layer.
 */
#include "foundation/FolderLayer.h"

#include "TempDir.h"
#include "foundation/Failure.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {
namespace {

namespace fs = std::filesystem;

// name becomes the generated test's name through the lambda at the end of the instantiation.
struct WildcardCase {
    const char* name;
    const char* file;
    const char* pattern;
    bool matches;
};

class Wildcard : public ::testing::TestWithParam<WildcardCase> { };

TEST_P(Wildcard, Matches)
{
    EXPECT_EQ(matchesWildcard(GetParam().file, GetParam().pattern), GetParam().matches);
}

// Matching ignores ASCII case and compares raw bytes. A star may span dots, "?" takes exactly one
// byte, an empty pattern matches nothing, and "*.*" also matches a name without a dot. In
// "vcf.vcf.vcx" the earlier ".vcf" runs must not count as a match, because the name ends in
// ".vcx".
INSTANTIATE_TEST_SUITE_P(Cases, Wildcard,
    ::testing::Values(WildcardCase { "LowerExtension", "a.vcf", "*.vcf", true },
        WildcardCase { "UpperExtension", "B.VCF", "*.vcf", true },
        WildcardCase { "MixedCasePattern", "c.vcf", "*.VcF", true },
        WildcardCase { "OtherExtension", "notes.txt", "*.vcf", false },
        WildcardCase { "LongerExtension", "a.vcfx", "*.vcf", false },
        WildcardCase { "ExtensionInTheMiddle", "a.vcf.txt", "*.vcf", false },
        WildcardCase { "TwoDotsEndingRight", "a.txt.vcf", "*.vcf", true },
        WildcardCase { "OnlyTheExtension", ".vcf", "*.vcf", true },
        WildcardCase { "NoExtensionStarDotStar", "README", "*.*", true },
        WildcardCase { "EmptyPatternNeverMatches", "a", "", false },
        WildcardCase { "QuestionMarkOneByte", "ab.vcf", "a?.vcf", true },
        WildcardCase { "QuestionMarkNotEmpty", "a.vcf", "a?.vcf", false },
        WildcardCase { "BacktrackOverRepeats", "vcf.vcf.vcx", "*.vcf", false },
        WildcardCase { "NonUtf8Bytes", "\xff\xfe.VCF", "*.vcf", true }),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(LessIgnoringCase, OrdersWithoutCaseAndStaysTotal)
{
    std::vector<std::string> names { "b.vcf", "A.vcf", "a.vcf", "C.vcf", "_x", "B" };
    // Names equal apart from case still get a fixed order, with "A.vcf" before "a.vcf", so the
    // comparison stays a strict ordering. "_x" after "C.vcf" fits letters being compared as upper
    // case. "B" comes before "b.vcf" because it is the shorter prefix.
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return lessIgnoringCase(a, b); });
    EXPECT_EQ(names, (std::vector<std::string> { "A.vcf", "a.vcf", "B", "b.vcf", "C.vcf", "_x" }));
}

class SystemLayer : public ::testing::Test {
protected:
    test::TempDir dir;
    SystemFolderLayer layer;
    // Joins a relative name onto the fixture's temporary folder.
    std::string at(const std::string& relative) const { return (dir.path() / relative).string(); }
};

TEST_F(SystemLayer, ListsFilesSortedWithHiddenButNoFoldersOrSpecialFiles)
{
    dir.writeEntriesOfEveryKind();

    std::vector<FileEntry> files;
    layer.listFiles(dir.path().string(), "*.vcf", files);
    std::vector<std::string> names;
    for (const auto& f : files)
        names.push_back(f.name);
    // Results are sorted ignoring case. The link to a file is listed, while folders are left out.
    EXPECT_EQ(names, (std::vector<std::string> { ".hidden.vcf", "A.VCF", "b.vcf", "link.vcf" }));
    EXPECT_EQ(files[0].attributes, kAttrHidden | kAttrArchive);
    EXPECT_EQ(files[1].attributes, kAttrArchive);
    // The link keeps the archive bit of a file and adds the reparse point bit.
    EXPECT_EQ(files[3].attributes, kAttrArchive | kAttrReparsePoint);
}

TEST_F(SystemLayer, ReadOnlyFileCarriesTheReadOnlyAttribute)
{
    const std::string path = dir.write(".kept.vcf", "x");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    std::vector<FileEntry> files;
    layer.listFiles(dir.path().string(), "*.*", files);
    ASSERT_EQ(files.size(), 1U);
    // Mode 0444 gives the read-only bit. The leading dot adds hidden, and archive marks a file.
    EXPECT_EQ(files[0].attributes, kAttrReadOnly | kAttrHidden | kAttrArchive);
}

TEST_F(SystemLayer, UnreadableFolderListsNoFiles)
{
    // The vector is preloaded so the test shows that a failed listing clears it instead of
    // appending or throwing.
    std::vector<FileEntry> files { { "stale", 0 } };
    layer.listFiles(at("missing"), "*.*", files);
    EXPECT_TRUE(files.empty());
}

struct InspectCase {
    const char* name;
    const char* path; // relative to a fixture tree, "" = the tree itself
    // A negative value means inspect must return no value at all.
    int attributes; // -1: cannot be examined
};

class Inspect : public ::testing::TestWithParam<InspectCase> { };

TEST_P(Inspect, GivesAttributeValue)
{
    test::TempDir dir;
    dir.write("plain.vcf", "x");
    dir.write(".hidden/inner.vcf", "x");
    fs::create_directory(dir.path() / "sub");
    // Link targets are relative, so they resolve from the link's own folder.
    fs::create_directory_symlink("sub", dir.path() / "sublink");
    fs::create_symlink("plain.vcf", dir.path() / "filelink");
    fs::create_symlink("nowhere", dir.path() / "dangling");
    const std::string readOnly = dir.write("readonly.vcf", "x");
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);

    const std::string path = (dir.path() / GetParam().path).string();
    const auto info = SystemFolderLayer().inspect(path);
    if (GetParam().attributes < 0) {
        EXPECT_FALSE(info.has_value());
        return;
    }
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->attributes, GetParam().attributes);
    EXPECT_FALSE(info->isRoot);
}

// Folders carry only the directory bit, with no archive bit, and a trailing separator changes
// nothing. A link adds the reparse point bit to its target's bits. A dangling link reports the
// reparse point bit alone, and a missing path gives an empty optional.
INSTANTIATE_TEST_SUITE_P(Cases, Inspect,
    ::testing::Values(InspectCase { "RegularFile", "plain.vcf", kAttrArchive },
        InspectCase { "ReadOnlyFile", "readonly.vcf", kAttrArchive | kAttrReadOnly },
        InspectCase { "Folder", "sub", kAttrDirectory },
        InspectCase { "FolderWithTrailingSeparator", "sub/", kAttrDirectory },
        InspectCase { "HiddenFolder", ".hidden/", kAttrDirectory | kAttrHidden },
        InspectCase { "LinkToFolder", "sublink", kAttrDirectory | kAttrReparsePoint },
        InspectCase { "LinkToFile", "filelink", kAttrArchive | kAttrReparsePoint },
        InspectCase { "DanglingLink", "dangling", kAttrReparsePoint }, InspectCase { "Missing", "missing", -1 }),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(InspectRoot, RootIsRoot)
{
    const auto info = SystemFolderLayer().inspect("/");
    ASSERT_TRUE(info.has_value());
    EXPECT_TRUE(info->isRoot);
    // Only the directory bit is checked on the root.
    EXPECT_EQ(info->attributes & kAttrDirectory, kAttrDirectory);
}

TEST_F(SystemLayer, SubfoldersIncludeLinksToFoldersAndDots)
{
    fs::create_directory(at("b"));
    fs::create_directory(at("A"));
    fs::create_directory_symlink("b", at("c-link"));
    fs::create_symlink("nowhere", at("dangling"));
    dir.write("file.vcf", "x");
    std::vector<std::string> names;
    layer.listSubfolders(dir.path().string() + "/", names);
    // "." and ".." are listed, along with a link to a folder. The dangling link and the file are
    // left out.
    EXPECT_EQ(names, (std::vector<std::string> { ".", "..", "A", "b", "c-link" }));
}

TEST_F(SystemLayer, SubfolderListingFailuresCarryTheirCodes)
{
    std::vector<std::string> names;
    try {
        // A missing folder raises a Failure with the program's PathNotFound code and its text.
        layer.listSubfolders(at("missing") + "/", names);
        FAIL() << "listing a missing folder succeeded";
    } catch (const Failure& f) {
        EXPECT_EQ(f.code(), Errc::PathNotFound);
        EXPECT_STREQ(f.what(), "Path not found");
    }
    const std::string file = dir.write("file.vcf", "x");
    try {
        // A file named as a folder gives the same PathNotFound code.
        layer.listSubfolders(file + "/", names);
        FAIL() << "listing a file succeeded";
    } catch (const Failure& f) {
        EXPECT_EQ(f.code(), Errc::PathNotFound);
    }
}

TEST_F(SystemLayer, OpenableFileTest)
{
    const std::string file = dir.write("a.vcf", "x");
    ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0644), 0);
    EXPECT_TRUE(layer.isOpenableFile(file));
    EXPECT_FALSE(layer.isOpenableFile(dir.path().string()));
    EXPECT_FALSE(layer.isOpenableFile(at("missing")));
    // Only a regular file counts as openable. A folder, a missing path, a FIFO and an empty path
    // do not.
    EXPECT_FALSE(layer.isOpenableFile(at("pipe"))); // must not block either
    EXPECT_FALSE(layer.isOpenableFile(""));
    EXPECT_TRUE(layer.exists(file));
    // exists, unlike isOpenableFile, is true for a folder as well.
    EXPECT_TRUE(layer.exists(dir.path().string()));
    EXPECT_FALSE(layer.exists(at("missing")));
}

} // namespace
} // namespace qv
