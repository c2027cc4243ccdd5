#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qv::contacts {

// What libphonenumber makes of a written number.
struct PhoneForms {
    std::string e164; // empty: the number could not be parsed
    std::string extension;
    bool valid = false; // only meaningful when e164 is not empty
};

// Parses numbers with a default region ("" for none: then only numbers in
// international form parse) and keeps the results, so a number seen again
// costs a lookup. One normaliser serves one thread.
class PhoneNormaliser {
public:
    // withValidity false: valid is not computed (it is the dearest part).
    explicit PhoneNormaliser(std::string region, bool withValidity = true);
    ~PhoneNormaliser();

    const PhoneForms& normalise(std::string_view number);

    // The region an ISO 3166 code names, upper-cased, when libphonenumber
    // knows it; empty otherwise.
    static std::string knownRegion(std::string_view code);

private:
    PhoneForms parse(std::string_view number) const;

    std::string m_region;
    bool m_withValidity;
    std::unordered_map<std::string, PhoneForms> m_cache;
    std::string m_key;
};

} // namespace qv::contacts
