/*
 * Reads a CSV of regions chosen per card and keeps them keyed by file name and card number. read
 * finds the file, card and region columns by header name, in any order and case, then checks each
 * row, giving up at the first bad one with an error naming its row. choose sets or clears a single
 * choice, and region looks one up, giving "" for a card with none.
 */
#include "rewrite/ChosenRegions.h"

#include "contacts/ContactOutput.h"
#include "contacts/PhoneNormaliser.h"
#include "contacts/TextDecoding.h"

#include <charconv>
#include <vector>

namespace qv::rewrite {

namespace {

// One record of RFC 4180 CSV (quoted fields may hold line ends); false at the end.
bool readRecord(std::istream& in, std::vector<std::string>& fields)
{
    // A doubled quote inside quotes becomes one quote, while commas and line ends inside quotes
    // are kept. CR, LF or CR LF ends a record, and at end of input the open field closes the
    // record, so a last line without a line end is still read. Example: a,"b,""c""" gives the
    // fields a and b,"c.
    fields.clear();
    if (in.peek() == std::char_traits<char>::eof())
        return false;
    std::string field;
    bool quoted = false;
    for (;;) {
        const int c = in.get();
        if (c == std::char_traits<char>::eof()) {
            fields.push_back(std::move(field));
            return true;
        }
        if (quoted) {
            if (c == '"') {
                if (in.peek() == '"') {
                    in.get();
                    field.push_back('"');
                } else {
                    quoted = false;
                }
            } else {
                field.push_back(static_cast<char>(c));
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.push_back(std::move(field));
            field.clear();
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && in.peek() == '\n')
                in.get();
            fields.push_back(std::move(field));
            return true;
        } else {
            field.push_back(static_cast<char>(c));
        }
    }
}

// A field as written before a spreadsheet guarded it.
std::string unguarded(std::string field)
{
    // Drops a leading apostrophe only when spreadsheetGuard says the rest would need guarding,
    // undoing the guard of excel output; any other leading apostrophe stays.
    if (field.size() > 1 && field[0] == '\'' && contacts::spreadsheetGuard(std::string_view(field).substr(1)))
        field.erase(0, 1);
    return field;
}

} // namespace

std::optional<ChosenRegions> ChosenRegions::read(std::istream& in, std::string& error)
{
    ChosenRegions chosen;
    std::vector<std::string> fields;
    if (!readRecord(in, fields)) {
        error = "no header row (file,card,region)";
        return std::nullopt;
    }
    // A UTF-8 byte order mark before the first header is dropped, so "file" still matches.
    if (!fields.empty() && fields[0].starts_with("\xEF\xBB\xBF"))
        fields[0].erase(0, 3);
    std::size_t columns[3] = { std::string::npos, std::string::npos, std::string::npos };
    static constexpr std::string_view kNames[] = { "file", "card", "region" };
    for (std::size_t i = 0; i < fields.size(); ++i) {
        for (std::size_t k = 0; k < 3; ++k) {
            // For each name the first matching column wins; extra columns are ignored.
            if (columns[k] == std::string::npos
                && contacts::equalsAsciiNoCase(contacts::trimUnicode(fields[i]), kNames[k]))
                columns[k] = i;
        }
    }
    for (std::size_t k = 0; k < 3; ++k) {
        if (columns[k] == std::string::npos) {
            error = "no column '" + std::string(kNames[k]) + "' in the header row";
            return std::nullopt;
        }
    }
    // Rows count from 2 because the header is row 1. They count records, not physical lines, and
    // blank lines still advance the count.
    for (std::uint64_t row = 2; readRecord(in, fields); ++row) {
        if (fields.size() == 1 && fields[0].empty())
            continue; // a blank line
        auto field = [&](std::size_t k) { return columns[k] < fields.size() ? fields[columns[k]] : std::string(); };
        const std::string region(contacts::trimUnicode(unguarded(field(2))));
        // A row with an empty region makes no choice and is skipped before its card is checked.
        if (region.empty())
            continue;
        const std::string cardText(contacts::trimUnicode(unguarded(field(1))));
        std::uint64_t card = 0;
        const auto [end, ec] = std::from_chars(cardText.data(), cardText.data() + cardText.size(), card);
        // Only a two-letter region is looked up; any other length counts as unknown.
        const std::string known = region.size() == 2 ? contacts::PhoneNormaliser::knownRegion(region) : std::string();
        // The card must be a whole decimal number above zero, so "0", "12a" and "" are rejected.
        if (ec != std::errc() || end != cardText.data() + cardText.size() || card == 0) {
            error = "row " + std::to_string(row) + ": bad card number '" + cardText + "'";
            return std::nullopt;
        }
        if (known.empty()) {
            error = "row " + std::to_string(row) + ": unknown region '" + region + "'";
            return std::nullopt;
        }
        // The file name is unguarded but not trimmed. A later row for the same file and card
        // overrides an earlier one.
        chosen.m_regions[{ unguarded(field(0)), card }] = known;
    }
    return chosen;
}

// An unknown or blank region clears the card's choice. The result is false only for non-blank text
// naming no known region, and the previous choice is cleared even then.
bool ChosenRegions::choose(const std::string& file, std::uint64_t card, std::string_view region)
{
    const std::string known = contacts::PhoneNormaliser::knownRegion(contacts::trimUnicode(region));
    if (known.empty())
        m_regions.erase({ file, card });
    else
        m_regions[{ file, card }] = known;
    return !known.empty() || contacts::trimUnicode(region).empty();
}

std::string ChosenRegions::region(const std::string& file, std::uint64_t card) const
{
    const auto found = m_regions.find({ file, card });
    return found == m_regions.end() ? std::string() : found->second;
}

} // namespace qv::rewrite
