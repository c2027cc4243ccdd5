#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

namespace qv {

// Where a top-level window goes on screen: never larger than the room (the
// screen's available area, its frame included), and, unless it was placed
// before (by its stored geometry, or once opened) and lies inside the room
// whole, centred on `centre` (the window it opens over, or the screen's
// centre), along each side as far as the room allows.
struct WindowPlacement {
    QSize size; // the inside of the window
    std::optional<QPoint> topLeft; // of its frame; none: it stays where it is
};
// frame: what the window's frame adds to its inside; at: its frame now.
WindowPlacement placeWindow(const QRect& room, const QSize& frame, const QRect& at, bool placed, const QPoint& centre);

} // namespace qv
