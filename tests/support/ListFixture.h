#pragma once

#include "MemoryReportList.h"

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace qv::test {

// A report list described as a table: column headers, rows of cells (cell 0
// is the row's text, cell k its sub-item k), and the rows shown unticked. Any
// unticked row makes the list show check boxes, with every other row ticked.
struct ListShape {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::size_t> unchecked; // 1-based
};

inline MemoryReportList makeList(const ListShape& shape)
{
    MemoryReportList list;
    for (const auto& header : shape.headers)
        list.addColumn(header, 1440);
    for (const auto& row : shape.rows) {
        list.add(row.empty() ? std::string() : row[0]);
        for (std::size_t k = 1; k < row.size(); ++k)
            list.setSubItem(list.count(), k, row[k]);
    }
    if (!shape.unchecked.empty()) {
        list.setCheckBoxes(true);
        for (std::size_t i = 1; i <= list.count(); ++i)
            list.setChecked(i, true);
        for (std::size_t i : shape.unchecked)
            list.setChecked(i, false);
    }
    return list;
}

// The results list: one column "Results", one text per row.
inline ListShape resultsShape(const std::vector<std::string>& rows)
{
    ListShape shape { { "Results" }, {}, {} };
    for (const auto& row : rows)
        shape.rows.push_back({ row });
    return shape;
}

// Shows control characters, so a failing byte comparison is readable.
inline std::string visible(const std::string& bytes)
{
    std::string out;
    for (char c : bytes) {
        if (c == '\r')
            out += "<CR>";
        else if (c == '\n')
            out += "<LF>\n";
        else if (c == '\t')
            out += "<TAB>";
        else
            out += c;
    }
    return out;
}

} // namespace qv::test
