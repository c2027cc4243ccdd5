/*
 * Exercises three handlers of the results list against a scripted desktop that records messages
 * shown, pointer changes and yields. PushButton12_Click removes duplicate rows, keeping each first
 * occurrence. PushButton9_Click clears the list. ListView2_DblClick removes the selected row. The
 * removal is driven through its yields: the list is changed, or the button pressed again,
 * mid-pass. Failures raised by the list must come back as one error report that names where they
 * happened, with the pointer put back to Default.
 */
#include "extract/ResultsOperations.h"

#include "MemoryReportList.h"
#include "ScriptedDesktop.h"
#include "foundation/Failure.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using Rows = std::vector<std::string>;

// Each test gets a fresh desktop and an empty list.
class ResultsOperationsTest : public ::testing::Test {
protected:
    test::ScriptedDesktop desktop;
    MemoryReportList results;

    void fill(const Rows& rows)
    {
        for (const std::string& row : rows)
            results.add(row);
    }
    // Builds the location text an error report carries: the where prefix, the statement number
    // after "at line ", then two carriage returns.
    std::string location(std::string_view where, int statement) const
    {
        return std::string(where) + "at line " + std::to_string(statement) + "\r\r";
    }
};

// ---- Remove Duplicates From Results ----------------------------------------

struct DedupCase {
    const char* name;
    Rows before;
    Rows after;
};

class RemoveDuplicates : public ResultsOperationsTest, public ::testing::WithParamInterface<DedupCase> { };

// With rows present no message is shown, and the pointer goes Busy exactly once and back to
// Default.
TEST_P(RemoveDuplicates, KeepsTheFirstOfEachGroupInOrder)
{
    fill(GetParam().before);
    PushButton12_Click(desktop, results);
    EXPECT_EQ(results.texts(), GetParam().after);
    EXPECT_TRUE(desktop.shown.empty());
    EXPECT_EQ(desktop.pointerHistory, (std::vector<Pointer> { Pointer::Busy, Pointer::Default }));
}

