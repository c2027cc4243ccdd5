#pragma once

#include "contacts/ContactRows.h"

#include <string>
#include <string_view>

namespace qv::contacts {

enum class ContactFormat { Lines, Csv, Jsonl };

inline constexpr std::string_view kCsvHeader = "file,card,name,type,label,number,e164,extension,valid,kind\r\n";
inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// Appends one row in a format: "lines" (e164 in numberFormat, else the digits
// of number up to its extension, and LF), "csv" (RFC 4180, CR LF; with excel,
// a field that a spreadsheet would take for a formula or a number gets a
// leading "'") or "jsonl" (one object per line). path is the file's name as
// given; it is made valid UTF-8.
//
// With markCard the card number of csv and jsonl stands between two kCardMark
// bytes (which never occur in UTF-8), for a reader of a piece of a file whose
// card numbers are put right when the pieces before it are counted.
void appendRow(std::string& out, ContactFormat format, bool excel, std::string_view path, const ContactRow& row,
    NumberFormat numberFormat = NumberFormat::E164, bool markCard = false);
inline constexpr char kCardMark = '\xFD';

// Whether a spreadsheet would take a field for a formula or a number (the
// fields the spreadsheet forms guard with a leading "'").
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
