#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::contacts {

// What libphonenumber makes of a written number.
struct PhoneForms {
    std::string e164; // empty: the number could not be parsed
    std::string extension;
    bool valid = false; // only meaningful when e164 is not empty
};

// Parses numbers with a default region ("" for none: then only numbers in
// international form parse) and keeps the results, so a number seen again
// costs a lookup. A number written with digits, one leading plus sign and the
// separators " -.()/" only is parsed (and remembered) as its plain form, the
// plus and the digits: libphonenumber reads such a number from its digits
// alone, so "+1 (415) 555-2671" and "+1-415-555-2671" are one lookup, and the
// plain form is much cheaper to parse. One normaliser serves one thread.
class PhoneNormaliser {
public:
    // withValidity false: valid is not computed (it is the dearest part).
    explicit PhoneNormaliser(std::string region, bool withValidity = true);
    ~PhoneNormaliser();

    const PhoneForms& normalise(std::string_view number);

    // The region an ISO 3166 code names, upper-cased, when libphonenumber
    // knows it; empty otherwise.
    static std::string knownRegion(std::string_view code);

    // The plain form of a number written with digits, separators and one
    // leading plus only, with at least three digits; false for any other.
    static bool plainForm(std::string_view number, std::string& plain);

private:
    struct Slot {
        std::string key;
        PhoneForms forms;
        bool used = false;
    };
    PhoneForms parse(std::string_view number) const;

    std::string m_region;
    bool m_withValidity;
    std::vector<Slot> m_cache; // direct-mapped by the key's hash: no allocation per number
    std::string m_key;
};

} // namespace qv::contacts
