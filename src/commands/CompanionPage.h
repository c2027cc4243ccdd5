#pragma once

#include "foundation/Desktop.h"

namespace qv {

inline constexpr const char* kFormatResultsLocation = "in Tellimark2021/08/31.Form1.PushButton10_Click ";

// "Format Phone Number Results": asks the desktop to open the companion
// product's page in the default browser. The window and lists are unchanged; a
// page that cannot be opened is reported under the command's location.
void PushButton10_Click(Desktop& desktop);

} // namespace qv
