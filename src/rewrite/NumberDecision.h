#pragma once

#include "contacts/NumberKind.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv::rewrite {

// What the rewrite does with one TEL entry; each entry gets exactly one.
enum class Status : std::uint8_t {
    Changed, // written without a country code, valid for its region: rewritten
    International, // already written with '+': left as written (unless reformatted)
    Invalid, // unreadable or not a valid number: left as written
    Ambiguous, // the card's evidence names two countries under which it is valid
    Special, // short code, emergency or service code, not dialable from abroad
    Empty, // no number at all in the value
};
// "changed", "international", "invalid", "ambiguous", "special", "empty".
std::string_view statusName(Status status);

// Where the region a number is taken to belong to came from.
enum class RegionSource : std::uint8_t {
    None, // no region (invalid, empty ...)
    Written, // the number carries its country code
    Chosen, // the user chose the card's region
    Address, // the card's address names the country
    CardNumbers, // the card's international numbers all name one region
    Default, // the default region
};
// "", "written", "chosen", "address", "card-numbers", "default".
std::string_view sourceName(RegionSource source);

enum class RewriteFormat : std::uint8_t { International, E164 };

// What one card says about its country, gathered before its numbers are
// decided. Regions are ISO 3166 codes as libphonenumber knows them, "" none.
struct CardEvidence {
    std::string chosen; // the user's choice for the card
    std::string address; // the country of the card's address(es)
    std::string cardNumbers; // the one geographic region of its international numbers
};

// Gathers a card's evidence from its decoded (UTF-8) property values.
class CardEvidenceBuilder {
public:
    // The country component of an ADR value (already split out), in any
    // language or as an ISO code.
    void addAddressCountry(std::string_view country);
    // A whole ADR value, decoded but still escaped as the file has it: its
    // country component (the seventh) is added.
    void addAddress(std::string_view value);
    // An Apple-style itemN.X-ABADR value (a country code such as "de").
    void addAddressCountryCode(std::string_view code);
    // Every TEL value of the card, as written.
    void addNumber(std::string_view value);
    // A valid number known in E.164 form, as addNumber adds a value that reads as it.
    void addValidNumber(const std::string& e164);
    CardEvidence evidence(std::string_view chosen = {}) const;
    void clear();

private:
    std::string m_address;
    bool m_addressConflict = false;
    std::string m_numbers;
    bool m_numbersConflict = false;
    std::vector<std::string> m_parts;
};

// The decision for one TEL entry.
struct Decision {
    Status status = Status::Empty;
    // The region the number belongs to; "" when none. For an invalid number
    // the library still read, the region it was read in (and its source).
    std::string region;
    RegionSource source = RegionSource::None;
    std::string note; // e.g. that the default region would give another valid number
    std::string e164; // "" when the number could not be read
    std::string extension; // as the library read it
    bool valid = false;
    contacts::NumberKind kind = contacts::NumberKind::Unknown;
    // For Changed: the bytes [begin, end) of the text given to decide() are
    // replaced by `replacement`; what lies before and after (spaces, an
    // extension or dial suffix as written) is kept.
    std::size_t begin = 0;
    std::size_t end = 0;
    // In the chosen format; a tel: URI's writer forms its global number from
    // e164 instead (PhoneNormaliser::format, NumberFormat::Rfc3966).
    std::string replacement;
};

// Decides TEL entries. One decider serves one thread; it caches parses.
class NumberDecider {
public:
    NumberDecider(std::string defaultRegion, RewriteFormat format, bool reformat);
    ~NumberDecider();
    NumberDecider(const NumberDecider&) = delete;
    NumberDecider& operator=(const NumberDecider&) = delete;

    // text: a plain-text TEL value decoded to UTF-8, or the number part of a
    // tel: URI (without "tel:" and without its parameters); phoneContext: the
    // URI's phone-context ("" none).
    Decision decide(std::string_view text, const CardEvidence& card, std::string_view phoneContext = {});

    const std::string& defaultRegion() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace qv::rewrite
