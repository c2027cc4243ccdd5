/*
 * Checks placeWindow, which picks a window's size and top-left corner inside a screen area from
 * its frame margins, its current geometry, whether it was already placed and the point to centre
 * on. A top-left of nullopt means the window stays where it is. Any corner it does give must keep
 * size plus frame wholly inside the room.
 */
#include "commands/WindowPlacement.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace qv {
namespace {

// Prints a point as "x,y", or "stays" for none, so a failed comparison shows which placement was
// expected.
std::string shown(const std::optional<QPoint>& p)
{
    return p ? std::to_string(p->x()) + "," + std::to_string(p->y()) : "stays";
}

TEST(WindowPlacementTest, BoundedToTheScreenAndCentred)
{
    // Width and height the frame adds to the client size: 960x600 plus 8x38 is the 968x638 outer
    // rect used in the cases.
    const QSize frame(8, 38);
    const QRect screen(0, 0, 1280, 800);
    const QRect small(0, 0, 800, 600);
    const QRect big(0, 0, 1208, 838); // a frame larger than `small`
    const struct {
        const char* name;
        QRect room;
        QRect at;
        bool placed;
        QPoint centre;
        // Expected client size, shrunk to fit where needed: a room of 800x600 less the 8x38 frame
        // gives 792x562.
        QSize size;
        std::optional<QPoint> topLeft;
    } cases[] = {
        { "centred on the window it opens over", screen, { 0, 0, 968, 638 }, false, { 640, 400 }, { 960, 600 },
            QPoint(157, 82) },
        { "near the right edge: as far as the room allows", screen, { 0, 0, 968, 638 }, false, { 1200, 400 },
            { 960, 600 }, QPoint(312, 82) },
        { "near the top left corner", screen, { 0, 0, 968, 638 }, false, { 100, 50 }, { 960, 600 }, QPoint(0, 0) },
        { "on a second screen, near its left edge", { 1280, 0, 1280, 800 }, { 0, 0, 968, 638 }, false, { 1300, 400 },
            { 960, 600 }, QPoint(1280, 82) },
        { "larger than the screen: made to fit", small, big, false, { 400, 300 }, { 792, 562 }, QPoint(0, 0) },
        { "placed and inside: stays", screen, { 100, 100, 968, 638 }, true, { 640, 400 }, { 960, 600 }, std::nullopt },
        { "placed, inside once made to fit: stays", small, big, true, { 400, 300 }, { 792, 562 }, std::nullopt },
        { "placed off the screen: centred again", screen, { 2000, 100, 968, 638 }, true, { 640, 400 }, { 960, 600 },
            QPoint(157, 82) },
    };
    for (const auto& c : cases) {
        const WindowPlacement p = placeWindow(c.room, frame, c.at, c.placed, c.centre);
        EXPECT_EQ(p.size, c.size) << c.name;
        EXPECT_EQ(shown(p.topLeft), shown(c.topLeft)) << c.name;
        // Inside the room whole.
        if (p.topLeft) {
            // For the right-edge case, 1280 - 968 = 312 puts the frame's right edge exactly on the
            // screen's.
            EXPECT_TRUE(c.room.contains(QRect(*p.topLeft, p.size + frame))) << c.name;
        }
    }
}

} // namespace
} // namespace qv
