#pragma once

#include "contacts/CardReader.h"
#include "contacts/NumberKind.h"
#include "contacts/PhoneNormaliser.h"
#include "contacts/PropertyLine.h"
#include "contacts/TextDecoding.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv::contacts {

// One telephone entry of a card, every text valid UTF-8.
struct ContactRow {
    std::uint64_t card = 0;
    std::string name;
    std::string type;
    std::string label;
    std::string number;
    std::string e164;
    std::string extension;
    std::string valid; // "yes", "no", or empty when e164 is empty
    NumberKind kind = NumberKind::Unknown; // Unknown also when validity was not computed
    // How the number was read, so that it can be read again in another
    // region: a tel: URI's phone-context ("+44"), put before a local number,
    // and whether the extension is the URI's own (";ext=") rather than the
    // number's.
    std::string context;
    bool uriExtension = false;

    bool operator==(const ContactRow&) const = default;
};

// Builds the rows of cards: one per TEL property whose decoded value holds an
// ASCII digit, in file order, each with the card's name. Keeps its buffers
// from card to card; one builder serves one thread.
class RowBuilder {
public:
    using RowHandler = std::function<void(const ContactRow&)>;

    explicit RowBuilder(PhoneNormaliser& phones)
        : m_phones(phones)
    {
    }

    // Hands each row of the card, its bytes decoded as `decoding` says, to
    // onRow (the row is valid during the call only).
    void build(const RawCard& card, FileDecoding decoding, const RowHandler& onRow);

    // During onRow: where the row's TEL line stands among the file's kept lines.
    std::uint64_t rowOrder() const { return m_order; }
    // After build: the first charset the card named that iconv does not know
    // and its values needed (empty when none).
    const std::string& unknownCharset() const { return m_unknownCharset; }

private:
    void valueText(const PropertyLine& property, FileDecoding decoding, std::string& out);
    void cardName(const RawCard& card, FileDecoding decoding);
    void typeOf(const PropertyLine& property, FileDecoding decoding, std::string& type);
    void label(const RawCard& card, std::string_view group, FileDecoding decoding, std::string& out);
    void unknownCharset(std::string_view charset);

    PhoneNormaliser& m_phones;
    PropertyLine m_property;
    PropertyLine m_other;
    ContactRow m_row;
    std::string m_value;
    std::string m_telValue;
    std::string m_written;
    std::string m_raw;
    std::string m_scratch;
    std::vector<std::string> m_parts;
    std::string m_unknownCharset;
    std::uint64_t m_order = 0;
};

// Reads row.number (after row.context, when it is a local number) with phones
// and sets the forms that depend on the region: e164, validity, kind and,
// unless it is the URI's, the extension. The card reader and a change of
// region both read numbers through this one function, so both give the same
// rows. scratch is a buffer the caller keeps.
void readNumber(ContactRow& row, PhoneNormaliser& phones, std::string& scratch);

// The ASCII digits of text.
std::string digitsOf(std::string_view text);

// The digits of a written number without its extension: those before the
// first letter ("x", "ext."), '#', ',' or ';' that follows a digit.
std::string numberDigits(std::string_view number);

} // namespace qv::contacts
