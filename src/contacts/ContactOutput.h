#pragma once

#include "contacts/ContactRows.h"

#include <span>
#include <string>
#include <string_view>

namespace qv::contacts {

enum class ContactFormat { Lines, Csv, Jsonl };

inline constexpr std::string_view kCsvHeader = "file,card,name,type,label,number,e164,extension,valid,kind\r\n";
// With the region column (--card-region) last.
inline constexpr std::string_view kCsvHeaderWithRegion
    = "file,card,name,type,label,number,e164,extension,valid,kind,region\r\n";
inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// What goes before the first row: the UTF-8 mark for spreadsheets (excel),
// then, for csv, the header line (with the region column when regionColumn).
// The companion's output and the Format window's saves both start with it.
void appendHead(std::string& out, ContactFormat format, bool excel, bool regionColumn = false);

// Appends one row in a format: "lines" (e164 in numberFormat, else the digits
// of number up to its extension, and LF), "csv" (RFC 4180, CR LF; with excel,
// a field that spreadsheetGuard() names gets a leading "'") or "jsonl" (one
// object per line). path is the file's name as given; it is made valid UTF-8.
//
// With markCard the card number of csv and jsonl stands between two kCardMark
// bytes (which never occur in UTF-8), for a reader of a piece of a file whose
// card numbers are put right when the pieces before it are counted.
// regionColumn: csv and jsonl end with the row's region.
void appendRow(std::string& out, ContactFormat format, bool excel, std::string_view path, const ContactRow& row,
    NumberFormat numberFormat = NumberFormat::E164, bool markCard = false, bool regionColumn = false);
inline constexpr char kCardMark = '\xFD';

// One record of fields named by keys, as appendRow writes its rows: csv or a
// JSON object a line (lines is not a record format); the field at numberField
// is a number (bare in JSON, never guarded).
void appendRecord(std::string& out, ContactFormat format, bool excel, std::span<const std::string_view> keys,
    std::span<const std::string_view> fields, std::size_t numberField);

// One field of a csv row (quoted when it holds '"', ',' or a line end; with
// excel guarded as appendRow guards it) and one JSON string.
void appendCsvField(std::string& out, std::string_view field, bool excel);
void appendJsonString(std::string& out, std::string_view text);

// Whether a spreadsheet would take a field for anything but the text it is: a
// formula, a number, a date or time, a truth value, an error value, or text
// without its leading "'" (the fields the spreadsheet forms guard with a
// leading "'").
bool spreadsheetGuard(std::string_view field);

// What --dedup and the Format window's "One row per number" compare: e164 when
// it is not empty, else the digits of number up to its extension. The two
// never collide, as e164 starts with '+'.
std::string dedupKey(std::string_view e164, std::string_view number);
inline std::string dedupKey(const ContactRow& row)
{
    return dedupKey(row.e164, row.number);
}

} // namespace qv::contacts
