/*
 * Picks the hand or default pointer from the element, unless the desktop's pointer is busy.
 */
#include "commands/PointerFeedback.h"

namespace qv {

void pointerMovedOver(Desktop& desktop, PointerElement element)
{
    if (desktop.pointer() == Pointer::Busy)
        return;
    desktop.setPointer(element == PointerElement::Button ? Pointer::Hand : Pointer::Default);
}

} // namespace qv
