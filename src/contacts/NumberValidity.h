#pragma once

#include "contacts/NumberKind.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace qv::contacts {

// Whether a number is valid, as libphonenumber's IsValidNumber judges it: the
// region its calling code and digits belong to, then a number type of that
// region whose lengths and pattern the digits match. The same metadata and
// the same regular expressions (ICU's), but compiled here, once per object:
// the library's own shared pattern cache takes a lock on every use, which
// threads checking numbers at once spend their time contending for.
//
// One object serves one thread.
class NumberValidity {
public:
    NumberValidity();
    ~NumberValidity();
    NumberValidity(const NumberValidity&) = delete;
    NumberValidity& operator=(const NumberValidity&) = delete;

    // national: the national significant number, its leading zeros included.
    bool valid(std::int32_t callingCode, std::string_view national);

    // What the number is, as libphonenumber's GetNumberType tells it (valid()
    // is kind() != Unknown, found with fewer patterns).
    NumberKind kind(std::int32_t callingCode, std::string_view national);

    // The region (its ISO 3166 code, "001" for a calling code of no country)
    // a valid number belongs to, as GetRegionCodeForNumber finds it; empty
    // when the number is not valid or the metadata could not be read.
    std::string_view region(std::int32_t callingCode, std::string_view national);

    // How many regions of the calling code the number is valid in
    // (IsValidNumberForRegion), counting up to `most`.
    int regionsValidIn(std::int32_t callingCode, std::string_view national, int most = 2);

    struct Patterns;

private:
    std::unique_ptr<Patterns> m_patterns;
};

} // namespace qv::contacts
