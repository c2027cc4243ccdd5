#pragma once

#include "foundation/Desktop.h"

#include <functional>

namespace qv {

inline constexpr const char* kFormatResultsLocation = "in Tellimark2021/08/31.Form1.PushButton10_Click ";

// "Format Phone Number Results": opens the Format window (or raises it when it
// is open). A failure is reported under the command's location, and the
// command ends.
void PushButton10_Click(Desktop& desktop, const std::function<void()>& openFormatWindow);

} // namespace qv
