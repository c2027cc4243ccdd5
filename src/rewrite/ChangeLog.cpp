/*
 * Formats one change-log row from a TelEntry. The path is repaired lossily when it is not valid
 * UTF-8, and the card number is printed in decimal. These go with the entry's texts and its
 * decision's fields to appendRecord, under keys in the header's column order.
 */
#include "rewrite/ChangeLog.h"

#include "contacts/ContactOutput.h"
#include "contacts/TextDecoding.h"
#include "foundation/Utf8.h"

#include <charconv>

namespace qv::rewrite {

void appendChange(
    std::string& out, contacts::ContactFormat format, bool excel, std::string_view path, const TelEntry& entry)
{
    std::string repaired;
    std::string_view file = path;
    if (!contacts::isValidUtf8(path)) {
        appendUtf8Lossy(repaired, path);
        file = repaired;
    }
    // 24 chars hold any std::uint64_t in decimal, which takes at most 20 digits.
    char number[24];
    const auto printed = std::to_chars(number, number + sizeof number, entry.card);
    const std::string_view card(number, static_cast<std::size_t>(printed.ptr - number));
    const Decision& d = entry.decision;
    const std::string_view fields[] = { file, card, entry.name, entry.type, entry.old, entry.now, d.region,
        sourceName(d.source), statusName(d.status), d.note };
    static constexpr std::string_view kKeys[]
        = { "file", "card", "name", "type", "old", "new", "region", "source", "status", "note" };
    contacts::appendRecord(out, format, excel, kKeys, fields, 1);
}

} // namespace qv::rewrite
