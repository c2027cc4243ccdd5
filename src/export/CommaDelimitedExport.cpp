#include "export/CommaDelimitedExport.h"

#include "export/ExportPrompts.h"
#include "export/ListCells.h"
#include "foundation/ErrorTrap.h"

#include <memory>
#include <ostream>
#include <stdexcept>

namespace qv {

void SaveListviewAsCommaDelimToFile(
    Desktop& desktop, const ReportList& list, const std::string& path, TextFileSystem& files)
{
    ErrorTrap trap(desktop, std::string(kCommaSaverLocation));

    if (!mayOverwrite(trap, desktop, files, path, 100))
        return;

    trap.mark(118);
    std::unique_ptr<TextFileWriter> file;
    // Nothing can be written without the file: one report, not one per line.
    if (!trap.run(120, [&] { file = files.create(path); }))
        return;

    std::string line;
    std::size_t columns = 0;
    trap.run(122, [&] { columns = list.columnCount(); });
    if (columns > 1) {
        trap.mark(124);
        line.clear();
        for (std::size_t k = 1; k <= columns; ++k) {
            trap.run(128, [&] {
                line.append(list.columnHeader(k));
                line.push_back(',');
            });
        }
        // A write that fails spoils the file: stop, and the old file stays.
        if (!trap.run(132, [&] { file->writeLine(line); }))
            return;
    }

    std::size_t rows = 0;
    trap.run(134, [&] { rows = list.count(); });
    for (std::size_t j = 1; j <= rows; ++j) {
        trap.run(136, [&] { desktop.yieldToEvents(); });
        trap.mark(150);
        line.clear();
        trap.run(152, [&] { columns = list.columnCount(); });
        for (std::size_t i = 1; i <= columns; ++i) {
            // Rows only move up when one is removed, so a list that shrank
            // while the saver yielded fails a read by the last row at the
            // latest. The rows written so far no longer match the list: stop,
            // and the old file stays.
            if (!trap.run(i == 1 ? 156 : 158, [&] { line.append(cellOf(list, j, i)); }))
                return;
            trap.run(160, [&] {
                if (list.columnCount() != i)
                    line.push_back(',');
            });
        }
        trap.run(166, [&] {
            if (list.columnCount() <= 1 && list.count() != j)
                line.push_back(',');
        });
        if (!trap.run(172, [&] { file->writeLine(line); }))
            return;
    }

    trap.run(182, [&] { file->close(); });
    trap.mark(184);
    file.reset();
}

CommaDelimitedWriter::CommaDelimitedWriter(std::ostream& out, const std::vector<std::string>& headers)
    : m_out(out)
    , m_columns(headers.size())
{
    if (m_columns > 1) {
        for (const auto& header : headers) {
            m_line.append(header);
            m_line.push_back(',');
        }
        emit({}, false);
    }
}

CommaDelimitedWriter::~CommaDelimitedWriter()
{
    try {
        finish();
    } catch (...) {
        // A stream that throws on errors has already told its owner.
    }
}

void CommaDelimitedWriter::writeRow(const std::vector<std::string>& cells)
{
    if (m_columns <= 1) {
        writeRow(cells.empty() || m_columns == 0 ? std::string_view() : std::string_view(cells[0]));
        return;
    }
    if (m_finished)
        throw std::logic_error("CommaDelimitedWriter: row after finish()");
    for (std::size_t k = 0; k < m_columns; ++k) {
        if (k < cells.size())
            m_line.append(cells[k]);
        if (k + 1 < m_columns)
            m_line.push_back(',');
    }
    emit({}, false);
}

void CommaDelimitedWriter::writeRow(std::string_view cell)
{
    if (m_finished)
        throw std::logic_error("CommaDelimitedWriter: row after finish()");
    if (m_columns > 1) {
        writeRow(std::vector<std::string> { std::string(cell) });
        return;
    }
    // With no column at all the row has no cell, as in a list without columns.
    if (m_pending)
        emit(*m_pending, true);
    m_pending.emplace(m_columns == 0 ? std::string_view() : cell);
}

void CommaDelimitedWriter::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_pending) {
        emit(*m_pending, false);
        m_pending.reset();
    }
}

void CommaDelimitedWriter::emit(std::string_view text, bool comma)
{
    m_line.append(text);
    if (comma)
        m_line.push_back(',');
    m_line.append("\r\n");
    m_out.write(m_line.data(), static_cast<std::streamsize>(m_line.size()));
    m_line.clear();
}

} // namespace qv
