#pragma once

#include "export/TextFile.h"
#include "foundation/Desktop.h"
#include "foundation/ReportList.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The comma-delimited export: cells joined by commas as they are (no quotes,
// no escaping, no padding), every row written whether checked or not, every
// line ended by CR LF.
// - A list of two or more columns starts with a header line in which every
//   header, the last included, is followed by a comma.
// - In a list of at most one column there is no header line, and every row
//   but the last ends with a comma:  "5551234567,\r\n12345\r\n".

inline constexpr std::string_view kCommaSaverLocation
    = "in Tellimark2021/08/31.SaveComma.SaveListviewAsCommaDelimToFile ";

// Writes the list to the file at path. When something exists at path the
// overwrite question is asked first, and nothing is written unless the answer
// is Yes. Failures are shown as error reports under the saver's own location
// and never reach the caller:
// - a file that cannot be created, written or completed gives one report and
//   the save stops; the old file at path is then left as it was;
// - a row removed from the list while the saver yielded makes a later read
//   fail ("Index out of bounds"): one report, and the save stops likewise.
// Yields once per row. The column and row counts that decide the commas are
// read afresh for each row, so rows appended during the save change them.
void SaveListviewAsCommaDelimToFile(
    Desktop& desktop, const ReportList& list, const std::string& path, TextFileSystem& files);

// For writers without a report list: the same bytes, one row at a time.
// With at most one column a row's line depends on whether another row
// follows, so the writer holds back one row and writes it on the next
// writeRow() or on finish(). Lines go to the stream as soon as they are
// known; the caller checks the stream's state for write errors.
class CommaDelimitedWriter {
public:
    // Writes the header line when there are two or more headers.
    CommaDelimitedWriter(std::ostream& out, const std::vector<std::string>& headers);
    // Finishes, if finish() was not called.
    ~CommaDelimitedWriter();
    CommaDelimitedWriter(const CommaDelimitedWriter&) = delete;
    CommaDelimitedWriter& operator=(const CommaDelimitedWriter&) = delete;

    // Cells past the last column are ignored; missing cells are empty.
    void writeRow(const std::vector<std::string>& cells);
    void writeRow(std::string_view cell); // a row of one column
    // Writes the held-back last row, without its comma. Later rows are refused.
    void finish();

private:
    void emit(std::string_view text, bool comma);

    std::ostream& m_out;
    std::size_t m_columns;
    std::optional<std::string> m_pending; // one-column lists: the row not yet written
    std::string m_line;
    bool m_finished = false;
};

} // namespace qv
