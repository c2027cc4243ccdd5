/*
 * Drives ExtractionRun, which a button press starts, through a scripted desktop, in-memory input
 * and result lists, and in-memory option boxes. Each test then checks the rows appended, the
 * messages shown, the error reports and the mouse pointer. The desktop's onYield hook runs test
 * code at each yield of the run, so a test can change boxes, lists or files partway through, or
 * press again, and see how the run responds. Files are written into a temporary folder and their
 * paths are added to the input list. A press runs to completion before it returns.
 */
#include "extract/ExtractionRun.h"

#include "AsNobody.h"
#include "MemoryReportList.h"
#include "ScriptedDesktop.h"
#include "TempDir.h"
#include "foundation/Failure.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {
namespace {

using Rows = std::vector<std::string>;

// The worked card gives three candidates of five or more digits: 15551234567, because the plus,
// brackets, spaces and hyphens do not split a number; 5559876543; and 20210831 from the date. The
// version and the colon-separated time give only two-digit runs.
const std::string kWorkedExample = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane;;;\r\nTEL;TYPE=CELL:+1 (555) 123-4567\r\n"
                                   "TEL;TYPE=HOME:555.987.6543\r\nREV:2021-08-31T10:20:30Z\r\nEND:VCARD\r\n";

// The seventeen option boxes, held in memory; captions as the window shows them.
class MemoryBoxes : public OptionBoxes {
public:
    // Captions follow index plus five, so index 0 reads "5" and index 5 reads "10"; the name
    // option gets its own caption.
    MemoryBoxes()
    {
        for (int i = 0; i < kNameOption; ++i)
            captions[static_cast<std::size_t>(i)] = std::to_string(i + 5);
        captions[kNameOption] = "Include name along with phone number";
    }
    // Only the Ticked state counts, so a greyed box selects no length.
    bool ticked(int index) const override { return state(index) == Ticked; }
    // at() throws std::out_of_range for an index outside the array instead of reading past it.
    int state(int index) const override { return states.at(static_cast<std::size_t>(index)); }
    std::string caption(int index) const override { return captions.at(static_cast<std::size_t>(index)); }
    void setState(int index, int value) override { states.at(static_cast<std::size_t>(index)) = value; }

    // Ticks the boxes of the given lengths (5 to 20) and unticks the others.
    void tickLengths(const std::vector<int>& lengths)
    {
        // Clears only the length boxes, so a state already set on the name option survives.
        for (int i = 0; i < kNameOption; ++i)
            states[static_cast<std::size_t>(i)] = Unticked;
        // Length n maps to index n - 5; for example, length 10 maps to index 5.
        for (const int length : lengths)
            states.at(static_cast<std::size_t>(length - 5)) = Ticked;
    }

    // Zero-initialised; every test sets the length boxes in SetUp through tickLengths before any
    // press.
    std::array<int, kCount> states {};
    std::array<std::string, kCount> captions;
};

class ExtractionRunTest : public ::testing::Test {
protected:
    test::ScriptedDesktop desktop;
    MemoryReportList input;
    MemoryReportList results;
    MemoryBoxes boxes;
    // Members initialise in declaration order, so run is built after the desktop, lists and boxes
    // passed to it.
    ExtractionRun run { desktop, input, results, boxes };
    test::TempDir dir;

    // The fixture's default selection is lengths 10 and 11, which turns the worked card into two
    // rows.
    void SetUp() override { boxes.tickLengths({ 10, 11 }); }

