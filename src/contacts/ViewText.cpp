/*
 * Builds the texts a contact view shows and exports from a ContactStore: per-cell strings, whole
 * saves in the companion's formats, and tab-separated copy text. viewCellText reads the store one
 * row and column at a time. tabText lays out those cells, or a caller's CellText, as a header line
 * and one line per row, checking for a stop request as it goes. The save functions translate
 * SaveFormat into ContactOutput's format and leave Changes entirely to its own writer.
 */
#include "contacts/ViewText.h"

#include "contacts/ContactFileReader.h"
#include "contacts/ContactOutput.h"

namespace qv::contacts {

namespace {

// A text field for a spreadsheet's paste: tabs and line breaks become spaces
// (they would split the row), and a text field a spreadsheet would take for a
// formula or a number is guarded as the CSV for spreadsheets guards it. The
// card's number (not text) stays a number.
void appendTabField(std::string& out, std::string_view field, bool text)
{
    // The leading apostrophe makes a spreadsheet read the cell as text; spreadsheetGuard decides
    // which fields need it.
    if (text && spreadsheetGuard(field))
        out.push_back('\'');
    for (const char c : field)
        out.push_back(c == '\t' || c == '\r' || c == '\n' ? ' ' : c);
}

ContactFormat contactFormat(SaveFormat format)
{
    // Csv, ExcelCsv and Changes all map to CSV; the ExcelCsv difference travels as a separate
    // flag, and Changes never reaches appendHead or appendRow.
    switch (format) {
    case SaveFormat::Jsonl:
        return ContactFormat::Jsonl;
    case SaveFormat::Lines:
        return ContactFormat::Lines;
    case SaveFormat::Csv:
    case SaveFormat::ExcelCsv:
    case SaveFormat::Changes:
        break;
    }
    return ContactFormat::Csv;
}

} // namespace

const char* viewColumnTitle(int column)
{
    static constexpr const char* kTitles[kViewColumns] = { "Name", "Number", "Kind", "Type", "Label", "As Written",
        "Extension", "Valid", "File", "Card", "New", "Status", "Country" };
    // A column out of range, negative included, gives an empty title.
    return column >= 0 && column < kViewColumns ? kTitles[column] : "";
}

std::string viewCellText(
    const ContactStore& s, const std::vector<std::string>* files, std::uint32_t row, int column, NumberFormat format)
{
    switch (static_cast<ViewColumn>(column)) {
    case ViewColumn::Name:
        return std::string(s.text(row, ContactStore::Name));
    case ViewColumn::Number: {
        std::string out;
        // The formatted E.164 number with its extension; when it cannot be formatted, the number
        // as written.
        if (!PhoneNormaliser::format(
                s.text(row, ContactStore::E164), s.text(row, ContactStore::Extension), format, out))
            out = s.text(row, ContactStore::Number);
        return out;
    }
    case ViewColumn::Kind:
        // A row whose number has no E.164 form gets no kind.
        return s.text(row, ContactStore::E164).empty() ? std::string() : std::string(kindLabel(s.kind(row)));
    case ViewColumn::Type:
        return std::string(s.text(row, ContactStore::Type));
    case ViewColumn::Label:
        return std::string(s.text(row, ContactStore::Label));
    case ViewColumn::Written:
        return std::string(s.text(row, ContactStore::Number));
    case ViewColumn::Extension:
        return std::string(s.text(row, ContactStore::Extension));
    case ViewColumn::Valid: {
        const ContactStore::Validity v = s.validity(row);
        // Any other validity gives an empty cell.
        return v == ContactStore::Validity::Yes ? "yes" : v == ContactStore::Validity::No ? "no" : "";
    }
    case ViewColumn::File:
        // A null list, or a file number past its end, gives an empty cell.
        return files != nullptr && s.file(row) < files->size() ? (*files)[s.file(row)] : std::string();
    case ViewColumn::Card:
        return std::to_string(s.card(row));
    case ViewColumn::New:
    case ViewColumn::Status:
    case ViewColumn::Country:
        break;
    }
    return {};
}

void appendSaveHead(std::string& out, SaveFormat format)
{
    if (format == SaveFormat::Changes)
        return;
    appendHead(out, contactFormat(format), format == SaveFormat::ExcelCsv);
}

void appendSaveRows(std::string& out, const ContactStore& store, const std::vector<std::string>& files,
    std::span<const std::uint32_t> rows, SaveFormat format, NumberFormat numberFormat)
{
    if (format == SaveFormat::Changes)
        return;
    const ContactFormat as = contactFormat(format);
    const bool excel = format == SaveFormat::ExcelCsv;
    for (const std::uint32_t row : rows) {
        const std::uint32_t file = store.file(row);
        // A file number with no name gives an empty file field.
        appendRow(out, as, excel, file < files.size() ? files[file] : std::string(), store.row(row), numberFormat);
    }
}

std::string tabText(const ContactStore& store, const std::vector<std::string>& files,
    const std::vector<std::uint32_t>& rows, const std::vector<int>& columns, NumberFormat numberFormat,
    const std::atomic<bool>* stop, std::atomic<std::size_t>* done, const CellText& cells)
{
    std::string out;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0)
            out.push_back('\t');
        out.append(viewColumnTitle(columns[i]));
    }
    out.push_back('\n');
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // Every 4096 rows (r = 0, 4096, ...), the stop flag is checked and done is set to the rows
        // finished so far; throwing drops the partial text.
        if ((r & 0xFFF) == 0) {
            if (stop != nullptr && stop->load(std::memory_order_relaxed))
                throw ReadingStopped {};
            if (done != nullptr)
                done->store(r, std::memory_order_relaxed);
        }
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i > 0)
                out.push_back('\t');
            appendTabField(out,
                cells ? cells(rows[r], columns[i]) : viewCellText(store, &files, rows[r], columns[i], numberFormat),
                columns[i] != static_cast<int>(ViewColumn::Card));
        }
        out.push_back('\n');
    }
    return out;
}

} // namespace qv::contacts
