#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qv::rewrite {

// Where the number stands in a TEL value: [begin, end), without the spaces
// around it and without an extension or dial suffix written after it (from
// the first letter, '#', ',' or ';' that follows a digit: "x 12", "ext. 12",
// "#12", the pauses ",", ";", "p" and "w").
struct NumberSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t textEnd = 0; // where the value's text ends, trailing spaces left out
    bool hasDigit = false;
};
NumberSpan numberSpan(std::string_view text);

// What libphonenumber says of a number in E.164 form.
struct E164Facts {
    std::string
        region; // the region it belongs to ("001": no region); of one that is not valid, its calling code's main region
    bool ownRegion = false; // the number is valid in that region only among those of its calling code
    bool diallableFromAbroad = true;
};
// Looked up once per thread and number.
const E164Facts& e164Facts(const std::string& e164);

} // namespace qv::rewrite
