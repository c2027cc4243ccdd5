// The two save commands: the dialog, the overwrite question, the pointer, and
// what a failing file or a changing list does to a save.
#include "ListFixture.h"
#include "MemoryFiles.h"
#include "ScriptedDesktop.h"
#include "export/ExportCommands.h"
#include "export/ExportPrompts.h"
#include "foundation/ErrorTrap.h"

#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>

namespace qv {
namespace {

using test::visible;

// What differs between "Save Results As Text File" and "Save As Comma Delimited".
struct SaveCommand {
    const char* name;
    // The command to run, called through a pointer to member on whichever ExportCommands the test
    // builds.
    void (ExportCommands::*click)();
    // Location text used when the dialog itself fails; saverLocation is used for failures inside
    // the saver.
    std::string_view commandLocation;
    std::string_view saverLocation;
    int dialogStatement;
    int createStatement;
    // Decides which expected pointer sequence and which file bytes a test checks.
    bool comma; // the comma saver asks the overwrite question itself, under the busy pointer
};

void PrintTo(const SaveCommand& c, std::ostream* os)
{
    *os << c.name;
}

const SaveCommand kAlignedCommand { "AlignedText", &ExportCommands::PushButton6_Click,
    "in Tellimark2021/08/31.Form1.PushButton6_Click ", "in Tellimark2021/08/31.SaveList.SaveListviewProperlySpaced ",
    112, 156, false };
const SaveCommand kCommaCommand { "CommaDelimited", &ExportCommands::PushButton2_Click,
    "in Tellimark2021/08/31.Form1.PushButton2_Click ",
    "in Tellimark2021/08/31.SaveComma.SaveListviewAsCommaDelimToFile ", 114, 120, true };

// Longer than any file these tests write, so any tail of it left behind by a partial overwrite
// would show.
const std::string kOld = "old content that is longer than any new file written by these tests\r\n";

class SaveCommands : public ::testing::TestWithParam<SaveCommand> {
protected:
    SaveCommands()
        : list(test::makeList(test::resultsShape({ "5551234567", "12345" })))
        , commands(desktop, list, files)
    {
    }
    // Runs the parameter's command on this fixture's commands object.
    void click() { (commands.*GetParam().click)(); }
    std::string newFile() const
    {
        // The expected bytes of each export for the fixture's two-row list.
        return GetParam().comma ? "5551234567,\r\n12345\r\n" : "Results   \t\r\n5551234567\t\r\n12345     \t\r\n";
    }

