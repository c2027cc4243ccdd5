#pragma once

#include "export/TextFile.h"
#include "foundation/Desktop.h"
#include "foundation/ReportList.h"

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The aligned text export: a header line, then one line per checked row;
// every cell is padded with spaces to its column's width and followed by a
// TAB (the last cell too), every line ends with CR LF. A column is as wide as
// the longest of its header and its cells, in characters.
//
//     "Results   \t\r\n5551234567\t\r\n12345     \t\r\n"

inline constexpr std::string_view kAlignedSaverLocation = "in Tellimark2021/08/31.SaveList.SaveListviewProperlySpaced ";

// Appends the cell, the spaces that fill it to width, and a TAB. A cell wider
// than width is appended whole, without padding.
void appendAlignedCell(std::string& line, std::string_view cell, std::size_t width);

// Writes the list to the file at path, replacing it without a question (the
// caller asks). Failures are shown as error reports under the saver's own
// location and never reach the caller:
// - a file that cannot be created, written or completed gives one report and
//   the save stops; the old file at path is then left as it was;
// - a row removed from the list while the saver yielded makes a later read
//   fail ("Index out of bounds"): one report, and the save stops likewise.
// Yields once per cell measured, per header cell, per row and per cell written.
void SaveListviewProperlySpaced(
    Desktop& desktop, const ReportList& list, const std::string& path, TextFileSystem& files);

// For writers without a report list: the same bytes, one row at a time.
//
// The header line needs the column widths, and a width depends on every row,
// so the widths must be known before the first line is written: measure the
// rows first (AlignedWidths), then write them. Only the widths are held, never
// the rows.
class AlignedWidths {
public:
    explicit AlignedWidths(const std::vector<std::string>& headers);
    void measure(const std::vector<std::string>& cells);
    void measure(std::string_view cell); // a row of one column
    const std::vector<std::size_t>& widths() const { return m_widths; }

private:
    std::vector<std::size_t> m_widths;
};

// Writes the header line when constructed, then one line per writeRow().
// Each line is written to the stream at once; the caller checks the stream's
// state for write errors.
class AlignedTextWriter {
public:
    AlignedTextWriter(std::ostream& out, const std::vector<std::string>& headers, std::vector<std::size_t> widths);
    // Cells past the last column are ignored; missing cells are empty.
    void writeRow(const std::vector<std::string>& cells);
    void writeRow(std::string_view cell); // a row of one column

private:
    void emit();

    std::ostream& m_out;
    std::vector<std::size_t> m_widths;
    std::string m_line;
};

} // namespace qv
