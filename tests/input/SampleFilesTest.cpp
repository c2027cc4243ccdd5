#include "input/SampleFiles.h"

#include "MemoryReportList.h"
#include "MemorySettings.h"
#include "ScriptedDesktop.h"
#include "TempDir.h"
#include "foundation/ErrorTrap.h"

#include <filesystem>
#include <gtest/gtest.h>

#ifndef QUORVANE_SOURCE_SAMPLES
#error "the test needs the source samples folder"
#endif

namespace qv {
namespace {

namespace fs = std::filesystem;

struct ScrambleCase {
    const char* name;
    std::string text;
    std::string key;
    std::string scrambled;
};

class Scramble : public ::testing::TestWithParam<ScrambleCase> { };

TEST_P(Scramble, ShiftsCodesAndComesBack)
{
    EXPECT_EQ(ScrambleText(GetParam().text, GetParam().key), GetParam().scrambled);
    EXPECT_EQ(UnscrambleText(GetParam().scrambled, GetParam().key), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases, Scramble,
    ::testing::Values(
        // 'A' (65) + 'q' (113) = 178 = U+00B2; '/' (47) + 'u' (117) = 164 = U+00A4.
        ScrambleCase { "SumBelow255", "A/", "qu", "\xc2\xb2\xc2\xa4" },
        // 138 + 'q' = 251; code 142 is U+008E.
        ScrambleCase { "SumJustBelow", "\xc2\x8a", "q", "\xc3\xbb" },
        // 142 + 113 = 255 stays 255.
        ScrambleCase { "SumExactly255", "\xc2\x8e", "q", "\xc3\xbf" },
        // 143 + 113 = 256 wraps to 1.
        ScrambleCase { "SumOver255Wraps", "\xc2\x8f", "q", "\x01" },
        // 255 + 255 = 510 wraps to 255.
        ScrambleCase { "LargestSum", "\xc3\xbf", "\xff", "\xc3\xbf" },
        // The key starts again after its last character.
        ScrambleCase { "KeyRepeats", "aaa", "\x01\x02", "bcb" }, ScrambleCase { "Empty", "", "quillpad", "" },
        ScrambleCase { "EmptyKeyChangesNothing", "abc", "", "abc" },
        // Characters past 255 and bytes that are not UTF-8 pass unchanged but
        // use up a key character.
        ScrambleCase { "BeyondLatin1PassesThrough",
            "\xe6\x97\xa5"
            "a",
            "\x05\x01",
            "\xe6\x97\xa5"
            "b" },
        ScrambleCase { "InvalidBytePassesThrough",
            "\xff"
            "a",
            "\x05\x01",
            "\xff"
            "b" }),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(ScrambleRoundTrip, AnyLengthAndEveryCode)
{
    std::string text;
    // Every code 1 to 255 as UTF-8, repeated past 32,767 characters.
    while (text.size() < 100000) {
        for (unsigned code = 1; code <= 255; ++code) {
            if (code < 0x80) {
                text.push_back(static_cast<char>(code));
            } else {
                text.push_back(static_cast<char>(0xC0U | (code >> 6)));
                text.push_back(static_cast<char>(0x80U | (code & 0x3FU)));
            }
        }
    }
    text += "/opt/\xe6\x97\xa5\xff\xc3|tail";
    const std::string scrambled = ScrambleText(text, sampleListKey());
    EXPECT_NE(scrambled, text);
    EXPECT_EQ(scrambled.find('\0'), std::string::npos);
    EXPECT_EQ(UnscrambleText(scrambled, sampleListKey()), text);
}

TEST(ScrambleYields, OncePerCharacter)
{
    test::ScriptedDesktop desktop;
    ScrambleText("ab\xc3\xa9", "k", &desktop);
    EXPECT_EQ(desktop.yields, 3);
}

TEST(SampleKey, IsTheBuildSetting)
{
    EXPECT_FALSE(sampleListKey().empty());
}

struct Samples : ::testing::Test {
    test::TempDir programDir;
    std::string program = programDir.path().string();
    std::string folder = program + "/Samples";
    test::ScriptedDesktop desktop;
    test::MemorySettings settings;
    MemoryReportList list;

    std::string sample(const std::string& name) const { return programDir.write("Samples/" + name, "BEGIN:VCARD\r\n"); }
    std::string recorded() const { return UnscrambleText(settings.values.at("Snapshot"), sampleListKey()); }
    void load(bool yes = false)
    {
        desktop.questionAnswers.push_back(yes);
        PushButton11_Click(desktop, settings, list, program);
    }
};

TEST_F(Samples, RecordsTheFilesNowPresentScrambled)
{
    const std::string b = sample("b.vcf");
    const std::string a = sample("A.vcf");
    const std::string hidden = sample(".hidden.vcf");
    fs::create_directories(folder + "/sub");
    RecordSampleList(settings, program);
    EXPECT_NE(settings.values.at("Snapshot"), hidden + "|" + a + "|" + b);
    EXPECT_EQ(recorded(), hidden + "|" + a + "|" + b);
}

TEST_F(Samples, MissingOrEmptyFolderRecordsTheEmptyText)
{
    RecordSampleList(settings, program);
    EXPECT_EQ(settings.values.at("Snapshot"), "");
    fs::create_directories(folder);
    RecordSampleList(settings, program);
    EXPECT_EQ(settings.values.at("Snapshot"), "");
}

TEST_F(Samples, LoadsOnceSkipsDeletedAndAlwaysAsks)
{
    const std::string a = sample("a.vcf");
    const std::string b = sample("b.vcf");
    const std::string c = sample("c.vcf");
    RecordSampleList(settings, program);
    sample("added-later.vcf");
    fs::remove(b);
    load();
    load();
    EXPECT_EQ(list.texts(), (std::vector<std::string> { a, c }));
    const auto questions = desktop.texts("question");
    ASSERT_EQ(questions.size(), 2U);
    EXPECT_EQ(questions[0],
        "Would you like this software to open the folder where these sample files are stored (so that you can view "
        "them before working with them)?");
    EXPECT_TRUE(desktop.texts("openFolder").empty());
    EXPECT_TRUE(desktop.errorReports().empty());
}

TEST_F(Samples, SamePathAddedByHandIsNotAddedAgainButOtherCaseIs)
{
    const std::string a = sample("a.vcf");
    RecordSampleList(settings, program);
    std::string upper = a;
    upper.replace(upper.size() - 5, 5, "A.vcf");
    list.add(a);
    list.add(upper);
    load();
    EXPECT_EQ(list.texts(), (std::vector<std::string> { a, upper }));

    MemoryReportList other;
    other.add(upper);
    desktop.questionAnswers.push_back(false);
    LoadSampleFiles(other, desktop, settings, program);
    EXPECT_EQ(other.texts(), (std::vector<std::string> { upper, a }));
}

TEST_F(Samples, YesOpensTheSamplesFolder)
{
    sample("a.vcf");
    RecordSampleList(settings, program);
    load(true);
    EXPECT_EQ(desktop.texts("openFolder"), (std::vector<std::string> { folder + "/" }));
}

TEST_F(Samples, NothingRecordedAddsNothingAndStillAsks)
{
    load();
    EXPECT_EQ(list.count(), 0U);
    EXPECT_EQ(desktop.texts("question").size(), 1U);
}

// A recorded list that was edited by hand or damaged names no file that
// exists: the files of this copy's samples folder are recorded again and
// added, and the command ends as usual.
struct DamagedSnapshotCase {
    const char* name;
    std::string stored;
};

class DamagedSnapshot : public Samples, public ::testing::WithParamInterface<DamagedSnapshotCase> { };

TEST_P(DamagedSnapshot, IsRecordedAgainFromThisCopy)
{
    const std::string a = sample("a.vcf");
    settings.values["Snapshot"] = GetParam().stored;
    load();
    EXPECT_EQ(list.texts(), std::vector<std::string> { a });
    EXPECT_EQ(recorded(), a);
    EXPECT_EQ(desktop.texts("question").size(), 1U);
    EXPECT_TRUE(desktop.errorReports().empty());
}

INSTANTIATE_TEST_SUITE_P(Values, DamagedSnapshot,
    ::testing::Values(DamagedSnapshotCase { "NotScrambled", "/tmp|/etc/hostname" },
        DamagedSnapshotCase { "OnlySeparators", "||||" },
        DamagedSnapshotCase { "NulAndInvalidBytes", std::string("\0\xff\xfe|\x01\0|\xc3", 9) },
        DamagedSnapshotCase { "VeryLong", std::string(200000, 'x') + "|" + std::string(200000, '|') }),
    [](const auto& p) { return std::string(p.param.name); });

// The list was recorded by another copy of the program: a build tree, then
// the installed package; or a copy moved elsewhere. Its files are not this
// copy's samples, whether they still exist or not: this copy's files are
// recorded and loaded, the next start-up finds them recorded, and the button
// adds them again only once.
struct OtherCopyCase {
    const char* name;
    bool otherFilesExist;
};

class ListOfAnotherCopy : public Samples, public ::testing::WithParamInterface<OtherCopyCase> { };

TEST_P(ListOfAnotherCopy, IsRecordedAgainFromThisCopy)
{
    test::TempDir otherCopy;
    otherCopy.write("Samples/old.vcf", "BEGIN:VCARD\r\n");
    otherCopy.write("Samples/kept.vcf", "BEGIN:VCARD\r\n");
    RecordSampleList(settings, otherCopy.path().string());
    if (!GetParam().otherFilesExist)
        fs::remove_all(otherCopy.path() / "Samples");
    const std::string b = sample("b.vcf");
    const std::string a = sample("a.vcf");

    load();
    load();
    EXPECT_EQ(list.texts(), (std::vector<std::string> { a, b }));
    EXPECT_EQ(recorded(), a + "|" + b);
    EXPECT_EQ(desktop.texts("question").size(), 2U);
    EXPECT_TRUE(desktop.errorReports().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ListOfAnotherCopy,
    ::testing::Values(OtherCopyCase { "WhileItsFilesExist", true }, OtherCopyCase { "WhoseFilesAreGone", false }),
    [](const auto& p) { return std::string(p.param.name); });

// This copy's own list with a file deleted since stands: the rest is loaded
// and nothing is recorded again. A list naming a file in a folder below the
// samples folder, or beside it, is not this copy's.
TEST_F(Samples, OwnListStandsButAPathOutsideTheFolderDoesNot)
{
    const std::string a = sample("a.vcf");
    const std::string b = sample("b.vcf");
    RecordSampleList(settings, program);
    const std::string own = settings.values.at("Snapshot");
    fs::remove(b);
    load();
    EXPECT_EQ(list.texts(), std::vector<std::string> { a });
    EXPECT_EQ(settings.values.at("Snapshot"), own);

    for (const std::string& stranger : { programDir.write("Samples/sub/c.vcf", "x"), programDir.write("c.vcf", "x"),
             programDir.write("Samples2/c.vcf", "x") }) {
        list.clear();
        settings.values["Snapshot"] = ScrambleText(a + "|" + stranger, sampleListKey());
        load();
        EXPECT_EQ(list.texts(), std::vector<std::string> { a }) << stranger;
        EXPECT_EQ(recorded(), a) << stranger;
    }
}

// A store that cannot keep the new list: the report, then this copy's files
// are loaded all the same and the question follows.
TEST_F(Samples, ListThatCannotBeStoredAgainIsReportedAndStillLoaded)
{
    const std::string a = sample("a.vcf");
    settings.values["Snapshot"] = ScrambleText("/gone/Samples/a.vcf", sampleListKey());
    settings.failWrites = true;
    load();
    EXPECT_EQ(list.texts(), std::vector<std::string> { a });
    EXPECT_EQ(desktop.errorReports(),
        (std::vector<std::string> {
            errorReportText("Permission denied", "in Tellimark2021/08/31.Form1.PushButton11_Click ", 100) }));
    EXPECT_EQ(desktop.texts("question").size(), 1U);
}

// Yes with no program to open folders: the user is told, not left waiting
// for a window that never comes.
TEST_F(Samples, FolderNoProgramCanOpenIsReported)
{
    sample("a.vcf");
    RecordSampleList(settings, program);
    desktop.openFolderResult = false;
    load(true);
    EXPECT_EQ(desktop.texts("openFolder"), (std::vector<std::string> { folder + "/" }));
    EXPECT_EQ(desktop.errorReports(),
        (std::vector<std::string> { errorReportText(
            "No application could open " + folder + "/", "in Tellimark2021/08/31.Form1.PushButton11_Click ", 100) }));
}

TEST_F(Samples, FailureAbandonsTheRestUnderTheCommandsReport)
{
    sample("a.vcf");
    RecordSampleList(settings, program);
    settings.failReads = true;
    PushButton11_Click(desktop, settings, list, program);
    EXPECT_EQ(desktop.errorReports(),
        (std::vector<std::string> {
            errorReportText("Input/output error", "in Tellimark2021/08/31.Form1.PushButton11_Click ", 100) }));
    EXPECT_TRUE(desktop.texts("question").empty());
}

TEST_F(Samples, ShippedSamplesLoadFromTheProgramFolder)
{
    std::vector<std::string> shipped;
    fs::create_directories(folder);
    for (const auto& entry : fs::directory_iterator(QUORVANE_SOURCE_SAMPLES)) {
        if (!entry.is_regular_file())
            continue;
        fs::copy_file(entry.path(), fs::path(folder) / entry.path().filename());
        shipped.push_back(folder + "/" + entry.path().filename().string());
    }
    ASSERT_GE(shipped.size(), 3U);
    RecordSampleList(settings, program);
    load();
    auto listed = list.texts();
    std::sort(listed.begin(), listed.end());
    std::sort(shipped.begin(), shipped.end());
    EXPECT_EQ(listed, shipped);
}

} // namespace
} // namespace qv
