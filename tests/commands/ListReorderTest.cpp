/*
 * Drives ListReorder through its mouse handlers against a FakeList and a scripted desktop, and
 * checks the resulting text order, selection, pointers and scroll requests; the PointerFeedback
 * suite checks pointerMovedOver on its own. The Reorder fixture fills the list with the texts 1 to
 * 5, and its tests start a drag with ListView1_MouseDown followed by ListView1_ItemClick on a
 * selected row. Each later move over a row with different text swaps the two texts, and the
 * selection and the dragged entry follow to the target. rowsRemoved and listCleared keep the
 * dragged entry on its item or drop it.
 */
#include "commands/ListReorder.h"

#include "ScriptedDesktop.h"
#include "commands/PointerFeedback.h"

#include <gtest/gtest.h>
#include <sstream>

namespace qv {
namespace {

// ---- pointer feedback ------------------------------------------------------------

struct PointerRow {
    const char* name;
    PointerElement element;
    Pointer becomes; // from the default or the hand pointer
};

class PointerFeedback : public ::testing::TestWithParam<PointerRow> { };

TEST_P(PointerFeedback, SetsThePointerOfTheRow)
{
    // Each round uses a fresh desktop starting from a different pointer, so the row's pointer must
    // come out whatever was shown before, including one that already matches.
    for (Pointer before : { Pointer::Default, Pointer::Hand, Pointer::Arrow }) {
        test::ScriptedDesktop desktop;
        desktop.setPointer(before);
        pointerMovedOver(desktop, GetParam().element);
        EXPECT_EQ(desktop.pointer(), GetParam().becomes);
    }
}

TEST_P(PointerFeedback, NeverReplacesTheBusyPointer)
{
    test::ScriptedDesktop desktop;
    desktop.setPointer(Pointer::Busy);
    pointerMovedOver(desktop, GetParam().element);
    EXPECT_EQ(desktop.pointer(), Pointer::Busy);
    EXPECT_EQ(desktop.pointerHistory.size(), 1u) << "not even set again";
}

INSTANTIATE_TEST_SUITE_P(Elements, PointerFeedback,
    ::testing::Values(PointerRow { "Button", PointerElement::Button, Pointer::Hand },
        PointerRow { "Background", PointerElement::Background, Pointer::Default },
        PointerRow { "Frame", PointerElement::Frame, Pointer::Default },
        PointerRow { "OptionBox", PointerElement::OptionBox, Pointer::Default },
        PointerRow { "ListView1", PointerElement::ListView1, Pointer::Default },
        PointerRow { "ListView2", PointerElement::ListView2, Pointer::Default }),
    [](const auto& row) { return std::string(row.param.name); });

// ---- moving entries ------------------------------------------------------------------

// A list of texts whose rows are 10 pixels high from y = 0.
class FakeList : public ReorderableList {
public:
    // Rows are numbered from 1 in the list interface, so row i is texts[i - 1].
    std::vector<std::string> texts;
    // Zero means no selection, which pressOn(0) relies on.
    std::size_t selected = 0;
    std::vector<std::size_t> madeVisible;
    std::string pointer = "ordinary";
    bool dragImageLoads = true;
    bool manualDragSource = false;
    std::string loadedImage;

    std::size_t count() const override { return texts.size(); }
    // at() throws for row 0 as well, since 0 - 1 wraps to the largest size_t.
    std::string text(std::size_t index) const override { return texts.at(index - 1); }
    void setText(std::size_t index, const std::string& text) override { texts.at(index - 1) = text; }
    void select(std::size_t index) override { selected = index; }
    std::size_t selectedIndex() const override { return selected; }
    // Ignores x, and y below 0 is the header. Otherwise integer division finds the row: y = 25
    // gives 25 / 10 + 1 = 3. A row past the last text gives 0, the same as no hit.
    std::size_t hitTest(int, int y) const override
    {
        if (y < 0)
            return 0;
        const auto row = static_cast<std::size_t>(y / 10) + 1;
        return row <= texts.size() ? row : 0;
    }
    void makeVisible(std::size_t index) override { madeVisible.push_back(index); }
    bool showDragPointer(const std::string& imagePath) override
    {
        loadedImage = imagePath;
        if (dragImageLoads)
            pointer = "drag";
        return dragImageLoads;
    }
    void showArrowPointer() override { pointer = "arrow"; }
    void setManualDragSource() override { manualDragSource = true; }
};

// The middle of a row: row 3 gives 25, which hitTest maps back to 3.
int overRow(std::size_t row)
{
    return static_cast<int>(row - 1) * 10 + 5;
}

// hitTest turns y = 1000 into row 101, past any list these tests build, so it hits nothing.
constexpr int kEmptySpace = 1000;

class Reorder : public ::testing::Test {
protected:
    FakeList list;
    test::ScriptedDesktop desktop;
    // Declared after list and desktop, which are passed to its constructor; members are built in
    // declaration order, so both exist by then.
    ListReorder reorder { list, desktop, "/opt/q/drag.ico" };

