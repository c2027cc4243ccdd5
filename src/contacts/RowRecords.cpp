#include "contacts/RowRecords.h"

#include <cstring>

namespace qv::contacts {

namespace {

// A record: the card number (8 bytes), validity, kind and whether the
// extension is the URI's (a byte each), then each text as a 4-byte length and
// its bytes, in ContactStore's text order, then the context.
template <class T> void put(std::string& out, T value)
{
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

void putText(std::string& out, std::string_view text)
{
    put(out, static_cast<std::uint32_t>(text.size()));
    out.append(text);
}

template <class T> T take(std::string_view& in)
{
    T value {};
    if (in.size() < sizeof(T)) {
        in = {};
        return value;
    }
    std::memcpy(&value, in.data(), sizeof(T));
    in.remove_prefix(sizeof(T));
    return value;
}

std::string_view takeText(std::string_view& in)
{
    const auto size = take<std::uint32_t>(in);
    const std::string_view text = in.substr(0, size);
    in.remove_prefix(text.size());
    return text;
}

} // namespace

void appendRowRecord(std::string& text, const ContactRow& row)
{
    put(text, row.card);
    put(text, static_cast<std::uint8_t>(row.valid == "yes" ? 1 : row.valid == "no" ? 2 : 0));
    put(text, static_cast<std::uint8_t>(row.kind));
    put(text, static_cast<std::uint8_t>(row.uriExtension ? 1 : 0));
    for (const std::string* t :
        { &row.name, &row.type, &row.label, &row.number, &row.e164, &row.extension, &row.context })
        putText(text, *t);
}

void takeRowRecord(std::string_view& records, ContactRow& row)
{
    row.card = take<std::uint64_t>(records);
    const auto valid = take<std::uint8_t>(records);
    row.valid = valid == 1 ? "yes" : valid == 2 ? "no" : "";
    const auto kind = take<std::uint8_t>(records);
    row.kind = kind < kNumberKindCount ? static_cast<NumberKind>(kind) : NumberKind::Unknown;
    row.uriExtension = take<std::uint8_t>(records) == 1;
    for (std::string* t : { &row.name, &row.type, &row.label, &row.number, &row.e164, &row.extension, &row.context })
        t->assign(takeText(records));
}

} // namespace qv::contacts
