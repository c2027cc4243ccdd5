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

    struct Patterns;

private:
    std::unique_ptr<Patterns> m_patterns;
};

} // namespace qv::contacts