    Reorder()
    {
        list.texts = { "1", "2", "3", "4", "5" };
        // 330 lies in the 305 to 364 band where the ReorderScroll table expects no makeVisible, so
        // the other tests see no scrolling.
        desktop.cursor.y = 330; // between the scroll heights
    }
    // Clicks the entry (pressing the button selects it) and keeps the button down.
    void pressOn(std::size_t row)
    {
        // MouseDown comes first, and the selection is set before ItemClick, which reads the
        // selected row as the entry to drag; a MouseDown alone starts no drag.
        reorder.ListView1_MouseDown();
        list.selected = row;
        reorder.ListView1_ItemClick();
    }
    void moveOver(std::size_t row) { reorder.ListView1_MouseMove(20, overRow(row)); }
    std::string texts() const
    {
        std::ostringstream out;
        for (const std::string& t : list.texts)
            out << t << ' ';
        return out.str();
    }
};

TEST_F(Reorder, DraggingTheThirdDownOverTheFourthAndFifth)
{
    pressOn(3);
    // Over 4 the texts become 1 2 4 3 5 and the dragged entry moves to 4; over 5 the next swap
    // gives 1 2 4 5 3.
    moveOver(4);
    moveOver(5);
    EXPECT_EQ(texts(), "1 2 4 5 3 ");
    EXPECT_EQ(list.selected, 5u);
    EXPECT_EQ(reorder.draggedEntry(), 5u);
}

TEST_F(Reorder, FastMoveTradesPlacesWithTheEntryUnderThePointerOnly)
{
    pressOn(1);
    // A jump from row 1 to row 4 swaps only those two rows, without shifting rows 2 and 3. The
    // dragged entry is then row 4, so the move over 2 swaps rows 4 and 2.
    moveOver(4);
    EXPECT_EQ(texts(), "4 2 3 1 5 ");
    moveOver(2);
    EXPECT_EQ(texts(), "4 1 3 2 5 ");
}

TEST_F(Reorder, MovesWithinTheDraggedEntryOrOverEqualTextChangeNothing)
{
    list.texts = { "a", "b", "a", "A" };
    pressOn(1);
    moveOver(1);
    moveOver(3); // same text
    EXPECT_EQ(texts(), "a b a A ");
    // Equal text keeps the dragged entry on row 1, while "A" differs from "a" and is exchanged.
    EXPECT_EQ(reorder.draggedEntry(), 1u);
    moveOver(4); // letter case counts
    EXPECT_EQ(texts(), "A b a a ");
}

TEST_F(Reorder, NoItemClickedSinceTheStartChangesNothing)
{
    reorder.ListView1_MouseDown();
    moveOver(2);
    moveOver(4);
    EXPECT_EQ(texts(), "1 2 3 4 5 ");
    EXPECT_TRUE(list.madeVisible.empty());
}

TEST_F(Reorder, WithoutTheButtonDownNothingMoves)
{
    pressOn(2);
    reorder.ListView1_MouseUp();
    moveOver(4);
    EXPECT_EQ(texts(), "1 2 3 4 5 ");
}

TEST_F(Reorder, DraggedEntrySurvivesTheReleaseOfTheButton)
{
    pressOn(2);
    moveOver(3);
    reorder.ListView1_MouseUp();
    // Pressing on empty space below the entries is no item click.
    reorder.ListView1_MouseDown();
    // After the earlier swap the dragged entry is row 3. The new MouseDown without an item click
    // is enough to go on: empty space is skipped, and over row 1 rows 3 and 1 swap, giving 2 3 1 4
    // 5.
    reorder.ListView1_MouseMove(20, kEmptySpace);
    moveOver(1);
    EXPECT_EQ(texts(), "2 3 1 4 5 ");
}

TEST_F(Reorder, EmptySpaceAndTheHeaderAreNoTarget)
{
    pressOn(2);
    reorder.ListView1_MouseMove(20, kEmptySpace);
    reorder.ListView1_MouseMove(20, -8);
    EXPECT_EQ(texts(), "1 2 3 4 5 ");
    EXPECT_TRUE(list.madeVisible.empty());
}

TEST_F(Reorder, ItemClickShowsTheDragPointerAndKeepsItemsFromBeingDraggedOut)
{
    pressOn(2);
    EXPECT_EQ(list.pointer, "drag");
    EXPECT_EQ(list.loadedImage, "/opt/q/drag.ico");
    EXPECT_TRUE(list.manualDragSource);
    reorder.ListView1_MouseUp();
    EXPECT_EQ(list.pointer, "arrow");
    EXPECT_FALSE(reorder.dragMode());
}

TEST_F(Reorder, DragPointerThatCannotBeLoadedKeepsThePointerAndTheClickGoesOn)
{
    list.dragImageLoads = false;
    pressOn(2);
    EXPECT_EQ(list.pointer, "ordinary");
    EXPECT_TRUE(list.manualDragSource);
    moveOver(3);
    EXPECT_EQ(texts(), "1 3 2 4 5 ");
}

TEST_F(Reorder, ItemClickWithNothingSelectedDragsNothing)
{
    pressOn(0);
    moveOver(2);
    EXPECT_EQ(texts(), "1 2 3 4 5 ");
}

TEST_F(Reorder, MoveSetsTheDefaultPointerUnlessBusy)
{
    desktop.setPointer(Pointer::Hand);
    reorder.ListView1_MouseMove(20, overRow(1));
    EXPECT_EQ(desktop.pointer(), Pointer::Default);
    desktop.setPointer(Pointer::Busy);
    pressOn(1);
    moveOver(2);
    EXPECT_EQ(desktop.pointer(), Pointer::Busy);
    EXPECT_EQ(texts(), "2 1 3 4 5 ") << "moving entries is not barred while busy";
}

// The dragged entry is an item: removals elsewhere in the list keep it on its
// item, its own removal or a cleared list leaves nothing to drag.
TEST_F(Reorder, DraggedEntryFollowsItsItemThroughRemovals)
{
    pressOn(4);
    list.texts.erase(list.texts.begin()); // "1" removed
    // Row 1 went, so the dragged "4" moved from row 4 to row 3. The move over row 1 then swaps
    // rows 3 and 1, giving 4 3 2 5 with the dragged entry at row 1.
    reorder.rowsRemoved(1, 1);
    EXPECT_EQ(reorder.draggedEntry(), 3u);
    moveOver(1);
    EXPECT_EQ(texts(), "4 3 2 5 ");

    list.texts.erase(list.texts.begin() + 3); // "5", after it
    reorder.rowsRemoved(4, 4);
    EXPECT_EQ(reorder.draggedEntry(), 1u);
}

TEST_F(Reorder, RemovedOrClearedDraggedEntryIsNoLongerDragged)
{
    pressOn(5);
    reorder.ListView1_MouseUp();
    list.texts.pop_back();
    // Removing the dragged row itself drops it, so the following press without an item click moves
    // nothing.
    reorder.rowsRemoved(5, 5);
    reorder.ListView1_MouseDown();
    moveOver(1);
    EXPECT_EQ(texts(), "1 2 3 4 ");

    pressOn(2);
    list.texts.clear();
    reorder.listCleared();
    list.texts = { "x", "y" };
    moveOver(1);
    EXPECT_EQ(texts(), "x y ");
}

TEST_F(Reorder, StaleDraggedPositionBeyondTheListIsIgnored)
{
    pressOn(5);
    list.texts.resize(3); // shrunk without notice
    // The dragged position 5 now lies past the three rows, and the move leaves every text in
    // place.
    moveOver(1);
    EXPECT_EQ(texts(), "1 2 3 ");
}

// Scrolling after an exchange, by the pointer's height on the screen.
struct ScrollRow {
    const char* name;
    int screenY;
    std::size_t from; // the dragged entry
    std::size_t over; // the target
    std::vector<std::size_t> madeVisible;
};

class ReorderScroll : public Reorder, public ::testing::WithParamInterface<ScrollRow> { };

TEST_P(ReorderScroll, BringsTheNeighbourIntoView)
{
    pressOn(GetParam().from);
    desktop.cursor.y = GetParam().screenY;
    moveOver(GetParam().over);
    EXPECT_EQ(list.madeVisible, GetParam().madeVisible);
}

// Below 305 the row above the target is made visible unless the target is row 1 (over 5 gives 4,
// over 2 gives 1, and -40 over 3 gives 2). From 305 to 364 nothing scrolls. From 365 up the row
// below is made visible unless the target is the last (over 4 gives 5, over 2 gives 3).
INSTANTIATE_TEST_SUITE_P(Heights, ReorderScroll,
    ::testing::Values(ScrollRow { "Above305OverTheFirst", 304, 2, 1, {} },
        ScrollRow { "Above305OverTheFifth", 304, 4, 5, { 4 } }, ScrollRow { "FarAbove", 0, 3, 2, { 1 } },
        ScrollRow { "At305", 305, 4, 5, {} }, ScrollRow { "At364", 364, 4, 5, {} },
        ScrollRow { "At365OverTheLast", 365, 4, 5, {} }, ScrollRow { "At365OverTheFourth", 365, 3, 4, { 5 } },
        ScrollRow { "FarBelow", 2000, 1, 2, { 3 } }, ScrollRow { "NegativeScreenHeight", -40, 1, 3, { 2 } }),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(Reorder, MoveThatExchangesNothingNeverScrolls)
{
    list.texts = { "a", "a", "b" };
    // Each height falls in a different scroll band. Every round moves over the dragged row, an
    // equal text and empty space, then releases, so no exchange ever happens.
    for (int y : { 0, 304, 365, 2000 }) {
        desktop.cursor.y = y;
        pressOn(1);
        moveOver(1);
        moveOver(2); // equal text
        reorder.ListView1_MouseMove(20, kEmptySpace);
        reorder.ListView1_MouseUp();
    }
    EXPECT_TRUE(list.madeVisible.empty());
}

} // namespace
} // namespace qv
