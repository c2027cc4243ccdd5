/*
 * Turns a report list into clipboard text in two passes and puts it on the clipboard. The first
 * pass measures each column's widest cell over every row. The second pass appends only the checked
 * rows, padding each cell to its column's width. CopyListToClipboard builds the whole text before
 * it clears the clipboard, and both clipboard calls go through tryRepeatedly.
 */
#include "export/ClipboardText.h"

#include "export/ListCells.h"
#include "export/TextLength.h"
#include "foundation/Failure.h"

#include <algorithm>
#include <cerrno>
#include <vector>

namespace qv {

std::string clipboardText(Desktop& desktop, const ReportList& list)
{
    std::vector<std::size_t> widths;
    const std::size_t columns = list.columnCount();
    for (std::size_t k = 1; k <= columns; ++k) {
        std::size_t n = 0;
        const std::size_t rows = list.count();
        for (std::size_t j = 1; j <= rows; ++j) {
            desktop.yieldToEvents();
            // Rows are measured whether checked or not, so an unchecked long cell still widens its
            // column: cells "Al" and "Barbara" give width 7.
            n = std::max(n, textLength(cellOf(list, j, k)));
        }
        widths.push_back(n);
    }
    // A column added after the measuring pass has width 0, so its cells get no padding.
    auto widthOf = [&](std::size_t k) { return k <= widths.size() ? widths[k - 1] : std::size_t(0); };

    std::string text;
    const std::size_t rows = list.count();
    for (std::size_t i = 1; i <= rows; ++i) {
        desktop.yieldToEvents();
        if (!rowChecked(list, i))
            continue;
        const std::size_t rowColumns = list.columnCount();
        for (std::size_t k = 1; k <= rowColumns; ++k) {
            desktop.yieldToEvents();
            const std::string cell = cellOf(list, i, k);
            text.append(cell);
            const std::size_t length = textLength(cell);
            if (widthOf(k) > length)
                text.append(widthOf(k) - length, ' ');
            text.push_back('\t');
        }
        // Drop the TAB after the last cell, then the spaces before it. With no
        // column there is no TAB to drop, and nothing sensible to copy.
        if (text.empty())
            throw Failure(Errc::InvalidCall);
        // For "555" in a column of width 7 the line ends "555    \t"; popping the TAB and then the
        // spaces leaves "555".
        text.pop_back();
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        text.append("\r\n");
    }
    return text;
}

void CopyListToClipboard(Desktop& desktop, const ReportList& list)
{
    if (list.count() == 0)
        return;
    const std::string text = clipboardText(desktop, list);
    ClearClipboard(desktop);
    if (!SetClipboardText(desktop, text))
        throw Failure(std::make_error_code(std::errc::device_or_resource_busy), std::string(kClipboardBusy));
}

namespace {
// Calls attempt up to kClipboardAttempts times with no pause and stops at the first true; an
// exception is swallowed and counts as one failed attempt.
template <class Attempt> bool tryRepeatedly(Attempt&& attempt)
{
    for (int i = 0; i < kClipboardAttempts; ++i) {
        try {
            if (attempt())
                return true;
        } catch (...) {
            // A refusal is one more failed attempt.
        }
    }
    return false;
}
} // namespace

bool ClearClipboard(Desktop& desktop)
{
    return tryRepeatedly([&] { return desktop.clipboardClear(); });
}

bool SetClipboardText(Desktop& desktop, const std::string& text)
{
    return tryRepeatedly([&] { return desktop.clipboardSetText(text); });
}

} // namespace qv
