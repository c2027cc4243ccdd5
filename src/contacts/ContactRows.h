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
    std::string region; // with CardRegions only: the region the number belongs to ("" when e164 is)
    // How the number was read, so that it can be read again in another
    // region: a tel: URI's phone-context ("+44"), put before a local number,
    // and whether the extension is the URI's own (";ext=") rather than the
    // number's.
    std::string context;
    bool uriExtension = false;

    bool operator==(const ContactRow&) const = default;
};

// Decides a card's numbers from what the card itself says of its country,
// instead of the normaliser's one region. The builder tells it a card's
// evidence before the card's first row, then has it decide each row.
class CardRegions {
public:
    virtual ~CardRegions() = default;
    virtual void clear() = 0; // a new card
    // The country component of an ADR value, decoded and unescaped.
    virtual void addressCountry(std::string_view country) = 0;
    // An Apple-style X-ABADR value, decoded (a country code).
    virtual void addressCountryCode(std::string_view code) = 0;
    // Each TEL number of the card as its row shows it (without "tel:").
    virtual void number(std::string_view number) = 0;
    // Sets row's e164, extension, valid, kind and region from row.number;
    // phoneContext: a tel: URI's phone-context ("" none).
    virtual void decide(std::string_view phoneContext, ContactRow& row) = 0;
};

// Builds the rows of cards: one per TEL property whose decoded value holds a
// decimal digit (ASCII or other, as libphonenumber reads them), in file
// order, each with the card's name. Keeps its buffers from card to card; one
// builder serves one thread.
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

    // Rows decided by regions (nullptr: by the normaliser). The card reader
    // must keep addresses for regions to see them.
    void setCardRegions(CardRegions* regions) { m_regions = regions; }

    // During onRow: where the row's TEL line stands among the file's kept lines.
    std::uint64_t rowOrder() const { return m_order; }
    // After build: the first charset the card named that iconv does not know
    // and its values needed (empty when none).
    const std::string& unknownCharset() const { return m_unknownCharset; }

    // The pieces of a row, for readers that build their own (the rewrite):
    // a property's value as text, a card's name (valid until the next call)
    // and a TEL property's type.
    void valueText(const PropertyLine& property, FileDecoding decoding, std::string& out);
    const std::string& nameOf(const RawCard& card, FileDecoding decoding)
    {
        cardName(card, decoding);
        return m_row.name;
    }
    void typeOf(const PropertyLine& property, FileDecoding decoding, std::string& type);

private:
    void cardName(const RawCard& card, FileDecoding decoding);
    void label(const RawCard& card, std::string_view group, FileDecoding decoding, std::string& out);
    void unknownCharset(std::string_view charset);
    void gatherEvidence(const RawCard& card, FileDecoding decoding);

    PhoneNormaliser& m_phones;
    CardRegions* m_regions = nullptr;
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

// Splits a structured value (N, ADR) at ';' that no backslash escapes,
// unescaping each part into parts (whose strings are reused).
void components(std::string_view text, std::vector<std::string>& parts);
// Reads row.number (after row.context, when it is a local number) with phones
// and sets the forms that depend on the region: e164, validity, kind and,
// unless it is the URI's, the extension. The card reader and a change of
// region both read numbers through this one function, so both give the same
// rows. scratch is a buffer the caller keeps.
void readNumber(ContactRow& row, PhoneNormaliser& phones, std::string& scratch);

// The ASCII digits of text.
std::string digitsOf(std::string_view text);

// The digits of a written number without its extension, as ASCII digits
// (other decimal digits too): those before the first ASCII letter ("x",
// "ext."), '#', ',' or ';' that follows a digit.
std::string numberDigits(std::string_view number);

} // namespace qv::contacts
