/*
 * Caps the window's inside so its frame fits the room; a placed window that still fits whole keeps
 * its place, and any other has its frame centred on centre and moved inside the room.
 */
#include "commands/WindowPlacement.h"

#include <algorithm>

namespace qv {

WindowPlacement placeWindow(const QRect& room, const QSize& frame, const QRect& at, bool placed, const QPoint& centre)
{
    WindowPlacement p;
    p.size = (at.size() - frame).boundedTo(room.size() - frame);
    // A resize keeps the frame's top left corner.
    if (placed && room.contains(QRect(at.topLeft(), p.size + frame)))
        return p;
    QRect r(QPoint(), p.size + frame);
    r.moveCenter(centre);
    r.moveRight(std::min(r.right(), room.right()));
    r.moveBottom(std::min(r.bottom(), room.bottom()));
    r.moveLeft(std::max(r.left(), room.left()));
    r.moveTop(std::max(r.top(), room.top()));
    p.topLeft = r.topLeft();
    return p;
}

} // namespace qv