    // Returns the path so that a test can later change, cut or grow the file it listed.
    std::string file(const std::string& name, std::string_view text)
    {
        const std::string path = dir.write(name, text);
        input.add(path);
        return path;
    }
    void press()
    {
        // The press returns only after the run has finished, yields included, so running() must
        // already be false.
        run.PushButton7_Click();
        EXPECT_FALSE(run.running());
    }
    std::string location(int statement) const
    {
        // Builds the location tail that the run puts into an error report for a statement number,
        // ending in two carriage returns; tests search reports for it instead of comparing them
        // whole.
        return std::string(kExtractionLocation) + "at line " + std::to_string(statement) + "\r\r";
    }
};

// ---- the worked example and the boxes ---------------------------------------

struct BoxCase {
    const char* name;
    std::vector<int> lengths;
    int greyed; // index of a box set to the greyed state, or -1
    Rows rows;
};

class WorkedExampleRun : public ExtractionRunTest, public ::testing::WithParamInterface<BoxCase> { };

TEST_P(WorkedExampleRun, AppendsTheCandidatesOfTickedLengthsAndSaysDone)
{
    boxes.tickLengths(GetParam().lengths);
    // The greyed state is set after tickLengths, so it replaces a tick on the same box.
    if (GetParam().greyed >= 0)
        boxes.setState(GetParam().greyed, OptionBoxes::Greyed);
    file("jane.vcf", kWorkedExample);
    press();
    EXPECT_EQ(results.texts(), GetParam().rows);
    EXPECT_EQ(desktop.informations(), Rows { "Done." });
    EXPECT_TRUE(desktop.errorReports().empty());
    EXPECT_EQ(desktop.pointer(), Pointer::Default);
}

// EightTooAddsTheDate puts 20210831 last because rows keep file order; in GreyedBoxDoesNotCount,
// index 6 is length 11, so greying it drops 15551234567.
INSTANTIATE_TEST_SUITE_P(Boxes, WorkedExampleRun,
    ::testing::Values(BoxCase { "TenAndEleven", { 10, 11 }, -1, { "15551234567", "5559876543" } },
        BoxCase { "EightTooAddsTheDate", { 8, 10, 11 }, -1, { "15551234567", "5559876543", "20210831" } },
        BoxCase { "OnlyTen", { 10 }, -1, { "5559876543" } }, BoxCase { "NoBoxTicked", {}, -1, {} },
        BoxCase { "GreyedBoxDoesNotCount", { 10 }, 6, { "5559876543" } },
        BoxCase { "NameOptionChangesNothing", { 10, 11 }, -1, { "15551234567", "5559876543" } }),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(ExtractionRunTest, NameOptionAloneAddsNothingAndStillSaysDone)
{
    boxes.tickLengths({});
    // The name option alone adds no rows, and the run still ends with "Done.".
    boxes.setState(OptionBoxes::kNameOption, OptionBoxes::Ticked);
    file("jane.vcf", kWorkedExample);
    press();
    EXPECT_TRUE(results.texts().empty());
    EXPECT_EQ(desktop.informations(), Rows { "Done." });
}

TEST_F(ExtractionRunTest, LengthComesFromTheCaption)
{
    // The box at index 5 normally reads "10"; relabelled, it selects 8 digits.
    boxes.tickLengths({ 10 });
    // Only index 5 is ticked, but its caption now reads "8", so the 8-digit date becomes the only
    // row.
    boxes.captions[5] = "8";
    file("jane.vcf", kWorkedExample);
    press();
    EXPECT_EQ(results.texts(), Rows { "20210831" });
}

struct LineCase {
    const char* name;
    const char* line;
    Rows rows;
};

class LineRun : public ExtractionRunTest, public ::testing::WithParamInterface<LineCase> { };

TEST_P(LineRun, RowsOfOneLine)
{
    // The ticked lengths match the joined runs in the cases: 10 for the bracketed number, 12 for
    // the grouped international one, 14 for two numbers joined by a space, and 8 for the dotted
    // date.
    boxes.tickLengths({ 8, 10, 11, 12, 14 });
    file("card.vcf", std::string("BEGIN:VCARD\r\n") + GetParam().line + "\r\nEND:VCARD\r\n");
    press();
    EXPECT_EQ(results.texts(), GetParam().rows);
}

// In SlashKeepsThemApart the slash splits the text into two 7-digit runs, and 7 is not ticked. In
// TooLong the 21-digit run is not selected, so it gives no row.
INSTANTIATE_TEST_SUITE_P(Lines, LineRun,
    ::testing::Values(LineCase { "Bracketed", "TEL:(555) 123-4567", { "5551234567" } },
        LineCase { "SpacesJoinGroups", "TEL:+44 20 7946 0958", { "442079460958" } },
        LineCase { "SpacesJoinTwoNumbers", "TEL:555-1234 555-9876", { "55512345559876" } },
        LineCase { "SlashKeepsThemApart", "TEL:555-1234 / 555-9876", {} },
        LineCase { "DottedDate", "BDAY:31.08.2021", { "31082021" } },
        LineCase { "EveryOccurrenceCounts", "TEL:5551234567\r\nTEL:5551234567", { "5551234567", "5551234567" } },
        LineCase { "TooLong", "X:123456789012345678901", {} }),
    [](const auto& p) { return std::string(p.param.name); });

// ---- list and run states ---------------------------------------------------

TEST_F(ExtractionRunTest, EmptyInputListSaysNoFilesAddedAndLeavesThePointer)
{
    // Sets a non-default pointer and then clears the history, so any pointer change made by the
    // run would show up.
    desktop.setPointer(Pointer::Hand);
    desktop.pointerHistory.clear();
    press();
    EXPECT_EQ(desktop.informations(), Rows { "No files added." });
    // With an empty input list the run never touches the pointer.
    EXPECT_TRUE(desktop.pointerHistory.empty());
    EXPECT_EQ(results.count(), 0u);
    // Ready for the next press.
    file("jane.vcf", kWorkedExample);
    press();
    EXPECT_EQ(results.count(), 2u);
}

TEST_F(ExtractionRunTest, SecondRunAppendsBelowTheFirst)
{
    // A row already in the results list stays first; a run only appends.
    results.add("earlier");
    file("jane.vcf", kWorkedExample);
    press();
    press();
    // Both presses read the same file, so its two rows appear twice, in file order.
    EXPECT_EQ(results.texts(), (Rows { "earlier", "15551234567", "5559876543", "15551234567", "5559876543" }));
    EXPECT_EQ(desktop.informations(), (Rows { "Done.", "Done." }));
}

TEST_F(ExtractionRunTest, FilesInListOrderAndEmptyOrDigitlessFilesAddNothing)
{
    // Text without card framing is still scanned, and files are visited in list order, not name
    // order.
    file("b.vcf", "TEL:2222222222\r\n");
    file("empty.vcf", "");
    file("words.vcf", "BEGIN:VCARD\r\nN:Doe;Jane;;;\r\nEND:VCARD\r\n");
    file("a.vcf", "TEL:1111111111\r\nTEL:3333333333\r\n");
    press();
    EXPECT_EQ(results.texts(), (Rows { "2222222222", "1111111111", "3333333333" }));
    EXPECT_TRUE(desktop.errorReports().empty());
}

TEST_F(ExtractionRunTest, BusyPointerWhileRunningDefaultAfterDone)
{
    file("jane.vcf", kWorkedExample);
    std::vector<Pointer> atYields;
    // Records the pointer as it stands at each yield.
    desktop.onYield = [&](int) { atYields.push_back(desktop.pointer()); };
    Pointer atDone = Pointer::Default;
    desktop.onShown = [&](const test::ScriptedDesktop::Shown&) { atDone = desktop.pointer(); };
    press();
    ASSERT_GE(atYields.size(), 3u);
    // The first recorded yield is not checked; from the second on, the pointer must be busy.
    for (std::size_t i = 1; i < atYields.size(); ++i)
        EXPECT_EQ(atYields[i], Pointer::Busy) << "yield " << i;
    EXPECT_EQ(atDone, Pointer::Busy) << "still busy while Done. shows";
    EXPECT_EQ(desktop.pointer(), Pointer::Default);
}

TEST_F(ExtractionRunTest, BusyPointerComesBackWhenAnotherCommandRestoredTheDefault)
{
    file("a.vcf", "TEL:1111111111\r\nTEL:2222222222\r\nTEL:3333333333\r\n");
    std::vector<Pointer> atYields;
    // At the second yield the pointer is set back to Default after it is recorded; the later
    // entries show that the run makes it busy again before each following yield.
    desktop.onYield = [&](int n) {
        atYields.push_back(desktop.pointer());
        if (n == 2)
            desktop.setPointer(Pointer::Default); // as a command ending meanwhile would
    };
    press();
    ASSERT_GE(atYields.size(), 4u);
    EXPECT_EQ(atYields[2], Pointer::Busy);
    EXPECT_EQ(atYields[3], Pointer::Busy);
}

TEST_F(ExtractionRunTest, SecondPressDuringARunIsIgnored)
{
    file("a.vcf", "TEL:1111111111\r\n");
    file("b.vcf", "TEL:2222222222\r\n");
    int pressesDuringRun = 0;
    // Each nested press happens while running() is true and returns without starting a second run,
    // so three such presses still leave one run's rows and one "Done.".
    desktop.onYield = [&](int) {
        if (pressesDuringRun < 3) {
            ++pressesDuringRun;
            EXPECT_TRUE(run.running());
            run.PushButton7_Click();
        }
    };
    press();
    EXPECT_EQ(pressesDuringRun, 3);
    EXPECT_EQ(results.texts(), (Rows { "1111111111", "2222222222" }));
    EXPECT_EQ(desktop.informations(), Rows { "Done." });
}

// Yields of one file of three candidates: 1 for the file, 2 to 4 for the
// candidates (each before its box test), then one for the chunk.
struct BoxChangeCase {
    const char* name;
    int atYield;
    int length;
    int state;
    Rows rows;
};

class BoxChangedDuringRun : public ExtractionRunTest, public ::testing::WithParamInterface<BoxChangeCase> { };

TEST_P(BoxChangedDuringRun, AppliesToTheCandidatesAfterTheChange)
{
    // With only 10 ticked, the file's candidates are 8, 10 and 8 digits long, and only the middle
    // one qualifies.
    boxes.tickLengths({ 10 });
    file("a.vcf", "A:11111111\r\nB:2222222222\r\nC:33333333\r\n");
    desktop.onYield = [&](int n) {
        // The cases pass 1 to tick a box and 0 to clear it.
        if (n == GetParam().atYield)
            boxes.setState(GetParam().length - 5, GetParam().state);
    };
    press();
    EXPECT_EQ(results.texts(), GetParam().rows);
}

// Ticking 8 at yield 4 catches only 33333333. Clearing 10 at yield 3 comes before the box test of
// 2222222222 and drops it, while clearing at yield 4 comes too late.
INSTANTIATE_TEST_SUITE_P(Yields, BoxChangedDuringRun,
    ::testing::Values(BoxChangeCase { "TickedBeforeTheFirst", 2, 8, 1, { "11111111", "2222222222", "33333333" } },
        BoxChangeCase { "TickedBeforeTheLast", 4, 8, 1, { "2222222222", "33333333" } },
        BoxChangeCase { "ClearedBeforeItsCandidate", 3, 10, 0, {} },
        BoxChangeCase { "ClearedAfterItsCandidate", 4, 10, 0, { "2222222222" } }),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(ExtractionRunTest, EntriesAddedDuringARunAreNotVisited)
{
    file("a.vcf", "TEL:1111111111\r\n");
    const std::string late = dir.write("late.vcf", "TEL:2222222222\r\n");
    desktop.onYield = [&](int n) {
        // The late entry does reach the input list, but the run covers only the entries present
        // when it started.
        if (n == 1)
            input.add(late);
    };
    press();
    EXPECT_EQ(results.texts(), Rows { "1111111111" });
    EXPECT_EQ(input.count(), 2u);
}

TEST_F(ExtractionRunTest, RowsAfterAClearingStartTheListAfresh)
{
    file("a.vcf", "TEL:1111111111\r\nTEL:2222222222\r\n");
    file("b.vcf", "TEL:3333333333\r\n");
    desktop.onYield = [&](int n) {
        if (n == 3) // before the box test of the second candidate
            results.clear();
    };
    press();
    EXPECT_EQ(results.texts(), (Rows { "2222222222", "3333333333" }));
}

TEST_F(ExtractionRunTest, EntryGoneFromTheListIsReportedAndNotReadTwice)
{
    file("a.vcf", "TEL:1111111111\r\n");
    file("b.vcf", "TEL:2222222222\r\n");
    file("c.vcf", "TEL:3333333333\r\n");
    bool cleared = false;
    desktop.onYield = [&](int) {
        // Once the first file is done, the input list loses its last entry.
        if (!cleared && results.count() == 1) {
            // remove takes a one-based index, so 3 is c.vcf, the last entry.
            input.remove(3);
            cleared = true;
        }
    };
    press();
    EXPECT_EQ(results.texts(), (Rows { "1111111111", "2222222222" }));
    const auto reports = desktop.errorReports();
    ASSERT_EQ(reports.size(), 1u);
    // An entry gone from the list is reported with its own statement location, not the one for a
    // failed read.
    EXPECT_NE(reports[0].find(location(114)), std::string::npos) << reports[0];
    EXPECT_EQ(desktop.informations(), Rows { "Done." });
}

// ---- files that cannot be read ---------------------------------------------

struct BadEntryCase {
    const char* name;
    std::function<std::string(const test::TempDir&)> make; // returns the path to list
    const char* description;
};

class BadEntry : public ExtractionRunTest, public ::testing::WithParamInterface<BadEntryCase> { };

TEST_P(BadEntry, IsReportedAtStatement118AndTheRunGoesOn)
{
    file("a.vcf", "TEL:1111111111\r\n");
    input.add(GetParam().make(dir));
    file("c.vcf", "TEL:3333333333\r\n");
    press();
    EXPECT_EQ(results.texts(), (Rows { "1111111111", "3333333333" }));
    const auto reports = desktop.errorReports();
    ASSERT_EQ(reports.size(), 1u);
    // The report must start with the system's description of the failure; an empty description is
    // found at 0 in any report, so the Folder and EmptyPath cases check only the location.
    EXPECT_EQ(reports[0].find(GetParam().description), 0u) << reports[0];
    EXPECT_NE(reports[0].find("\r\n" + location(118)), std::string::npos) << reports[0];
    EXPECT_EQ(desktop.informations(), Rows { "Done." });
    EXPECT_FALSE(run.running());
}

INSTANTIATE_TEST_SUITE_P(Entries, BadEntry,
    ::testing::Values(BadEntryCase { "Deleted",
                          [](const test::TempDir& d) {
                              const std::string path = d.write("gone.vcf", "TEL:2222222222\r\n");
                              std::filesystem::remove(path);
                              return path;
                          },
                          "No such file or directory" },
        BadEntryCase { "Folder",
            [](const test::TempDir& d) {
                // The folder carries a card file's name, so only its kind makes the read fail.
                std::filesystem::create_directories(d.path() / "folder.vcf");
                return (d.path() / "folder.vcf").string();
            },
            "" },
        BadEntryCase { "EmptyPath", [](const test::TempDir&) { return std::string(); }, "" }),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(ExtractionRunTest, FileWithoutReadPermissionIsReportedAndTheRunGoesOn)
{
    // Mode 0600 lets only the owner read the locked file, and 0755 on the folder lets another user
    // reach both files.
    const std::string locked = dir.write("locked.vcf", "TEL:2222222222\r\n");
    ::chmod(locked.c_str(), 0600);
    ::chmod(dir.path().c_str(), 0755);
    const std::string open = dir.write("open.vcf", "TEL:3333333333\r\n");
    ::chmod(open.c_str(), 0644);
    // The lambda runs as another user and hands back a string; it builds its own desktop and lists
    // and shares only the fixture's boxes.
    const std::string outcome = test::runAsNobody([&] {
        test::ScriptedDesktop quiet;
        MemoryReportList list;
        MemoryReportList rows;
        list.add(locked);
        list.add(open);
        ExtractionRun nobodysRun(quiet, list, rows, boxes);
        nobodysRun.PushButton7_Click();
        // Joining rows and reports with "|" lets one string show both and their order.
        std::string out;
        for (const std::string& row : rows.texts())
            out += row + "|";
        for (const std::string& report : quiet.errorReports())
            out += report + "|";
        return out;
    });
    // The open file's row comes first, followed by one report that starts with the permission
    // error, so the locked file gave no row and the run went on.
    EXPECT_EQ(outcome.find("3333333333|Permission denied\r\n" + location(118)), 0u) << outcome;
}

TEST_F(ExtractionRunTest, FileThatShrinksWhileReadGivesWhatIsLeft)
{
    std::string text;
    // 200,000 lines of 16 bytes each, so the read spans several chunks.
    for (int i = 0; i < 200000; ++i)
        text += "TEL:5551234567\r\n"; // 3.2 MB: several chunks
    const std::string path = file("shrinks.vcf", text);
    bool cut = false;
    desktop.onYield = [&](int) {
        // After the first row arrives, the file is cut to zero bytes in the middle of the read.
        if (!cut && results.count() > 0) {
            std::filesystem::resize_file(path, 0);
            cut = true;
        }
    };
    press();
    EXPECT_TRUE(cut);
    EXPECT_GT(results.count(), 0u);
    // Some rows but not all; sampling every 997th row checks that none was cut short, and the run
    // still ends with "Done.".
    EXPECT_LT(results.count(), 200000u);
    for (std::size_t i = 1; i <= results.count(); i += 997)
        EXPECT_EQ(results.text(i), "5551234567");
    EXPECT_EQ(desktop.informations(), Rows { "Done." });
}

TEST_F(ExtractionRunTest, FileThatGrowsWhileReadStaysWhole)
{
    std::string text;
    for (int i = 0; i < 100000; ++i)
        text += "TEL:5551234567\r\n";
    const std::string path = file("grows.vcf", text);
    bool grown = false;
    desktop.onYield = [&](int) {
        if (!grown && results.count() > 0) {
            // Appends an 11-digit line, and 11 is ticked; the test accepts the run either with or
            // without it, but the original 100,000 rows must stay whole and no error may be
            // reported.
            std::ofstream(path, std::ios::app) << "TEL:99999999999\r\n";
            grown = true;
        }
    };
    press();
    EXPECT_TRUE(grown);
    ASSERT_GE(results.count(), 100000u);
    for (std::size_t i = 1; i <= 100000; i += 991)
        EXPECT_EQ(results.text(i), "5551234567");
    EXPECT_TRUE(desktop.errorReports().empty());
}

TEST_F(ExtractionRunTest, NumberAcrossAPieceBoundaryIsOneRow)
{
    // A plain file is 65,536 characters a piece; the run scans it as one text.
    file("long.vcf", std::string(65531, 'x') + "5551234567\r\n");
    press();
    EXPECT_EQ(results.texts(), Rows { "5551234567" });
}

TEST_F(ExtractionRunTest, LongStretchWithoutDigitsStillYields)
{
    file("photo.vcf", std::string(16 * 1024 * 1024, 'Q') + "\r\nTEL:5551234567\r\n");
    press();
    // At least 64 yields over 16 MiB means at least one yield per 256 KiB read, even with no
    // digits to report.
    EXPECT_GE(desktop.yields, 16 * 4) << "a yield per chunk read";
    EXPECT_EQ(results.texts(), Rows { "5551234567" });
}

TEST_F(ExtractionRunTest, SparseFourGigabyteFileIsReadToItsEnd)
{
    const std::string path = (dir.path() / "sparse.vcf").string();
    {
        std::ofstream out(path, std::ios::binary);
        // Seeking just past 4 GiB and writing there leaves a sparse stretch of zero bytes in
        // front, which hold no digits; the number is found only if reading goes beyond offsets
        // that fit in 32 bits.
        out.seekp(std::streamoff { 4 } * 1024 * 1024 * 1024 + 17);
        out << "TEL:5551234567\r\n";
    }
    input.add(path);
    // The file listed after the large one must still be read.
    file("after.vcf", "TEL:3333333333\r\n");
    press();
    EXPECT_EQ(results.texts(), (Rows { "5551234567", "3333333333" }));
    EXPECT_TRUE(desktop.errorReports().empty());
}

} // namespace
} // namespace qv
