#pragma once

#include "foundation/Desktop.h"
#include "foundation/ReportList.h"

#include <string_view>

namespace qv {

// The commands that edit the results list: "Remove Duplicates From Results",
// "Clear List" under the results, and removal of a row by double-click. None
// asks for confirmation.

inline constexpr std::string_view kRemoveDuplicatesLocation = "in Tellimark2021/08/31.Form1.PushButton12_Click ";
inline constexpr std::string_view kClearResultsLocation = "in Tellimark2021/08/31.Form1.PushButton9_Click ";
inline constexpr std::string_view kNoResultsMessage = "You must have results first.";

// Removes every row whose text equals the text of an earlier row (exact,
// case-sensitive comparison of the whole text): the first of each group of
// equal rows stays, and the rows keep their order.
//
// One forward pass with the set of texts seen so far, yielding once per row;
// the rows found to be repeats go in one step at the end. If the list changes
// during a yield other than by appends (rows removed, the list cleared), the
// positions noted so far no longer hold: the pass starts again from the top of
// the list as it now is. Rows appended meanwhile are simply part of the pass.
// Has no trap of its own: a failure passes to the caller.
void RemoveDuplicateItems(Desktop& desktop, ReportList& list);

// "Remove Duplicates From Results": "You must have results first." for an
// empty list; otherwise the busy pointer while RemoveDuplicateItems runs, and
// the default pointer after it. There is no guard against a second press
// during one of its yields; the inner press simply runs to its end first.
void PushButton12_Click(Desktop& desktop, ReportList& results);

// "Clear List" under the results: removes every row. Not held off by the busy
// pointer: it works during an extraction run, which then goes on appending to
// the emptied list.
void PushButton9_Click(Desktop& desktop, ReportList& results);

// Double-click on the results list: removes the selected row, unless the busy
// pointer shows. With rows but none selected it removes nothing. No report of
// its own: a failure passes to the caller.
void ListView2_DblClick(Desktop& desktop, ReportList& results);

} // namespace qv
