/*
 * Checks the list models behind the window's two report lists against one contract: one-based
 * positions, a Failure on any position outside 1..count, deferred additions that reads see before
 * views do, bytes kept exactly but shown decoded, and column widths in twips. A typed suite runs
 * the same cases over InputListModel and ResultsListModel, each watched by a fatal
 * QAbstractItemModelTester so any inconsistent model signal ends the test. The last tests attach a
 * ReportListView to check how the current item is tracked, the header width and a very large list
 * while shown.
 */
#include "foundation/Failure.h"
#include "window/InputListModel.h"
#include "window/ReportListView.h"
#include "window/ResultsListModel.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

namespace qv {
namespace {

template <class Model> class ReportListModelTest : public ::testing::Test {
protected:
    Model model;
    // The tester is declared after the model, so it is built on a model that already exists and is
    // destroyed before it.
    QAbstractItemModelTester tester { &model, QAbstractItemModelTester::FailureReportingMode::Fatal };
};

using Models = ::testing::Types<InputListModel, ResultsListModel>;
TYPED_TEST_SUITE(ReportListModelTest, Models);

TYPED_TEST(ReportListModelTest, KeepsTheListContractOneBased)
{
    auto& list = this->model;
    list.addColumn("Results", 0);
    for (const char* text : { "1", "2", "3", "4", "5" })
        list.add(text);
    // Positions are one-based, so this removes "3" and leaves 1, 2, 4, 5.
    list.remove(3);
    ASSERT_EQ(list.count(), 4u);
    EXPECT_EQ(list.text(3), "4"); // the former fourth moved up
    EXPECT_EQ(list.rowCount(), 4);
    EXPECT_EQ(list.subItem(1, 1), "");
    // checked() reports true for every row of a list without check boxes, so callers that filter
    // on it keep all rows.
    EXPECT_TRUE(list.checked(4)); // no check boxes: every row counts as checked
    // With four entries left, 0 and 5 lie just outside 1..4 on each side, so text and remove must
    // both throw.
    for (std::size_t bad : { std::size_t { 0 }, std::size_t { 5 } }) {
        EXPECT_THROW(list.text(bad), Failure) << bad;
        EXPECT_THROW(list.remove(bad), Failure) << bad;
    }
    list.setText(1, "first");
    EXPECT_EQ(list.text(1), "first");
    list.clear();
    EXPECT_EQ(list.count(), 0u);
    list.clear(); // clearing an empty list is harmless
    EXPECT_EQ(list.columnCount(), 1u) << "clearing keeps the column";
}

// Entries added in a batch are read at once but announced to the views in one
// insertion; any other change announces the waiting ones first, so the views
// (and the model tester) stay in step.
TYPED_TEST(ReportListModelTest, DeferredEntriesAreReadAtOnceAndAnnouncedInOneBatch)
{
    auto& list = this->model;
    list.addColumn("Entries", 0);
    // Each change starts from the same state: "1" already announced, and "2", "3", "4" added but
    // not yet announced.
    const std::vector<std::pair<const char*, std::function<void(TypeParam&)>>> changes {
        { "flush", [](TypeParam& m) { m.flushAdded(); } },
        { "add", [](TypeParam& m) { m.add("5"); } },
        { "remove a waiting entry", [](TypeParam& m) { m.remove(3); } },
        { "set a waiting text", [](TypeParam& m) { m.setText(4, "x"); } },
        { "clear", [](TypeParam& m) { m.clear(); } },
    };
    for (const auto& [name, change] : changes) {
        // Clearing first means each case starts from the same state, whatever the previous change
        // left behind.
        list.clear();
        list.add("1");
        // The spy starts after "1" is added, so it records only the batch's insertion and whatever
        // the change causes.
        QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
        for (const char* text : { "2", "3", "4" })
            list.addDeferred(text);
        EXPECT_EQ(list.count(), 4u) << name << ": reads see waiting entries";
        EXPECT_EQ(list.text(4), "4") << name;
        EXPECT_EQ(list.rowCount(), 1) << name << ": views do not yet";
        change(list);
        // After any change, the rows the views know about must equal count(), so nothing is left
        // waiting unannounced.
        EXPECT_EQ(list.rowCount(), static_cast<int>(list.count())) << name;
        if (std::string(name) == "flush") {
            ASSERT_EQ(inserted.count(), 1) << "one insertion for the batch";
            // rowsInserted carries (parent, first, last) in zero-based rows, so 1 to 3 here are
            // entries 2 to 4 in a single signal.
            EXPECT_EQ(inserted.at(0).at(1).toInt(), 1);
            EXPECT_EQ(inserted.at(0).at(2).toInt(), 3);
            list.flushAdded();
            EXPECT_EQ(inserted.count(), 1) << "nothing waiting: no signal";
        }
    }
}

TYPED_TEST(ReportListModelTest, KeepsTheBytesAndShowsThemDecoded)
{
    auto& list = this->model;
    list.addColumn(" VCF File(s)", 7000);
    // The cases cover a space, quotes, an embedded newline, two bytes that are not valid UTF-8, a
    // valid two-byte UTF-8 letter and a 4000-character name.
    const std::string cases[] = {
        "/d/with space.vcf",
        "/d/\"quoted\".vcf",
        "/d/new\nline.vcf",
        std::string("/d/raw\xff\xfe.vcf"),
        "/d/caf\xc3\xa9.vcf",
        "/" + std::string(4000, 'x') + ".vcf",
    };
    for (const std::string& path : cases)
        list.add(path);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(list.text(i + 1), cases[i]) << i;
    const auto shown = [&](int row) { return list.data(list.index(row, 0)).toString(); };
    EXPECT_EQ(shown(0), QStringLiteral("/d/with space.vcf"));
    EXPECT_EQ(shown(2), QStringLiteral("/d/new\u21B5line.vcf")); // one line per row
    // Only the length is compared: each invalid byte becomes one shown character, as in the
    // two-character placeholder.
    EXPECT_EQ(shown(3).size(), QStringLiteral("/d/raw??.vcf").size());
    EXPECT_EQ(shown(4), QStringLiteral("/d/caf\u00e9.vcf"));
    EXPECT_EQ(list.headerData(0, Qt::Horizontal).toString(), QStringLiteral(" VCF File(s)"));
    // Column numbers are one-based in this call, so 1 is the column added above.
    EXPECT_EQ(list.columnWidthTwips(1), 7000);
}

TEST(ReportListSelection, CurrentItemFollowsTheViewWhileSelected)
{
    InputListModel model;
    ReportListView view;
    view.setReportModel(&model);
    model.addColumn("h", 0);
    for (const char* text : { "a", "b", "c" })
        model.add(text);
    // selectedIndex is one-based, with 0 meaning no current entry; zero-based view row 1 therefore
    // reads as 2.
    EXPECT_EQ(model.selectedIndex(), 0u);
    view.setCurrentIndex(model.index(1, 0));
    EXPECT_EQ(model.selectedIndex(), 2u);
    model.remove(2);
    EXPECT_EQ(model.selectedIndex(), 0u) << "a removed entry leaves nothing current";
    // After the removal only two rows remain, so index(2, 0) is invalid and view row 1, now entry
    // "c", becomes current.
    view.setCurrentIndex(model.index(2, 0).isValid() ? model.index(2, 0) : model.index(1, 0));
    EXPECT_EQ(model.selectedIndex(), 2u);
    view.clearSelection();
    EXPECT_EQ(model.selectedIndex(), 0u);
}

TEST(ReportListView, FollowsTheColumnWidthInTwips)
{
    ResultsListModel model;
    ReportListView view;
    view.setReportModel(&model);
    model.addColumn("Results", 0);
    model.setColumnWidthTwips(1, 7000);
    // 467 pixels is 7000 twips at 15 twips per pixel, rounded from 466.7.
    EXPECT_EQ(view.header()->sectionSize(0), 467);
    // The model has one column, so column 2 is out of range and throws.
    EXPECT_THROW(model.setColumnWidthTwips(2, 100), Failure);
}

TEST(ReportListView, TakesAHundredThousandEntriesWhileShown)
{
    InputListModel model;
    ReportListView view;
    view.setReportModel(&model);
    model.addColumn(" VCF File(s)", 7000);
    view.resize(520, 169);
    view.show();
    // Adding one entry at a time while the view is shown checks that a hundred thousand separate
    // insertions still leave the model and a painted view consistent.
    for (int i = 0; i < 100000; ++i)
        model.add("/data/cards/contact-" + std::to_string(i) + ".vcf");
    view.scrollToBottom();
    EXPECT_EQ(model.count(), 100000u);
    // The loop counts from 0, so the last of the 100000 entries is contact-99999.
    EXPECT_EQ(model.text(100000), "/data/cards/contact-99999.vcf");
    EXPECT_TRUE(view.indexAt(QPoint(5, 5)).isValid());
}

} // namespace
} // namespace qv
