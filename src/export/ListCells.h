#pragma once

#include "foundation/Failure.h"
#include "foundation/ReportList.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

// Reading a report list while it may change under the reader: the exporters
// yield between reads, and another command may remove rows meanwhile. A row
// past the current end is refused with a Failure here instead of being handed
// to the list, so no list implementation is ever asked for a row it lacks.

// The header of the results list's one column.
inline constexpr std::string_view kResultsHeader = "Results";

inline void requireRow(const ReportList& list, std::size_t row)
{
    if (row == 0 || row > list.count())
        throw Failure(Errc::IndexOutOfBounds);
}

// The cell of the row in the column (both 1-based): the row's text in column
// 1, its sub-item column - 1 after that.
inline std::string cellOf(const ReportList& list, std::size_t row, std::size_t column)
{
    requireRow(list, row);
    return column == 1 ? list.text(row) : list.subItem(row, column - 1);
}

inline bool rowChecked(const ReportList& list, std::size_t row)
{
    requireRow(list, row);
    return list.checked(row);
}

} // namespace qv
