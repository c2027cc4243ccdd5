// Fuzz target: the aligned text, comma-delimited and clipboard exports.
//
// Input: a list (columns with headers, rows with cells and check marks) and,
// optionally, one fault: the disk filling up after some bytes, or the list
// losing rows at some yield of the saver. Checks:
// - without a fault, each export's lines and bytes follow from the list, and
//   the savers write the same bytes as the stream writers of the companion;
// - with a fault, a saver shows at most one error report, and then the file
//   that was at the path is still there, unchanged: nothing half-written.

#include "FuzzSupport.h"
#include "MemoryFiles.h"
#include "MemoryReportList.h"
#include "export/AlignedTextExport.h"
#include "export/ClipboardText.h"
#include "export/CommaDelimitedExport.h"
#include "export/TextLength.h"
#include "foundation/Failure.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kPath = "/out/results.txt";
constexpr const char* kOldContent = "old file\r\n";

struct ListShape {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows; // one cell per column
    std::vector<bool> checked;
};

// Cells hold any bytes but line breaks, so that lines can be counted.
std::string cellText(qv::fuzz::ByteSource& in)
{
    std::string text = in.text(12);
    std::replace(text.begin(), text.end(), '\r', '?');
    std::replace(text.begin(), text.end(), '\n', '?');
    return text;
}

void fill(qv::MemoryReportList& list, const ListShape& shape, bool checkBoxes)
{
    for (const std::string& header : shape.headers)
        list.addColumn(header, 1440);
    list.setCheckBoxes(checkBoxes);
    for (std::size_t i = 0; i < shape.rows.size(); ++i) {
        list.add(shape.rows[i].empty() ? std::string() : shape.rows[i][0]);
        for (std::size_t k = 1; k < shape.rows[i].size(); ++k)
            list.setSubItem(i + 1, k, shape.rows[i][k]);
        if (checkBoxes)
            list.setChecked(i + 1, shape.checked[i]);
    }
}

std::size_t lineCount(const std::string& text)
{
    std::size_t n = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
        ++n;
    return n;
}