    test::ScriptedDesktop desktop;
    test::MemoryFiles files;
    MemoryReportList list;
    ExportCommands commands;
};

TEST_P(SaveCommands, DialogProposesTheNameItHeldLast)
{
    desktop.saveFileAnswers = { "/out/first.txt", "", "/out/third.txt", "/out/fourth.txt" };
    click();
    click(); // cancelled
    // dialogFileName returns a writable reference, so setting it stands in for a name left there
    // by another command.
    commands.dialogFileName() = "/in/contacts.vcf"; // what the open-file command left in the dialog
    click();
    click();

    const auto dialogs = desktop.texts("saveFile");
    ASSERT_EQ(dialogs.size(), 4u);
    std::vector<std::string> proposed;
    for (const auto& shown : desktop.shown) {
        if (shown.kind != "saveFile")
            continue;
        proposed.push_back(shown.request.fileName);
        // Every dialog request carries the same flags, title, filter and initial folder, and none
        // allows multiple selection.
        EXPECT_EQ(shown.request.flags, 2621953);
        EXPECT_EQ(shown.request.title, "Save");
        EXPECT_EQ(shown.request.filter, "Text Files (*.txt)|*.txt|All Files (*.*)|*.*|");
        EXPECT_EQ(shown.request.initialDir, "");
        EXPECT_FALSE(shown.request.multiSelect);
    }
    // Each dialog proposes the name the dialog held just before it was shown.
    EXPECT_EQ(proposed, (std::vector<std::string> { "", "/out/first.txt", "/in/contacts.vcf", "/out/third.txt" }));
    // The last answer stays in the dialog for the next command.
    EXPECT_EQ(commands.dialogFileName(), "/out/fourth.txt");
}

TEST_P(SaveCommands, CancelWritesNothingAndLeavesThePointer)
{
    desktop.saveFileAnswers = { "" };
    click();
    // A cancelled dialog creates no file, changes no pointer and shows nothing after the dialog.
    EXPECT_EQ(files.creates, 0);
    EXPECT_TRUE(desktop.pointerHistory.empty());
    EXPECT_EQ(desktop.shown.size(), 1u); // the dialog only
}

TEST_P(SaveCommands, NewFileIsWrittenWithoutQuestionUnderTheBusyPointer)
{
    desktop.saveFileAnswers = { "/out/new.txt" };
    Pointer duringSave = Pointer::Default;
    // Records the pointer at every yield, so the final value is the pointer seen during the last
    // yield.
    desktop.onYield = [&](int) { duringSave = desktop.pointer(); };
    click();
    EXPECT_EQ(files.files["/out/new.txt"], newFile());
    EXPECT_TRUE(desktop.texts("question").empty());
    EXPECT_EQ(duringSave, Pointer::Busy);
    // Busy is set once for the save and Arrow once after it.
    EXPECT_EQ(desktop.pointerHistory, (std::vector<Pointer> { Pointer::Busy, Pointer::Arrow }));
    EXPECT_TRUE(desktop.informations().empty()); // no message after a save
}

TEST_P(SaveCommands, ExistingFileAnsweredNoIsLeftAlone)
{
    files.files["/out/list.txt"] = kOld;
    desktop.saveFileAnswers = { "/out/list.txt" };
    desktop.questionAnswers = { false };
    // Stays empty if no question is shown, which would make either comparison below fail.
    std::optional<Pointer> atQuestion;
    desktop.onShown = [&](const auto& shown) {
        if (shown.kind == "question")
            atQuestion = desktop.pointer();
    };
    click();
    EXPECT_EQ(
        desktop.texts("question"), std::vector<std::string> { "Are you sure you wish to overwrite /out/list.txt ?" });
    EXPECT_EQ(files.files["/out/list.txt"], kOld);
    EXPECT_EQ(files.creates, 0);
    // The comma saver asks under the busy pointer and then restores Arrow. The aligned one asks
    // first, with the pointer never changed.
    if (GetParam().comma) {
        EXPECT_EQ(atQuestion, Pointer::Busy);
        EXPECT_EQ(desktop.pointerHistory, (std::vector<Pointer> { Pointer::Busy, Pointer::Arrow }));
    } else {
        EXPECT_EQ(atQuestion, Pointer::Default);
        EXPECT_TRUE(desktop.pointerHistory.empty());
    }
}

TEST_P(SaveCommands, ExistingFileAnsweredYesIsReplacedWhole)
{
    files.files["/out/list.txt"] = kOld;
    desktop.saveFileAnswers = { "/out/list.txt" };
    desktop.questionAnswers = { true };
    click();
    EXPECT_EQ(visible(files.files["/out/list.txt"]), visible(newFile()));
    EXPECT_EQ(desktop.pointer(), Pointer::Arrow);
}

TEST_P(SaveCommands, FolderIsAskedAboutThenRefusedWithOneReport)
{
    // The folder exists, so the overwrite question is asked. After "yes", creation fails with "Is
    // a directory", reported at the saver's create statement, and no file is made.
    files.folders.insert("/out/folder");
    desktop.saveFileAnswers = { "/out/folder" };
    desktop.questionAnswers = { true };
    click();
    EXPECT_EQ(
        desktop.texts("question"), std::vector<std::string> { "Are you sure you wish to overwrite /out/folder ?" });
    EXPECT_EQ(desktop.errorReports(),
        std::vector<std::string> {
            errorReportText("Is a directory", GetParam().saverLocation, GetParam().createStatement) });
    EXPECT_TRUE(files.files.empty());
    EXPECT_EQ(desktop.pointer(), Pointer::Arrow);
}

TEST_P(SaveCommands, NameWithoutExtensionIsUsedAsTyped)
{
    desktop.saveFileAnswers = { "numbers" };
    click();
    ASSERT_EQ(files.files.size(), 1u);
    // The typed name is used exactly as given, with no extension added.
    EXPECT_EQ(files.files.begin()->first, "numbers");
}

// A desktop whose save dialog cannot be shown.
class BrokenDialogDesktop : public test::ScriptedDesktop {
public:
    // Throws instead of returning a file name, to test how a dialog failure is reported.
    std::string saveFileDialog(const FileDialogRequest&) override { throw std::runtime_error("Dialog failed"); }
};

TEST_P(SaveCommands, DialogThatFailsIsReportedAndSavesNothing)
{
    BrokenDialogDesktop broken;
    ExportCommands brokenCommands(broken, list, files);
    brokenCommands.dialogFileName() = "/out/earlier.txt";
    (brokenCommands.*GetParam().click)();
    // The failure is reported under the command rather than the saver, and neither a create nor a
    // pointer change follows it.
    EXPECT_EQ(broken.errorReports(),
        std::vector<std::string> {
            errorReportText("Dialog failed", GetParam().commandLocation, GetParam().dialogStatement) });
    EXPECT_EQ(files.creates, 0);
    EXPECT_TRUE(broken.pointerHistory.empty());
}

INSTANTIATE_TEST_SUITE_P(Commands, SaveCommands, ::testing::Values(kAlignedCommand, kCommaCommand),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A file that cannot be created, written or completed: one report under the
// saver, naming the statement, and the old file keeps its content.
struct FaultCase {
    const char* name;
    // A nonzero value makes creation fail with that errno.
    int createErrno;
    // -1 never fails. Otherwise writing fails once this many bytes are reached. The aligned header
    // is 18 bytes and the comma header 13, so 0 fails at the header. With 20 the header fits, but
    // the first row line (18 bytes aligned, 8 comma) passes 20 in both, 36 and 21.
    long failAfterBytes;
    // Makes completion at close fail instead of a write.
    bool failClose;
    const char* description;
    int alignedStatement;
    int commaStatement;
};

void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.name;
}

class SaveFaults : public ::testing::TestWithParam<FaultCase> { };

TEST_P(SaveFaults, OneReportAndTheOldFileKept)
{
    const FaultCase& fault = GetParam();
    // Each fault is run through both commands, each with its own desktop, files and list.
    for (const SaveCommand& command : { kAlignedCommand, kCommaCommand }) {
        SCOPED_TRACE(command.name);
        test::ScriptedDesktop desktop;
        test::MemoryFiles files;
        files.createErrno = fault.createErrno;
        files.failAfterBytes = fault.failAfterBytes;
        files.failClose = fault.failClose;
        files.files["/out/list.txt"] = kOld;
        // Two columns, so the comma file has a header line too.
        MemoryReportList list
            = test::makeList({ { "Name", "Phone" }, { { "Al", "555" }, { "Barbara", "5551234" } }, {} });
        ExportCommands commands(desktop, list, files);
        desktop.saveFileAnswers = { "/out/list.txt" };
        desktop.questionAnswers = { true };
        (commands.*command.click)();
        // The two savers number their statements differently, so each has its own expected
        // statement.
        const int statement = command.comma ? fault.commaStatement : fault.alignedStatement;
        EXPECT_EQ(desktop.errorReports(),
            std::vector<std::string> { errorReportText(fault.description, command.saverLocation, statement) });
        // However far the save got, the old file keeps its content and the pointer returns to
        // Arrow.
        EXPECT_EQ(files.files["/out/list.txt"], kOld);
        EXPECT_EQ(desktop.pointer(), Pointer::Arrow);
    }
}

// The aligned header line is 18 bytes, the comma header line 13; the first
// row line takes either past 20.
const FaultCase kFaults[] = {
    { "CreationRefused", EACCES, -1, false, "Permission denied", 156, 120 },
    { "ReadOnlyFileSystem", EROFS, -1, false, "Read-only file system", 156, 120 },
    { "DiskFullAtHeader", 0, 0, false, "No space left on device", 170, 132 },
    { "DiskFullAtFirstRow", 0, 20, false, "No space left on device", 222, 172 },
    { "CompletionFails", 0, -1, true, "Input/output error", 232, 182 },
};

INSTANTIATE_TEST_SUITE_P(Faults, SaveFaults, ::testing::ValuesIn(kFaults),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The list changes while a save yields. Rows are counted when each pass
// starts; a removal makes a later read fail, which stops the save with one
// report and keeps the old file.
enum class Change { RemoveFirst, RemoveLast, Clear, AppendLong };

struct ChangeCase {
    const char* name;
    // Selects the command under test and so the yield numbering used by atYield.
    bool comma;
    int atYield;
    Change change;
    // nullopt means the old file content is expected.
    std::optional<std::string> file; // nullopt: the old file is kept
    // 0 means no report is expected.
    int reportStatement; // 0: no report
};

void PrintTo(const ChangeCase& c, std::ostream* os)
{
    *os << c.name;
}

// Five rows. Aligned yields: 1 to 5 measuring, 6 at the header cell, then
// 7 + 2(i - 1) at row i and 8 + 2(i - 1) at its cell. Comma yields: j at row j.
const std::string kAlignedFive = "Results\t\r\n11111  \t\r\n22222  \t\r\n33333  \t\r\n44444  \t\r\n55555  \t\r\n";
// Twelve characters, longer than the measured width of 7, so a row added after measuring is
// written as is without padding.
const std::string kLong = "999999999999";

// With five rows, aligned yield 9 is row 2's own yield and 10 its cell's. Yield 6, the header
// cell, falls between the two passes. Removing the last row there leaves four rows padded to the
// measured width. Appending there writes the long row unpadded. Appending at yield 7, in the row
// pass, is not written because rows were counted when the pass began. For the comma save,
// appending at row 5 gives that row a comma, but the new row is not written.
const ChangeCase kChanges[] = {
    { "AlignedClearedWhileMeasuring", false, 3, Change::Clear, std::nullopt, 126 },
    { "AlignedRowRemovedDuringRowPass", false, 9, Change::RemoveFirst, std::nullopt, 188 },
    { "AlignedClearedBetweenRowAndCell", false, 10, Change::Clear, std::nullopt, 196 },
    { "AlignedRemovedBetweenPassesIsNotWritten", false, 6, Change::RemoveLast,
        "Results\t\r\n11111  \t\r\n22222  \t\r\n33333  \t\r\n44444  \t\r\n", 0 },
    { "AlignedAppendedBetweenPassesIsWrittenUnpadded", false, 6, Change::AppendLong, kAlignedFive + kLong + "\t\r\n",
        0 },
    { "AlignedAppendedDuringRowPassIsNotWritten", false, 7, Change::AppendLong, kAlignedFive, 0 },
    { "CommaRowRemoved", true, 2, Change::RemoveFirst, std::nullopt, 156 },
    { "CommaCleared", true, 1, Change::Clear, std::nullopt, 156 },
    { "CommaAppendedGivesTheLastRowItsComma", true, 5, Change::AppendLong,
        "11111,\r\n22222,\r\n33333,\r\n44444,\r\n55555,\r\n", 0 },
};

class SaveWhileListChanges : public ::testing::TestWithParam<ChangeCase> { };

TEST_P(SaveWhileListChanges, NothingLostAndAtMostOneReport)
{
    const ChangeCase& c = GetParam();
    const SaveCommand& command = c.comma ? kCommaCommand : kAlignedCommand;
    test::ScriptedDesktop desktop;
    test::MemoryFiles files;
    files.files["/out/list.txt"] = kOld;
    MemoryReportList list = test::makeList(test::resultsShape({ "11111", "22222", "33333", "44444", "55555" }));
    ExportCommands commands(desktop, list, files);
    desktop.saveFileAnswers = { "/out/list.txt" };
    desktop.questionAnswers = { true };
    // Changes the list once, at the chosen yield number only.
    desktop.onYield = [&](int number) {
        if (number != c.atYield)
            return;
        switch (c.change) {
        case Change::RemoveFirst:
            list.remove(1);
            break;
        case Change::RemoveLast:
            // Passing count() removes the last row, consistent with the 1-based remove(1) above
            // removing the first.
            list.remove(list.count());
            break;
        case Change::Clear:
            list.clear();
            break;
        case Change::AppendLong:
            list.add(kLong);
            break;
        }
    };
    (commands.*command.click)();

    // Without an expected new file, the old content must still be there.
    EXPECT_EQ(visible(files.files["/out/list.txt"]), visible(c.file.value_or(kOld)));
    if (c.reportStatement == 0)
        EXPECT_TRUE(desktop.errorReports().empty());
    else
        EXPECT_EQ(desktop.errorReports(),
            std::vector<std::string> {
                errorReportText("Index out of bounds", command.saverLocation, c.reportStatement) });
    // The pointer is restored after a failed save as well as after a successful one.
    EXPECT_EQ(desktop.pointer(), Pointer::Arrow);
}

INSTANTIATE_TEST_SUITE_P(Changes, SaveWhileListChanges, ::testing::ValuesIn(kChanges),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A save started from a yield of another save runs to its end first; each
// writes its own complete file.
TEST(SaveCommandsReentry, SaveStartedWhileAnotherYieldsCompletesBoth)
{
    test::ScriptedDesktop desktop;
    test::MemoryFiles files;
    MemoryReportList list = test::makeList(test::resultsShape({ "5551234567", "12345" }));
    ExportCommands commands(desktop, list, files);
    desktop.saveFileAnswers = { "/out/a.txt", "/out/b.txt" };
    bool started = false;
    // The first yield of the aligned save runs the whole comma save, which takes the second dialog
    // answer. The started flag stops the nested save's own yields from starting yet another one.
    desktop.onYield = [&](int) {
        if (!started) {
            started = true;
            commands.PushButton2_Click();
        }
    };
    commands.PushButton6_Click();
    // Both files are complete, so the nested save did not disturb the outer one's output.
    EXPECT_EQ(files.files["/out/a.txt"], "Results   \t\r\n5551234567\t\r\n12345     \t\r\n");
    EXPECT_EQ(files.files["/out/b.txt"], "5551234567,\r\n12345\r\n");
    EXPECT_TRUE(desktop.errorReports().empty());
}

} // namespace
} // namespace qv
