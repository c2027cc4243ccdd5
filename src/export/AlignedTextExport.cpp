#include "export/AlignedTextExport.h"

#include "export/ListCells.h"
#include "export/TextLength.h"
#include "foundation/ErrorTrap.h"

#include <algorithm>
#include <memory>
#include <ostream>

namespace qv {

void appendAlignedCell(std::string& line, std::string_view cell, std::size_t width)
{
    line.append(cell);
    const std::size_t length = textLength(cell);
    if (width > length)
        line.append(width - length, ' ');
    line.push_back('\t');
}

void SaveListviewProperlySpaced(
    Desktop& desktop, const ReportList& list, const std::string& path, TextFileSystem& files)
{
    ErrorTrap trap(desktop, std::string(kAlignedSaverLocation));

    // Width pass: the longest of each column's header and cells, checked or not.
    trap.mark(110);
    std::vector<std::size_t> widths;
    std::size_t columns = 0;
    trap.run(112, [&] { columns = list.columnCount(); });
    for (std::size_t k = 1; k <= columns; ++k) {
        trap.mark(114);
        std::size_t n = 0;
        trap.run(116, [&] { n = std::max(n, textLength(list.columnHeader(k))); });
        std::size_t rows = 0;
        trap.run(120, [&] { rows = list.count(); });
        for (std::size_t j = 1; j <= rows; ++j) {
            trap.run(122, [&] { desktop.yieldToEvents(); });
            // A row gone from the list fails the save here, before the file.
            if (!trap.run(k == 1 ? 126 : 130, [&] { n = std::max(n, textLength(cellOf(list, j, k))); }))
                return;
        }
        trap.mark(136);
        widths.push_back(n);
    }
    // A column added after the width pass has no measured width: its cells are
    // written whole.
    auto widthOf = [&](std::size_t k) { return k <= widths.size() ? widths[k - 1] : std::size_t(0); };

    trap.mark(152);
    std::string line;
    trap.mark(154);
    std::unique_ptr<TextFileWriter> file;
    // Nothing can be written without the file: one report, not one per line.
    if (!trap.run(156, [&] { file = files.create(path); }))
        return;

    trap.run(158, [&] { columns = list.columnCount(); });
    for (std::size_t k = 1; k <= columns; ++k) {
        trap.run(160, [&] { desktop.yieldToEvents(); });
        trap.run(162, [&] { appendAlignedCell(line, list.columnHeader(k), widthOf(k)); });
    }
    // A write that fails spoils the file: stop, and the old file stays.
    if (!trap.run(170, [&] { file->writeLine(line); }))
        return;

    std::size_t rows = 0;
    trap.run(182, [&] { rows = list.count(); });
    for (std::size_t i = 1; i <= rows; ++i) {
        trap.run(184, [&] { desktop.yieldToEvents(); });
        trap.mark(186);
        line.clear();
        bool checked = false;
        // Rows only move up when one is removed, so a list that shrank while
        // the saver yielded always fails a read by the last row at the latest.
        // The rows written so far no longer match the list: stop, and the old
        // file stays.
        if (!trap.run(188, [&] { checked = rowChecked(list, i); }))
            return;
        if (!checked)
            continue;
        trap.run(190, [&] { columns = list.columnCount(); });
        for (std::size_t k = 1; k <= columns; ++k) {
            trap.run(192, [&] { desktop.yieldToEvents(); });
            if (!trap.run(k == 1 ? 196 : 202, [&] { appendAlignedCell(line, cellOf(list, i, k), widthOf(k)); }))
                return;
        }
        if (!trap.run(222, [&] { file->writeLine(line); }))
            return;
    }

    trap.run(232, [&] { file->close(); });
    trap.mark(234);
    file.reset();
}

AlignedWidths::AlignedWidths(const std::vector<std::string>& headers)
{
    m_widths.reserve(headers.size());
    for (const auto& header : headers)
        m_widths.push_back(textLength(header));
}

void AlignedWidths::measure(const std::vector<std::string>& cells)
{
    for (std::size_t k = 0; k < cells.size() && k < m_widths.size(); ++k)
        m_widths[k] = std::max(m_widths[k], textLength(cells[k]));
}

void AlignedWidths::measure(std::string_view cell)
{
    if (!m_widths.empty())
        m_widths[0] = std::max(m_widths[0], textLength(cell));
}

AlignedTextWriter::AlignedTextWriter(
    std::ostream& out, const std::vector<std::string>& headers, std::vector<std::size_t> widths)
    : m_out(out)
    , m_widths(std::move(widths))
{
    m_widths.resize(headers.size());
    for (std::size_t k = 0; k < headers.size(); ++k)
        appendAlignedCell(m_line, headers[k], m_widths[k]);
    emit();
}

void AlignedTextWriter::writeRow(const std::vector<std::string>& cells)
{
    for (std::size_t k = 0; k < m_widths.size(); ++k)
        appendAlignedCell(m_line, k < cells.size() ? std::string_view(cells[k]) : std::string_view(), m_widths[k]);
    emit();
}

void AlignedTextWriter::writeRow(std::string_view cell)
{
    for (std::size_t k = 0; k < m_widths.size(); ++k)
        appendAlignedCell(m_line, k == 0 ? cell : std::string_view(), m_widths[k]);
    emit();
}

void AlignedTextWriter::emit()
{
    m_line.append("\r\n");
    m_out.write(m_line.data(), static_cast<std::streamsize>(m_line.size()));
    m_line.clear();
}

} // namespace qv
