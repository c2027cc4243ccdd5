/*
 * Tests the list commands. PushButton1_Click adds the files chosen in a multi-select open dialog.
 * ListView1_KeyDown and ListView1_DblClick remove the current entry, and PushButton3_Click clears
 * the list. The dialog answer is one string: either a single path, or a folder followed by file
 * names with NUL characters between them. Failures from the dialog or the list become error
 * reports naming the command and a statement number, except a too-small dialog buffer, which is
 * told as information.
 */
#include "input/InputListCommands.h"

#include "MemoryReportList.h"
#include "ScriptedDesktop.h"
#include "foundation/Failure.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace qv {
namespace {

using Texts = std::vector<std::string>;

// Puts a NUL between each pair of parts and none at the end. For { "d", "a" } it gives the three
// bytes d, NUL, a, and an empty part still gets its separator.
std::string nulJoined(std::initializer_list<std::string> parts)
{
    std::string out;
    bool first = true;
    for (const std::string& part : parts) {
        if (!first)
            out.push_back('\0');
        out += part;
        first = false;
    }
    return out;
}

TEST(AddFiles, AsksTheDialogForAFreshMultipleSelection)
{
    test::ScriptedDesktop desktop;
    MemoryReportList list;
    desktop.openFilesAnswers.push_back("");
    PushButton1_Click(desktop, list);
    ASSERT_EQ(desktop.shown.size(), 1u);
    const FileDialogRequest& request = desktop.shown[0].request;
    EXPECT_EQ(request.title, "Add File(s) - Hold Ctrl to select multiple files");
    EXPECT_EQ(request.filter, "vCard VCF Files (*.vcf)|*.vcf|");
    EXPECT_EQ(request.flags, 2621953);
    EXPECT_TRUE(request.multiSelect);
    EXPECT_EQ(request.fileName, "");
    EXPECT_EQ(request.initialDir, "");
}

// One dialog answer and the paths it must append. separator is passed to the command and is '/'
// unless a row sets it.
struct AddCase {
    const char* name;
    std::string answer;
    Texts added;
    char separator = '/';
};

class AddFilesAnswers : public ::testing::TestWithParam<AddCase> { };

TEST_P(AddFilesAnswers, AppendWhatTheDialogReturned)
{
    const AddCase& c = GetParam();
    test::ScriptedDesktop desktop;
    MemoryReportList list;
    // The existing entry shows the command appends after it and never clears the list.
    list.add("already there");
    desktop.openFilesAnswers.push_back(c.answer);
    PushButton1_Click(desktop, list, c.separator);
    Texts expected { "already there" };
    expected.insert(expected.end(), c.added.begin(), c.added.end());
    EXPECT_EQ(list.texts(), expected);
    EXPECT_EQ(desktop.shown.size(), 1u) << "only the dialog is shown";
}

// A name of 4,004 characters checks that the join keeps long names whole.
const std::string kLongName = std::string(4000, 'n') + ".vcf";

// The rows use the Windows separator, so the drive-root and network cases read
// as they would be typed there; the join and tidy work the same for "/".
INSTANTIATE_TEST_SUITE_P(Cases, AddFilesAnswers,
    ::testing::Values(AddCase { "cancel", "", {}, '\\' },
        AddCase { "one_file_taken_untouched", "C:\\Data\\\\a.vcf", { "C:\\Data\\\\a.vcf" }, '\\' },
        AddCase { "one_native_file_taken_untouched", "/data//cards/a.vcf", { "/data//cards/a.vcf" } },
        AddCase { "several_in_order", nulJoined({ "C:\\Cards", "c.vcf", "a.vcf", "b.vcf" }),
            { "C:\\Cards\\c.vcf", "C:\\Cards\\a.vcf", "C:\\Cards\\b.vcf" }, '\\' },
        AddCase { "drive_root_no_doubled_separator", nulJoined({ "C:\\", "a.vcf", "b.vcf", "c.vcf" }),
            { "C:\\a.vcf", "C:\\b.vcf", "C:\\c.vcf" }, '\\' },
        AddCase { "network_folder_keeps_leading_pair", nulJoined({ "\\\\server\\share", "a.vcf", "b.vcf" }),
            { "\\\\server\\share\\a.vcf", "\\\\server\\share\\b.vcf" }, '\\' },
        AddCase { "same_file_twice_gives_two_entries", nulJoined({ "C:\\d", "a.vcf", "a.vcf" }),
            { "C:\\d\\a.vcf", "C:\\d\\a.vcf" }, '\\' },
        AddCase { "odd_names",
            nulJoined({ "C:\\d", "with space.vcf", "\"quoted\".vcf", "new\nline.vcf", "raw\xff\xfe.vcf" }),
            { "C:\\d\\with space.vcf", "C:\\d\\\"quoted\".vcf", "C:\\d\\new\nline.vcf", "C:\\d\\raw\xff\xfe.vcf" },
            '\\' },
        AddCase { "very_long_name", nulJoined({ "C:\\d", kLongName, "b.vcf" }),
            { "C:\\d\\" + kLongName, "C:\\d\\b.vcf" }, '\\' },
        AddCase { "empty_name_part_kept", nulJoined({ "C:\\d", "", "b.vcf" }), { "C:\\d\\", "C:\\d\\b.vcf" }, '\\' },
        AddCase {
            "native_relative_folder", nulJoined({ "cards/", "a.vcf", "b.vcf" }), { "cards/a.vcf", "cards/b.vcf" } },
        // A full path beside names of the folder (typed there, of a file
        // elsewhere) is not read through the folder, which may be a link.
        AddCase { "full_path_taken_as_it_is", nulJoined({ "/home/u/dlg/lnk", "x.vcf", "/home/u/dlg/b.vcf" }),
            { "/home/u/dlg/lnk/x.vcf", "/home/u/dlg/b.vcf" } },
        AddCase { "full_network_path", nulJoined({ "C:\\d", "a.vcf", "\\\\server\\share\\b.vcf" }),
            { "C:\\d\\a.vcf", "\\\\server\\share\\b.vcf" }, '\\' }),
    [](const ::testing::TestParamInfo<AddCase>& p) { return std::string(p.param.name); });

// The dialog fails instead of answering.
class FailingDialogDesktop : public test::ScriptedDesktop {
public:
    // Keeps the failure for the dialog override to throw.
    explicit FailingDialogDesktop(Failure failure)
        : m_failure(std::move(failure))
    {
    }
    std::string openFilesDialog(const FileDialogRequest& request) override
    {
        // The scripted base runs first, so the dialog still counts as shown before the throw.
        ScriptedDesktop::openFilesDialog(request);
        throw m_failure;
    }

private:
    Failure m_failure;
};

TEST(AddFiles, TooManyFilesIsToldPlainlyAndAddsNothing)
{
    // A too-small buffer is told through an information message, not an error report, and nothing
    // is added.
    FailingDialogDesktop desktop(Failure(Errc::DialogBufferTooSmall));
    desktop.openFilesAnswers.push_back("unused");
    MemoryReportList list;
    PushButton1_Click(desktop, list);
    EXPECT_EQ(list.count(), 0u);
    EXPECT_TRUE(desktop.errorReports().empty());
    ASSERT_EQ(desktop.informations().size(), 1u);
    EXPECT_EQ(desktop.informations()[0],
        "You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button.");
}

TEST(AddFiles, AnyOtherDialogFailureIsReportedAtTheShowStatement)
{
    FailingDialogDesktop desktop(Failure(std::make_error_code(std::errc::io_error), "Dialog could not be shown"));
    desktop.openFilesAnswers.push_back("unused");
    MemoryReportList list;
    PushButton1_Click(desktop, list);
    EXPECT_EQ(list.count(), 0u);
    ASSERT_EQ(desktop.errorReports().size(), 1u);
    // Only the text before the first \r\r is compared.
    EXPECT_EQ(desktop.errorReports()[0].substr(0, desktop.errorReports()[0].find("\r\r")),
        "Dialog could not be shown\r\nin Tellimark2021/08/31.Form1.PushButton1_Click at line 108");
}

// A list that refuses some texts.
class RefusingList : public MemoryReportList {
public:
    std::string refused;
    // Throws std::runtime_error for the refused text and stores any other text as usual.
    void add(const std::string& text) override
    {
        if (text == refused)
            throw std::runtime_error("Out of memory");
        MemoryReportList::add(text);
    }
    bool clearFails = false;
    // When clearFails is set, clear throws, so that PushButton3_Click has a failure to report.
    void clear() override
    {
        if (clearFails)
            throw std::runtime_error("Method 'Clear' of object 'IListItems' failed");
        MemoryReportList::clear();
    }
};

struct AppendFailureCase {
    const char* name;
    std::string answer;
    std::string refused;
    Texts added;
    // The statement number the report must name.
    int statement;
};

class AddFilesAppendFailure : public ::testing::TestWithParam<AppendFailureCase> { };

TEST_P(AddFilesAppendFailure, IsReportedAndTheNextPathIsTried)
{
    const AppendFailureCase& c = GetParam();
    test::ScriptedDesktop desktop;
    RefusingList list;
    list.refused = c.refused;
    desktop.openFilesAnswers.push_back(c.answer);
    PushButton1_Click(desktop, list);
    // Only the refused path is missing, so after a failing add the command goes on with the next
    // path.
    EXPECT_EQ(list.texts(), c.added);
    ASSERT_EQ(desktop.errorReports().size(), 1u);
    EXPECT_NE(desktop.errorReports()[0].find("Out of memory\r\nin Tellimark2021/08/31.Form1.PushButton1_Click at line "
                  + std::to_string(c.statement) + "\r\r"),
        std::string::npos)
        << desktop.errorReports()[0];
}

INSTANTIATE_TEST_SUITE_P(Cases, AddFilesAppendFailure,
    ::testing::Values(AppendFailureCase { "single", "/d/a.vcf", "/d/a.vcf", {}, 118 },
        AppendFailureCase { "middle_of_three", nulJoined({ "d", "a", "b", "c" }), "d/b", { "d/a", "d/c" }, 132 }),
    [](const ::testing::TestParamInfo<AppendFailureCase>& p) { return std::string(p.param.name); });

struct RemoveCase {
    const char* name;
    int keyCode; // 0: double-click
    bool busy;
    std::size_t entries;
    // One-based, with 0 meaning no current entry: five entries with 3 selected leave all but "3".
    std::size_t selected;
    Texts left;
};

class RemoveCurrentEntry : public ::testing::TestWithParam<RemoveCase> { };

TEST_P(RemoveCurrentEntry, RemovesOneEntryOnlyWhenAllowed)
{
    const RemoveCase& c = GetParam();
    test::ScriptedDesktop desktop;
    // A busy pointer blocks both removal commands.
    if (c.busy)
        desktop.setPointer(Pointer::Busy);
    MemoryReportList list;
    // Entries are the texts 1 up to entries, so left names exactly which rows survive.
    for (std::size_t i = 1; i <= c.entries; ++i)
        list.add(std::to_string(i));
    list.select(c.selected);
    if (c.keyCode == 0)
        ListView1_DblClick(desktop, list);
    else
        ListView1_KeyDown(desktop, list, c.keyCode);
    EXPECT_EQ(list.texts(), c.left);
    EXPECT_TRUE(desktop.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, RemoveCurrentEntry,
    ::testing::Values(RemoveCase { "delete_removes_current", 46, false, 5, 3, { "1", "2", "4", "5" } },
        RemoveCase { "delete_last", 46, false, 3, 3, { "1", "2" } },
        RemoveCase { "other_key_does_nothing", 45, false, 3, 2, { "1", "2", "3" } },
        RemoveCase { "delete_on_empty_list", 46, false, 0, 0, {} },
        RemoveCase { "delete_without_current", 46, false, 3, 0, { "1", "2", "3" } },
        RemoveCase { "delete_while_busy", 46, true, 3, 2, { "1", "2", "3" } },
        RemoveCase { "double_click_removes_current", 0, false, 3, 1, { "2", "3" } },
        RemoveCase { "double_click_while_busy", 0, true, 3, 1, { "1", "2", "3" } },
        RemoveCase { "double_click_without_current", 0, false, 2, 0, { "1", "2" } }),
    [](const ::testing::TestParamInfo<RemoveCase>& p) { return std::string(p.param.name); });

TEST(ClearList, EmptiesTheListUnlessBusy)
{
    for (bool busy : { false, true }) {
        test::ScriptedDesktop desktop;
        if (busy)
            desktop.setPointer(Pointer::Busy);
        MemoryReportList list;
        // The two entries are alike, so clearing removes duplicates too. While busy, both stay.
        list.add("/d/a b.vcf");
        list.add("/d/a b.vcf");
        PushButton3_Click(desktop, list);
        EXPECT_EQ(list.count(), busy ? 2u : 0u) << "busy " << busy;
        EXPECT_TRUE(desktop.shown.empty());
    }
}

TEST(ClearList, AFailureIsReportedUnderItsOwnLocation)
{
    test::ScriptedDesktop desktop;
    RefusingList list;
    list.clearFails = true;
    list.add("x");
    PushButton3_Click(desktop, list);
    ASSERT_EQ(desktop.errorReports().size(), 1u);
    // The clear failure is reported under PushButton3_Click with its own statement number.
    EXPECT_NE(desktop.errorReports()[0].find("\r\nin Tellimark2021/08/31.Form1.PushButton3_Click at line 100\r\r"),
        std::string::npos);
}

} // namespace
} // namespace qv
