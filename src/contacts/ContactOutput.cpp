#include "contacts/ContactOutput.h"

#include "contacts/TextDecoding.h"

#include <charconv>
#include <cstdio>

namespace qv::contacts {

// A field a spreadsheet would not keep as the text it is: one it reads as a
// formula (it begins with "=", "+", "-", "@", a tab or a carriage return), or
// one made only of digits, with at most a leading sign and the separators a
// spreadsheet reads numbers, dates or fractions through (spaces, dashes, dots,
// commas, parentheses, slashes): leading zeros would be lost, long numbers
// rounded, "(415) 555" turned negative.
bool spreadsheetGuard(std::string_view field)
{
    if (field.empty())
        return false;
    const char first = field[0];
    if (first == '=' || first == '+' || first == '-' || first == '@' || first == '\t' || first == '\r')
        return true;
    bool digits = false;
    for (const char c : field) {
        if (c >= '0' && c <= '9')
            digits = true;
        else if (c != ' ' && c != '-' && c != '.' && c != ',' && c != '(' && c != ')' && c != '/')
            return false;
    }
    return digits;
}

namespace {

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

} // namespace

std::string dedupKey(std::string_view e164, std::string_view number)
{
    return !e164.empty() ? std::string(e164) : numberDigits(number);
}

void appendRow(std::string& out, ContactFormat format, bool excel, std::string_view path, const ContactRow& row,
    NumberFormat numberFormat, bool markCard)
{
    if (format == ContactFormat::Lines) {
        if (numberFormat != NumberFormat::E164 && !row.e164.empty()) {
            std::string shown;
            PhoneNormaliser::format(row.e164, numberFormat, shown);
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
    const std::string_view fields[]
        = { file, card, row.name, row.type, row.label, row.number, row.e164, row.extension, row.valid, kind };
    static constexpr std::string_view kKeys[]
        = { "file", "card", "name", "type", "label", "number", "e164", "extension", "valid", "kind" };
    if (format == ContactFormat::Csv) {
        for (std::size_t i = 0; i < std::size(fields); ++i) {
            if (i > 0)
                out.push_back(',');
            appendCsvField(out, fields[i], excel && i != 1); // the card's number stays a number
        }
        out.append("\r\n");
        return;
    }
    out.push_back('{');
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        if (i > 0)
            out.push_back(',');
        appendJsonString(out, kKeys[i]);
        out.push_back(':');
        if (i == 1)
            out.append(card);
        else
            appendJsonString(out, fields[i]);
    }
    out.append("}\n");
}

} // namespace qv::contacts
