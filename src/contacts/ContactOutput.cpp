#include "contacts/ContactOutput.h"

#include "contacts/TextDecoding.h"
#include "foundation/Utf8.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <unicode/uchar.h>

namespace qv::contacts {

// A field a spreadsheet would not keep as the text it is: one it reads as a
// formula (it begins with "=", "+", "-", "@", a tab or a carriage return), its
// own mark for text ("'", which it drops), an error value ("#N/A": it begins
// with "#"), a truth value (TRUE or FALSE, in any case), or any field with a
// decimal digit, of any script. Numbers, times (12:30), dates (Jan 5, 1/2),
// percentages, amounts ($100), exponents (1e5) and fractions all need a
// digit, and which of them a spreadsheet reads depends on its locale, so no
// narrower rule is safe: a guarded field that would have stayed text only
// gains a mark the spreadsheet hides.
bool spreadsheetGuard(std::string_view field)
{
    if (field.empty())
        return false;
    const char first = field[0];
    if (first == '=' || first == '+' || first == '-' || first == '@' || first == '\t' || first == '\r' || first == '\''
        || first == '#')
        return true;
    const auto caseless = [&](std::string_view word) {
        return std::equal(field.begin(), field.end(), word.begin(), word.end(),
            [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; });
    };
    if (caseless("TRUE") || caseless("FALSE"))
        return true;
    Utf8Decoder decoder;
    for (const char c : field) {
        const char32_t code = decoder.feed(static_cast<unsigned char>(c));
        if (code <= 0x10FFFF && u_isdigit(static_cast<UChar32>(code)))
            return true;
    }
    return false;
}

void appendCsvField(std::string& out, std::string_view field, bool excel)
{
    const bool guard = excel && spreadsheetGuard(field);
    const bool quote = field.find_first_of("\",\r\n") != std::string_view::npos;
    if (!quote) {
        if (guard)
            out.push_back('\'');
        out.append(field); // holds no '"'
        return;
    }
    out.push_back('"');
    if (guard)
        out.push_back('\'');
    for (const char c : field) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

void appendJsonString(std::string& out, std::string_view text)
{
    out.push_back('"');
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (b < 0x20 || b == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", b);
            out.append(escaped);
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

void appendHead(std::string& out, ContactFormat format, bool excel, bool regionColumn)
{
    if (excel)
        out.append(kUtf8Mark);
    if (format == ContactFormat::Csv)
        out.append(regionColumn ? kCsvHeaderWithRegion : kCsvHeader);
}

std::string dedupKey(std::string_view e164, std::string_view number)
{
    return !e164.empty() ? std::string(e164) : numberDigits(number);
}

void appendRow(std::string& out, ContactFormat format, bool excel, std::string_view path, const ContactRow& row,
    NumberFormat numberFormat, bool markCard, bool regionColumn)
{
    if (format == ContactFormat::Lines) {
        if (numberFormat != NumberFormat::E164 && !row.e164.empty()) {
            std::string shown;
            PhoneNormaliser::format(row.e164, row.extension, numberFormat, shown);
            out.append(shown.empty() ? std::string_view(row.e164) : std::string_view(shown));
        } else if (!row.e164.empty())
            out.append(row.e164);
        else
            out.append(numberDigits(row.number));
        out.push_back('\n');
        return;
    }
    std::string repaired;
    std::string_view file = path;
    if (!isValidUtf8(path)) {
        appendUtf8Lossy(repaired, path);
        file = repaired;
    }
    char number[24];
    char* digits = number;
    if (markCard)
        *digits++ = kCardMark;
    digits = std::to_chars(digits, number + sizeof number - 1, row.card).ptr;
    if (markCard)
        *digits++ = kCardMark;
    const std::string_view card(number, static_cast<std::size_t>(digits - number));
    // The kind of a number libphonenumber could not read is empty, as its validity.
    const std::string_view kind = row.e164.empty() ? std::string_view() : kindName(row.kind);
    const std::string_view region = row.e164.empty() ? std::string_view() : std::string_view(row.region);
    const std::string_view fields[]
        = { file, card, row.name, row.type, row.label, row.number, row.e164, row.extension, row.valid, kind, region };
    static constexpr std::string_view kKeys[]
        = { "file", "card", "name", "type", "label", "number", "e164", "extension", "valid", "kind", "region" };
    const std::size_t count = regionColumn ? std::size(fields) : std::size(fields) - 1;
    appendRecord(out, format, excel, std::span(kKeys).first(count), std::span(fields).first(count), 1);
}

void appendRecord(std::string& out, ContactFormat format, bool excel, std::span<const std::string_view> keys,
    std::span<const std::string_view> fields, std::size_t numberField)
{
    if (format == ContactFormat::Csv) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i > 0)
                out.push_back(',');
            appendCsvField(out, fields[i], excel && i != numberField); // a number stays a number
        }
        out.append("\r\n");
        return;
    }
    out.push_back('{');
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out.push_back(',');
        appendJsonString(out, keys[i]);
        out.push_back(':');
        if (i == numberField)
            out.append(fields[i]);
        else
            appendJsonString(out, fields[i]);
    }
    out.append("}\n");
}

} // namespace qv::contacts
