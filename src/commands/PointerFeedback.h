#pragma once

#include "foundation/Desktop.h"

namespace qv {

// The parts of the main window that a pointer move can be over.
enum class PointerElement {
    Button, // any of the eleven command buttons
    Background, // the window itself, between its controls
    Frame, // Frame1 or Frame2, outside their boxes
    OptionBox, // any box of Check1
    ListView1,
    ListView2,
};

// The pointer-move handlers of the window and its controls: the window's
// pointer becomes the hand over a button and the default pointer over anything
// else, but the busy pointer of a running command is never replaced.
void pointerMovedOver(Desktop& desktop, PointerElement element);

} // namespace qv