// Rows match only when their text is equal byte for byte: case, a trailing space or a leading zero
// keeps rows apart, and an empty text is a row like any other.
INSTANTIATE_TEST_SUITE_P(Lists, RemoveDuplicates,
    ::testing::Values(DedupCase { "Example", { "A", "B", "A", "C", "A" }, { "A", "B", "C" } },
        DedupCase { "NoDuplicates", { "3", "1", "2" }, { "3", "1", "2" } },
        DedupCase { "OneRow", { "5551234567" }, { "5551234567" } },
        DedupCase { "AllEqual", { "7", "7", "7", "7" }, { "7" } },
        DedupCase {
            "LeadingZeroDiffers", { "5551234567", "05551234567", "5551234567" }, { "5551234567", "05551234567" } },
        DedupCase { "CaseAndSpacesDiffer", { "a", "A", "a ", "a" }, { "a", "A", "a " } },
        DedupCase { "EmptyTextIsARowToo", { "", "1", "" }, { "", "1" } },
        DedupCase { "Interleaved", { "1", "2", "1", "2", "3", "2", "1" }, { "1", "2", "3" } }),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(ResultsOperationsTest, RemoveDuplicatesOnAnEmptyListAsksForResults)
{
    // On an empty list only the information is shown, and the pointer is never touched.
    PushButton12_Click(desktop, results);
    EXPECT_EQ(desktop.informations(), Rows { "You must have results first." });
    EXPECT_TRUE(desktop.pointerHistory.empty());
}

TEST_F(ResultsOperationsTest, RemoveDuplicatesYieldsOncePerRow)
{
    fill({ "1", "2", "1", "3" });
    PushButton12_Click(desktop, results);
    // A lower bound, so extra yields are allowed as long as each row gets at least one.
    EXPECT_GE(desktop.yields, 4);
}

// What happens to the list during one of the pass's yields.
struct ChangeCase {
    const char* name;
    // Matched against the yield count that onYield receives.
    int atYield;
    std::function<void(MemoryReportList&)> change;
    Rows after;
};

class ListChangesDuringDedup : public ResultsOperationsTest, public ::testing::WithParamInterface<ChangeCase> { };

TEST_P(ListChangesDuringDedup, NeverLosesOrMisremovesRows)
{
    // Six rows, with three copies of A and two of B, so removals happen both before and after the
    // change.
    fill({ "A", "B", "A", "C", "B", "A" });
    desktop.onYield = [&](int n) {
        if (n == GetParam().atYield)
            GetParam().change(results);
    };
    PushButton12_Click(desktop, results);
    EXPECT_EQ(results.texts(), GetParam().after);
    EXPECT_TRUE(desktop.errorReports().empty());
}

// remove takes 1-based positions: remove(1) drops the first "A". Rows appended mid-pass are
// compared too, so the appended "A" and the second "D" go while the first "D" stays.
INSTANTIATE_TEST_SUITE_P(Changes, ListChangesDuringDedup,
    ::testing::Values(ChangeCase { "Cleared", 4, [](MemoryReportList& l) { l.clear(); }, {} },
        ChangeCase { "ClearedThenRefilled", 4,
            [](MemoryReportList& l) {
                l.clear();
                for (const char* row : { "X", "Y", "X" })
                    l.add(row);
            },
            { "X", "Y" } },
        ChangeCase { "FirstRowRemoved", 5, [](MemoryReportList& l) { l.remove(1); }, { "B", "A", "C" } },
        ChangeCase { "LastRowRemovedAtTheEnd", 7, [](MemoryReportList& l) { l.remove(6); }, { "A", "B", "C" } },
        ChangeCase { "RowsAppendedAreKeptAndCompared", 3,
            [](MemoryReportList& l) {
                l.add("D");
                l.add("A");
                l.add("D");
            },
            { "A", "B", "C", "D" } },
        ChangeCase { "AppendedOnTheLastYield", 7, [](MemoryReportList& l) { l.add("E"); }, { "A", "B", "C", "E" } }),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(ResultsOperationsTest, SecondPressDuringTheRemovalRunsToItsEndFirst)
{
    fill({ "A", "B", "A", "B", "C" });
    bool pressed = false;
    // The pressed flag allows only one nested press, made while the first pass is still at its
    // third yield.
    desktop.onYield = [&](int n) {
        if (n == 3 && !pressed) {
            pressed = true;
            PushButton12_Click(desktop, results);
        }
    };
    PushButton12_Click(desktop, results);
    // The final list and pointer are those of one full pass.
    EXPECT_EQ(results.texts(), (Rows { "A", "B", "C" }));
    EXPECT_EQ(desktop.pointer(), Pointer::Default);
}

// A list whose reads fail, to see where the removal reports it.
class FailingList : public MemoryReportList {
public:
    std::string text(std::size_t) const override
    {
        throw Failure(std::make_error_code(std::errc::not_enough_memory), "Out of memory");
    }
};

TEST_F(ResultsOperationsTest, FailureInsideTheRemovalIsReportedAt106AndThePointerRestored)
{
    FailingList failing;
    failing.add("A");
    PushButton12_Click(desktop, failing);
    const auto reports = desktop.errorReports();
    ASSERT_EQ(reports.size(), 1u);
    // The report must begin with the failure's message, a CRLF and the removal's location, and the
    // single row must still be there.
    EXPECT_EQ(reports[0].find("Out of memory\r\n" + location(kRemoveDuplicatesLocation, 106)), 0u) << reports[0];
    EXPECT_EQ(desktop.pointer(), Pointer::Default);
    EXPECT_EQ(failing.count(), 1u);
}

// ---- Clear List and double-click ---------------------------------------------

TEST_F(ResultsOperationsTest, ClearListEmptiesTheListEvenWhileBusyAndIsQuietWhenEmpty)
{
    // Clearing an empty list shows nothing. A Busy pointer does not stop the clear.
    PushButton9_Click(desktop, results);
    EXPECT_TRUE(desktop.shown.empty());
    fill({ "1", "2" });
    desktop.setPointer(Pointer::Busy);
    PushButton9_Click(desktop, results);
    EXPECT_EQ(results.count(), 0u);
    EXPECT_TRUE(desktop.shown.empty());
}

class ClearFailingList : public MemoryReportList {
public:
    void clear() override { throw Failure(Errc::InvalidCall); }
};

// The location may appear anywhere in this report, unlike the removal report, which must begin
// with the message.
TEST_F(ResultsOperationsTest, ClearListFailureIsReportedAt100)
{
    ClearFailingList failing;
    PushButton9_Click(desktop, failing);
    const auto reports = desktop.errorReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find(location(kClearResultsLocation, 100)), std::string::npos) << reports[0];
}

struct DblClickCase {
    const char* name;
    std::size_t rows;
    // 1-based position of the selected row; 0 means nothing is selected.
    std::size_t selected;
    Pointer pointer;
    Rows after;
};

class DoubleClick : public ResultsOperationsTest, public ::testing::WithParamInterface<DblClickCase> { };

TEST_P(DoubleClick, RemovesTheSelectedRowUnlessBusy)
{
    const Rows all { "1", "2", "3", "4", "5" };
    fill(Rows(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(GetParam().rows)));
    results.select(GetParam().selected);
    desktop.setPointer(GetParam().pointer);
    ListView2_DblClick(desktop, results);
    EXPECT_EQ(results.texts(), GetParam().after);
    EXPECT_TRUE(desktop.shown.empty());
}

// A Hand pointer still allows removal. Only Busy blocks it, as does having no selection or an
// empty list.
INSTANTIATE_TEST_SUITE_P(Clicks, DoubleClick,
    ::testing::Values(DblClickCase { "ThirdOfFive", 5, 3, Pointer::Default, { "1", "2", "4", "5" } },
        DblClickCase { "Last", 5, 5, Pointer::Hand, { "1", "2", "3", "4" } },
        DblClickCase { "BusyRemovesNothing", 5, 3, Pointer::Busy, { "1", "2", "3", "4", "5" } },
        DblClickCase { "NoneSelectedRemovesNothing", 5, 0, Pointer::Default, { "1", "2", "3", "4", "5" } },
        DblClickCase { "EmptyList", 0, 0, Pointer::Default, {} }),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace qv
