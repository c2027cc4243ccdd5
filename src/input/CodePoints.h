#pragma once

#include <cstddef>
#include <string_view>

namespace qv {

// Texts and paths are UTF-8 here, so "a character" is one code point. Bytes
// that do not form UTF-8 are each one character that no code page can show.
struct CodePoint {
    char32_t code = 0; // the code point; meaningless when !valid
    std::size_t length = 1; // bytes taken from the text (at least 1)
    bool valid = false; // false for a byte that does not start valid UTF-8
};

// Decodes the character that starts at byte `pos` (pos < text.size()).
// Overlong forms, surrogates and values past U+10FFFF are not valid.
CodePoint decodeAt(std::string_view text, std::size_t pos);

} // namespace qv