std::string rightTrimmedSpaces(std::string text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

void checkWithoutFaults(const ListShape& shape, bool checkBoxes)
{
    qv::MemoryReportList list;
    fill(list, shape, checkBoxes);
    const std::size_t columns = shape.headers.size();
    std::vector<bool> written(shape.rows.size(), true);
    if (checkBoxes)
        written = shape.checked;
    const auto checkedRows = static_cast<std::size_t>(std::count(written.begin(), written.end(), true));

    // Aligned text: widths over the header and every row, checked or not.
    std::vector<std::size_t> widths(columns, 0);
    for (std::size_t k = 0; k < columns; ++k) {
        widths[k] = qv::textLength(shape.headers[k]);
        for (const auto& row : shape.rows)
            widths[k] = std::max(widths[k], qv::textLength(row[k]));
    }
    auto alignedLineBytes = [&](const std::vector<std::string>& cells) {
        std::size_t n = 2;
        for (std::size_t k = 0; k < columns; ++k)
            n += cells[k].size() + (widths[k] - qv::textLength(cells[k])) + 1;
        return n;
    };
    std::size_t alignedBytes = alignedLineBytes(shape.headers);
    for (std::size_t i = 0; i < shape.rows.size(); ++i) {
        if (written[i])
            alignedBytes += alignedLineBytes(shape.rows[i]);
    }
    {
        qv::fuzz::QuietDesktop desktop;
        qv::test::MemoryFiles files;
        qv::SaveListviewProperlySpaced(desktop, list, kPath, files);
        QV_FUZZ_REQUIRE(desktop.reports.empty());
        const std::string& saved = files.files.at(kPath);
        QV_FUZZ_REQUIRE(lineCount(saved) == 1 + checkedRows);
        QV_FUZZ_REQUIRE(saved.size() == alignedBytes);

        std::ostringstream stream;
        qv::AlignedWidths measured(shape.headers);
        for (const auto& row : shape.rows)
            measured.measure(row);
        qv::AlignedTextWriter writer(stream, shape.headers, measured.widths());
        for (std::size_t i = 0; i < shape.rows.size(); ++i) {
            if (written[i])
                writer.writeRow(shape.rows[i]);
        }
        QV_FUZZ_REQUIRE(stream.str() == saved);
    }

    // Comma-delimited: every row, checked or not; the header line only with two
    // or more columns; with fewer, a comma after every row but the last.
    std::size_t commaBytes = 0;
    if (columns > 1) {
        for (const std::string& header : shape.headers)
            commaBytes += header.size() + 1;
        commaBytes += 2;
    }
    for (std::size_t i = 0; i < shape.rows.size(); ++i) {
        for (const std::string& cell : shape.rows[i])
            commaBytes += cell.size();
        commaBytes += (columns > 0 ? columns - 1 : 0) + 2;
        if (columns <= 1 && i + 1 < shape.rows.size())
            commaBytes += 1;
    }
    {
        qv::fuzz::QuietDesktop desktop;
        qv::test::MemoryFiles files;
        qv::SaveListviewAsCommaDelimToFile(desktop, list, kPath, files);
        QV_FUZZ_REQUIRE(desktop.reports.empty());
        const std::string& saved = files.files.at(kPath);
        QV_FUZZ_REQUIRE(lineCount(saved) == shape.rows.size() + (columns > 1 ? 1 : 0));
        QV_FUZZ_REQUIRE(saved.size() == commaBytes);

        std::ostringstream stream;
        {
            qv::CommaDelimitedWriter writer(stream, shape.headers);
            for (const auto& row : shape.rows)
                writer.writeRow(row);
        }
        QV_FUZZ_REQUIRE(stream.str() == saved);
    }

    // Clipboard: checked rows only, no header; widths over the cells alone;
    // every cell but the last padded and followed by a TAB; spaces at the end
    // of a line dropped.
    {
        qv::fuzz::QuietDesktop desktop;
        std::string text;
        bool failed = false;
        try {
            text = qv::clipboardText(desktop, list);
        } catch (const qv::Failure&) {
            failed = true;
        }
        // Rows without any column have nothing to copy: refused.
        QV_FUZZ_REQUIRE(failed == (columns == 0 && checkedRows > 0));
        if (!failed) {
            std::string expected;
            for (std::size_t i = 0; i < shape.rows.size(); ++i) {
                if (!written[i])
                    continue;
                std::string line;
                for (std::size_t k = 0; k + 1 < columns; ++k) {
                    std::size_t width = 0;
                    for (const auto& row : shape.rows)
                        width = std::max(width, qv::textLength(row[k]));
                    line += shape.rows[i][k];
                    line.append(width - qv::textLength(shape.rows[i][k]), ' ');
                    line += '\t';
                }
                line += rightTrimmedSpaces(shape.rows[i][columns - 1]);
                expected += line;
                expected += "\r\n";
            }
            QV_FUZZ_REQUIRE(lineCount(text) == checkedRows);
            QV_FUZZ_REQUIRE(text == expected);
        }
    }
}

// Runs a saver with one fault and checks that it ends as designed.
template <class Saver>
void checkWithFault(const ListShape& shape, bool checkBoxes, unsigned fault, unsigned when, Saver save)
{
    qv::MemoryReportList list;
    fill(list, shape, checkBoxes);
    qv::fuzz::QuietDesktop desktop;
    qv::test::MemoryFiles files;
    files.files[kPath] = kOldContent;
    unsigned yields = 0;
    if (fault == 1) {
        files.failAfterBytes = static_cast<long>(when);
    } else {
        desktop.onYield = [&] {
            if (++yields != when)
                return;
            if (fault == 2)
                list.clear();
            else if (list.count() > 0)
                list.remove(list.count());
        };
    }
    save(desktop, list, files);
    QV_FUZZ_REQUIRE(desktop.reports.size() <= 1);
    if (!desktop.reports.empty())
        QV_FUZZ_REQUIRE(files.files.at(kPath) == kOldContent);
    else
        QV_FUZZ_REQUIRE(files.files.at(kPath) != kOldContent);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qv::fuzz::ByteSource in(data, size);
    const unsigned options = in.byte();
    const std::size_t columns = options % 4;
    const bool checkBoxes = (options & 4) != 0;
    const unsigned fault = (options >> 3) % 4; // 0 none, 1 full disk, 2 list cleared, 3 last row removed
    const unsigned when = in.byte();

    ListShape shape;
    for (std::size_t k = 0; k < columns; ++k)
        shape.headers.push_back(cellText(in));
    while (!in.empty() && shape.rows.size() < 64) {
        shape.checked.push_back((in.byte() & 1) != 0);
        std::vector<std::string> row;
        for (std::size_t k = 0; k < columns; ++k)
            row.push_back(cellText(in));
        shape.rows.push_back(std::move(row));
    }

    if (fault == 0) {
        checkWithoutFaults(shape, checkBoxes);
        return 0;
    }
    checkWithFault(shape, checkBoxes, fault, when, [](qv::Desktop& d, const qv::ReportList& l, qv::TextFileSystem& f) {
        qv::SaveListviewProperlySpaced(d, l, kPath, f);
    });
    checkWithFault(shape, checkBoxes, fault, when, [](qv::Desktop& d, const qv::ReportList& l, qv::TextFileSystem& f) {
        qv::SaveListviewAsCommaDelimToFile(d, l, kPath, f);
    });
    // The clipboard text either comes whole or not at all.
    {
        qv::MemoryReportList list;
        fill(list, shape, checkBoxes);
        qv::fuzz::QuietDesktop desktop;
        desktop.clipboard = "before";
        desktop.busyClipboardCalls = static_cast<int>(when) * 8;
        unsigned yields = 0;
        desktop.onYield = [&] {
            if (fault != 1 && ++yields == when)
                list.clear();
        };
        try {
            qv::CopyListToClipboard(desktop, list);
        } catch (const qv::Failure&) {
            QV_FUZZ_REQUIRE(desktop.clipboard == "before");
        }
    }
    return 0;
}
