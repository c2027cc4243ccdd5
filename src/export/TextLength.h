#pragma once

#include <cstddef>
#include <string_view>

namespace qv {

// The length of a UTF-8 text in characters (code points), which is what the
// exports measure and pad by: "Zoë" is 3 long although it takes 4 bytes.
// Every byte that does not continue a UTF-8 sequence counts as one character.
inline std::size_t textLength(std::string_view text)
{
    std::size_t n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

} // namespace qv
