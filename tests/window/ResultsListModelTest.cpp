/*
 * Tests ResultsListModel on its own: rows that reads see before views do, how each kind of change
 * announces waiting rows and whether it moves changeCount(), removal of many positions at once
 * with its checks, and a shown view following 100000 rows added in batches and then halved. The
 * fixture adds the single "Results" column before each test, keeps the model under a fatal
 * QAbstractItemModelTester, and reads every row back by one-based position through texts().
 */
#include "window/ResultsListModel.h"

#include "foundation/Failure.h"
#include "window/ReportListView.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace qv {
namespace {

using Rows = std::vector<std::string>;

class ResultsModel : public ::testing::Test {
protected:
    ResultsListModel model;
    QAbstractItemModelTester tester { &model, QAbstractItemModelTester::FailureReportingMode::Fatal };

    void SetUp() override { model.addColumn("Results", 7000); }
    Rows texts() const
    {
        Rows out;
        for (std::size_t i = 1; i <= model.count(); ++i)
            out.push_back(model.text(i));
        return out;
    }
};

TEST_F(ResultsModel, DeferredRowsAreReadAtOnceAndShownInOneBatch)
{
    // The spy starts before "first" is added, so it records two insertions: that add and the
    // flushed batch.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.add("first");
    for (const char* row : { "5551234567", "15551234567", "5551234567" })
        model.addDeferred(row);
    EXPECT_EQ(model.count(), 4u) << "reads see waiting rows";
    EXPECT_EQ(model.text(4), "5551234567");
    EXPECT_EQ(model.rowCount(), 1) << "views do not yet";
    model.flushAdded();
    EXPECT_EQ(model.rowCount(), 4);
    ASSERT_EQ(inserted.count(), 2);
    EXPECT_EQ(inserted.at(1).at(1).toInt(), 1);
    EXPECT_EQ(inserted.at(1).at(2).toInt(), 3);
    // Zero-based row 2 is the third entry; equal rows are kept as given, with no removal of
    // duplicates.
    EXPECT_EQ(model.data(model.index(2, 0)).toString(), QStringLiteral("15551234567"));
    model.flushAdded(); // nothing waiting: no signal
    EXPECT_EQ(inserted.count(), 2);
}

struct ChangeCase {
    const char* name;
    std::function<void(ResultsListModel&)> change;
    Rows after;
    bool counted; // the change moves changeCount()
};

class ResultsModelChanges : public ResultsModel, public ::testing::WithParamInterface<ChangeCase> { };

TEST_P(ResultsModelChanges, AnnounceWaitingRowsFirstAndKeepTheViewsInStep)
{
    // Shared start: one shown row and three waiting, so each change must first announce the
    // waiting rows.
    model.add("11111");
    model.addDeferred("22222");
    model.addDeferred("third");
    model.addDeferred("44444");
    const std::uint64_t before = model.changeCount();
    GetParam().change(model);
    EXPECT_EQ(texts(), GetParam().after);
    EXPECT_EQ(model.rowCount(), static_cast<int>(GetParam().after.size()));
    // add() announces the waiting rows without moving changeCount(); removals, clear and setText
    // move it.
    EXPECT_EQ(model.changeCount() != before, GetParam().counted);
}

std::vector<std::size_t> everyOther(std::size_t n)
{
    // Collects the even positions 2, 4, ... up to n, ascending; for n = 5 this is {2, 4}, and for
    // n below 2 it is empty.
    std::vector<std::size_t> positions;
    for (std::size_t i = 2; i <= n; i += 2)
        positions.push_back(i);
    return positions;
}

INSTANTIATE_TEST_SUITE_P(Changes, ResultsModelChanges,
    ::testing::Values(ChangeCase { "RemoveAWaitingRow", [](ResultsListModel& m) { m.remove(3); },
                          { "11111", "22222", "44444" }, true },
        ChangeCase { "RemoveAShownRow", [](ResultsListModel& m) { m.remove(1); }, { "22222", "third", "44444" }, true },
        ChangeCase { "Clear", [](ResultsListModel& m) { m.clear(); }, {}, true },
        ChangeCase { "AddAnnouncesTheWaitingFirst", [](ResultsListModel& m) { m.add("55555"); },
            { "11111", "22222", "third", "44444", "55555" }, false },
        ChangeCase { "SetWaitingText", [](ResultsListModel& m) { m.setText(4, "x"); },
            { "11111", "22222", "third", "x" }, true },
        ChangeCase { "RemoveFew",
            [](ResultsListModel& m) {
                m.removeMany({ 2, 4 });
            },
            { "11111", "third" }, true },
        ChangeCase { "RemoveNone", [](ResultsListModel& m) { m.removeMany({}); },
            { "11111", "22222", "third", "44444" }, false },
        ChangeCase { "RemoveMany",
            [](ResultsListModel& m) {
                // With the 200 added rows there are 204; removing the even positions keeps 1
                // ("11111"), 3 ("third") and 5, 7, ..., 203, which hold 10000, 10002, ..., 10198.
                for (int i = 0; i < 200; ++i)
                    m.addDeferred(std::to_string(10000 + i));
                m.removeMany(everyOther(m.count()));
            },
            [] {
                Rows rows { "11111", "third" };
                for (int i = 0; i < 200; i += 2)
                    rows.push_back(std::to_string(10000 + i));
                return rows;
            }(),
            true }),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(ResultsModel, BadPositionsThrowAndChangeNothing)
{
    model.add("11111");
    model.addDeferred("22222");
    // Positions must be strictly ascending and within 1..count: 0 and 3 are out of range for two
    // rows, {2, 1} is out of order, {1, 1} repeats a position and {1, 2, 3} runs past the end.
    for (const std::vector<std::size_t>& bad :
        { std::vector<std::size_t> { 0 }, { 3 }, { 2, 1 }, { 1, 1 }, { 1, 2, 3 } }) {
        EXPECT_THROW(model.removeMany(bad), Failure);
        // A rejected list removes nothing, not even its valid leading positions.
        EXPECT_EQ(model.count(), 2u);
    }
    EXPECT_THROW(model.text(3), Failure);
    EXPECT_THROW(model.remove(0), Failure);
    EXPECT_THROW(model.setText(3, "x"), Failure);
    EXPECT_EQ(texts(), (Rows { "11111", "22222" }));
}

TEST_F(ResultsModel, ShownViewFollowsBatchesAndResets)
{
    ReportListView view;
    view.setReportModel(&model);
    view.resize(520, 169);
    view.show();
    for (int batch = 0; batch < 20; ++batch) {
        for (int i = 0; i < 5000; ++i)
            model.addDeferred(std::to_string(5550000000LL + batch * 5000 + i));
        model.flushAdded();
    }
    view.scrollToBottom();
    EXPECT_EQ(model.rowCount(), 100000);
    const QModelIndex top = view.indexAt(QPoint(5, 5));
    ASSERT_TRUE(top.isValid());
    // After scrolling to the bottom, the top visible row must lie near the end, past row 99000.
    EXPECT_TRUE(top.row() > 99000);
    model.removeMany(everyOther(model.count()));
    EXPECT_EQ(model.rowCount(), 50000);
    // Keeping odd positions 1, 3, ..., 99999 leaves offsets 0, 2, ..., 99998, so position 50000
    // holds 5550099998.
    EXPECT_EQ(model.text(50000), "5550099998");
}

} // namespace
} // namespace qv
