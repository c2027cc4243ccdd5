#pragma once

#include "foundation/Desktop.h"
#include "foundation/ReportList.h"

#include <string>
#include <string_view>

namespace qv {

// The clipboard copy: one line per checked row, no header. Cells are joined
// by TABs and padded with spaces to their column's width (the longest cell of
// the column, checked or not; headers do not count), except the last cell;
// spaces at the end of a line are dropped; every line ends with CR LF.
//
//     "5551234567\r\n12345\r\n"
//     "Al     \t555\r\nBarbara\t5551234\r\n"

// Builds the text, yielding once per cell measured, per row and per cell
// copied. Throws Failure when a row vanished while it yielded, and when the
// list has rows but no columns.
std::string clipboardText(Desktop& desktop, const ReportList& list);

// Puts the list's text on the clipboard; an empty list leaves the clipboard as
// it was. Has no error trap: a failure while the text is built ends it before
// the clipboard is touched and reaches the caller. A clipboard that stays busy
// through every attempt to place the text throws kClipboardBusy, so the user
// is not told that a copy succeeded when nothing was copied (the clipboard may
// then be empty, when emptying it worked).
void CopyListToClipboard(Desktop& desktop, const ReportList& list);

inline constexpr std::string_view kClipboardBusy
    = "The clipboard is held by another program: the results were not copied";

// Empty the clipboard / place a plain text on it, trying again at once while
// it is busy (held open by another program), 1000 attempts at most. They
// never report; each returns whether an attempt succeeded.
inline constexpr int kClipboardAttempts = 1000;
bool ClearClipboard(Desktop& desktop);
bool SetClipboardText(Desktop& desktop, const std::string& text);

} // namespace qv
